/*
 * Computes bounds, corners, distances and polygon overlap from plain values or from elements.
 * Element bounds come in two forms: BoundingRectForElements turns each element into an upright box
 * and unites the boxes, while ZLProject::canvasBoundingRectIncludingElements converts every corner
 * to the canvas by itself and, outside setup mode, at the document's current time. Polygon overlap
 * projects both polygons on the normals of the edges of each and looks for a gap.
 */
#include "kit/model/ZLGeometryFunctions.h"

#include "kit/canvas/NullActions.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementGeometry.h"
#include "kit/model/ZLProject.h"
#include "kit/document/ZaltroDocument.h"
#include "platform/graphics/CGGeometry.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kLargestFloat = double(std::numeric_limits<float>::max());

// The frame of the element's rectangle in its parent's space, converted into the canvas: the
// rectangle a layer tree reports for the element's contents layer.
QRectF drawnRect(const ZLElement& element)
{
    // The box is taken twice, once in the parent's space and once on the canvas, so nested
    // rotations can make it larger than the drawn shape. A 10 by 10 element turned 45 degrees gets
    // a box about 14.1 wide, and a parent turned 45 degrees more makes that 20.
    const QRectF bounds(QPointF(0.0, 0.0), element.size());
    if (element.isCanvas())
        return bounds;
    const std::shared_ptr<ZLElement> parent = element.parentElement();
    if (!parent)
        return QRectF(0.0, 0.0, 0.0, 0.0);
    const QTransform local
        = zlLocalTransform(element.position(), element.zRotation(), element.scale(), element.anchorPointInPts());
    const QRectF frame = platform::cg::applyTransform(bounds, local);
    return platform::cg::applyTransform(frame, parent->elementToCanvasTransform());
}

// Each edge turned by 90 degrees gives an axis. It needs no unit length, since both projections
// are stretched by the same factor. A repeated vertex gives a zero axis, on which everything
// projects to 0 and nothing is separated.
bool separatedOnAxesOf(const QPointF* edges, int32_t edgeCount, const QPointF* a, int32_t countA, const QPointF* b,
                       int32_t countB)
{
    for (int32_t i = 0; i < edgeCount; ++i) {
        const QPointF& p = edges[i];
        const QPointF& q = edges[(i + 1) % edgeCount];
        const QPointF axis(-(q.y() - p.y()), q.x() - p.x());
        double minA = 0, maxA = 0, minB = 0, maxB = 0;
        ProjectionOfPolygon(a, countA, minA, maxA, axis);
        ProjectionOfPolygon(b, countB, minB, maxB, axis);
        // The strict comparison makes touching polygons intersect: ranges 0 to 1 and 1 to 2 share
        // the value 1 and leave no gap.
        if (minA > maxB || minB > maxA)
            return true;
    }
    return false;
}

} // namespace

std::shared_ptr<const QHash<QString, QVariant>> ZLLayerNullActions() { return editorNullLayerActions(); }

// The corners run round the outline, so neighbours in the array form edges, as separatedOnAxesOf
// expects of a polygon.
std::array<QPointF, 4> VerticiesOfRect(const QRectF& rect)
{
    using namespace platform::cg;
    return {QPointF(minX(rect), minY(rect)), QPointF(maxX(rect), minY(rect)), QPointF(maxX(rect), maxY(rect)),
            QPointF(minX(rect), maxY(rect))};
}

QRectF BoundingRectOfRects(const std::vector<QRectF>& rects)
{
    if (rects.empty())
        return QRectF(0.0, 0.0, 0.0, 0.0);
    using namespace platform::cg;
    // Starting from the first rectangle rather than from zeros keeps the origin out of the result.
    // (10, 10) sized 5 by 5 with (20, 0) sized 5 by 5 gives (10, 0) sized 15 by 15.
    double left = minX(rects.front()), top = minY(rects.front());
    double right = maxX(rects.front()), bottom = maxY(rects.front());
    for (const QRectF& rect : rects) {
        left = std::min(left, minX(rect));
        top = std::min(top, minY(rect));
        right = std::max(right, maxX(rect));
        bottom = std::max(bottom, maxY(rect));
    }
    return QRectF(left, top, right - left, bottom - top);
}

QRectF BoundingRectForElements(const std::vector<std::shared_ptr<ZLElement>>& elements, const ZLProject& project)
{
    std::vector<QRectF> rects;
    rects.reserve(elements.size());
    // A null element adds a zero rectangle instead of being skipped, which stretches the result to
    // the origin.
    for (const std::shared_ptr<ZLElement>& element : elements)
        rects.push_back(element ? drawnRect(*element) : QRectF(0.0, 0.0, 0.0, 0.0));
    return BoundingRectOfRects(rects);
}

bool DoConvexPolygonsIntersect(const QPointF* polygonA, int32_t countA, const QPointF* polygonB, int32_t countB)
{
    if (!polygonA || !polygonB || countA < 1 || countB < 1)
        return false;
    // Both passes are needed, as the gap may show only on a normal of one of the two polygons.
    if (separatedOnAxesOf(polygonA, countA, polygonA, countA, polygonB, countB))
        return false;
    return !separatedOnAxesOf(polygonB, countB, polygonA, countA, polygonB, countB);
}

void ProjectionOfPolygon(const QPointF* polygon, int32_t count, double& minimum, double& maximum, const QPointF& axis)
{
    // The range starts inside out so that the first vertex replaces both ends.
    minimum = kLargestFloat;
    maximum = -kLargestFloat;
    for (int32_t i = 0; i < count; ++i) {
        const double dot = polygon[i].x() * axis.x() + polygon[i].y() * axis.y();
        minimum = std::min(minimum, dot);
        maximum = std::max(maximum, dot);
    }
}

bool zl_ValuesAreWithinRange(double value, double centre, double tolerance)
{
    // With centre 10 and tolerance 0.5, 10.4 passes and 10.5 does not; a tolerance of 0 accepts
    // nothing.
    return centre - tolerance < value && value < centre + tolerance;
}

float DistanceBetween(const QPointF& a, const QPointF& b)
{
    const double dx = b.x() - a.x();
    const double dy = b.y() - a.y();
    return float(std::sqrt(dx * dx + dy * dy));
}

QPointF RotatedPoint(const QPointF& point, double angle)
{
    // The float argument selects the single-precision sine and cosine; passing the double would
    // change the last digits of the results.
    const float narrowed = float(angle);
    const double s = double(std::sin(narrowed));
    const double c = double(std::cos(narrowed));
    return QPointF(point.x() * c - point.y() * s, point.x() * s + point.y() * c);
}

float RoundToThousandth(float value)
{
    const QByteArray text = QString::asprintf("%.3f", double(value)).toLatin1();
    return std::strtof(text.constData(), nullptr);
}

// ---------------------------------------------------------------------------------------------

QRectF ZLProject::canvasBoundingRectIncludingElements() const
{
    // Starting from the canvas rectangle keeps the whole canvas inside the result, even with no
    // elements or with all of them inside it.
    double left = 0.0, top = 0.0;
    double right = m_canvas ? m_canvas->size().width() : 0.0;
    double bottom = m_canvas ? m_canvas->size().height() : 0.0;
    const bool setup = isSetupMode();
    const std::shared_ptr<ZaltroDocument> document = this->document();
    const int32_t time = document ? document->visualTimeInMS() : 0;
    for (const ElementPtr& element : allElements()) {
        const QSizeF size = element->size();
        for (const QPointF& corner : {QPointF(0.0, 0.0), QPointF(size.width(), 0.0), QPointF(size.width(), size.height()),
                                      QPointF(0.0, size.height())}) {
            const QPointF onCanvas = setup ? element->convertToCanvas(corner) : element->convertToCanvas(corner, time);
            left = std::min(left, onCanvas.x());
            top = std::min(top, onCanvas.y());
            right = std::max(right, onCanvas.x());
            bottom = std::max(bottom, onCanvas.y());
        }
    }
    return QRectF(left, top, right - left, bottom - top);
}

namespace {

// The order matters once the two scales differ: (1, 0) scaled by (2, 1) and turned 90 degrees
// lands on (0, 2), while turning first would give (0, 1).
QPointF scaledThenRotated(const QPointF& point, const QPointF& scale, double rotation)
{
    const double x = point.x() * scale.x();
    const double y = point.y() * scale.y();
    const double c = std::cos(rotation);
    const double s = std::sin(rotation);
    return QPointF(x * c - y * s, x * s + y * c);
}

} // namespace

QPointF PositionKeepingPlaceForAnchorChange(const QPointF& position, const QSizeF& size, const QPointF& oldAnchor,
                                            const QPointF& newAnchor, const QPointF& scale, double rotation)
{
    const QPointF oldAnchorInPoints(size.width() * oldAnchor.x(), size.height() * oldAnchor.y());
    const QPointF newAnchorInPoints(size.width() * newAnchor.x(), size.height() * newAnchor.y());
    // The position is where the anchor sits in the parent, so it moves by the transformed
    // difference of the two anchors. For size 100 by 50 at (200, 100), scale 1, anchor (0.5, 0.5)
    // to (0, 0), the result is (150, 75) unrotated and (225, 50) at 90 degrees.
    return position - scaledThenRotated(oldAnchorInPoints, scale, rotation) + scaledThenRotated(newAnchorInPoints, scale, rotation);
}
