#pragma once
// Reads JSON text (RFC 8259) into JsonValue. Numbers without a fraction or exponent that fit
// an int64 become integers, all others doubles; numbers beyond the double range, invalid
// UTF-8, nesting deeper than maximumDepth and trailing data throw JsonError with the
// position of the fault (unless the options keep such numbers as raw numbers). Of repeated keys in
// one object the last value wins.
#include "platform/foundation/JsonValue.h"

#include <QByteArray>

namespace platform {

struct JsonReadOptions {
    // Numbers beyond the double range become raw numbers (their text) instead of failing.
    bool keepNumbersBeyondRange = false;
};

class JsonReader {
public:
    static constexpr int maximumDepth = 512;
    using Options = JsonReadOptions;

    static JsonValue parse(const QByteArray& text);
    static JsonValue parse(const QByteArray& text, Options options);
    static JsonValue parse(const char* data, qsizetype size, Options options = {});

private:
    class Parser;
};

} // namespace platform
