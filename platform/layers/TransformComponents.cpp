/*
 * Reads the first matrix row as the scaled and rotated x axis to split a transform, and rebuilds
 * the matrix from the same angle and scales.
 */
#include "platform/layers/TransformComponents.h"

#include <cmath>

namespace platform {

TransformComponents TransformComponents::decompose(const QTransform& t)
{
    TransformComponents c;
    const double a = t.m11();
    const double b = t.m12();
    const double cc = t.m21();
    const double d = t.m22();
    c.translationX = t.dx();
    c.translationY = t.dy();
    c.scaleX = std::hypot(a, b);
    if (c.scaleX != 0.0) {
        c.rotation = std::atan2(b, a);
        // Determinant over scaleX: rows (0, 2) and (-3, 0) give scaleX 2, a quarter turn and
        // scaleY 6 / 2 = 3.
        c.scaleY = (a * d - b * cc) / c.scaleX;
    } else {
        // A zero first row has no angle, so the second row, (-scaleY * sine, scaleY * cosine) in
        // compose(), supplies it.
        c.rotation = std::atan2(-cc, d);
        c.scaleY = std::hypot(cc, d);
    }
    return c;
}

QTransform TransformComponents::compose() const
{
    const double cosine = std::cos(rotation);
    const double sine = std::sin(rotation);
    return QTransform(scaleX * cosine, scaleX * sine, -scaleY * sine, scaleY * cosine, translationX, translationY);
}

} // namespace platform
