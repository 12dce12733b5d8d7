/*
 * Converts project preferences to and from a JSON record whose keys are shared by both directions.
 * Reading starts from a default object and fills it member by member through small typed helpers,
 * which throw DecodingError when a value is missing or has the wrong type. The entry point for raw
 * bytes turns such an error, or a JSON error, into a complete set of defaults, so a record that
 * fails to decode never yields a half-filled object. Some out-of-range numbers are milder: they
 * cost only their own member, which keeps its default.
 */
#include "kit/document/ZLProjectPreferences.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonRecord.h"

#include <cmath>

namespace {

// These spellings are the stored format. Renaming a required key makes records written earlier
// fail to decode, which resets all their preferences and not just the renamed one.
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
using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;

// An explicit null counts as missing. The returned reference points into the object, so it must
// not outlive it.
const JsonValue& requiredMember(const JsonObject& object, const QString& key)
{
    const JsonValue* value = object.find(key);
    if (!value || value->isNull())
        throw DecodingError(QStringLiteral("No value for the key \"%1\".").arg(key));
    return *value;
}

// Being noreturn, it lets callers dereference their optional or pointer straight after the check.
[[noreturn]] void throwTypeMismatch(const QString& key, const char* expected)
{
    throw DecodingError(QStringLiteral("The value for the key \"%1\" is not %2.").arg(key, QLatin1String(expected)));
}

bool requiredBool(const JsonObject& object, const QString& key)
{
    const std::optional<bool> value = requiredMember(object, key).boolean();
    if (!value)
        throwTypeMismatch(key, "a Boolean");
    return *value;
}

// The key serves only the error message; for a point, both coordinates report the key of the whole
// array.
double numberValue(const JsonValue& value, const QString& key)
{
    const std::optional<double> number = value.number();
    if (!number)
        throwTypeMismatch(key, "a number");
    return *number;
}

double requiredDouble(const JsonObject& object, const QString& key)
{
    return numberValue(requiredMember(object, key), key);
}

// An integer number: a fraction or a number outside the 64-bit range does not decode; an
// integral number written with a fraction ("1200.0") does.
int64_t requiredInteger(const JsonObject& object, const QString& key)
{
    const std::optional<int64_t> value = requiredMember(object, key).integer();
    if (!value)
        throwTypeMismatch(key, "an integer");
    return *value;
}

// A point is an array of two numbers, x then y.
QPointF requiredPoint(const JsonObject& object, const QString& key)
{
    const JsonArray* array = requiredMember(object, key).array();
    // The size is checked before indexing, so an array of one or three numbers throws instead of
    // being read in part.
    if (!array || array->size() != 2)
        throwTypeMismatch(key, "an array of two numbers");
    return QPointF(numberValue((*array)[0], key), numberValue((*array)[1], key));
}

// Absent and null both mean no value, but a value of another type, such as 5, still throws.
std::optional<QString> optionalString(const JsonObject& object, const QString& key)
{
    const JsonValue* value = object.find(key);
    if (!value || value->isNull())
        return std::nullopt;
    std::optional<QString> string = value->string();
    if (!string)
        throwTypeMismatch(key, "a string");
    return string;
}

// A stored pane size: a number from 0 to ZLProjectPreferences::maximumPaneSize; anything else
// (a damaged or hand-edited package) gives the default size.
double paneSize(const JsonObject& object, const QString& key, double defaultSize)
{
    const double size = requiredDouble(object, key);
    // Only the range is forgiven: -1 gives the default size, while a missing key or a string has
    // already thrown in requiredDouble.
    return std::isfinite(size) && size >= 0.0 && size <= ZLProjectPreferences::maximumPaneSize ? size : defaultSize;
}

// Keeps the x, y order that requiredPoint reads back.
JsonArray pointArray(const QPointF& point)
{
    return JsonArray{point.x(), point.y()};
}

} // namespace

ZLProjectPreferences::DecodingError::DecodingError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// Does not return null: absent data and data that fails to decode both give default preferences.
std::shared_ptr<ZLProjectPreferences> ZLProjectPreferences::fromData(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::make_shared<ZLProjectPreferences>();
    try {
        return std::make_shared<ZLProjectPreferences>(platform::decodeJsonRecord<ZLProjectPreferences>(*data));
    } catch (const DecodingError&) {
    } catch (const platform::JsonError&) {
    }
    // Reached only after one of the two caught errors; other exceptions pass through to the
    // caller.
    return std::make_shared<ZLProjectPreferences>();
}

ZLProjectPreferences ZLProjectPreferences::fromJson(const JsonObject& object)
{
    ZLProjectPreferences preferences;
    preferences.m_isNewProject = requiredBool(object, kIsNewProject);
    preferences.m_timelineZoomLevel = requiredDouble(object, kTimelineZoomLevel);
    // An unusable zoom leaves the default in place, but a missing or non-numeric one throws like
    // the other required members.
    if (const double zoom = requiredDouble(object, kCanvasZoomLevel); isUsableCanvasZoomLevel(zoom))
        preferences.m_canvasZoomLevel = zoom;
    preferences.m_canvasScrollOffset = requiredPoint(object, kCanvasScrollOffset);
    preferences.m_navigatorPaneVisible = requiredBool(object, kNavigatorPaneVisible);
    // The member still holds its default here, so it doubles as the fallback passed to paneSize.
    preferences.m_navigatorPaneWidth = paneSize(object, kNavigatorPaneWidth, preferences.m_navigatorPaneWidth);
    preferences.m_utilitiesPaneVisible = requiredBool(object, kUtilitiesPaneVisible);
    preferences.m_timelinePaneHeight = paneSize(object, kTimelinePaneHeight, preferences.m_timelinePaneHeight);
    preferences.m_timelinePlayheadPosition = requiredInteger(object, kTimelinePlayheadPosition);
    preferences.m_selectedAnimationIdentifier = optionalString(object, kSelectedAnimationIdentifier);
    preferences.m_timelineScrollOffset = requiredPoint(object, kTimelineScrollOffset);
    return preferences;
}

JsonObject ZLProjectPreferences::toJson() const
{
    JsonObject object{
        {kIsNewProject, m_isNewProject},
        {kTimelineZoomLevel, m_timelineZoomLevel},
        {kCanvasZoomLevel, m_canvasZoomLevel},
        {kCanvasScrollOffset, pointArray(m_canvasScrollOffset)},
        {kNavigatorPaneVisible, m_navigatorPaneVisible},
        {kNavigatorPaneWidth, m_navigatorPaneWidth},
        {kUtilitiesPaneVisible, m_utilitiesPaneVisible},
        {kTimelinePaneHeight, m_timelinePaneHeight},
        {kTimelinePlayheadPosition, m_timelinePlayheadPosition},
    };
    // With no selection the key is left out altogether, which optionalString reads back as no
    // value.
    if (m_selectedAnimationIdentifier)
        object.insert(kSelectedAnimationIdentifier, *m_selectedAnimationIdentifier);
    object.insert(kTimelineScrollOffset, pointArray(m_timelineScrollOffset));
    return object;
}
