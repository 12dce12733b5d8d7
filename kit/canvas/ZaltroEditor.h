#pragma once
// The root layer of one document's canvas editor. It hosts the canvas element's canvas layer,
// scaled by the editor's magnification and centred, and shows around and on top of it: two axes
// (only for a canvas without a size), two outlines of the canvas, the two snap guides, the
// anchor-point marker of the single selected element and the rubber-band rectangle. It draws
// nothing itself; everything is sublayers.
//
// It also answers the editor view's questions: which element layer lies under a point (honouring
// the selection and the direct-selection tool), what a point means (a ZaltroEditorLocation code),
// and which top-level elements a rubber band touches.
//
// Coordinates: the editor's own space is the view's (screen points, y down); canvas coordinates
// are the canvas layer's (unscaled canvas points, origin at the canvas's top-left corner, y down).
// Main thread only.
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLSnapGuidelines.h"
#include "platform/layers/Layer.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cstdint>
#include <memory>
#include <vector>

class ZaltroDocument;
class ZLCanvasLayer;
class ZLElement;
class ZLGuideLayer;
class ZLLayer;
class ZLNoHitLayer;

// What a point of the editor means: 0 nothing (rubber band); 1 to 4 the canvas edges x = 0, y = H,
// x = W, y = 0; 5 to 8 the corners (W, 0), (0, 0), (W, H), (0, H) (edges and corners only while
// nothing is selected); 9 an element body; 10 to 17 the scale handles top-left, top-centre,
// top-right, centre-left, centre-right, bottom-left, bottom-centre, bottom-right; 18 the rotation
// band; 19 the anchor-point marker.
using ZaltroEditorLocation = int64_t;

namespace ZaltroEditorLocations {
constexpr ZaltroEditorLocation nothing = 0;
constexpr ZaltroEditorLocation canvasLeft = 1;
constexpr ZaltroEditorLocation canvasTop = 2; // the edge y = H (the bottom on screen)
constexpr ZaltroEditorLocation canvasRight = 3;
constexpr ZaltroEditorLocation canvasBottom = 4; // the edge y = 0 (the top on screen)
constexpr ZaltroEditorLocation canvasTopRight = 5;
constexpr ZaltroEditorLocation canvasTopLeft = 6;
constexpr ZaltroEditorLocation canvasBottomRight = 7;
constexpr ZaltroEditorLocation canvasBottomLeft = 8;
constexpr ZaltroEditorLocation body = 9;
constexpr ZaltroEditorLocation firstHandle = 10;
constexpr ZaltroEditorLocation lastHandle = 17;
constexpr ZaltroEditorLocation rotation = 18;
constexpr ZaltroEditorLocation anchorPoint = 19;
} // namespace ZaltroEditorLocations

// The margin in canvas points added to the canvas size when the editor is sized.
constexpr double ZLEditorLayer_EditorBorderWidth = 1200.0;
constexpr double ZLEditorLayer_CanvasCornerRadius = 5.0;
// Editor codes of the selection border's locations 3 (band) to 11 (handles), indexed by location - 3.
extern const int64_t ZLEditorLayer_BorderLocationCodes[9];

class ZaltroEditor : public platform::Layer {
public:
    explicit ZaltroEditor(const std::shared_ptr<ZaltroDocument>& document);
    QString className() const override { return QStringLiteral("ZaltroEditor"); }

    // The editor is drawn by up to this many threads at once (bands of rows; fewer on fewer cores).
    static constexpr int paintThreads = 4;

    // A magnification that can be used: the value when it is a usable canvas zoom level (from
    // 0.01 to 100), else 1.
    static double usableMagnification(double magnification);

    std::shared_ptr<ZaltroDocument> document() const { return m_document.lock(); }

    const std::shared_ptr<ZLCanvasLayer>& canvasLayer() const { return m_canvasLayer; }
    // Hosts `canvasLayer` (the previous one leaves the editor) and moves the snap guides and the
    // rubber band into it.
    void setCanvasLayer(const std::shared_ptr<ZLCanvasLayer>& canvasLayer);

    const std::shared_ptr<platform::Layer>& anchorPointLayer() const { return m_anchorPointLayer; }
    const std::shared_ptr<ZLGuideLayer>& xAxis() const { return m_xAxis; }
    const std::shared_ptr<ZLGuideLayer>& yAxis() const { return m_yAxis; }
    const std::shared_ptr<ZLNoHitLayer>& innerBorder() const { return m_innerBorder; }
    const std::shared_ptr<ZLNoHitLayer>& outerBorder() const { return m_outerBorder; }
    const std::shared_ptr<ZLGuideLayer>& verticalSnapGuideline() const { return m_snapGuides.verticalSnapGuideline(); }
    const std::shared_ptr<ZLGuideLayer>& horizontalSnapGuideline() const { return m_snapGuides.horizontalSnapGuideline(); }
    const std::shared_ptr<platform::Layer>& selectionLayer() const { return m_selectionLayer; }

    bool showsAnchorPoint() const { return m_showsAnchorPoint; }
    // True puts the marker into the canvas layer, false takes it out of its tree.
    void setShowsAnchorPoint(bool shows);

    // The bounds the editor needs: at least the container, else the canvas plus the margin, all
    // times the magnification; a canvas without a size counts as 5000 points square.
    static QRectF boundsSizedForCanvasSize(const QSizeF& canvasSize, float magnification, const QSizeF& containerSize);
    // Lays the editor out in `bounds`: the canvas layer centred and scaled, outlines, axes, guides.
    void refreshBounds(const QRectF& bounds, float magnification);

    // Places the rubber band at `rect` (canvas coordinates); a zero rectangle hides it.
    void updateSelectionRect(const QRectF& rect);
    // Shows the marker at the single selected element's position in setup mode, hides it otherwise.
    void refreshAnchorPointLayer();

    // Snap guides for a dragged box (canvas coordinates).
    void layoutGuidesForBoundingBox(const QRectF& box);
    void hideGuides();

    // ---- hit testing ------------------------------------------------------------------------------
    // The location code of `point` (canvas coordinates) for `layer` (the layer found under it, or
    // null) with `selectedCount` elements selected. A scale handle of the layer's border wins over
    // the anchor-point marker where the two overlap; the marker wins over the body and the band.
    ZaltroEditorLocation locationAtPosition(const QPointF& point, const std::shared_ptr<ZLLayer>& layer, uint64_t selectedCount) const;
    // The layer to act on for a press at `point` (editor coordinates), by what shows there: the
    // selected element whose handle is under the point (the one drawn on top where handles
    // overlap); else the last selected element whose outline contains it (with the direct tool,
    // the plain hit test instead); else the last selected element whose rotation band holds it;
    // otherwise the plain hit test. A border's anchor handle hides the outline only while the
    // anchor-point marker takes presses (one element selected). One pass over the selection.
    std::shared_ptr<ZLLayer> layerAtLocationInEditor(const QPointF& point, const std::vector<std::shared_ptr<ZLElement>>& selection,
                                                     bool isDirect) const;
    // The element layer shown under `canvasPoint` (canvas coordinates): with the direct tool the
    // hit element (its mask when it has one), else its top-level ancestor. Null for nothing.
    std::shared_ptr<ZLLayer> layerAtLocationOnEditor(const QPointF& canvasPoint, bool isDirect) const;
    // The top-level elements, in child order, whose shown quadrilateral touches the rubber band.
    std::vector<std::shared_ptr<ZLElement>> elementsHitInSelectionRect(const QRectF& rect) const;

    // The point of the editor's space in canvas coordinates and back.
    QPointF convertEditorPointToCanvas(const QPointF& editorPoint) const;
    QPointF convertCanvasPointToEditor(const QPointF& canvasPoint) const;

private:
    // The canvas element's size, zero without a canvas layer or element.
    QSizeF canvasSize() const;
    std::shared_ptr<ZLLayer> canvasViewLayer() const;
    // Whether a border location is one of the eight scale handles.
    static bool isHandleLocation(int64_t borderLocation);
    // Whether the anchor-point marker takes presses with `selectedCount` selected (one selected,
    // or the marker shown), and whether it holds `canvasPoint` then.
    bool markerTakesPresses(uint64_t selectedCount) const;
    bool markerHolds(const QPointF& canvasPoint, uint64_t selectedCount) const;
    // What the borders' anchor handles answer with `selectedCount` selected.
    SelectionBorderLayer::AnchorHandle borderAnchorHandle(uint64_t selectedCount) const;
    // Of layers whose borders share a host, the one whose border is drawn last (on top).
    static std::shared_ptr<ZLLayer> topmostBorderOf(const std::vector<std::shared_ptr<ZLLayer>>& layers);
    // The border location of `canvasPoint` for the selected element of `layer` (0 without border).
    static int64_t borderLocation(const std::shared_ptr<ZLLayer>& layer, const QPointF& canvasPoint, const platform::Layer* canvasSpace,
                                  SelectionBorderLayer::AnchorHandle anchor);

    std::weak_ptr<ZaltroDocument> m_document;
    bool m_showsAnchorPoint = false;
    std::shared_ptr<ZLCanvasLayer> m_canvasLayer;
    std::shared_ptr<platform::Layer> m_anchorPointLayer;
    std::shared_ptr<ZLGuideLayer> m_xAxis;
    std::shared_ptr<ZLGuideLayer> m_yAxis;
    std::shared_ptr<ZLNoHitLayer> m_innerBorder;
    std::shared_ptr<ZLNoHitLayer> m_outerBorder;
    ZLSnapGuidelines m_snapGuides;
    std::shared_ptr<platform::Layer> m_selectionLayer;
};
