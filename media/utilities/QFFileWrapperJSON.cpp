#include "media/utilities/QFFileWrapperJSON.h"

#include "platform/foundation/Console.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cmath>

namespace {

// The JSON writer cannot represent NaN or infinity; Qt would silently write null, so such a
// value is refused before writing, as the platform's writers refuse it.
bool containsNonFiniteNumber(const QJsonValue& value)
{
    if (value.isDouble())
        return !std::isfinite(value.toDouble());
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (const QJsonValue& element : array) {
            if (containsNonFiniteNumber(element))
                return true;
        }
        return false;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (containsNonFiniteNumber(it.value()))
                return true;
        }
    }
    return false;
}

std::optional<QByteArray> prettyJSON(const QJsonValue& value)
{
    if (containsNonFiniteNumber(value))
        return std::nullopt;
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Indented);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Indented);
    return std::nullopt;
}

} // namespace

QFJSONEncodingError::QFJSONEncodingError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

std::optional<QJsonObject> qf_toJSON(const platform::FileWrapper& wrapper)
{
    if (!wrapper.isRegularFile())
        return std::nullopt;
    QByteArray contents;
    try {
        contents = wrapper.regularFileContents();
    } catch (const platform::FileWrapperError&) {
        return std::nullopt;
    }
    if (contents.isEmpty())
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(contents, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

void qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, const QJsonObject& json, const QString& name)
{
    const std::optional<QByteArray> text = prettyJSON(json);
    if (!text)
        return;
    platform::console::print(QStringLiteral("writing ") + name);
    wrapper.addRegularFile(*text, name);
}

QByteArray qf_encodeTypedJSON(const QJsonValue& value)
{
    if (containsNonFiniteNumber(value))
        throw QFJSONEncodingError(QStringLiteral("The value could not be written as JSON: it holds a number that is not finite."));
    if (!value.isObject() && !value.isArray())
        throw QFJSONEncodingError(QStringLiteral("The value could not be written as JSON: the top-level value is not an object or an array."));
    // QJsonObject keeps its keys sorted, so the text has sorted keys.
    return *prettyJSON(value);
}

void qf_addSubfileWrapperJSON(platform::FileWrapper& wrapper, const QJsonValue& value, const QString& name, bool replacing)
{
    qf_detail::removeIfReplacing(wrapper, name, replacing);
    try {
        const QByteArray text = qf_encodeTypedJSON(value);
        wrapper.addRegularFile(text, name);
    } catch (const std::exception& error) {
        qf_detail::reportEncodingFailure(error);
    } catch (...) {
        qf_detail::reportEncodingFailure();
    }
}

std::shared_ptr<platform::FileWrapper> qf_ensureSubDirectoryExists(platform::FileWrapper& wrapper, const QString& name)
{
    if (std::shared_ptr<platform::FileWrapper> existing = wrapper.child(name))
        return existing;
    std::shared_ptr<platform::FileWrapper> directory = platform::FileWrapper::makeDirectory();
    directory->setPreferredFilename(name);
    wrapper.addFileWrapper(directory);
    return directory;
}

void qf_removeSubfileWrapperIfNeeded(platform::FileWrapper& wrapper, const QString& name)
{
    if (!wrapper.isDirectory())
        return;
    if (std::shared_ptr<platform::FileWrapper> existing = wrapper.child(name)) {
        platform::console::print(QStringLiteral("Removing ") + name);
        wrapper.removeFileWrapper(existing);
    }
}

bool qf_isMissing(const platform::FileWrapper& wrapper, const QString& name)
{
    if (!wrapper.isDirectory() || wrapper.fileWrappers().empty())
        return true;
    return wrapper.child(name) == nullptr;
}

namespace qf_detail {

void removeIfReplacing(platform::FileWrapper& wrapper, const QString& name, bool replacing)
{
    if (replacing)
        qf_removeSubfileWrapperIfNeeded(wrapper, name);
}

void reportEncodingFailure(const std::exception& error)
{
    platform::console::print(QStringLiteral("error: ") + QString::fromStdString(error.what()));
}

void reportEncodingFailure()
{
    platform::console::print(QStringLiteral("error: The value could not be written as JSON."));
}

} // namespace qf_detail
