#include "platform/layers/ClippedOutline.h"

#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

namespace {

// A corner of a closed outline and the edge that reaches it from the corner before: a line, or a
// cubic curve through two control points.
struct Corner {
    QPointF point;
    bool curve = false;
    QPointF control1;
    QPointF control2;

    static Corner byLine(const QPointF& point) { return Corner{point, false, QPointF(), QPointF()}; }
};
using Polygon = std::vector<Corner>;

// Curves are cut in halves down to this size where they cross the rectangle's edge; a piece that
// small is drawn as its chord.
constexpr double kSmallestPiece = 0.125;
// Halvings of one curve at most, in depth and in all: a curve reaching far beyond any device is
// still cut in a bounded number of pieces, whatever its numbers (past these, pieces crossing the
// edge are drawn as chords).
constexpr int kDeepestHalving = 48;
constexpr int kMostHalvings = 1024;

struct Cubic {
    QPointF p0, c1, c2, p3;

    QRectF box() const
    {
        const double left = std::min({p0.x(), c1.x(), c2.x(), p3.x()});
        const double right = std::max({p0.x(), c1.x(), c2.x(), p3.x()});
        const double top = std::min({p0.y(), c1.y(), c2.y(), p3.y()});
        const double bottom = std::max({p0.y(), c1.y(), c2.y(), p3.y()});
        return QRectF(QPointF(left, top), QPointF(right, bottom));
    }

    bool isFinite() const { return cg::isFinite(p0) && cg::isFinite(c1) && cg::isFinite(c2) && cg::isFinite(p3); }

    // Halved points as a / 2 + b / 2: their sum may overflow where they do not.
    static QPointF between(const QPointF& a, const QPointF& b) { return a / 2.0 + b / 2.0; }

    std::pair<Cubic, Cubic> halves() const
    {
        const QPointF a = between(p0, c1), b = between(c1, c2), c = between(c2, p3);
        const QPointF ab = between(a, b), bc = between(b, c);
        const QPointF middle = between(ab, bc);
        return {Cubic{p0, a, ab, middle}, Cubic{middle, bc, c, p3}};
    }
};

// Closed comparisons: a box lying on the rectangle's edge is inside it.
bool within(const QRectF& box, const QRectF& rect)
{
    return box.left() >= rect.left() && box.right() <= rect.right() && box.top() >= rect.top() && box.bottom() <= rect.bottom();
}

bool apart(const QRectF& box, const QRectF& rect)
{
    return box.right() < rect.left() || box.left() > rect.right() || box.bottom() < rect.top() || box.top() > rect.bottom();
}

// A curve lies inside the hull of its control points, so a piece whose control points are all on
// one side of the rectangle may be replaced by its chord: what lies between them is outside, and
// nothing inside changes. Pieces inside stay curves; pieces across the edge are halved.
void addCurve(Polygon& polygon, const Cubic& curve, const QRectF& rect, int depth, int& halvingsLeft)
{
    const QRectF box = curve.box();
    if (!curve.isFinite() || !std::isfinite(box.width()) || !std::isfinite(box.height())) {
        polygon.push_back(Corner::byLine(curve.p3));
        return;
    }
    if (within(box, rect)) {
        polygon.push_back(Corner{curve.p3, true, curve.c1, curve.c2});
        return;
    }
    if (apart(box, rect) || depth >= kDeepestHalving || halvingsLeft <= 0 || std::max(box.width(), box.height()) < kSmallestPiece) {
        polygon.push_back(Corner::byLine(curve.p3));
        return;
    }
    --halvingsLeft;
    const auto [first, second] = curve.halves();
    addCurve(polygon, first, rect, depth + 1, halvingsLeft);
    addCurve(polygon, second, rect, depth + 1, halvingsLeft);
}

// One pass of polygon clipping against the half plane where `inside` holds; `crossing` gives where
// an edge from one side to the other meets its border. Clipping each closed polygon to a convex
// area keeps the winding number of every point of that area. Only lines cross: curves were kept
// only where they lie wholly inside.
template <class Inside, class Crossing>
Polygon clipped(const Polygon& polygon, const Inside& inside, const Crossing& crossing)
{
    Polygon result;
    if (polygon.empty())
        return result;
    result.reserve(polygon.size() + 4);
    QPointF previous = polygon.back().point;
    bool previousInside = inside(previous);
    for (const Corner& corner : polygon) {
        const bool cornerInside = inside(corner.point);
        if (cornerInside != previousInside)
            result.push_back(Corner::byLine(crossing(previous, corner.point)));
        if (cornerInside)
            result.push_back(corner);
        previous = corner.point;
        previousInside = cornerInside;
    }
    return result;
}

Polygon clippedToRect(Polygon polygon, const QRectF& rect)
{
    const auto atX = [](double x) {
        return [x](const QPointF& a, const QPointF& b) { return QPointF(x, a.y() + (x - a.x()) * (b.y() - a.y()) / (b.x() - a.x())); };
    };
    const auto atY = [](double y) {
        return [y](const QPointF& a, const QPointF& b) { return QPointF(a.x() + (y - a.y()) * (b.x() - a.x()) / (b.y() - a.y()), y); };
    };
    const double left = rect.left(), right = rect.right(), top = rect.top(), bottom = rect.bottom();
    polygon = clipped(polygon, [left](const QPointF& p) { return p.x() >= left; }, atX(left));
    polygon = clipped(polygon, [right](const QPointF& p) { return p.x() <= right; }, atX(right));
    polygon = clipped(polygon, [top](const QPointF& p) { return p.y() >= top; }, atY(top));
    return clipped(polygon, [bottom](const QPointF& p) { return p.y() <= bottom; }, atY(bottom));
}

void addPolygon(QPainterPath& path, const Polygon& polygon)
{
    if (polygon.size() < 3)
        return;
    path.moveTo(polygon.back().point); // every corner then names the edge that reaches it
    for (const Corner& corner : polygon) {
        if (corner.curve)
            path.cubicTo(corner.control1, corner.control2, corner.point);
        else
            path.lineTo(corner.point);
    }
    path.closeSubpath();
}

} // namespace

QPainterPath clippedOutline(const QPainterPath& outline, const QRectF& rect)
{
    QPainterPath result;
    result.setFillRule(Qt::WindingFill);
    if (!cg::isFinite(rect))
        return result;
    Polygon polygon;
    QPointF current;
    const auto endSubpath = [&] {
        addPolygon(result, clippedToRect(std::move(polygon), rect));
        polygon.clear();
    };
    const int count = outline.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element& element = outline.elementAt(i);
        const QPointF point(element.x, element.y);
        switch (element.type) {
        case QPainterPath::MoveToElement:
            endSubpath();
            polygon.push_back(Corner::byLine(point));
            break;
        case QPainterPath::LineToElement:
            polygon.push_back(Corner::byLine(point));
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < count) {
                const QPainterPath::Element& second = outline.elementAt(i + 1);
                const QPainterPath::Element& end = outline.elementAt(i + 2);
                int halvingsLeft = kMostHalvings;
                addCurve(polygon, Cubic{current, point, QPointF(second.x, second.y), QPointF(end.x, end.y)}, rect, 0, halvingsLeft);
                i += 2;
            }
            break;
        case QPainterPath::CurveToDataElement:
            break; // read with its curve
        }
        if (!polygon.empty())
            current = polygon.back().point;
    }
    endSubpath();
    return result;
}

} // namespace platform
