#pragma once
// A path with the stroke attributes the editors draw it with: line width, caps, joins, miter
// limit and dash pattern. The dash pattern is any number of lengths; a pattern whose lengths are
// negative, not finite or add up to nothing strokes as a solid line.
#include <QPainterPath>
#include <QPen>
#include <QRectF>
#include <optional>
#include <vector>

class ZLBezierPath {
public:
    ZLBezierPath() = default;
    explicit ZLBezierPath(QPainterPath path) : path(std::move(path)) {}

    // The outline with per-corner radii, corner tl at (x, y) and br at (maxX, maxY); a radius of 0
    // gives a square corner. The path is not closed explicitly.
    static ZLBezierPath bezierPathWithRoundedRect(const QRectF& rect, double tlRadius, double trRadius,
                                                  double brRadius, double blRadius);
    // A path with the elements of `path` and the default stroke attributes.
    static ZLBezierPath bezierPathWithCGPath(const QPainterPath& path);

    // The outline of the stroke as a new path (default attributes); empty for an empty path.
    ZLBezierPath strokedPath() const;
    // A copy of the elements, or none for a path without elements.
    std::optional<QPainterPath> newMutableQuartzPath() const;
    // The pen that strokes this path with its attributes in `color`.
    QPen strokePen(const QColor& color) const;
    bool isEmpty() const { return path.elementCount() == 0; }

    QPainterPath path;
    double lineWidth = 1.0;
    Qt::PenCapStyle lineCapStyle = Qt::FlatCap;
    Qt::PenJoinStyle lineJoinStyle = Qt::MiterJoin;
    double miterLimit = 10.0;
    std::vector<double> dashPattern;
    double dashPhase = 0.0;

private:
    // The dash lengths in units of the line width, an even count; empty for a solid line.
    QList<qreal> dashPatternInLineWidths() const;
};
