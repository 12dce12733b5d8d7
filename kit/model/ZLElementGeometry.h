#pragma once
// The local transform of an element from given values: subtract the anchor (in points),
// scale, rotate, add the position. The element's own conversions (ZLElement.h, geometry)
// chain these transforms up to the canvas.
#include <QPointF>
#include <QTransform>

QTransform zlLocalTransform(const QPointF& position, double rotation, const QPointF& scale, const QPointF& anchorInPoints);
