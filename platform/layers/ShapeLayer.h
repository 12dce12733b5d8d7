#pragma once
// A layer that draws a path (in its own coordinates, not limited to its bounds): filled with the
// fill colour by the fill rule, then stroked with the stroke colour at the line width, dashed by the
// dash pattern (lengths in points, alternately drawn and skipped) from the dash phase. Defaults: an
// empty path, opaque black fill, no stroke, width 1, no dashes. A point is inside the layer when it
// lies in the filled area (with a fill colour) or on the stroked outline (with a stroke colour).
#include "platform/layers/Layer.h"

#include <QPainterPath>

namespace platform {

enum class FillRule { NonZero, EvenOdd };

class ShapeLayer : public Layer {
public:
    ShapeLayer() = default;
    QString className() const override { return QStringLiteral("ShapeLayer"); }

    QPainterPath path() const { return m_path; }
    void setPath(const QPainterPath& path);
    std::optional<Color> fillColor() const { return m_fillColor; }
    void setFillColor(const std::optional<Color>& color) { assignChanged(m_fillColor, color); }
    FillRule fillRule() const { return m_fillRule; }
    void setFillRule(FillRule rule) { assignChanged(m_fillRule, rule); }
    std::optional<Color> strokeColor() const { return m_strokeColor; }
    void setStrokeColor(const std::optional<Color>& color) { assignChanged(m_strokeColor, color); }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double width) { assignChanged(m_lineWidth, width); }
    std::vector<double> lineDashPattern() const { return m_dashPattern; }
    void setLineDashPattern(const std::vector<double>& pattern) { assignChanged(m_dashPattern, pattern); }
    double lineDashPhase() const { return m_dashPhase; }
    void setLineDashPhase(double phase) { assignChanged(m_dashPhase, phase); }

    bool contains(const QPointF& point) const override;

protected:
    ShapeLayer(const ShapeLayer& other) = default;
    std::shared_ptr<Layer> makeCopy() const override;
    void drawContent(QPainter& painter, const QRectF& bounds) const override;
    int contentPrimitiveCount() const override;
    QRectF contentPaintBounds(const QRectF& bounds) const override;

private:
    // A private copy of the path for one use. QPainterPath keeps lazily built caches in its shared
    // data, so threads that draw the same layer must not share one path object's data.
    QPainterPath freshPath() const;
    QPen strokePen() const;
    bool fills() const;
    bool strokes() const;

    QPainterPath m_path;
    QRectF m_pathBounds;
    std::optional<Color> m_fillColor = Color::black();
    FillRule m_fillRule = FillRule::NonZero;
    std::optional<Color> m_strokeColor;
    double m_lineWidth = 1.0;
    std::vector<double> m_dashPattern;
    double m_dashPhase = 0.0;
};

} // namespace platform
