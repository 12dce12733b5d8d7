/*
 * Blends widget colours and converts colours to and from hexadecimal text. Both conversions to
 * text end in the overload for platform::Color, which leaves alpha out, and reading text back
 * gives an opaque colour, so translucency does not survive the round trip.
 */
#include "app/ui/support/ZLDColor.h"

#include <cstdint>
#include <limits>

QColor ZLDColor::blended(const QColor& color, double fraction, const QColor& other)
{
    const auto mix = [fraction](double from, double to) { return float(from + (to - from) * fraction); };
    return QColor::fromRgbF(mix(color.redF(), other.redF()), mix(color.greenF(), other.greenF()),
                            mix(color.blueF(), other.blueF()), mix(color.alphaF(), other.alphaF()));
}

QString ZLDColor::hexValue(const platform::Color& color)
{
    // Just under 256, so that 1.0 still gives 255 and the 256 steps are about equally wide: 0.5
    // becomes 127.99999, truncated to 127, written "7f".
    const float scale = 255.99999f;
    const auto component = [scale](double value) {
        const double scaled = value * double(scale);
        const int truncated = scaled > 0.0 ? (scaled < 255.0 ? int(scaled) : 255) : 0; // NaN gives 0
        return QStringLiteral("%1").arg(truncated, 2, 16, QLatin1Char('0'));
    };
    return QLatin1Char('#') + component(color.red) + component(color.green) + component(color.blue);
}

std::optional<QString> ZLDColor::hexValue(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    return hexValue(platform::Color::fromQColor(color.toRgb()));
}

platform::Color ZLDColor::colorWithHexValue(const QString& text)
{
    QStringView digits(text);
    while (!digits.isEmpty() && digits.front().isSpace())
        digits = digits.mid(1);
    if (digits.startsWith(QLatin1Char('#')))
        digits = digits.mid(1);
    if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        digits = digits.mid(2);

    // Reads like a scanner of unsigned 32-bit hexadecimal numbers: stops at the first other
    // character and stays at the largest value on overflow.
    std::uint64_t value = 0;
    for (const QChar c : digits) {
        const int digit = QStringLiteral("0123456789abcdef").indexOf(c.toLower());
        if (digit < 0)
            break;
        // The value is at most 32 bits wide before this step, so it cannot overflow 64 bits here;
        // "#100000000" has nine digits, is held at ffffffff and gives white.
        value = value * 16 + std::uint64_t(digit);
        if (value > std::numeric_limits<std::uint32_t>::max())
            value = std::numeric_limits<std::uint32_t>::max();
    }
    // Short forms are not expanded: "#fff" is the number 000fff, so red is 0, green 15 and blue
    // 255.
    const auto channel = [value](int shift) { return double((value >> shift) & 255) / 255.0; };
    return platform::Color{channel(16), channel(8), channel(0), 1.0};
}
