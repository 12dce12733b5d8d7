#include "kit/canvas/LayerPathHelpers.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/Strings.h"
#include "platform/layers/Layer.h"

#include <QPainterPathStroker>
#include <cmath>

namespace {

// The stroker draws nothing for a subpath whose points all coincide, where a round cap makes a dot
// of radius `distance`: such subpaths are tested here.
bool isNearDegenerateSubpath(const QPainterPath& path, const QPointF& point, double distance)
{
    const int count = path.elementCount();
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && path.elementAt(end).type != QPainterPath::MoveToElement)
            ++end;
        const QPointF first = path.elementAt(start);
        bool degenerate = true;
        for (int i = start + 1; i < end && degenerate; ++i)
            degenerate = QPointF(path.elementAt(i)) == first;
        if (degenerate && std::hypot(point.x() - first.x(), point.y() - first.y()) <= distance)
            return true;
        start = end;
    }
    return false;
}

} // namespace

bool pathPointIsWithinDistance(const QPainterPath& path, const QPointF& point, double distance)
{
    if (!(distance >= 0.0) || !std::isfinite(distance)) {
        platform::console::print(QStringLiteral("Returning False"));
        return false;
    }
    // A stroke of width 0 covers nothing (the stroker would widen it to 1).
    if (distance == 0.0 || !std::isfinite(point.x()) || !std::isfinite(point.y()))
        return false;
    // The stroke stays within `distance` of the path: a point that far from its bounding box is
    // outside it, which spares stroking the path (a press tests every selected element's border).
    const double reach = distance * 1.001;
    if (!path.boundingRect().adjusted(-reach, -reach, reach, reach).contains(point))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(2.0 * distance);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    stroker.setMiterLimit(0.0);
    QPainterPath stroked = stroker.createStroke(path);
    stroked.setFillRule(Qt::WindingFill);
    return stroked.contains(point) || isNearDegenerateSubpath(path, point, distance);
}

void moveTo(QPainterPath& path, double x, double y) { path.moveTo(x, y); }

void addLineTo(QPainterPath& path, double x, double y) { path.lineTo(x, y); }

QString qb_debugDescription(const platform::Layer& layer)
{
    const QRectF bounds = layer.bounds();
    const QPointF anchor = layer.anchorPoint();
    const QPointF position = layer.position();
    const QRectF frame = layer.frame();
    using platform::strings::format;
    return QStringLiteral("<") + layer.description()
        + format("; bounds={{%.0f, %.0f}, {%.0f, %.0f}}", bounds.x(), bounds.y(), bounds.width(), bounds.height())
        + format("; anchorPoint={%.2f, %.2f}", anchor.x(), anchor.y())
        + format("; position={%.2f, %.2f}", position.x(), position.y())
        + format("; frame={{%.2f, %.2f}, {%.0f, %.0f}};>", frame.x(), frame.y(), frame.width(), frame.height());
}
