#include "platform/foundation/JsonReader.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace platform {

namespace {

class Parser {
public:
    Parser(const char* data, qsizetype size)
        : m_begin(data)
        , m_p(data)
        , m_end(data + size)
    {
    }

    JsonValue parseDocument()
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
        skipWhitespace();
        JsonValue value = parseValue(0);
        skipWhitespace();
        if (m_p != m_end)
            fail("unexpected data after the JSON value");
        return value;
    }

private:
    [[noreturn]] void fail(const char* message) const { failAt(message, m_p); }

    [[noreturn]] void failAt(const char* message, const char* at) const
    {
        int line = 1;
        int column = 1;
        for (const char* c = m_begin; c < at; ++c) {
            if (*c == '\n') {
                ++line;
                column = 1;
            } else if ((uint8_t(*c) & 0xC0) != 0x80) {
                ++column;
            }
        }
        const qsizetype offset = at - m_begin;
        throw JsonError(QStringLiteral("JSON error at line %1, column %2 (offset %3): %4")
                            .arg(line)
                            .arg(column)
                            .arg(offset)
                            .arg(QLatin1StringView(message)),
                        offset, line, column);
    }

    void skipWhitespace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    JsonValue parseValue(int depth)
    {
        if (m_p == m_end)
            fail("unexpected end of data");
        switch (*m_p) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return JsonValue(parseString());
        case 't':
            expectLiteral("true");
            return JsonValue(true);
        case 'f':
            expectLiteral("false");
            return JsonValue(false);
        case 'n':
            expectLiteral("null");
            return JsonValue();
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9'))
                return parseNumber();
            fail("unexpected character");
        }
    }

    void expectLiteral(const char* literal)
    {
        const size_t length = std::strlen(literal);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, literal, length) != 0)
            fail("invalid literal");
        m_p += length;
    }

    void enter(int depth) const
    {
        if (depth > JsonReader::maximumDepth)
            fail("nesting too deep");
    }

    JsonValue parseObject(int depth)
    {
        enter(depth);
        ++m_p;
        JsonObject object;
        skipWhitespace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return JsonValue(std::move(object));
        }
        while (true) {
            if (m_p == m_end || *m_p != '"')
                fail("expected a string key");
            QString key = parseKey();
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':' after a key");
            ++m_p;
            skipWhitespace();
            object.insert(key, parseValue(depth));
            skipWhitespace();
            if (m_p == m_end)
                fail("unterminated object");
            if (*m_p == ',') {
                ++m_p;
                skipWhitespace();
                continue;
            }
            if (*m_p == '}') {
                ++m_p;
                return JsonValue(std::move(object));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    JsonValue parseArray(int depth)
    {
        enter(depth);
        ++m_p;
        JsonArray array;
        skipWhitespace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return JsonValue(std::move(array));
        }
        while (true) {
            array.push_back(parseValue(depth));
            skipWhitespace();
            if (m_p == m_end)
                fail("unterminated array");
            if (*m_p == ',') {
                ++m_p;
                skipWhitespace();
                continue;
            }
            if (*m_p == ']') {
                ++m_p;
                return JsonValue(std::move(array));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    // Keys repeat across the objects of a document: plain ones share one string each.
    QString parseKey()
    {
        const char* start = m_p + 1;
        const char* c = start;
        while (c < m_end && *c != '"' && *c != '\\' && uint8_t(*c) >= 0x20 && uint8_t(*c) < 0x80)
            ++c;
        if (c == m_end || *c != '"' || c - start > 64)
            return parseString();
        m_p = c + 1;
        const std::string_view bytes(start, size_t(c - start));
        const auto known = m_keys.find(bytes);
        if (known != m_keys.end())
            return known->second;
        QString key = QString::fromLatin1(start, c - start);
        if (m_keys.size() < 4096)
            m_keys.emplace(bytes, key);
        return key;
    }

    // At the opening quote; answers the decoded string and leaves m_p after the closing quote.
    QString parseString()
    {
        const char* start = ++m_p;
        // Plain ASCII without escapes: the common case, converted in one step.
        const char* c = start;
        while (c < m_end && *c != '"' && *c != '\\' && uint8_t(*c) >= 0x20 && uint8_t(*c) < 0x80)
            ++c;
        if (c < m_end && *c == '"') {
            m_p = c + 1;
            return QString::fromLatin1(start, c - start);
        }
        return parseStringSlowly(start);
    }

    QString parseStringSlowly(const char* start)
    {
        // UTF-16 never needs more units than the UTF-8 text has bytes.
        const char* close = start;
        while (close < m_end && *close != '"') {
            if (*close == '\\' && close + 1 < m_end)
                ++close;
            ++close;
        }
        if (close >= m_end)
            failAt("unterminated string", start - 1);
        QString result(close - start, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(result.data());
        char16_t* const first = out;
        const char* c = start;
        while (true) {
            const uint8_t byte = uint8_t(*c);
            if (byte == '"') {
                ++c;
                break;
            }
            if (byte < 0x20)
                failAt("control character in a string", c);
            if (byte == '\\') {
                out = writeEscape(c, out);
                continue;
            }
            if (byte < 0x80) {
                *out++ = byte;
                ++c;
                continue;
            }
            out = writeUtf8Sequence(c, out);
        }
        m_p = c;
        result.truncate(out - first);
        return result;
    }

    char16_t* writeEscape(const char*& c, char16_t* out)
    {
        const char* at = c;
        ++c;
        switch (*c++) {
        case '"': *out++ = u'"'; return out;
        case '\\': *out++ = u'\\'; return out;
        case '/': *out++ = u'/'; return out;
        case 'b': *out++ = u'\b'; return out;
        case 'f': *out++ = u'\f'; return out;
        case 'n': *out++ = u'\n'; return out;
        case 'r': *out++ = u'\r'; return out;
        case 't': *out++ = u'\t'; return out;
        case 'u': {
            const char16_t unit = readHex4(c, at);
            // A surrogate pair is two escapes; a lone surrogate would not be valid text.
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                if (m_end - c < 6 || c[0] != '\\' || c[1] != 'u')
                    failAt("unpaired surrogate escape", at);
                c += 2;
                const char16_t low = readHex4(c, at);
                if (low < 0xDC00 || low > 0xDFFF)
                    failAt("unpaired surrogate escape", at);
                *out++ = unit;
                *out++ = low;
                return out;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF)
                failAt("unpaired surrogate escape", at);
            *out++ = unit;
            return out;
        }
        default:
            failAt("invalid escape", at);
        }
    }

    char16_t readHex4(const char*& c, const char* at)
    {
        if (m_end - c < 4)
            failAt("invalid \\u escape", at);
        char16_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = *c++;
            value = char16_t(value << 4);
            if (h >= '0' && h <= '9')
                value = char16_t(value | (h - '0'));
            else if (h >= 'a' && h <= 'f')
                value = char16_t(value | (h - 'a' + 10));
            else if (h >= 'A' && h <= 'F')
                value = char16_t(value | (h - 'A' + 10));
            else
                failAt("invalid \\u escape", at);
        }
        return value;
    }

    // One multi-byte UTF-8 sequence, checked for shortest form, surrogates and range.
    char16_t* writeUtf8Sequence(const char*& c, char16_t* out)
    {
        const char* at = c;
        const uint8_t lead = uint8_t(*c);
        int length = 0;
        char32_t codePoint = 0;
        char32_t minimum = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            codePoint = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            codePoint = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            codePoint = lead & 0x07;
            minimum = 0x10000;
        } else {
            failAt("invalid UTF-8", at);
        }
        if (m_end - c < length)
            failAt("invalid UTF-8", at);
        for (int i = 1; i < length; ++i) {
            const uint8_t next = uint8_t(c[i]);
            if ((next & 0xC0) != 0x80)
                failAt("invalid UTF-8", at);
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            failAt("invalid UTF-8", at);
        c += length;
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            *out++ = char16_t(0xD800 + (codePoint >> 10));
            *out++ = char16_t(0xDC00 + (codePoint & 0x3FF));
        } else {
            *out++ = char16_t(codePoint);
        }
        return out;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    JsonValue parseNumber()
    {
        const char* start = m_p;
        const char* c = m_p;
        const bool negative = *c == '-';
        if (negative)
            ++c;
        if (c == m_end || !isDigit(*c))
            failAt("invalid number", start);
        const char* integerStart = c;
        if (*c == '0')
            ++c;
        else
            while (c < m_end && isDigit(*c))
                ++c;
        const char* integerEnd = c;
        bool isInteger = true;
        if (c < m_end && *c == '.') {
            isInteger = false;
            ++c;
            if (c == m_end || !isDigit(*c))
                failAt("invalid number", start);
            while (c < m_end && isDigit(*c))
                ++c;
        }
        int64_t exponent = 0;
        if (c < m_end && (*c == 'e' || *c == 'E')) {
            isInteger = false;
            ++c;
            bool negativeExponent = false;
            if (c < m_end && (*c == '+' || *c == '-'))
                negativeExponent = *c++ == '-';
            if (c == m_end || !isDigit(*c))
                failAt("invalid number", start);
            while (c < m_end && isDigit(*c)) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (*c - '0');
                ++c;
            }
            if (negativeExponent)
                exponent = -exponent;
        }
        m_p = c;

        // "-0" stays a double so that its sign survives.
        if (isInteger && !(negative && integerEnd - integerStart == 1 && *integerStart == '0')) {
            int64_t value = 0;
            const auto [end, error] = std::from_chars(start, c, value);
            if (error == std::errc() && end == c)
                return JsonValue(value);
        }
        double value = 0;
        const auto [end, error] = std::from_chars(start, c, value);
        if (error == std::errc::result_out_of_range) {
            // Below the smallest subnormal reads as zero; beyond the largest double fails.
            if (magnitudeExponent(integerStart, c, exponent) > 0)
                failAt("number out of range", start);
            return JsonValue(negative ? -0.0 : 0.0);
        }
        if (error != std::errc() || end != c || !std::isfinite(value))
            failAt("number out of range", start);
        return JsonValue(value);
    }

    // Roughly the decimal exponent of the number: positive for large, negative for tiny ones.
    static int64_t magnitudeExponent(const char* digits, const char* end, int64_t exponent)
    {
        int64_t integerDigits = 0;
        bool seenNonZero = false;
        const char* c = digits;
        for (; c < end && isDigit(*c); ++c) {
            if (*c != '0')
                seenNonZero = true;
            if (seenNonZero)
                ++integerDigits;
        }
        if (integerDigits > 0)
            return integerDigits + exponent;
        int64_t leadingZeros = 0;
        if (c < end && *c == '.') {
            for (++c; c < end && *c == '0'; ++c)
                ++leadingZeros;
        }
        return exponent - leadingZeros;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    // Views into the text being parsed.
    std::unordered_map<std::string_view, QString> m_keys;
};

} // namespace

JsonValue JsonReader::parse(const QByteArray& text) { return parse(text.constData(), text.size()); }

JsonValue JsonReader::parse(const char* data, qsizetype size) { return Parser(data, size).parseDocument(); }

} // namespace platform
