#pragma once
// Records stored as one JSON object each ("meta.json", "user.json", "images.json"): the record
// answers its members with toJson() and is made back with fromJson(). The text is
// pretty-printed with sorted keys and is produced in full, or JsonError is thrown, before a
// caller replaces anything with it.
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonValue.h"
#include "platform/foundation/JsonWriter.h"

#include <QByteArray>
#include <concepts>

namespace platform {

template <typename Record>
concept EncodableJsonRecord = requires(const Record& record) {
    { record.toJson() } -> std::convertible_to<JsonObject>;
};

template <typename Record>
concept DecodableJsonRecord = requires(const JsonObject& object) {
    { Record::fromJson(object) } -> std::convertible_to<Record>;
};

template <EncodableJsonRecord Record>
QByteArray encodeJsonRecord(const Record& record)
{
    return JsonWriter::write(JsonValue(JsonObject(record.toJson())), JsonWriteOptions{.sortedKeys = true});
}

// Parses `text`, which must hold a JSON object, and hands the object to Record::fromJson (which
// reports missing or mistyped members itself).
template <DecodableJsonRecord Record>
Record decodeJsonRecord(const QByteArray& text)
{
    const JsonValue value = JsonReader::parse(text);
    const JsonObject* object = value.object();
    if (!object)
        throw JsonError(QStringLiteral("the record is not a JSON object"));
    return Record::fromJson(*object);
}

} // namespace platform
