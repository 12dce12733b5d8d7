/*
 * Defines how template values behave once their kind matters: as text, as a number, as a condition
 * and in comparisons. Each function tests the kind before it reads the matching content. Printing
 * and literal form call each other, so a text is bare on its own but quoted inside a list or map.
 * Equality recurses through containers and uses the key lookup for maps.
 */
#include "platform/text/TemplateValue.h"

#include <QStringList>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace platform::text {

// Takes the digits and exponent apart and places the decimal point itself: 1234.5 is first written
// as 1.2345e+03, giving digits "12345" and exponent 3, and then "1234.5".
QString shortestFloatText(double value)
{
    // NaN and the infinities must leave here, because their text has no "e" for the parsing below
    // to find.
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    // The shortest round-trip digits with their decimal exponent, then the fixed form for
    // exponents from -4 to 15 and the exponent form otherwise.
    char buffer[64];
    // Without a precision argument, to_chars writes the fewest digits that read back as the same
    // double. It adds no terminating zero, so the end must come from result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string scientific(buffer, result.ptr);
    const auto ePos = scientific.find('e');
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);
    std::string mantissa = scientific.substr(0, ePos);
    const bool negative = !mantissa.empty() && mantissa[0] == '-';
    if (negative)
        mantissa.erase(0, 1);
    std::string digits;
    for (char c : mantissa) {
        if (c != '.')
            digits.push_back(c);
    }
    std::string out;
    if (exponent >= -4 && exponent < 16) {
        if (exponent < 0) {
            // For 0.00012 the digits are "12" and the exponent is -4, so three zeros go in after
            // the point.
            out = "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else if (size_t(exponent) + 1 >= digits.size()) {
            // All digits lie before the point: 1500 has digits "15" and exponent 3, gets two zeros
            // and becomes "1500.0". The ".0" keeps a float distinguishable from an integer.
            out = digits + std::string(size_t(exponent) + 1 - digits.size(), '0') + ".0";
        } else {
            out = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
        }
    } else {
        // The exponent has a sign and at least two digits, as in "1e+16" or "1.5e-07".
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += "." + digits.substr(1);
        char exponentText[16];
        std::snprintf(exponentText, sizeof exponentText, "e%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
        out += exponentText;
    }
    // Negative zero keeps its sign as well and prints as "-0.0".
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromStdString(out);
}

// Kinds without a numeric reading give 0.0 rather than an error, so a caller that must tell them
// from a real zero has to check the kind first.
double Value::toNumber() const
{
    if (isInt())
        return double(toInt());
    if (isDouble())
        return std::get<double>(m_data);
    if (isBool())
        return toBool() ? 1.0 : 0.0;
    return 0.0;
}

bool Value::truthy() const
{
    if (isUndefined() || isNone())
        return false;
    if (isBool())
        return toBool();
    if (isInt())
        return toInt() != 0;
    // NaN differs from zero and therefore counts as true.
    if (isDouble())
        return toNumber() != 0.0;
    if (isText())
        return !text().isEmpty();
    if (isList())
        return !list().empty();
    if (isMap())
        return !map().empty();
    return true;
}

namespace {

QString quotedText(const QString& text)
{
    // Double quotes are used only when they spare escaping: it's becomes "it's", but a text
    // holding both kinds of quote gets single quotes with the inner ones escaped.
    const bool useDouble = text.contains(QLatin1Char('\'')) && !text.contains(QLatin1Char('"'));
    const QChar quote = useDouble ? QLatin1Char('"') : QLatin1Char('\'');
    QString out(quote);
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == quote)
            out += QString(QLatin1Char('\\')) + c;
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + quote;
}

} // namespace

QString Value::printed() const
{
    if (isUndefined())
        return QString();
    if (isNone())
        return QStringLiteral("None");
    if (isBool())
        return toBool() ? QStringLiteral("True") : QStringLiteral("False");
    if (isInt())
        return QString::number(toInt());
    if (isDouble())
        return shortestFloatText(toNumber());
    if (isText())
        return text();
    if (isList()) {
        QStringList parts;
        // Items use their literal form, so the text "1" and the number 1 stay distinguishable:
        // ['1', 1].
        for (const Value& item : list())
            parts.append(item.literal());
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (isMap()) {
        QStringList parts;
        for (const auto& [key, item] : map())
            parts.append(quotedText(key) + QStringLiteral(": ") + item.literal());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    return object().displayName();
}

QString Value::literal() const
{
    if (isText())
        return quotedText(text());
    if (isUndefined())
        return QStringLiteral("Undefined");
    return printed();
}

// Searches from the front, so the first entry with the key wins. The value must be a map, and the
// result is a copy.
std::optional<Value> Value::entry(const QString& key) const
{
    for (const auto& [name, item] : map()) {
        if (name == key)
            return item;
    }
    return std::nullopt;
}

bool operator==(const Value& a, const Value& b)
{
    // Numbers compare as doubles, which makes the integer 1 equal to 1.0.
    if (a.isNumber() && b.isNumber())
        return a.toNumber() == b.toNumber();
    if (a.isText() && b.isText())
        return a.text() == b.text();
    if (a.isNone() && b.isNone())
        return true;
    if (a.isUndefined() && b.isUndefined())
        return true;
    if (a.isList() && b.isList())
        return a.list() == b.list();
    if (a.isMap() && b.isMap()) {
        // With equal sizes and no repeated keys, looking up a's entries in b is enough; entry
        // order plays no part.
        if (a.map().size() != b.map().size())
            return false;
        for (const auto& [key, item] : a.map()) {
            const auto other = b.entry(key);
            if (!other || !(*other == item))
                return false;
        }
        return true;
    }
    if (a.isObject() && b.isObject())
        return a.object().identity() == b.object().identity();
    // Values of different kinds are unequal, so the text "1" does not match the number 1, nor none
    // an undefined value.
    return false;
}

} // namespace platform::text
