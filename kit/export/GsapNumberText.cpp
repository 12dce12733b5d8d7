#include "kit/export/GsapNumberText.h"

#include <cmath>

namespace {

QString generalForm(double value, int significantDigits)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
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
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
