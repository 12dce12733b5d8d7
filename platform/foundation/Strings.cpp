#include "platform/foundation/Strings.h"

#include <QLocale>
#include <cmath>
#include <cstdarg>

namespace platform::strings {

int compareCaseInsensitive(const QString& a, const QString& b)
{
    const int order = QString::compare(a, b, Qt::CaseInsensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

QString trimmedWhitespaceAndNewlines(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isWhitespace(text.at(begin)))
        ++begin;
    while (end > begin && isWhitespace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

bool isLetterOrDigit(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

bool isDecimalDigit(QChar c) { return c.category() == QChar::Number_DecimalDigit; }

// Space separators, line and paragraph separators, tab, line feed, vertical tab, form feed,
// carriage return and next line.
bool isWhitespace(QChar c) { return c.isSpace(); }

QString formatDouble(double value, int decimals)
{
    return QString::asprintf("%.*f", std::max(decimals, 0), value);
}

// QString::vasprintf formats numbers in the C locale whatever the default locale is.
QString format(const char* printfFormat, ...)
{
    va_list arguments;
    va_start(arguments, printfFormat);
    QString text = QString::vasprintf(printfFormat, arguments);
    va_end(arguments);
    return text;
}

QString describeNumber(double value)
{
    // Integral values print as integers as long as a double holds every integer around them.
    constexpr double exactIntegerLimit = 9007199254740992.0;   // 2^53
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) <= exactIntegerLimit)
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString counted(qint64 count, const QString& singular, const QString& plural)
{
    return QString::number(count) + QLatin1Char(' ') + (count == 1 ? singular : plural);
}

} // namespace platform::strings
