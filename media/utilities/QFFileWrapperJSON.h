#pragma once
// JSON helpers on file wrappers: reading a regular file as a JSON object, adding JSON files
// (plain dictionaries and typed records), and small child-management helpers. The console
// lines ("writing ", "Removing ", "error: ") are part of the behaviour.
//
// The adders answer whether the file was added, so a package save can fail instead of
// reporting success when an entry could not be written.
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonRecord.h"
#include "platform/foundation/JsonValue.h"

#include <QString>
#include <exception>
#include <memory>
#include <optional>

// The wrapper's own regular-file contents parsed as JSON; none when it has no contents (a
// directory, or a file that cannot be read), the contents are not JSON, or the top-level value
// is not an object.
std::optional<platform::JsonObject> qf_toJSON(const platform::FileWrapper& wrapper);
// The same without keeping the contents in the wrapper: they are read into `buffer`, whose
// memory serves the next call too (for reading many large files in a row).
std::optional<platform::JsonObject> qf_toJSON(const platform::FileWrapper& wrapper, QByteArray& buffer);

// qf_toJSON of the child named `name`; none when there is no such child (or the wrapper is not
// a directory).
std::optional<platform::JsonObject> qf_subFileWrapperToJSON(const platform::FileWrapper& wrapper, const QString& name);

// Any JSON value the data holds; none when no data is given or it is not JSON.
std::optional<platform::JsonValue> qf_optionalJSON(const std::optional<QByteArray>& data);

// Writes `json` pretty-printed, prints "writing <name>" and adds the text as a regular file
// child named `name`. An existing child of that name stays (the new one gets another key).
// When the object cannot be written as JSON (a non-finite number) nothing is added and
// nothing is printed; answers false.
bool qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, const platform::JsonObject& json, const QString& name);
// The same for an object no longer needed: it is written without a copy of its whole tree.
bool qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, platform::JsonObject&& json, const QString& name);

namespace qf_detail {
void removeIfReplacing(platform::FileWrapper& wrapper, const QString& name, bool replacing);
void reportEncodingFailure(const std::exception& error);
void reportEncodingFailure();
} // namespace qf_detail

// A typed record: when `replacing`, first removes a child named `name`
// (qf_removeSubfileWrapperIfNeeded); then encodes the record pretty-printed with sorted keys
// and adds it as a regular file child. On failure prints "error: " and the error's
// description, adds nothing and answers false. Never throws.
template <platform::EncodableJsonRecord Record>
bool qf_addSubfileWrapperJSON(platform::FileWrapper& wrapper, const Record& record, const QString& name,
                              bool replacing = false)
{
    qf_detail::removeIfReplacing(wrapper, name, replacing);
    QByteArray text;
    try {
        text = platform::encodeJsonRecord(record);
    } catch (const std::exception& error) {
        qf_detail::reportEncodingFailure(error);
        return false;
    } catch (...) {
        qf_detail::reportEncodingFailure();
        return false;
    }
    wrapper.addRegularFile(text, name);
    return true;
}

// The child named `name` when there is one, whatever its kind; otherwise a new empty
// directory added under that name.
std::shared_ptr<platform::FileWrapper> qf_ensureSubDirectoryExists(platform::FileWrapper& wrapper, const QString& name);

// Prints "Removing <name>" and removes the child named `name` when there is one.
void qf_removeSubfileWrapperIfNeeded(platform::FileWrapper& wrapper, const QString& name);

// True when the wrapper has no children at all or none named `name`.
bool qf_isMissing(const platform::FileWrapper& wrapper, const QString& name);
