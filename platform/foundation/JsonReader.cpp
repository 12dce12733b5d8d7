#include "platform/foundation/JsonReader.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform {

namespace {

uint64_t hashBytes(const char* bytes, size_t length)
{
    uint64_t hash = uint64_t(length) * 0x9E3779B97F4A7C15ULL;
    while (length >= 8) {
        uint64_t word;
        std::memcpy(&word, bytes, 8);
        hash = (hash ^ word) * 0xBF58476D1CE4E5B9ULL;
        hash ^= hash >> 31;
        bytes += 8;
        length -= 8;
    }
    uint64_t tail = 0;
    std::memcpy(&tail, bytes, length);
    hash = (hash ^ tail) * 0x94D049BB133111EBULL;
    return hash ^ (hash >> 29);
}

// The texts of keys met lately on this thread, kept across documents: a reader of thousands of
// small documents (the elements of a paste, one document each) shares each key's text with all of
// them instead of making it again for every document. One slot per hash value, the latest key in
// it, so a document of many distinct keys cannot keep the common ones out for good.
class LastingKeys {
public:
    // The shared text of the ASCII key.
    static QString text(const char* bytes, size_t length, uint64_t hash)
    {
        thread_local LastingKeys keys;
        Slot& slot = keys.m_slots[size_t(hash % kSlots)];
        const QLatin1StringView key(bytes, qsizetype(length));
        if (slot.hash != hash || slot.text != key)
            slot = Slot { hash, QString(key) };
        return slot.text;
    }

private:
    static constexpr size_t kSlots = 1024;
    struct Slot {
        uint64_t hash = 0;
        QString text;
    };
    std::vector<Slot> m_slots = std::vector<Slot>(kSlots);
};

// Short ASCII strings that repeat across a document (keys, names of modes and types) are made
// once and shared: every later copy only counts a reference. Bounded in entries and in probes,
// so no text can make a look-up slow.
class StringCache {
public:
    struct Entry {
        const char* bytes = nullptr;   // into the text being parsed
        size_t length = 0;
        uint64_t hash = 0;
        QString string;
    };

    // Sized for the text: a small document (one element on the clipboard, read by the thousand)
    // must not clear and free a table made for a large one.
    explicit StringCache(size_t textSize) { m_slots.resize(std::bit_ceil(std::clamp<size_t>(textSize / 16, 16, 1024))); }

    // The shared string of the bytes, made on first sight; null when the cache cannot take it.
    // `lasting`: a key, whose text is also kept for later documents (LastingKeys).
    const Entry* intern(const char* bytes, size_t length, bool lasting = false)
    {
        const uint64_t hash = hashBytes(bytes, length);
        size_t mask = m_slots.size() - 1;
        size_t slot = size_t(hash) & mask;
        for (int probe = 0; probe < kMaximumProbes; ++probe, slot = (slot + 1) & mask) {
            Entry& entry = m_slots[slot];
            if (!entry.bytes) {
                if (m_count >= kMaximumEntries)
                    return nullptr;
                if ((m_count + 1) * 2 > m_slots.size()) {
                    grow();
                    return intern(bytes, length, lasting);
                }
                entry = Entry { bytes, length, hash,
                                lasting ? LastingKeys::text(bytes, length, hash) : QString::fromLatin1(bytes, qsizetype(length)) };
                ++m_count;
                return &entry;
            }
            if (entry.hash == hash && entry.length == length && std::memcmp(entry.bytes, bytes, length) == 0)
                return &entry;
        }
        return nullptr;
    }

private:
    static constexpr size_t kMaximumEntries = 8192;
    static constexpr int kMaximumProbes = 32;

    void grow()
    {
        std::vector<Entry> entries(m_slots.size() * 2);
        entries.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (Entry& entry : entries) {
            if (!entry.bytes)
                continue;
            size_t slot = size_t(entry.hash) & mask;
            while (m_slots[slot].bytes)
                slot = (slot + 1) & mask;
            m_slots[slot] = std::move(entry);
        }
    }

    std::vector<Entry> m_slots;
    size_t m_count = 0;
};

} // namespace

class JsonReader::Parser {
public:
    Parser(const char* data, qsizetype size, Options options)
        : m_begin(data)
        , m_p(data)
        , m_end(data + size)
        , m_options(options)
        , m_strings(size_t(std::max<qsizetype>(size, 0)))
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
        while (m_p < m_end) {
            // Indentation comes in runs of spaces: eight at a time.
            if (m_end - m_p >= 8) {
                uint64_t word;
                std::memcpy(&word, m_p, 8);
                if (word == 0x2020202020202020ULL) {
                    m_p += 8;
                    continue;
                }
            }
            const char c = *m_p;
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
                return;
            ++m_p;
        }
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

    // A key with the bit that stands for it in an object's record of seen keys: all bits for
    // a key outside the cache, so that it is always compared in full.
    struct Key {
        QString string;
        uint64_t bit;
    };

    // The keys read so far in one object, so that a repeated key replaces the earlier value.
    struct SeenKeys {
        uint64_t bits = 0;
        std::unique_ptr<QHash<QString, size_t>> index;   // for objects with many members
    };

    JsonValue parseObject(int depth)
    {
        enter(depth);
        ++m_p;
        skipWhitespace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return JsonValue(JsonObject());
        }
        // Members are gathered on a stack shared by all objects being read, then moved into
        // an object of exactly their number.
        const size_t first = m_members.size();
        SeenKeys seen;
        while (true) {
            if (m_p == m_end || *m_p != '"')
                fail("expected a string key");
            Key key = parseKey();
            skipWhitespace();
            if (m_p == m_end || *m_p != ':')
                fail("expected ':' after a key");
            ++m_p;
            skipWhitespace();
            JsonValue value = parseValue(depth);
            addMember(first, seen, std::move(key), std::move(value));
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
                std::vector<JsonObject::Member> members(std::make_move_iterator(m_members.begin() + ptrdiff_t(first)),
                                                        std::make_move_iterator(m_members.end()));
                m_members.erase(m_members.begin() + ptrdiff_t(first), m_members.end());
                return JsonValue(JsonObject(std::move(members)));
            }
            fail("expected ',' or '}' in an object");
        }
    }

    // Appends the member, or gives an earlier member of the same key the new value.
    void addMember(size_t first, SeenKeys& seen, Key&& key, JsonValue&& value)
    {
        const size_t count = m_members.size() - first;
        if (count >= kIndexedObjectSize) {
            if (!seen.index) {
                seen.index = std::make_unique<QHash<QString, size_t>>();
                seen.index->reserve(qsizetype(count) * 2);
                for (size_t i = first; i < m_members.size(); ++i)
                    seen.index->insert(m_members[i].key, i);
            }
            const auto known = seen.index->constFind(key.string);
            if (known != seen.index->constEnd()) {
                m_members[*known].value = std::move(value);
                return;
            }
            seen.index->insert(key.string, m_members.size());
        } else if (seen.bits & key.bit) {
            for (size_t i = first; i < m_members.size(); ++i) {
                if (m_members[i].key == key.string) {
                    m_members[i].value = std::move(value);
                    return;
                }
            }
        }
        seen.bits |= key.bit;
        m_members.push_back(JsonObject::Member { std::move(key.string), std::move(value) });
    }

    JsonValue parseArray(int depth)
    {
        enter(depth);
        ++m_p;
        skipWhitespace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return JsonValue(JsonArray());
        }
        const size_t first = m_items.size();
        while (true) {
            // Not emplace_back(parseValue()): the stack may grow while the value is read.
            JsonValue item = parseValue(depth);
            m_items.push_back(std::move(item));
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
                JsonArray array(std::make_move_iterator(m_items.begin() + ptrdiff_t(first)),
                                std::make_move_iterator(m_items.end()));
                m_items.erase(m_items.begin() + ptrdiff_t(first), m_items.end());
                return JsonValue(std::move(array));
            }
            fail("expected ',' or ']' in an array");
        }
    }

    // Keys repeat across the objects of a document: plain ones share one string each.
    Key parseKey()
    {
        const char* start = m_p + 1;
        const char* c = start;
        while (c < m_end && *c != '"' && *c != '\\' && uint8_t(*c) >= 0x20 && uint8_t(*c) < 0x80)
            ++c;
        if (c < m_end && *c == '"' && c - start <= kLongestSharedKey) {
            if (const StringCache::Entry* shared = m_strings.intern(start, size_t(c - start), true)) {
                m_p = c + 1;
                return Key { shared->string, uint64_t(1) << (shared->hash >> 58) };
            }
        }
        return Key { parseString(), ~uint64_t(0) };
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
            const qsizetype length = c - start;
            if (length > 0 && length <= kLongestSharedValue) {
                if (const StringCache::Entry* shared = m_strings.intern(start, size_t(length)))
                    return shared->string;
            }
            return QString::fromLatin1(start, length);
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
                return beyondRange(start, c);
            return JsonValue(negative ? -0.0 : 0.0);
        }
        if (error == std::errc() && end == c && !std::isfinite(value))
            return beyondRange(start, c);
        if (error != std::errc() || end != c)
            failAt("number out of range", start);
        return JsonValue(value);
    }

    // A well-formed number that no double holds: kept as its text when the options ask for it.
    JsonValue beyondRange(const char* start, const char* end)
    {
        if (!m_options.keepNumbersBeyondRange)
            failAt("number out of range", start);
        return JsonValue::rawNumber(QString::fromLatin1(start, end - start));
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

    static constexpr size_t kIndexedObjectSize = 32;
    static constexpr qsizetype kLongestSharedKey = 64;
    static constexpr qsizetype kLongestSharedValue = 16;

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    Options m_options;
    StringCache m_strings;
    std::vector<JsonObject::Member> m_members;
    std::vector<JsonValue> m_items;
};

JsonValue JsonReader::parse(const QByteArray& text) { return parse(text.constData(), text.size()); }

JsonValue JsonReader::parse(const QByteArray& text, Options options) { return parse(text.constData(), text.size(), options); }

JsonValue JsonReader::parse(const char* data, qsizetype size, Options options)
{
    return Parser(data, size, options).parseDocument();
}

} // namespace platform
