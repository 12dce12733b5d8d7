/*
 * Turns text and template values into forms that can be written into a page. One function replaces
 * the characters HTML treats specially; the other walks a value recursively and builds JSON text
 * from the leaves up. Strings and map keys share one quoting helper, so the same escapes hold at
 * every depth.
 */
#include "platform/text/TemplateEscapes.h"

#include <QStringList>
#include <algorithm>
#include <stdexcept>

namespace platform::text {

QString escapeHtml(const QString& text)
{
    QString out;
    // Leaves an eighth of spare room, so 80 characters reserve 90; a text with more escapes merely
    // makes the string grow again.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // Each input character is looked at once and the output is not rescanned, so the
        // ampersands written here stay single. Text that is already escaped is escaped again:
        // "&lt;" becomes "&amp;lt;".
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&#34;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

namespace {

QString unicodeEscape(char16_t unit)
{
    return QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0'));
}

QString jsonString(const QString& text)
{
    QString out(QLatin1Char('"'));
    // Goes by UTF-16 unit, so a character beyond U+FFFF comes out as its two surrogate escapes,
    // which JSON readers join again.
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += QStringLiteral("\\\""); break;
        case '\\': out += QStringLiteral("\\\\"); break;
        case '\n': out += QStringLiteral("\\n"); break;
        case '\r': out += QStringLiteral("\\r"); break;
        case '\t': out += QStringLiteral("\\t"); break;
        case '\b': out += QStringLiteral("\\b"); break;
        case '\f': out += QStringLiteral("\\f"); break;
        case '<': case '>': case '&': case '\'': out += unicodeEscape(u); break;
        default:
            if (u < 0x20 || u > 0x7e)
                out += unicodeEscape(u);
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

} // namespace

QString htmlSafeJson(const Value& value)
{
    if (value.isNone())
        return QStringLiteral("null");
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isInt())
        return QString::number(value.toInt());
    if (value.isDouble()) {
        const double d = value.toNumber();
        if (d != d)
            return QStringLiteral("NaN");
        if (d == std::numeric_limits<double>::infinity())
            return QStringLiteral("Infinity");
        if (d == -std::numeric_limits<double>::infinity())
            return QStringLiteral("-Infinity");
        return shortestFloatText(d);
    }
    if (value.isText())
        return jsonString(value.text());
    if (value.isList()) {
        QStringList parts;
        for (const Value& item : value.list())
            parts.append(htmlSafeJson(item));
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.isMap()) {
        // Sorts a copy, leaving the value's own entry order untouched. Keys compare by code unit,
        // so "B" comes before "a".
        Map sorted = value.map();
        std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        QStringList parts;
        for (const auto& [key, item] : sorted)
            parts.append(jsonString(key) + QStringLiteral(": ") + htmlSafeJson(item));
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    // Reached from a nested item too, in which case the exception abandons the whole result.
    throw std::invalid_argument(value.isUndefined() ? "an undefined value has no JSON form"
                                                    : "an object has no JSON form");
}

} // namespace platform::text
