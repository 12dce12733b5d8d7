/*
 * Builds the keyframe diamond and answers a number's sign and a rectangle's corners, each from its
 * arguments alone.
 */
#include "app/ui/support/ZLDGeometryHelpers.h"

ZLBezierPath ZLKeyframeDiamondPath(float size, double x, double y)
{
    const float fx = float(x);
    const float fy = float(y);
    const float width = 0.75f * size;
    const float halfHeight = size / 2.0f;
    const float centerX = fx + 0.375f * size;

    // Size 8 at (0, 0) gives the corners (3, 7.5), (5.5, 4), (3, 0.5) and (0.5, 4).
    ZLBezierPath diamond;
    diamond.path.moveTo(centerX, fy + size - 0.5f);
    diamond.path.lineTo(fx + width - 0.5f, fy + halfHeight);
    diamond.path.lineTo(centerX, fy + 0.5f);
    diamond.path.lineTo(fx + 0.5f, fy + halfHeight);
    diamond.path.closeSubpath();
    diamond.lineWidth = 1.0;
    return diamond;
}

int ZLSignOfFloat(float value)
{
    if (0.0f > value)
        return -1;
    if (value > 0.0f)
        return 1;
    return 0;
}

// The corners are not normalized: with a negative width the "max" x lies left of the "min" x.
QPointF ZLRectMinPoint(const QRectF& rect) { return {rect.x(), rect.y()}; }
QPointF ZLRectMaxXMinYPoint(const QRectF& rect) { return {rect.x() + rect.width(), rect.y()}; }
QPointF ZLRectMinXMaxYPoint(const QRectF& rect) { return {rect.x(), rect.y() + rect.height()}; }
QPointF ZLRectMaxPoint(const QRectF& rect) { return {rect.x() + rect.width(), rect.y() + rect.height()}; }
