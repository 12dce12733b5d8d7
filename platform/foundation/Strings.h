#pragma once
// String helpers with the platform's semantics. Number formatting never depends on the
// locale: the decimal separator is always a point.
#include <QChar>
#include <QString>

namespace platform::strings {

// Case-insensitive comparison by case folding, with no locale rules and no numeric ordering
// ("Walk 10" < "Walk 2"). Answers -1, 0 or 1.
int compareCaseInsensitive(const QString& a, const QString& b);

// `text` without leading and trailing white space and line ends.
QString trimmedWhitespaceAndNewlines(const QString& text);

// Letters, marks and numbers (Unicode categories L, M and N).
bool isLetterOrDigit(QChar c);
// Decimal digits (Unicode category Nd).
bool isDecimalDigit(QChar c);
// White space and line ends (the characters trimmedWhitespaceAndNewlines removes).
bool isWhitespace(QChar c);

// "%0.<decimals>f" of `value`.
QString formatDouble(double value, int decimals);

// printf-style formatting in the C locale.
QString format(const char* printfFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

// A number as "%@" prints a number object: integral values without a decimal point ("2"),
// others in the shortest form that reads back to the same double ("0.1").
QString describeNumber(double value);

// "1 upload", "3 uploads": the count and the noun that agrees with it.
QString counted(qint64 count, const QString& singular, const QString& plural);

} // namespace platform::strings
