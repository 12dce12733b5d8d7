#pragma once
// JSON helpers on file wrappers: reading a regular file as a JSON object, adding JSON files
// (plain dictionaries and typed records), and small child-management helpers. The console
// lines ("writing ", "Removing ", "error: ") are part of the behaviour.
#include "platform/foundation/FileWrapper.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <concepts>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Raised when a value cannot be written as JSON (a number that is NaN or infinite, or a
// top-level value that is neither an object nor an array).
class QFJSONEncodingError : public std::runtime_error {
public:
    explicit QFJSONEncodingError(const QString& message);
};

// The wrapper's own regular-file contents parsed as JSON; none when it has no contents (a
// directory, or a file that cannot be read), the contents are not JSON, or the top-level value
// is not an object.
std::optional<QJsonObject> qf_toJSON(const platform::FileWrapper& wrapper);

// Writes `json` as pretty-printed JSON, prints "writing <name>" and adds the text as a regular
// file child named `name`. An existing child of that name stays (the new one gets another key).
// When the object cannot be written as JSON nothing is added and nothing is printed.
void qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, const QJsonObject& json, const QString& name);

// The text of a typed record: pretty-printed with sorted keys. Throws QFJSONEncodingError.
QByteArray qf_encodeTypedJSON(const QJsonValue& value);

// Adds the already encoded record `value` as the regular file `name` (see the template below
// for the steps). Never throws.
void qf_addSubfileWrapperJSON(platform::FileWrapper& wrapper, const QJsonValue& value, const QString& name,
                              bool replacing = false);

// A record that writes itself as a JSON value; encodeJSON may throw to report failure.
template <class T>
concept QFJSONEncodable = requires(const T& record) {
    { record.encodeJSON() } -> std::convertible_to<QJsonValue>;
};

// When `replacing`, first removes a child named `name` (qf_removeSubfileWrapperIfNeeded); then
// encodes the record and adds it as a regular file child. On failure prints "error: " and the
// error's description and adds nothing. Never throws.
template <QFJSONEncodable T>
void qf_addSubfileWrapperJSON(platform::FileWrapper& wrapper, const T& record, const QString& name,
                              bool replacing = false);

// The child named `name` when there is one, whatever its kind; otherwise a new empty
// directory added under that name.
std::shared_ptr<platform::FileWrapper> qf_ensureSubDirectoryExists(platform::FileWrapper& wrapper, const QString& name);

// Prints "Removing <name>" and removes the child named `name` when there is one.
void qf_removeSubfileWrapperIfNeeded(platform::FileWrapper& wrapper, const QString& name);

// True when the wrapper has no children at all or none named `name`.
bool qf_isMissing(const platform::FileWrapper& wrapper, const QString& name);

namespace qf_detail {
void removeIfReplacing(platform::FileWrapper& wrapper, const QString& name, bool replacing);
void reportEncodingFailure(const std::exception& error);
void reportEncodingFailure();
} // namespace qf_detail

template <QFJSONEncodable T>
void qf_addSubfileWrapperJSON(platform::FileWrapper& wrapper, const T& record, const QString& name, bool replacing)
{
    qf_detail::removeIfReplacing(wrapper, name, replacing);
    QJsonValue encoded;
    try {
        encoded = record.encodeJSON();
    } catch (const std::exception& error) {
        qf_detail::reportEncodingFailure(error);
        return;
    } catch (...) {
        qf_detail::reportEncodingFailure();
        return;
    }
    qf_addSubfileWrapperJSON(wrapper, encoded, name, false);
}
