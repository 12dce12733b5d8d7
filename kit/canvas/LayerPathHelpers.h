#pragma once
// Small helpers of paths and layers that the canvas layers share: the distance test of a point
// against a path's outline, coordinate shorthands for building paths, and a one-line text of a
// layer's geometry for debugging.
#include <QPainterPath>
#include <QPointF>
#include <QString>

namespace platform {
class Layer;
}

// Whether `point` lies at most `distance` from the outline of `path` (also beyond the ends of
// open subpaths, never deep inside a closed area): the point is tested, by the non-zero winding
// rule, against the path stroked with width 2 × distance, round caps and joins. A distance that
// cannot make a stroke (negative or not a number) prints "Returning False" and answers false.
bool pathPointIsWithinDistance(const QPainterPath& path, const QPointF& point, double distance);

// Starts a new subpath at (x, y), or adds a straight segment to (x, y).
void moveTo(QPainterPath& path, double x, double y);
void addLineTo(QPainterPath& path, double x, double y);

// "<" description "; bounds={{x, y}, {w, h}}; anchorPoint={x, y}; position={x, y};
// frame={{x, y}, {w, h}};>" with the model values of the layer.
QString qb_debugDescription(const platform::Layer& layer);
