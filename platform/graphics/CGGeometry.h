#pragma once
// Rectangle and affine-transform helpers with the semantics of the desktop platform's 2-D geometry
// functions, which Qt's QRectF and QTransform do not have: standardised rectangles (negative sizes
// flipped), the null rectangle (origin at infinity, the identity of union), integral rectangles and
// transform construction in the platform's order.
//
// Conventions shared with QTransform: points are row vectors, map(p) = p * M, so for two transforms
// concat(t1, t2) == t1 * t2 applies t1 first and then t2. The matrix layout is the same as the
// platform's affine transform record: (a, b, c, d, tx, ty) == (m11, m12, m21, m22, dx, dy).
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

namespace platform::cg {

// ---- rectangles ---------------------------------------------------------------------------------

// The null rectangle: origin (+inf, +inf), size zero. It stands for "no rectangle" (the result of
// intersecting disjoint rectangles) and is the identity of unionRect.
QRectF nullRect();
// True when the origin is infinite in x or y.
bool isNullRect(const QRectF& r);
// True for the null rectangle and for rectangles of zero width or height.
bool isEmptyRect(const QRectF& r);
// The same rectangle with non-negative width and height (origin moved to the minimum corner).
// The null rectangle stays null.
QRectF standardized(const QRectF& r);

double minX(const QRectF& r);   // of the standardised rectangle
double midX(const QRectF& r);
double maxX(const QRectF& r);
double minY(const QRectF& r);
double midY(const QRectF& r);
double maxY(const QRectF& r);
double width(const QRectF& r);  // never negative
double height(const QRectF& r); // never negative

// Smallest rectangle containing both. A null rectangle is ignored (union with null gives the other);
// empty rectangles that are not null count with their origin.
QRectF unionRect(const QRectF& a, const QRectF& b);
// The common part of both, or the null rectangle when they do not overlap (touching edges give an
// empty, non-null rectangle).
QRectF intersection(const QRectF& a, const QRectF& b);
bool intersects(const QRectF& a, const QRectF& b);
// Half-open containment: min <= p < max on both axes. False for null and empty rectangles.
bool containsPoint(const QRectF& r, const QPointF& p);
// The smallest rectangle with whole-number origin and size that contains r: origin rounded down,
// far edges rounded up. The null rectangle stays null.
QRectF integral(const QRectF& r);
// Standardises r, then moves each edge inwards by dx (left and right) and dy (top and bottom);
// negative values grow the rectangle. A result with negative width or height is the null rectangle.
QRectF insetBy(const QRectF& r, double dx, double dy);
QRectF offsetBy(const QRectF& r, double dx, double dy);
// Bounding box of the four transformed corners; the null rectangle stays null.
QRectF applyTransform(const QRectF& r, const QTransform& t);

// ---- points and sizes -----------------------------------------------------------------------------

inline QPointF add(const QPointF& a, const QPointF& b) { return a + b; }
inline QPointF subtract(const QPointF& a, const QPointF& b) { return a - b; }
inline QPointF scaled(const QPointF& p, double factor) { return p * factor; }
inline QSizeF scaled(const QSizeF& s, double factor) { return {s.width() * factor, s.height() * factor}; }
// True when every coordinate is a finite number.
bool isFinite(const QPointF& p);
bool isFinite(const QSizeF& s);
bool isFinite(const QRectF& r);
bool isFinite(const QTransform& t);

// ---- affine transforms ----------------------------------------------------------------------------

// x' = x + tx, y' = y + ty.
QTransform makeTranslation(double tx, double ty);
// x' = sx * x, y' = sy * y.
QTransform makeScale(double sx, double sy);
// Rotation by `radians`: (a, b, c, d) = (cos, sin, -sin, cos). With y growing downwards on screen a
// positive angle turns clockwise as seen; with y growing upwards, counter-clockwise.
QTransform makeRotation(double radians);
// t1 then t2 (t1 * t2).
QTransform concat(const QTransform& t1, const QTransform& t2);
// The platform's "translate/scale/rotate a transform": the new operation is applied FIRST, then t
// (translated(t, ...) == concat(makeTranslation(...), t)).
QTransform translated(const QTransform& t, double tx, double ty);
QTransform scaled(const QTransform& t, double sx, double sy);
QTransform rotated(const QTransform& t, double radians);
// The inverse, or t unchanged when it cannot be inverted.
QTransform inverted(const QTransform& t);
QPointF applyTransform(const QPointF& p, const QTransform& t);
QSizeF applyTransform(const QSizeF& s, const QTransform& t); // linear part only (no translation)

} // namespace platform::cg
