#include "kit/export/GsapNumberText.h"

#include <cmath>

namespace {

// The largest magnitude written: a script reads every text up to it as a finite number (the
// largest double itself, printed to 16 digits, would read as Infinity).
constexpr double kLargestWritten = 1e308;

// A number the page's script reads: never "inf" or "nan", which it takes for undefined names. A
// value past the largest written (a single-precision timeline turns a huge value into infinity)
// is written as that bound, with its sign; no number at all is written as 0.
QString generalForm(double value, int significantDigits)
{
    if (std::isnan(value))
        value = 0;
    else if (std::abs(value) > kLargestWritten)
        value = std::copysign(kLargestWritten, value);
    // Printed in the C locale whatever the process's locale is.
    return QString::asprintf("%.*g", significantDigits, value);
}

} // namespace

QString gsapNumberText(double value)
{
    return generalForm(value, 16);
}

QString gsapCoordinateText(double value)
{
    QString text = generalForm(value, 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
