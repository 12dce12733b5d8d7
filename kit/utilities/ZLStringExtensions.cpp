#include "kit/utilities/ZLStringExtensions.h"

#include "platform/foundation/Strings.h"

#include <QStringList>
#include <climits>
#include <functional>
#include <optional>

namespace {

// The number a string's leading characters spell, as the platform reads an integer from text:
// leading white space, an optional sign, then digits; 0 when there are none; saturated at the
// 32-bit limits.
int32_t leadingInt32(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && platform::strings::isWhitespace(text.at(i)))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    int64_t value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > int64_t(INT32_MAX) + 1)
            value = int64_t(INT32_MAX) + 1;
    }
    if (negative)
        return int32_t(std::max<int64_t>(-value, INT32_MIN));
    return int32_t(std::min<int64_t>(value, INT32_MAX));
}

// When the last of at least two space-separated parts reads as a positive number (and
// `acceptsPartBefore` agrees with the part before it), the name with that part replaced by
// the number plus one.
std::optional<QString> countedUp(const QString& name, const std::function<bool(const QString&)>& acceptsPartBefore)
{
    const QStringList parts = name.split(QLatin1Char(' '));
    if (parts.size() < 2)
        return std::nullopt;
    const QString& last = parts.last();
    const int32_t number = leadingInt32(last);
    if (number <= 0 || !acceptsPartBefore(parts.at(parts.size() - 2)))
        return std::nullopt;
    return name.left(name.size() - last.size()) + QString::number(int64_t(number) + 1);
}

QString withFirstLetter(const QString& text, bool upper)
{
    if (text.size() <= 1)
        return upper ? text.toUpper() : text.toLower();
    const QString first = text.left(1);
    return (upper ? first.toUpper() : first.toLower()) + text.mid(1);
}

QString deletingPathExtension(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot that starts the last component names a hidden file, not an extension.
    if (dot <= slash + 1)
        return path;
    return path.left(dot);
}

} // namespace

QString zl_stringByGettingNextNumberedName(const QString& name)
{
    if (const std::optional<QString> next = countedUp(name, [](const QString&) { return true; }))
        return *next;
    return name + QStringLiteral(" 2");
}

QString zl_stringByGettingNextNumberedNameWithDuplicateSuffix(const QString& name, const QString& suffix)
{
    if (name.endsWith(suffix))
        return name + QStringLiteral(" 2");
    if (const std::optional<QString> next
        = countedUp(name, [&suffix](const QString& before) { return before.endsWith(suffix); }))
        return *next;
    return name + QLatin1Char(' ') + suffix;
}

QString zl_stringByUppercasingFirstLetter(const QString& text)
{
    return withFirstLetter(text, true);
}

QString zl_stringByLowercasingFirstLetter(const QString& text)
{
    return withFirstLetter(text, false);
}

bool zl_startsWithNumber(const QString& text)
{
    return !text.isEmpty() && platform::strings::isDecimalDigit(text.at(0));
}

qsizetype zl_lineCount(const QString& text)
{
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            continue;   // counted at its line feed
        if (c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029))
            ++lines;
    }
    return lines;
}

QString zl_stringByDeletingScaleDesignator(const QString& filename)
{
    const QString base = deletingPathExtension(filename);
    const QString lower = base.toLower();
    if (lower.endsWith(QStringLiteral("@2x")) || lower.endsWith(QStringLiteral("@3x")))
        return base.left(base.size() - 3);
    return base;
}
