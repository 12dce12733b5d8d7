#pragma once
// Writes JsonValue as pretty-printed JSON text: two-space indent, one member or item per line,
// "key" : value, UTF-8 without escaping non-ASCII text. Integers are written as they are,
// doubles in the shortest form that reads back to the same number (a whole double without a
// fraction, as the platform's writer does); never with a locale's separators. A
// non-finite number throws JsonError naming the value's path, and nothing is written.
#include "platform/foundation/JsonValue.h"

#include <QByteArray>

namespace platform {

struct JsonWriteOptions {
    // Members of every object in key order (UTF-16 code unit order) instead of insertion order.
    bool sortedKeys = false;
    // How deep the value sits in an enclosing value it is written into: its lines after the
    // first are indented to match, so that its text can be put in place there.
    int depth = 0;
};

class JsonWriter {
public:
    static QByteArray write(const JsonValue& value, JsonWriteOptions options = {});
    // The same text as write(JsonValue(object)), without copying the object into a value.
    static QByteArray write(const JsonObject& object, JsonWriteOptions options = {});
    // That text added at the end of `out` (which holds a part of it when it throws).
    static void append(QByteArray& out, const JsonObject& object, JsonWriteOptions options = {});
    // The shortest text of a finite double as written in JSON ("0.1", "2", "1e+300").
    static QByteArray formatDouble(double value);
};

} // namespace platform
