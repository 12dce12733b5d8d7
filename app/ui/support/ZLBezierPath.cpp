/*
 * Builds rounded outlines and turns a path's stroke attributes into Qt pens and stroked outlines.
 * strokedPath takes its geometry from strokePen, so a change to the pen affects both. Dash lengths
 * and phase are stored in path units while Qt counts them in pen widths, hence the division by the
 * line width.
 */
#include "app/ui/support/ZLBezierPath.h"

#include <QPainterPathStroker>
#include <cmath>

ZLBezierPath ZLBezierPath::bezierPathWithRoundedRect(const QRectF& rect, double tlRadius, double trRadius,
                                                     double brRadius, double blRadius)
{
    const double x = rect.x();
    const double y = rect.y();
    const double maxX = x + rect.width();
    const double maxY = y + rect.height();

    // The radii are used unclamped: two that add up to more than their side make the outline
    // double back.
    QPainterPath outline;
    outline.moveTo(x + tlRadius, y);
    outline.lineTo(maxX - trRadius, y);
    // Both control points sit on the corner, which gives a fuller curve than a circular arc. With
    // radius 8 its middle lies 1 from each edge, against about 2.3 for the arc.
    outline.cubicTo(QPointF(maxX, y), QPointF(maxX, y), QPointF(maxX, y + trRadius));
    outline.lineTo(maxX, maxY - brRadius);
    outline.cubicTo(QPointF(maxX, maxY), QPointF(maxX, maxY), QPointF(maxX - brRadius, maxY));
    outline.lineTo(x + blRadius, maxY);
    outline.cubicTo(QPointF(x, maxY), QPointF(x, maxY), QPointF(x, maxY - blRadius));
    outline.lineTo(x, y + tlRadius);
    outline.cubicTo(QPointF(x, y), QPointF(x, y), QPointF(x + tlRadius, y));
    return ZLBezierPath(outline);
}

ZLBezierPath ZLBezierPath::bezierPathWithCGPath(const QPainterPath& path)
{
    return ZLBezierPath(path);
}

QList<qreal> ZLBezierPath::dashPatternInLineWidths() const
{
    double total = 0.0;
    for (const double length : dashPattern) {
        if (!std::isfinite(length) || length < 0.0)
            return {};
        total += length;
    }
    // Finite lengths can still add up to infinity, so the sum is checked as well.
    if (!(total > 0.0) || !std::isfinite(total))
        return {};
    // A width of zero cannot be divided by; 1 fits Qt's drawing of a zero-width pen as one pixel
    // wide.
    const double unit = lineWidth > 0.0 && std::isfinite(lineWidth) ? lineWidth : 1.0;
    QList<qreal> lengths;
    lengths.reserve(qsizetype(dashPattern.size()) * 2);
    // With line width 2, the pattern 6, 4, 2 becomes 3, 2, 1 and is then doubled to 3, 2, 1, 3, 2,
    // 1.
    for (const double length : dashPattern)
        lengths.append(length / unit);
    // An odd pattern repeats with dashes and gaps swapped; writing it twice says the same evenly.
    if (lengths.size() % 2 != 0)
        lengths.append(QList<qreal>(lengths));
    return lengths;
}

QPen ZLBezierPath::strokePen(const QColor& color) const
{
    QPen pen(color);
    pen.setWidthF(lineWidth);
    pen.setCapStyle(lineCapStyle);
    pen.setJoinStyle(lineJoinStyle);
    pen.setMiterLimit(miterLimit);
    const QList<qreal> dashes = dashPatternInLineWidths();
    // Setting a pattern turns the pen into a custom dash line, so it is left out for a solid
    // stroke.
    if (!dashes.isEmpty()) {
        pen.setDashPattern(dashes);
        const double unit = lineWidth > 0.0 && std::isfinite(lineWidth) ? lineWidth : 1.0;
        // The phase needs the same unit as the pattern: 3 at line width 2 becomes 1.5.
        pen.setDashOffset(std::isfinite(dashPhase) ? dashPhase / unit : 0.0);
    }
    return pen;
}

ZLBezierPath ZLBezierPath::strokedPath() const
{
    if (isEmpty())
        return {};
    // The colour has no effect on the result, as the stroker uses only the pen's geometry.
    QPainterPathStroker stroker(strokePen(Qt::black));
    return ZLBezierPath(stroker.createStroke(path));
}

std::optional<QPainterPath> ZLBezierPath::newMutableQuartzPath() const
{
    if (isEmpty())
        return std::nullopt;
    return path;
}
