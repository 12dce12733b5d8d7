#pragma once
// Geometry helpers shared by the model, the canvas layers and the editor: point arithmetic,
// rotation, distance, a tolerance test, rounding to thousandths, rectangle corners and
// bounds, the bounding rectangle of elements as drawn, a convex polygon intersection test
// by separating axes, and the shared table that switches off implicit layer animations.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
class ZLElement;
class ZLProject;

// The shared actions table of 25 layer keys (no stroke colour, no text keys), made on the first
// call; the same object on every call.
std::shared_ptr<const QHash<QString, QVariant>> ZLLayerNullActions();

// (minX, minY), (maxX, minY), (maxX, maxY), (minX, maxY) of the standardised rectangle.
std::array<QPointF, 4> VerticiesOfRect(const QRectF& rect);

// The smallest rectangle holding every rectangle; the zero rectangle for an empty list.
QRectF BoundingRectOfRects(const std::vector<QRectF>& rects);

// The axis-aligned box of what each element draws, with every transform of the element and
// its ancestors applied, in the canvas element's coordinates, using the setup values. An element
// that is not in a tree contributes the zero rectangle; an empty list gives the zero rectangle.
QRectF BoundingRectForElements(const std::vector<std::shared_ptr<ZLElement>>& elements, const ZLProject& project);

// Separating axis test of two convex polygons; touching polygons intersect. A polygon without
// vertices intersects nothing.
bool DoConvexPolygonsIntersect(const QPointF* polygonA, int32_t countA, const QPointF* polygonB, int32_t countB);

// The least and greatest dot product of the vertices with `axis`; with no vertices, the
// largest float as minimum and its negative as maximum.
void ProjectionOfPolygon(const QPointF* polygon, int32_t count, double& minimum, double& maximum, const QPointF& axis);

// c − t < v < c + t, both bounds strict.
bool zl_ValuesAreWithinRange(double value, double centre, double tolerance);

inline QPointF CGPointAdd(const QPointF& a, const QPointF& b) { return QPointF(a.x() + b.x(), a.y() + b.y()); }
inline QPointF CGPointSubtract(const QPointF& a, const QPointF& b) { return QPointF(a.x() - b.x(), a.y() - b.y()); }

// Computed in double precision, answered in single precision.
float DistanceBetween(const QPointF& a, const QPointF& b);

// Counter-clockwise rotation about the origin; sine and cosine of the angle narrowed to a
// float are taken in single precision.
QPointF RotatedPoint(const QPointF& point, double angle);

// The position that keeps an element in place on the canvas when its anchor moves from
// `oldAnchor` to `newAnchor` (unit coordinates of `size`): the anchor offset goes through the
// element's own transform, which scales first and rotates second.
QPointF PositionKeepingPlaceForAnchorChange(const QPointF& position, const QSizeF& size, const QPointF& oldAnchor,
                                            const QPointF& newAnchor, const QPointF& scale, double rotation);

// The value as printed with three decimals ("%.3f"), read back.
float RoundToThousandth(float value);
