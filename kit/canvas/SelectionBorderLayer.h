#pragma once
// The outline of a selected element on the editing canvas: a path through the element's four
// corners, eight square handles (corners and edge midpoints) with which the editor scales, and an
// anchor-point handle. The border holds no geometry of the model: every point comes from its data
// source, the bordered element, which it holds weakly.
//
// The border is one layer without sublayers that draws its outline and its handles itself: a
// selection of thousands of elements costs one small node per element, and only the borders in
// sight are drawn. Where handles overlap, the one a press takes is drawn on top. Handles are
// white squares with a black edge of 1 and corners rounded by 2, 8 screen points wide; the
// anchor-point handle is a 10-point square that is hit-tested but shows nothing (no image of the
// anchor's axes ships with the application).
//
// The border lies in the canvas element's live layer with zero bounds at (0, 0), so its space is
// the canvas space (unscaled canvas points, y down). Sizes that must stay constant on screen
// follow the canvas zoom z: handles are 8/z canvas points wide, the outline is 2/z wide and the
// rotation band around the outline is 20/z canvas points wide.
#include "platform/graphics/Color.h"
#include "platform/layers/Layer.h"

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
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
    void setShowsTransformHandles(bool shows) { assignChanged(m_showsTransformHandles, shows); }
    std::shared_ptr<SelectionBorderDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const std::weak_ptr<SelectionBorderDataSource>& dataSource) { m_dataSource = dataSource; }

    // What the anchor-point handle answers: none, so that the editor's own anchor-point marker
    // decides there; or nothing of its own, while that marker takes no press (it shows nothing),
    // so that the outline and the band below it answer.
    enum class AnchorHandle { answersNone, ignored };
    // The handle, if any, the outline, the band around it or nothing under `point` (border
    // coordinates). Handles win in the order top-left, top-centre, top-right, centre-left,
    // centre-right, bottom-left, bottom-centre, bottom-right; then the anchor handle as `anchor`
    // says.
    SelectionBorderLocation eventlocationForPoint(const QPointF& point, AnchorHandle anchor = AnchorHandle::answersNone) const;
    // Places the handles and redraws the outline from the data source for the zoom `zoomScale`;
    // changes nothing without a data source.
    void syncWithBorderedLayer(double zoomScale);
    // The same with the points read already (a batch of borders that knows them).
    void placeAt(const SelectionBorderDataSource::Points& points, double zoomScale);
    // Gives the placed handles and outline their on-screen sizes at the zoom `zoomScale`, where
    // they are (only these sizes follow the zoom); a border not placed yet is placed from its data
    // source.
    void followZoom(double zoomScale);
    // Inside the outline or within 20 canvas points of it (whatever the zoom), while the element
    // is selected.
    bool contains(const QPointF& point) const override;

    // Styling, run by the constructor.
    void commonInit();

    // What the border shows, as last placed by syncWithBorderedLayer.
    // The outline's stroke colour: none until the mode is first assigned.
    std::optional<platform::Color> strokeColor() const { return m_strokeColor; }
    // The outline through the corners in drawing order (top-left, top-right, bottom-right,
    // bottom-left, back to top-left); empty before the first placement.
    QPainterPath outline() const { return m_hasOutline ? outlinePath() : QPainterPath(); }
    double outlineWidth() const { return m_outlineWidth; }
    // The outline's dash pattern in canvas points: empty for a solid outline.
    const std::vector<double>& lineDashPattern() const;
    // The centres of the eight handles in the order of their locations (top-left to
    // bottom-right), and of the anchor-point handle.
    const std::array<QPointF, 8>& handleCentres() const { return m_handleCentres; }
    QPointF anchorHandleCentre() const { return m_anchorHandleCentre; }
    // The square a handle covers in the border's space: 8 screen points around its centre.
    QRectF handleFrame(std::size_t index) const;
    QRectF anchorHandleFrame() const;

protected:
    // The presentation copy: setup mode and no data source; it shows what the original shows.
    SelectionBorderLayer(const SelectionBorderLayer& other);
    std::shared_ptr<platform::Layer> makeCopy() const override;
    void drawContent(QPainter& painter, const QRectF& bounds) const override;
    int contentPrimitiveCount() const override;
    QRectF contentPaintBounds(const QRectF&) const override { return m_paintArea; }

private:
    QPainterPath outlinePath() const;
    // Whether `point` lies so far from the placed outline that no handle, outline or band can
    // answer it at `zoom`.
    bool beyondReach(const QPointF& point, double zoom) const;
    // Whether `point` lies more than `reach` outside the box around the placed corners.
    bool fartherFromCornersThan(const QPointF& point, double reach) const;
    // Draws the border as one kept picture where it is small and upright on screen.
    bool drawFromPicture(QPainter& painter) const;
    void drawParts(QPainter& painter) const;
    void drawOutline(QPainter& painter) const;
    void drawHandles(QPainter& painter) const;

    BorderMode m_borderMode = BorderMode::setup;
    BorderPattern m_pattern = BorderPattern::solid;
    bool m_showsTransformHandles = true;
    std::weak_ptr<SelectionBorderDataSource> m_dataSource;
    std::optional<platform::Color> m_strokeColor;
    // The corners in drawing order; whether they were placed (a zero-size element's outline is a
    // single point, so whether there is one is kept apart).
    std::array<QPointF, 4> m_outlineCorners;
    bool m_hasOutline = false;
    double m_outlineWidth = 2.0;
    std::array<QPointF, 8> m_handleCentres;
    QPointF m_anchorHandleCentre;
    // Canvas points per screen point at the last placement: the handles' scale.
    double m_handleScale = 1.0;
    // Where the border paints, kept from the last placement (read on every frame).
    QRectF m_paintArea;
};
