/*
 * Moves JSON between file wrappers and parsed values, and manages a wrapper's children by name.
 * Reading goes through one private toJSON, which the public overloads supply with a way to fetch
 * the bytes; a read or parse failure becomes an empty optional instead of an exception. Writing
 * encodes the value to text before the wrapper is touched. The qf_detail functions serve the
 * typed-record template in the header.
 */
#include "media/utilities/QFFileWrapperJSON.h"

#include "platform/foundation/Console.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"

#include <functional>

namespace {

// Answers the bytes to parse; throws FileWrapperError when they cannot be read.
std::optional<platform::JsonObject> toJSON(const platform::FileWrapper& wrapper,
                                           const std::function<QByteArrayView()>& readContents)
{
    if (!wrapper.isRegularFile())
        return std::nullopt;
    try {
        // The read happens inside the try, so a FileWrapperError thrown by the callback ends as
        // "no object" just like malformed JSON.
        const QByteArrayView contents = readContents();
        if (contents.isEmpty())
            return std::nullopt;
        platform::JsonValue value = platform::JsonReader::parse(contents.data(), contents.size());
        // object() points into the local value, so the object is moved out before that value goes
        // away, which also spares a copy of the tree.
        if (platform::JsonObject* object = value.object())
            return std::move(*object);
    } catch (const platform::FileWrapperError&) {
    } catch (const platform::JsonError&) {
    }
    return std::nullopt;
}

} // namespace

std::optional<platform::JsonObject> qf_toJSON(const platform::FileWrapper& wrapper)
{
    // Declared outside the lambda because the returned view points into it; a local inside would
    // be destroyed before the parser reads the bytes.
    QByteArray contents;
    return toJSON(wrapper, [&] {
        contents = wrapper.regularFileContents();
        return QByteArrayView(contents);
    });
}

std::optional<platform::JsonObject> qf_toJSON(const platform::FileWrapper& wrapper, QByteArray& buffer)
{
    return toJSON(wrapper, [&] { return wrapper.regularFileContents(buffer); });
}

std::optional<platform::JsonObject> qf_subFileWrapperToJSON(const platform::FileWrapper& wrapper, const QString& name)
{
    if (!wrapper.isDirectory())
        return std::nullopt;
    if (std::shared_ptr<platform::FileWrapper> child = wrapper.child(name))
        return qf_toJSON(*child);
    return std::nullopt;
}

std::optional<platform::JsonValue> qf_optionalJSON(const std::optional<QByteArray>& data)
{
    if (!data)
        return std::nullopt;
    try {
        return platform::JsonReader::parse(*data);
    } catch (const platform::JsonError&) {
        return std::nullopt;
    }
}

namespace {

bool addSubfileWrapperForJSONValue(platform::FileWrapper& wrapper, const platform::JsonValue& json, const QString& name)
{
    QByteArray text;
    try {
        // Encoding comes first, so on failure the wrapper is unchanged and no "writing" line
        // appears.
        text = platform::JsonWriter::write(json);
    } catch (const platform::JsonError&) {
        return false;
    }
    platform::console::print(QStringLiteral("writing ") + name);
    wrapper.addRegularFile(text, name);
    return true;
}

} // namespace

bool qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, const platform::JsonObject& json, const QString& name)
{
    return addSubfileWrapperForJSONValue(wrapper, platform::JsonValue(json), name);
}

bool qf_addSubfileWrapperForJSON(platform::FileWrapper& wrapper, platform::JsonObject&& json, const QString& name)
{
    // The caller's object is moved from here, even when the write then fails and the answer is
    // false.
    return addSubfileWrapperForJSONValue(wrapper, platform::JsonValue(std::move(json)), name);
}

std::shared_ptr<platform::FileWrapper> qf_ensureSubDirectoryExists(platform::FileWrapper& wrapper, const QString& name)
{
    // The child found may be a regular file, so a caller about to add children to the result must
    // know its kind.
    if (std::shared_ptr<platform::FileWrapper> existing = wrapper.child(name))
        return existing;
    std::shared_ptr<platform::FileWrapper> directory = platform::FileWrapper::makeDirectory();
    // addFileWrapper receives only the wrapper, so the name has to be set on it beforehand.
    directory->setPreferredFilename(name);
    wrapper.addFileWrapper(directory);
    return directory;
}

void qf_removeSubfileWrapperIfNeeded(platform::FileWrapper& wrapper, const QString& name)
{
    if (!wrapper.isDirectory())
        return;
    // The shared pointer keeps the child alive while its parent lets go of it.
    if (std::shared_ptr<platform::FileWrapper> existing = wrapper.child(name)) {
        platform::console::print(QStringLiteral("Removing ") + name);
        wrapper.removeFileWrapper(existing);
    }
}

bool qf_isMissing(const platform::FileWrapper& wrapper, const QString& name)
{
    // A regular file has no children, so every name counts as missing from it; child() is asked
    // only on a directory that holds something.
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

// Used for a thrown object that is not a std::exception and so carries no text to print.
void reportEncodingFailure()
{
    platform::console::print(QStringLiteral("error: The value could not be written as JSON."));
}

} // namespace qf_detail
