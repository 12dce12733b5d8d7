/*
 * Turns a JsonValue tree into indented text by recursive descent, with one Writer appending to a
 * single byte array. The public functions pass a lambda to appendText, which builds the Writer,
 * clamps the starting depth and runs the lambda. Containers call back into writeValue for their
 * contents, passing a depth one greater each time. A NaN or infinity stops the descent with an
 * internal exception that gathers keys and indices while it unwinds, and appendText turns it into
 * a JsonError.
 */
#include "platform/foundation/JsonWriter.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

namespace platform {

namespace {

// Thrown while writing; collects the path on its way out.
struct NonFiniteNumber {
    // Outermost step first: the innermost container catches the exception first, and each one
    // further out prepends its own key or index.
    QStringList path;
};

// Holds a reference to the output, so the array must outlive the writer.
class Writer {
public:
    Writer(JsonWriteOptions options, QByteArray& out)
        : m_options(options)
        , m_out(out)
    {
    }

    // `depth` is the level of the line the value starts on. The value writes no indent before
    // itself; the caller has already placed the cursor.
    void writeValue(const JsonValue& value, int depth)
    {
        switch (value.type()) {
        case JsonValue::Type::Null:
            m_out.append("null", 4);
            break;
        case JsonValue::Type::Bool:
            if (*value.boolean())
                m_out.append("true", 4);
            else
                m_out.append("false", 5);
            break;
        case JsonValue::Type::Integer: {
            // The longest int64, -9223372036854775808, takes 20 characters. std::to_chars adds no
            // terminator, so the length comes from the returned pointer.
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, *value.integer());
            m_out.append(buffer, result.ptr - buffer);
            break;
        }
        case JsonValue::Type::Double: {
            const double number = *value.number();
            // JSON has no form for NaN or infinity, and std::to_chars would yield "nan" or "inf",
            // so the check must come before formatting.
            if (!std::isfinite(number))
                throw NonFiniteNumber{};
            m_out.append(JsonWriter::formatDouble(number));
            break;
        }
        case JsonValue::Type::String:
            writeString(*value.stringPointer());
            break;
        case JsonValue::Type::RawNumber:
            // A JSON number is pure ASCII, so Latin-1 gives exactly one byte for each character.
            m_out.append(value.rawNumberText()->toLatin1());
            break;
        case JsonValue::Type::Array:
            writeArray(*value.array(), depth);
            break;
        case JsonValue::Type::Object:
            writeObject(*value.object(), depth);
            break;
        }
    }

    void writeTopObject(const JsonObject& object, int depth) { writeObject(object, depth); }

private:
    void newline(int depth)
    {
        // Two spaces a level: depth 2 gives a line break and four spaces.
        m_out.append('\n');
        m_out.append(QByteArray::size_type(depth * 2), ' ');
    }

    void writeArray(const JsonArray& array, int depth)
    {
        if (array.empty()) {
            m_out.append("[]", 2);
            return;
        }
        m_out.append('[');
        for (size_t i = 0; i < array.size(); ++i) {
            if (i > 0)
                m_out.append(',');
            newline(depth + 1);
            // For {"a": [1, inf]} the array prepends "1", then the object prepends "a", and the
            // error names a/1.
            try {
                writeValue(array[i], depth + 1);
            } catch (NonFiniteNumber& error) {
                error.path.prepend(QString::number(i));
                throw;
            }
        }
        // The closing bracket goes back to the level of the line that opened the array.
        newline(depth);
        m_out.append(']');
    }

    void writeObject(const JsonObject& object, int depth)
    {
        if (object.empty()) {
            m_out.append("{}", 2);
            return;
        }
        // Pointers let the members be sorted without copying values or touching the const object.
        std::vector<const JsonObject::Member*> members;
        members.reserve(size_t(object.size()));
        for (const JsonObject::Member& member : object)
            members.push_back(&member);
        if (m_options.sortedKeys) {
            // QString compares by UTF-16 code unit, so "Z" (0x5A) sorts before "a" (0x61) whatever
            // the locale.
            std::stable_sort(members.begin(), members.end(),
                             [](const JsonObject::Member* a, const JsonObject::Member* b) { return a->key < b->key; });
        }
        m_out.append('{');
        bool first = true;
        for (const JsonObject::Member* member : members) {
            if (!first)
                m_out.append(',');
            first = false;
            newline(depth + 1);
            writeString(member->key);
            m_out.append(" : ", 3);
            try {
                writeValue(member->value, depth + 1);
            } catch (NonFiniteNumber& error) {
                error.path.prepend(member->key);
                throw;
            }
        }
        newline(depth);
        m_out.append('}');
    }

    void writeString(const QString& text)
    {
        static const char hex[] = "0123456789abcdef";
        m_out.append('"');
        const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
        const char16_t* const end = c + text.size();
        while (c < end) {
            // Runs of plain ASCII are copied in one go.
            const char16_t* run = c;
            // The run ends at a control character, a quote, a backslash or a non-ASCII unit; those
            // are handled one at a time below.
            while (run < end && *run >= 0x20 && *run < 0x80 && *run != u'"' && *run != u'\\')
                ++run;
            if (run != c) {
                const qsizetype length = run - c;
                const qsizetype at = m_out.size();
                m_out.resize(at + length);
                // The pointer is taken after the resize, which may move the buffer.
                char* out = m_out.data() + at;
                for (const char16_t* p = c; p < run; ++p)
                    *out++ = char(*p);
                c = run;
                continue;
            }
            const char16_t unit = *c++;
            // Each `continue` goes on with the outer loop; units without a short escape leave the
            // switch for the code below.
            switch (unit) {
            case u'"': m_out.append("\\\"", 2); continue;
            case u'\\': m_out.append("\\\\", 2); continue;
            case u'\n': m_out.append("\\n", 2); continue;
            case u'\r': m_out.append("\\r", 2); continue;
            case u'\t': m_out.append("\\t", 2); continue;
            case u'\b': m_out.append("\\b", 2); continue;
            case u'\f': m_out.append("\\f", 2); continue;
            default: break;
            }
            if (unit < 0x20) {
                const char escape[] = {'\\', 'u', '0', '0', hex[unit >> 4], hex[unit & 0xF]};
                m_out.append(escape, 6);
                continue;
            }
            char32_t codePoint = unit;
            // U+1F600 arrives as D83D DE00: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The second
            // unit is consumed here, and the test against `end` keeps a high surrogate at the end
            // of the text from reading past it.
            if (unit >= 0xD800 && unit <= 0xDBFF && c < end && *c >= 0xDC00 && *c <= 0xDFFF)
                codePoint = 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (char32_t(*c++) - 0xDC00);
            else if (unit >= 0xD800 && unit <= 0xDFFF)
                codePoint = 0xFFFD; // a lone surrogate is no text: written as the replacement character
            appendUtf8(codePoint);
        }
        m_out.append('"');
    }

    // Needs a code point of 0x80 or more, as ASCII is written before this is reached; a smaller
    // one would get an overlong two-byte form. U+00E9 gives the bytes C3 A9.
    void appendUtf8(char32_t codePoint)
    {
        if (codePoint < 0x800) {
            m_out.append(char(0xC0 | (codePoint >> 6)));
            m_out.append(char(0x80 | (codePoint & 0x3F)));
        } else if (codePoint < 0x10000) {
            m_out.append(char(0xE0 | (codePoint >> 12)));
            m_out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
            m_out.append(char(0x80 | (codePoint & 0x3F)));
        } else {
            m_out.append(char(0xF0 | (codePoint >> 18)));
            m_out.append(char(0x80 | ((codePoint >> 12) & 0x3F)));
            m_out.append(char(0x80 | ((codePoint >> 6) & 0x3F)));
            m_out.append(char(0x80 | (codePoint & 0x3F)));
        }
    }

    // Only sortedKeys is read from here; the depth travels as an argument because it changes with
    // each level.
    JsonWriteOptions m_options;
    QByteArray& m_out;
};

} // namespace

QByteArray JsonWriter::formatDouble(double value)
{
    // The shortest form of a double needs at most 24 characters, as in -2.2250738585072014e-308.
    // Finiteness is the caller's duty: nothing here rejects NaN or infinity.
    char buffer[40];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // Shortest round-trip form; a whole number is written without a fraction ("200"), as the
    // platform's writer does, and readers take either form as a number.
    return QByteArray(buffer, result.ptr - buffer);
}

namespace {

// Adds the text `write` makes with a writer of `options` to `out`; a non-finite number fails it,
// naming its path.
template <typename Write>
void appendText(QByteArray& out, JsonWriteOptions options, Write&& write)
{
    try {
        Writer writer(options, out);
        // A negative depth counts as 0, so newline() is not asked for a negative number of spaces.
        write(writer, std::max(0, options.depth));
    } catch (const NonFiniteNumber& error) {
        // The path is empty when the value passed in is itself the non-finite number, since no
        // container was there to add a step.
        const QString path = error.path.isEmpty() ? QStringLiteral("the top level") : error.path.join(u'/');
        throw JsonError(QStringLiteral("cannot write a non-finite number at %1").arg(path));
    }
}

// Writes into a local array, so a failed write discards the partial text with it.
template <typename Write>
QByteArray writtenText(JsonWriteOptions options, Write&& write)
{
    QByteArray out;
    out.reserve(4096);
    appendText(out, options, std::forward<Write>(write));
    return out;
}

} // namespace

QByteArray JsonWriter::write(const JsonValue& value, JsonWriteOptions options)
{
    return writtenText(options, [&value](Writer& writer, int depth) { writer.writeValue(value, depth); });
}

QByteArray JsonWriter::write(const JsonObject& object, JsonWriteOptions options)
{
    return writtenText(options, [&object](Writer& writer, int depth) { writer.writeTopObject(object, depth); });
}

// Existing bytes in `out` are kept. With depth 1 the opening brace goes right at the end of `out`,
// members are indented by four spaces and the closing brace by two.
void JsonWriter::append(QByteArray& out, const JsonObject& object, JsonWriteOptions options)
{
    appendText(out, options, [&object](Writer& writer, int depth) { writer.writeTopObject(object, depth); });
}

} // namespace platform
