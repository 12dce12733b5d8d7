#pragma once
// An RGBA colour in device RGB with double components, as documents store colours.
// QColor keeps 16 bits per channel, which would change stored values on a round trip,
// so the model keeps this type and converts at the painting edge.
#include <QColor>

namespace platform {

struct Color {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    static Color black() { return {0.0, 0.0, 0.0, 1.0}; }
    static Color white() { return {1.0, 1.0, 1.0, 1.0}; }
    static Color clear() { return {0.0, 0.0, 0.0, 0.0}; }
    static Color fromQColor(const QColor& c) { return {c.redF(), c.greenF(), c.blueF(), c.alphaF()}; }

    QColor toQColor() const
    {
        return QColor::fromRgbF(float(clamped(red)), float(clamped(green)), float(clamped(blue)), float(clamped(alpha)));
    }

    friend bool operator==(const Color&, const Color&) = default;

private:
    static double clamped(double v) { return v != v ? 0.0 : (v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v)); }
};

} // namespace platform
