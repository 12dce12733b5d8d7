/*
 * Paints a vector path and tests points against it, rebuilding the path for each use. Drawing and
 * hit testing share one pen, so dash gaps and joins count alike in both. Paint bounds come from a
 * rectangle cached when the path is set, widened for the stroke.
 */
#include "platform/layers/ShapeLayer.h"

#include "platform/graphics/CGGeometry.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <cmath>

namespace platform {

std::shared_ptr<Layer> ShapeLayer::makeCopy() const { return std::shared_ptr<Layer>(new ShapeLayer(*this)); }

void ShapeLayer::setPath(const QPainterPath& path)
{
    m_path = path;
    // The control points' rectangle encloses every curve, so it may be larger than the drawn shape
    // but never cuts it.
    m_pathBounds = path.controlPointRect();
    noteChange();
}

QPainterPath ShapeLayer::freshPath() const
{
    QPainterPath copy;
    const int count = m_path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = m_path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            copy.moveTo(e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            copy.lineTo(e.x, e.y);
            break;
        // A cubic takes three elements: this one holds the first control point, the next two the
        // second control point and the end. Skipping those two keeps the loop on element starts.
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                const QPainterPath::Element c2 = m_path.elementAt(i + 1);
                const QPainterPath::Element end = m_path.elementAt(i + 2);
                copy.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
    // The layer's rule replaces whatever fill rule the given path carried.
    copy.setFillRule(m_fillRule == FillRule::EvenOdd ? Qt::OddEvenFill : Qt::WindingFill);
    return copy;
}

bool ShapeLayer::fills() const { return m_fillColor && m_fillColor->alpha > 0.0; }

bool ShapeLayer::strokes() const
{
    return m_strokeColor && m_strokeColor->alpha > 0.0 && std::isfinite(m_lineWidth) && m_lineWidth > 0.0;
}

// Divides by the line width, so both callers first check that it is finite and above 0. At width
// 2, the pattern 6, 3 becomes 3, 1.5 and a phase of 4 becomes 2. The line stays solid unless the
// pattern has two or more finite, non-negative lengths with a sum above 0.
QPen ShapeLayer::strokePen() const
{
    QPen pen(m_strokeColor ? m_strokeColor->toQColor() : QColor(Qt::transparent), m_lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setMiterLimit(10.0);
    // Dash lengths are in points; QPen counts them in line widths.
    QList<qreal> dashes;
    bool usable = m_dashPattern.size() >= 2;
    double total = 0.0;
    for (double length : m_dashPattern) {
        usable = usable && std::isfinite(length) && length >= 0.0;
        total += length;
        dashes.append(length / m_lineWidth);
    }
    if (usable && total > 0.0) {
        if (dashes.size() % 2 != 0)
            dashes += dashes; // an odd pattern repeats with drawn and skipped parts swapped
        pen.setDashPattern(dashes);
        if (std::isfinite(m_dashPhase))
            pen.setDashOffset(m_dashPhase / m_lineWidth);
    }
    return pen;
}

int ShapeLayer::contentPrimitiveCount() const
{
    if (m_path.isEmpty())
        return 0;
    return (fills() ? 1 : 0) + (strokes() ? 1 : 0);
}

QRectF ShapeLayer::contentPaintBounds(const QRectF&) const
{
    // A stroke of width 2 gives a margin of 11 on each side.
    const double grow = strokes() ? m_lineWidth * 5.0 + 1.0 : 1.0; // miters reach beyond half the width
    return m_pathBounds.adjusted(-grow, -grow, grow, grow);
}

void ShapeLayer::drawContent(QPainter& painter, const QRectF&) const
{
    if (m_path.isEmpty())
        return;
    const QPainterPath path = freshPath();
    if (fills()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fillColor->toQColor());
        painter.drawPath(path);
    }
    if (strokes()) {
        painter.setPen(strokePen());
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
}

bool ShapeLayer::contains(const QPointF& point) const
{
    if (m_path.isEmpty() || !cg::isFinite(point))
        return false;
    const QPainterPath path = freshPath();
    // Tests only that a colour is set, not its alpha as fills() does: a fully transparent fill
    // still takes hits.
    if (m_fillColor && path.contains(point))
        return true;
    if (m_strokeColor && std::isfinite(m_lineWidth) && m_lineWidth > 0.0) {
        QPainterPathStroker stroker(strokePen());
        QPainterPath outline = stroker.createStroke(path);
        // Where the outline overlaps itself, an odd-even rule could count the overlap as outside.
        outline.setFillRule(Qt::WindingFill);
        return outline.contains(point);
    }
    return false;
}

} // namespace platform
