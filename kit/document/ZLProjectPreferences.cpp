#include "kit/document/ZLProjectPreferences.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>
#include <QVariant>
#include <cmath>

namespace {

const QString kIsNewProject = QStringLiteral("isNewProject");
const QString kTimelineZoomLevel = QStringLiteral("timelineZoomLevel");
const QString kCanvasZoomLevel = QStringLiteral("canvasZoomLevel");
const QString kCanvasScrollOffset = QStringLiteral("canvasScrollOffset");
const QString kNavigatorPaneVisible = QStringLiteral("navigatorPaneVisible");
const QString kNavigatorPaneWidth = QStringLiteral("navigatorPaneWidth");
const QString kUtilitiesPaneVisible = QStringLiteral("utilitiesPaneVisible");
const QString kTimelinePaneHeight = QStringLiteral("timelinePaneHeight");
const QString kTimelinePlayheadPosition = QStringLiteral("timelinePlayheadPosition");
const QString kSelectedAnimationIdentifier = QStringLiteral("selectedAnimationIdentifier");
const QString kTimelineScrollOffset = QStringLiteral("timelineScrollOffset");

using DecodingError = ZLProjectPreferences::DecodingError;

QJsonValue requiredMember(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        throw DecodingError(QStringLiteral("No value for the key \"%1\".").arg(key));
    return *it;
}

[[noreturn]] void throwTypeMismatch(const QString& key, const char* expected)
{
    throw DecodingError(QStringLiteral("The value for the key \"%1\" is not %2.").arg(key, QLatin1String(expected)));
}

bool requiredBool(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = requiredMember(object, key);
    if (!value.isBool())
        throwTypeMismatch(key, "a Boolean");
    return value.toBool();
}

double numberValue(const QJsonValue& value, const QString& key)
{
    if (!value.isDouble())
        throwTypeMismatch(key, "a number");
    return value.toDouble();
}

double requiredDouble(const QJsonObject& object, const QString& key)
{
    return numberValue(requiredMember(object, key), key);
}

// An integer number: a fraction or a number outside the 64-bit range does not decode.
int64_t requiredInteger(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = requiredMember(object, key);
    if (!value.isDouble())
        throwTypeMismatch(key, "an integer");
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    // 2^63 itself is out of range; -2^63 is in range.
    if (!std::isfinite(number) || std::trunc(number) != number || number >= 9223372036854775808.0
        || number < -9223372036854775808.0)
        throwTypeMismatch(key, "an integer");
    return int64_t(number);
}

// A point is an array of two numbers, x then y.
QPointF requiredPoint(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = requiredMember(object, key);
    if (!value.isArray() || value.toArray().size() != 2)
        throwTypeMismatch(key, "an array of two numbers");
    const QJsonArray array = value.toArray();
    return QPointF(numberValue(array.at(0), key), numberValue(array.at(1), key));
}

std::optional<QString> optionalString(const QJsonObject& object, const QString& key)
{
    const auto it = object.constFind(key);
    if (it == object.constEnd() || it->isNull())
        return std::nullopt;
    if (!it->isString())
        throwTypeMismatch(key, "a string");
    return it->toString();
}

QJsonArray pointArray(const QPointF& point)
{
    return QJsonArray{point.x(), point.y()};
}

} // namespace

ZLProjectPreferences::DecodingError::DecodingError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

std::shared_ptr<ZLProjectPreferences> ZLProjectPreferences::fromData(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::make_shared<ZLProjectPreferences>();
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(*data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::make_shared<ZLProjectPreferences>();
    try {
        return decodeJSON(document.object());
    } catch (const DecodingError&) {
        return std::make_shared<ZLProjectPreferences>();
    }
}

std::shared_ptr<ZLProjectPreferences> ZLProjectPreferences::decodeJSON(const QJsonObject& object)
{
    auto preferences = std::make_shared<ZLProjectPreferences>();
    preferences->m_isNewProject = requiredBool(object, kIsNewProject);
    preferences->m_timelineZoomLevel = requiredDouble(object, kTimelineZoomLevel);
    preferences->m_canvasZoomLevel = requiredDouble(object, kCanvasZoomLevel);
    preferences->m_canvasScrollOffset = requiredPoint(object, kCanvasScrollOffset);
    preferences->m_navigatorPaneVisible = requiredBool(object, kNavigatorPaneVisible);
    preferences->m_navigatorPaneWidth = requiredDouble(object, kNavigatorPaneWidth);
    preferences->m_utilitiesPaneVisible = requiredBool(object, kUtilitiesPaneVisible);
    preferences->m_timelinePaneHeight = requiredDouble(object, kTimelinePaneHeight);
    preferences->m_timelinePlayheadPosition = requiredInteger(object, kTimelinePlayheadPosition);
    preferences->m_selectedAnimationIdentifier = optionalString(object, kSelectedAnimationIdentifier);
    preferences->m_timelineScrollOffset = requiredPoint(object, kTimelineScrollOffset);
    return preferences;
}

QJsonObject ZLProjectPreferences::encodeJSON() const
{
    QJsonObject object;
    object.insert(kIsNewProject, m_isNewProject);
    object.insert(kTimelineZoomLevel, m_timelineZoomLevel);
    object.insert(kCanvasZoomLevel, m_canvasZoomLevel);
    object.insert(kCanvasScrollOffset, pointArray(m_canvasScrollOffset));
    object.insert(kNavigatorPaneVisible, m_navigatorPaneVisible);
    object.insert(kNavigatorPaneWidth, m_navigatorPaneWidth);
    object.insert(kUtilitiesPaneVisible, m_utilitiesPaneVisible);
    object.insert(kTimelinePaneHeight, m_timelinePaneHeight);
    object.insert(kTimelinePlayheadPosition, qint64(m_timelinePlayheadPosition));
    if (m_selectedAnimationIdentifier)
        object.insert(kSelectedAnimationIdentifier, *m_selectedAnimationIdentifier);
    object.insert(kTimelineScrollOffset, pointArray(m_timelineScrollOffset));
    return object;
}
