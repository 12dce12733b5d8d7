/*
 * Turns a double into text with std::to_chars, after dealing with the values that are not finite.
 */
#include "media/composition/QFNumberText.h"

#include <charconv>
#include <cmath>

QString qf_numberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Plain digits for everyday magnitudes, the exponent form beyond them.
    const double magnitude = std::fabs(value);
    // Zero is named separately because it fails the lower bound.
    const bool plain = magnitude == 0.0 || (magnitude >= 1e-4 && magnitude < 9007199254740992.0);
    char buffer[400];
    const auto result = plain ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                              : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QString text = QString::fromLatin1(buffer, int(result.ptr - buffer));
    // Whole numbers come out without a point: 10 gives "10", which becomes "10.0".
    if (plain && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}
