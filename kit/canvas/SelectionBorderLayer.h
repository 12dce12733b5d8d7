#pragma once
// The outline of a selected element on the editing canvas: a path through the element's four
// corners, eight square handles (corners and edge midpoints) with which the editor scales, and an
// anchor-point handle. The border shows nothing of its own: every point comes from its data
// source, the bordered element, which it holds weakly.
//
// The border lies in the canvas element's live layer with zero bounds at (0, 0), so its space is
// the canvas space (unscaled canvas points, y down). Sizes that must stay constant on screen
// follow the canvas zoom z: handles carry the scale 1/z, the outline is 2/z wide and the rotation
// band around the outline is 20/z canvas points wide.
#include "platform/layers/Layer.h"
#include "platform/layers/ShapeLayer.h"

#include <QPointF>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

// Where the border reads its element's geometry, in the border's (the canvas's) coordinates.
class SelectionBorderDataSource {
public:
    virtual ~SelectionBorderDataSource() = default;
    // The corners at the relative locations (0, 0), (1, 0), (0, 1) and (1, 1) of the element.
    virtual QPointF topLeft() const = 0;
    virtual QPointF topRight() const = 0;
    virtual QPointF bottomLeft() const = 0;
    virtual QPointF bottomRight() const = 0;
    virtual QPointF anchorPointPts() const = 0;
    // Whether the bordered element is selected now.
    virtual bool selected() const = 0;
    // Screen points per canvas point.
    virtual double canvasZoom() const = 0;

    // The four corners and the anchor point read together, as the border places itself: by
    // default through the calls above; a source that finds them all through one transform
    // answers them at once.
    struct Points {
        QPointF topLeft, topRight, bottomLeft, bottomRight, anchorPoint;
    };
    virtual Points points() const { return {topLeft(), topRight(), bottomLeft(), bottomRight(), anchorPointPts()}; }
};

// A small white square with a black edge, centred on its position.
class TransformHandleLayer : public platform::Layer {
public:
    // Styled: null actions, bounds (0, 0, 8, 8), z position 2, white, black border of width 1,
    // corner radius 2.
    TransformHandleLayer();
    QString className() const override { return QStringLiteral("TransformHandleLayer"); }
    void commonInit();

protected:
    // A copy of the platform properties only (presentation copies).
    TransformHandleLayer(const TransformHandleLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;
};

class SelectionBorderLayer : public platform::Layer {
public:
    enum class SelectionBorderLocation : int64_t {
        none = 0,         // also on the anchor-point handle, and with no data source or selection
        inside = 1,
        reserved = 2,     // never answered
        rotation = 3,     // outside the outline, within 20 / zoom of it
        topLeft = 4,
        topCenter = 5,
        topRight = 6,
        centerLeft = 7,
        centerRight = 8,
        bottomLeft = 9,
        bottomCenter = 10,
        bottomRight = 11,
    };
    enum class BorderPattern : int64_t { dashed = 0, solid = 1 };
    enum class BorderMode : int64_t { setup = 0, animate = 1 };

    // The case of a raw value; none outside the enumeration.
    static std::optional<SelectionBorderLocation> locationFromRawValue(int64_t rawValue);
    static std::optional<BorderPattern> patternFromRawValue(int64_t rawValue);
    static std::optional<BorderMode> modeFromRawValue(int64_t rawValue);

    // The outline's stroke by mode: red in animate mode, blue otherwise.
    static platform::Color strokeColorForMode(BorderMode mode);
    // The dash pattern of the outline: 10 on, 5 off (canvas points).
    static const std::vector<double>& dashedPattern();

    // A styled border without geometry (placed by the first syncWithBorderedLayer). Its outline
    // has no stroke colour until the mode is first assigned.
    SelectionBorderLayer(const std::weak_ptr<SelectionBorderDataSource>& dataSource, BorderPattern pattern, BorderMode mode);
    QString className() const override { return QStringLiteral("SelectionBorderLayer"); }

    BorderMode borderMode() const { return m_borderMode; }
    // Every assignment, also of the same mode, recolours the outline's stroke.
    void setBorderMode(BorderMode mode);
    bool showsTransformHandles() const { return m_showsTransformHandles; }
    void setShowsTransformHandles(bool shows) { m_showsTransformHandles = shows; }
    std::shared_ptr<SelectionBorderDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::weak_ptr<SelectionBorderDataSource>& dataSource) { m_dataSource = dataSource; }

    // The handle, if any, the outline, the band around it or nothing under `point` (border
    // coordinates). Handles win in the order top-left, top-centre, top-right, centre-left,
    // centre-right, bottom-left, bottom-centre, bottom-right; the anchor handle answers none.
    SelectionBorderLocation eventlocationForPoint(const QPointF& point) const;
    // Places the handles and redraws the outline from the data source for the zoom `zoomScale`;
    // changes nothing without a data source.
    void syncWithBorderedLayer(double zoomScale);
    // Inside the outline or within 20 canvas points of it (whatever the zoom), while the element
    // is selected.
    bool contains(const QPointF& point) const override;

    // Styling, run by the constructor.
    void commonInit();

    // Renderers take a border for one node that draws its parts, not for eleven nodes: with
    // thousands selected, walking a node per part cost more than the drawing. The area is where
    // the parts were last placed; nothing before the first placement.
    std::optional<QRectF> flatSublayersArea() const override { return m_paintArea; }

    const std::shared_ptr<TransformHandleLayer>& topLeftHandle() const { return m_handles[0]; }
    const std::shared_ptr<TransformHandleLayer>& topCenterHandle() const { return m_handles[1]; }
    const std::shared_ptr<TransformHandleLayer>& topRightHandle() const { return m_handles[2]; }
    const std::shared_ptr<TransformHandleLayer>& centerLeftHandle() const { return m_handles[3]; }
    const std::shared_ptr<TransformHandleLayer>& centerRightHandle() const { return m_handles[4]; }
    const std::shared_ptr<TransformHandleLayer>& bottomLeftHandle() const { return m_handles[5]; }
    const std::shared_ptr<TransformHandleLayer>& bottomCenterHandle() const { return m_handles[6]; }
    const std::shared_ptr<TransformHandleLayer>& bottomRightHandle() const { return m_handles[7]; }
    // The eight handles in the order above.
    const std::array<std::shared_ptr<TransformHandleLayer>, 8>& handles() const { return m_handles; }
    const std::shared_ptr<platform::Layer>& anchorPointHandle() const { return m_anchorPointHandle; }
    // The outline.
    const std::shared_ptr<platform::ShapeLayer>& borderLayer() const { return m_borderLayer; }

protected:
    // The presentation copy: setup mode, fresh unattached and unstyled parts, no data source.
    SelectionBorderLayer(const SelectionBorderLayer& other);
    std::shared_ptr<platform::Layer> makeCopy() const override;

private:
    static bool sublayerContains(const platform::Layer& sublayer, const QPointF& pointInBorder);

    BorderMode m_borderMode = BorderMode::setup;
    bool m_showsTransformHandles = true;
    std::array<std::shared_ptr<TransformHandleLayer>, 8> m_handles;
    std::shared_ptr<platform::Layer> m_anchorPointHandle;
    std::shared_ptr<platform::ShapeLayer> m_borderLayer;
    std::weak_ptr<SelectionBorderDataSource> m_dataSource;
    // The outline last drawn, for point tests. A zero-size element's outline is a single point
    // (the path keeps no segments of zero length), so whether there is one is kept apart.
    QPainterPath m_outline;
    bool m_hasOutline = false;
    // Where the parts paint, kept from the last placement (read on every frame).
    QRectF m_paintArea;
};
