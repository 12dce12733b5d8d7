/*
 * Does rectangle arithmetic on QRectF and builds QTransform matrices, as free functions without
 * state. The edge arithmetic first sorts out null rectangles and brings the rest to non-negative
 * size through standardized, so that x and y can be taken as the minimum corner. The helpers that
 * extend a transform build a small matrix and multiply it on the left of the given one.
 */
#include "platform/graphics/CGGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform::cg {

namespace {
constexpr double kInfinity = std::numeric_limits<double>::infinity();
}

QRectF nullRect() { return QRectF(kInfinity, kInfinity, 0.0, 0.0); }

// Looks at the origin alone: either sign of infinity on either axis makes the rectangle null,
// whatever its size.
bool isNullRect(const QRectF& r) { return std::isinf(r.x()) || std::isinf(r.y()); }

QRectF standardized(const QRectF& r)
{
    if (isNullRect(r))
        return nullRect();
    double x = r.x();
    double y = r.y();
    double w = r.width();
    double h = r.height();
    // The origin moves before the sign flips: x 10 with width -4 becomes x 6, width 4. In the
    // reverse order it would move the wrong way.
    if (w < 0) {
        x += w;
        w = -w;
    }
    if (h < 0) {
        y += h;
        h = -h;
    }
    return QRectF(x, y, w, h);
}

bool isEmptyRect(const QRectF& r) { return isNullRect(r) || r.width() == 0.0 || r.height() == 0.0; }

double minX(const QRectF& r) { return standardized(r).x(); }
double minY(const QRectF& r) { return standardized(r).y(); }
double maxX(const QRectF& r)
{
    const QRectF s = standardized(r);
    return s.x() + s.width();
}
double maxY(const QRectF& r)
{
    const QRectF s = standardized(r);
    return s.y() + s.height();
}
double midX(const QRectF& r)
{
    const QRectF s = standardized(r);
    return s.x() + s.width() / 2.0;
}
double midY(const QRectF& r)
{
    const QRectF s = standardized(r);
    return s.y() + s.height() / 2.0;
}
double width(const QRectF& r) { return std::fabs(r.width()); }
double height(const QRectF& r) { return std::fabs(r.height()); }

QRectF unionRect(const QRectF& a, const QRectF& b)
{
    // Null inputs must leave before the edge arithmetic: their infinite origin would win the
    // maximum below and give an infinite far edge.
    if (isNullRect(a))
        return standardized(b);
    if (isNullRect(b))
        return standardized(a);
    const QRectF sa = standardized(a);
    const QRectF sb = standardized(b);
    const double x0 = std::min(sa.x(), sb.x());
    const double y0 = std::min(sa.y(), sb.y());
    const double x1 = std::max(sa.x() + sa.width(), sb.x() + sb.width());
    const double y1 = std::max(sa.y() + sa.height(), sb.y() + sb.height());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF intersection(const QRectF& a, const QRectF& b)
{
    if (isNullRect(a) || isNullRect(b))
        return nullRect();
    const QRectF sa = standardized(a);
    const QRectF sb = standardized(b);
    const double x0 = std::max(sa.x(), sb.x());
    const double y0 = std::max(sa.y(), sb.y());
    const double x1 = std::min(sa.x() + sa.width(), sb.x() + sb.width());
    const double y1 = std::min(sa.y() + sa.height(), sb.y() + sb.height());
    // The negated comparisons also send a NaN edge to the null result. Equal edges pass: x ranges
    // 0 to 10 and 10 to 15 give x 10, width 0, so intersects is true for rectangles that only
    // touch.
    if (!(x1 >= x0) || !(y1 >= y0))
        return nullRect();
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

bool intersects(const QRectF& a, const QRectF& b) { return !isNullRect(intersection(a, b)); }

bool containsPoint(const QRectF& r, const QPointF& p)
{
    if (isEmptyRect(r))
        return false;
    const QRectF s = standardized(r);
    return p.x() >= s.x() && p.x() < s.x() + s.width() && p.y() >= s.y() && p.y() < s.y() + s.height();
}

QRectF integral(const QRectF& r)
{
    if (isNullRect(r))
        return nullRect();
    const QRectF s = standardized(r);
    // Rounds the edges, not the size: x 1.2 with width 2 spans 1.2 to 3.2, which gives 1 to 4 and
    // so width 3.
    const double x0 = std::floor(s.x());
    const double y0 = std::floor(s.y());
    const double x1 = std::ceil(s.x() + s.width());
    const double y1 = std::ceil(s.y() + s.height());
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

QRectF insetBy(const QRectF& r, double dx, double dy)
{
    if (isNullRect(r))
        return nullRect();
    const QRectF s = standardized(r);
    const double w = s.width() - 2.0 * dx;
    const double h = s.height() - 2.0 * dy;
    // Width 10 with dx 5 leaves width 0, which is kept; dx 6 leaves -2 and gives null, as does
    // NaN.
    if (!(w >= 0.0) || !(h >= 0.0))
        return nullRect();
    return QRectF(s.x() + dx, s.y() + dy, w, h);
}

QRectF offsetBy(const QRectF& r, double dx, double dy)
{
    if (isNullRect(r))
        return nullRect();
    // Moves the origin only, so a negative width or height stays as it was stored.
    return r.translated(dx, dy);
}

QRectF applyTransform(const QRectF& r, const QTransform& t)
{
    if (isNullRect(r))
        return nullRect();
    const QRectF s = standardized(r);
    // All four corners are needed, as a rotation can make any of them the extreme one: a quarter
    // turn takes (0, 0, 4, 2) to x from -2 to 0 and y from 0 to 4.
    const QPointF corners[4] = {t.map(s.topLeft()), t.map(s.topRight()), t.map(s.bottomLeft()), t.map(s.bottomRight())};
    double x0 = corners[0].x();
    double x1 = x0;
    double y0 = corners[0].y();
    double y1 = y0;
    for (const QPointF& c : corners) {
        x0 = std::min(x0, c.x());
        x1 = std::max(x1, c.x());
        y0 = std::min(y0, c.y());
        y1 = std::max(y1, c.y());
    }
    return QRectF(x0, y0, x1 - x0, y1 - y0);
}

bool isFinite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
bool isFinite(const QSizeF& s) { return std::isfinite(s.width()) && std::isfinite(s.height()); }
bool isFinite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}
bool isFinite(const QTransform& t)
{
    return std::isfinite(t.m11()) && std::isfinite(t.m12()) && std::isfinite(t.m13()) && std::isfinite(t.m21())
        && std::isfinite(t.m22()) && std::isfinite(t.m23()) && std::isfinite(t.m31()) && std::isfinite(t.m32())
        && std::isfinite(t.m33());
}

QTransform makeTranslation(double tx, double ty) { return QTransform(1.0, 0.0, 0.0, 1.0, tx, ty); }
QTransform makeScale(double sx, double sy) { return QTransform(sx, 0.0, 0.0, sy, 0.0, 0.0); }
QTransform makeRotation(double radians)
{
    if (radians == 0.0)
        return QTransform(1.0, radians, -radians, 1.0, 0.0, 0.0); // the sine of ±0 is itself, its cosine 1
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    return QTransform(c, s, -s, c, 0.0, 0.0);
}
QTransform concat(const QTransform& t1, const QTransform& t2) { return t1 * t2; }
// With t scaling by 2, translated(t, 3, 0) takes x 1 to 4 and then to 8.
QTransform translated(const QTransform& t, double tx, double ty) { return makeTranslation(tx, ty) * t; }
QTransform scaled(const QTransform& t, double sx, double sy) { return makeScale(sx, sy) * t; }
QTransform rotated(const QTransform& t, double radians) { return makeRotation(radians) * t; }

QTransform inverted(const QTransform& t)
{
    // Qt returns the identity for a singular matrix, so the flag is needed to hand back t instead.
    bool invertible = false;
    const QTransform inverse = t.inverted(&invertible);
    return invertible ? inverse : t;
}

QPointF applyTransform(const QPointF& p, const QTransform& t) { return t.map(p); }
QSizeF applyTransform(const QSizeF& s, const QTransform& t)
{
    // Components may come out negative: a quarter turn takes 4 by 2 to -2 by 4.
    return QSizeF(t.m11() * s.width() + t.m21() * s.height(), t.m12() * s.width() + t.m22() * s.height());
}

} // namespace platform::cg
