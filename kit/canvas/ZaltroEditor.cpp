/*
 * Builds the editor's helper layers, lays them out around the scaled canvas and turns points into
 * layers and location codes. The constructor creates the helpers, setCanvasLayer moves those
 * measured in canvas coordinates into the canvas layer, and refreshBounds then derives sizes,
 * positions and counter-scales from the canvas element and the magnification. For a press,
 * layerAtLocationInEditor asks the selection's borders first and falls back to a hit test of the
 * shown element tree; locationAtPosition then says what the point means for the layer found. The
 * document is held weakly, so each use has to allow for its absence.
 */
#include "kit/canvas/ZaltroEditor.h"

#include "kit/canvas/NullActions.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/canvas/ZLGuideLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZLNoHitLayer.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "platform/graphics/CGGeometry.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

// Index 0 is the rotation band and gives 18. The handles follow in border order: location 4 reads
// index 1 and gives 10, location 11 reads index 8 and gives 17. The table must stay in step with
// both the border's locations and ZaltroEditorLocations.
const int64_t ZLEditorLayer_BorderLocationCodes[9] = {18, 10, 11, 12, 13, 14, 15, 16, 17};

namespace {

constexpr double kAnchorMarkerSide = 19.0;

// The marker picture: a ring with a centre dot, drawn once.
QImage anchorPointImage()
{
    // The static local is filled on the first call; later calls return copies that share its
    // pixels, as QImage is implicitly shared.
    static const QImage image = [] {
        const int scale = 2;
        QImage picture(int(kAnchorMarkerSide) * scale, int(kAnchorMarkerSide) * scale, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        // The picture has 38 by 38 pixels for 19 by 19 points, so drawing is scaled by 2 and the
        // code below works in points.
        painter.scale(scale, scale);
        const QPointF centre(kAnchorMarkerSide / 2.0, kAnchorMarkerSide / 2.0);
        // The wide white ring goes first: under the 1.5 point blue one, its 3 point stroke leaves
        // 0.75 points of white on either side, which keeps the marker visible on blue or dark
        // contents.
        painter.setPen(QPen(Qt::white, 3.0));
        painter.drawEllipse(centre, 7.0, 7.0);
        painter.setPen(QPen(QColor(0, 122, 255), 1.5));
        painter.drawEllipse(centre, 7.0, 7.0);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 122, 255));
        painter.drawEllipse(centre, 2.0, 2.0);
        painter.end();
        // Set only after painting. QPainter applies an image's pixel ratio itself, so with the
        // ratio set earlier the explicit scale would come on top of it and draw at four times the
        // size.
        picture.setDevicePixelRatio(scale);
        return picture;
    }();
    return image;
}

std::shared_ptr<ZLNoHitLayer> makeOutline(double width, const platform::Color& color)
{
    auto outline = std::make_shared<ZLNoHitLayer>();
    outline->setBorderWidth(width);
    outline->setBorderColor(color);
    outline->setOpacity(0.5f);
    outline->setCornerRadius(ZLEditorLayer_CanvasCornerRadius);
    outline->setBackgroundColor(platform::Fill());
    outline->setActions(nullLayerActions());
    return outline;
}

// Half-open, unlike QRectF::contains, which also accepts the right and bottom edges: a rectangle
// without width or height holds nothing, and neighbouring rectangles never share a point. A NaN
// coordinate fails the comparisons and so is in no rectangle.
bool rectContains(const QRectF& rect, const QPointF& point)
{
    return point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom();
}

// Maps one point of a space into many selection borders. The borders of a selection share their
// host (the canvas element's live layer): the point is brought into the host once, and into each
// border through that border's own placement only, so a press costs the same small step per
// selected element.
class BorderPointMapper {
public:
    // Keeps `space` as a plain pointer, so the layer must outlive the mapper. The cached host
    // point assumes that no layer moves in between; use one mapper for one pass and then drop it.
    BorderPointMapper(const QPointF& point, const platform::Layer* space)
        : m_point(point)
        , m_space(space)
    {
    }

    QPointF inBorder(const platform::Layer& border)
    {
        // Without a host there is no shared step to reuse, so the point is converted directly;
        // without a space it is taken to be in the border's coordinates already.
        const std::shared_ptr<platform::Layer> host = border.superlayer();
        if (!host || !m_space)
            return m_space ? border.convertPointFromLayer(m_point, m_space) : m_point;
        // Converts into the host only when it differs from the last border's host. With 1000
        // selected elements under one host this runs once, and the remaining work per border is
        // one matrix inversion and one mapping.
        if (host.get() != m_host) {
            m_host = host.get();
            m_inHost = host->convertPointFromLayer(m_point, m_space);
        }
        // QTransform::inverted returns the identity for a singular matrix, which would pass the
        // host point off as a border point. The flag catches this, for example for a border scaled
        // to zero, and NaN coordinates are returned instead.
        bool invertible = false;
        const QTransform fromHost = border.modelValues().toSuperlayer().inverted(&invertible);
        const QPointF inBorder = fromHost.map(m_inHost);
        return invertible && platform::cg::isFinite(inBorder) ? inBorder : QPointF(std::nan(""), std::nan(""));
    }

private:
    QPointF m_point;
    const platform::Layer* m_space;
    const platform::Layer* m_host = nullptr;
    QPointF m_inHost;
};

} // namespace

ZaltroEditor::ZaltroEditor(const std::shared_ptr<ZaltroDocument>& document)
    : m_document(document)
{
    setActions(editorNullLayerActions());
    // The y axis is the vertical line and the x axis the horizontal one. refreshBounds later moves
    // them to the middle of the editor.
    m_yAxis = ZLGuideLayer::verticalGuideAtPoint(0.0);
    addSublayer(m_yAxis);
    m_xAxis = ZLGuideLayer::horizontalGuideAtPoint(0.0);
    addSublayer(m_xAxis);
    m_innerBorder = makeOutline(2.0, ZaltroStyle::canvasInnerBorderColor());
    m_innerBorder->setZPosition(10000.0);
    addSublayer(m_innerBorder);
    m_outerBorder = makeOutline(1.0, ZaltroStyle::canvasOuterBorderColor());
    m_outerBorder->setZPosition(10001.0);
    addSublayer(m_outerBorder);

    m_selectionLayer = std::make_shared<platform::Layer>();
    // With the anchor at the top-left corner, updateSelectionRect can use the rectangle's corner
    // as the position. The layer gets no parent here; setCanvasLayer attaches it.
    m_selectionLayer->setAnchorPoint(QPointF(0.0, 0.0));
    m_selectionLayer->setBackgroundColor(ZaltroStyle::selectionLayerColor());
    m_selectionLayer->setBorderWidth(2.0);
    m_selectionLayer->setBorderColor(ZaltroStyle::selectionLayerBorderColor());
    m_selectionLayer->setOpacity(0.7f);
    m_selectionLayer->setZPosition(ZLGuideLayer::kZPosition);
    m_selectionLayer->setActions(nullLayerActions());

    m_anchorPointLayer = std::make_shared<platform::Layer>();
    m_anchorPointLayer->setBounds(QRectF(0.0, 0.0, kAnchorMarkerSide, kAnchorMarkerSide));
    m_anchorPointLayer->setPosition(QPointF(0.0, 0.0));
    m_anchorPointLayer->setContents(anchorPointImage());
    m_anchorPointLayer->setContentsScale(anchorPointImage().devicePixelRatio());
    m_anchorPointLayer->setZPosition(39999.0);
    m_anchorPointLayer->setActions(nullLayerActions());
    addSublayer(m_anchorPointLayer);
}

// The result is never zero, so callers may divide by it. With the usable range of 0.01 to 100,
// both 0 and 250 give 1.
double ZaltroEditor::usableMagnification(double magnification)
{
    return ZLProjectPreferences::isUsableCanvasZoomLevel(magnification) ? magnification : 1.0;
}

// Call refreshBounds afterwards: nothing here sizes, centres or scales the new layer. Null is
// allowed and leaves the editor without a canvas. The anchor-point marker is not moved here; the
// next setShowsAnchorPoint(true) notices that its parent is a different layer and attaches it to
// the new one.
void ZaltroEditor::setCanvasLayer(const std::shared_ptr<ZLCanvasLayer>& canvasLayer)
{
    if (m_canvasLayer)
        m_canvasLayer->removeFromSuperlayer();
    m_canvasLayer = canvasLayer;
    if (!canvasLayer)
        return;
    canvasLayer->setCornerRadius(ZLEditorLayer_CanvasCornerRadius);
    canvasLayer->setActions(nullLayerActions());
    canvasLayer->addSublayer(verticalSnapGuideline());
    canvasLayer->addSublayer(horizontalSnapGuideline());
    canvasLayer->addSublayer(m_selectionLayer);
    addSublayer(canvasLayer);
}

void ZaltroEditor::setShowsAnchorPoint(bool shows)
{
    // The flag is kept even when there is no canvas layer to hold the marker; a later call with
    // true attaches it once there is one.
    m_showsAnchorPoint = shows;
    // Refreshed on every tick: added once, not moved again (its z keeps it in front).
    if (shows && m_canvasLayer && m_anchorPointLayer->superlayer() != m_canvasLayer)
        m_canvasLayer->addSublayer(m_anchorPointLayer);
    else if (!shows)
        m_anchorPointLayer->removeFromSuperlayer();
}

// Each side is the larger of the container's and the scaled canvas's. For a canvas of 800 by 600
// at 0.5 the margin is 600, giving 1000 by 900; in a container of 1200 by 700 the result is 1200
// by 900. One zero side is enough for the canvas to count as sizeless, which at 0.5 gives a square
// of 2500.
QRectF ZaltroEditor::boundsSizedForCanvasSize(const QSizeF& canvasSize, float magnification, const QSizeF& containerSize)
{
    double w = 0.0;
    double h = 0.0;
    if (canvasSize.width() == 0.0 || canvasSize.height() == 0.0) {
        w = h = double(5000.0f * magnification);
    } else {
        const double margin = double(float(ZLEditorLayer_EditorBorderWidth) * magnification);
        w = canvasSize.width() * double(magnification) + margin;
        h = canvasSize.height() * double(magnification) + margin;
    }
    return QRectF(0.0, 0.0, std::max(containerSize.width(), w), std::max(containerSize.height(), h));
}

QSizeF ZaltroEditor::canvasSize() const
{
    const std::shared_ptr<ZLLayer> viewLayer = canvasViewLayer();
    const std::shared_ptr<ZLElement> canvas = viewLayer ? viewLayer->element() : nullptr;
    return canvas ? canvas->size() : QSizeF(0.0, 0.0);
}

std::shared_ptr<ZLLayer> ZaltroEditor::canvasViewLayer() const
{
    return m_canvasLayer ? m_canvasLayer->viewLayer() : nullptr;
}

// Sizes come from the canvas element, while `bounds` only sets the editor's extent and centre.
// Call this again after a change of canvas size, magnification, parent bounds or canvas layer, as
// none of them is observed here.
void ZaltroEditor::refreshBounds(const QRectF& bounds, float magnification)
{
    const double m = double(magnification);
    setBounds(bounds);
    const std::shared_ptr<platform::Layer> parent = superlayer();
    setPosition(parent ? QPointF(parent->bounds().width() / 2.0, parent->bounds().height() / 2.0) : QPointF(0.0, 0.0));

    const QSizeF size = canvasSize();
    const QPointF centre(bounds.width() / 2.0, bounds.height() / 2.0);
    if (m_canvasLayer) {
        m_canvasLayer->setBounds(QRectF(QPointF(0.0, 0.0), size));
        m_canvasLayer->setPosition(centre);
        m_canvasLayer->setTransform(QTransform::fromScale(m, m));
    }
    // The snap guides are sublayers of the canvas layer and would be scaled with it. The inverse
    // cancels that: at magnification 4 they get 0.25, so their line keeps its thickness on screen.
    // A magnification of 0 has no inverse and leaves them untransformed.
    const QTransform inverse = m != 0.0 ? QTransform::fromScale(1.0 / m, 1.0 / m) : QTransform();
    verticalSnapGuideline()->setTransform(inverse);
    horizontalSnapGuideline()->setTransform(inverse);

    // The outlines are sublayers of the editor, not of the canvas layer, so the magnification goes
    // into their size instead of a transform and their border widths stay constant. A canvas of
    // 800 by 600 at 0.5 gets outlines of 400 by 300.
    for (const std::shared_ptr<ZLNoHitLayer>& outline : {m_innerBorder, m_outerBorder}) {
        outline->setBounds(QRectF(0.0, 0.0, size.width() * m, size.height() * m));
        outline->setPosition(centre);
    }
    // Measured in unscaled canvas points, after the canvas layer got its new bounds above. A
    // canvas of 5 points or less on either side, including one without a size, shows no outlines
    // and no rounded corners.
    const bool tooSmall = !m_canvasLayer || m_canvasLayer->bounds().width() <= 5.0 || m_canvasLayer->bounds().height() <= 5.0;
    m_innerBorder->setHidden(tooSmall);
    m_outerBorder->setHidden(tooSmall);
    if (m_canvasLayer)
        m_canvasLayer->setCornerRadius(tooSmall ? 0.0 : ZLEditorLayer_CanvasCornerRadius);

    // Without a size the canvas has no visible edge: the pattern fills the whole editor, the
    // canvas layer is clear and the axes mark the origin. With a size, the pattern moves to the
    // canvas layer and the editor shows a plain colour around it. Both branches set the same
    // properties, so switching between the two leaves nothing behind.
    if (size.width() == 0.0 || size.height() == 0.0) {
        m_xAxis->setHidden(false);
        m_yAxis->setHidden(false);
        setBackgroundColor(*ZaltroStyle::canvasPattern());
        if (m_canvasLayer)
            m_canvasLayer->setBackgroundColor(ZaltroStyle::clearColor());
        m_xAxis->setYPosition(bounds.height() / 2.0);
        m_yAxis->setXPosition(bounds.width() / 2.0);
    } else {
        m_xAxis->setHidden(true);
        m_yAxis->setHidden(true);
        setBackgroundColor(ZaltroStyle::editorColor());
        if (m_canvasLayer)
            m_canvasLayer->setBackgroundColor(*ZaltroStyle::canvasPattern());
    }
}

// elementsHitInSelectionRect reads this layer's frame back, so update the band before asking for
// its hits.
void ZaltroEditor::updateSelectionRect(const QRectF& rect)
{
    m_selectionLayer->setPosition(rect.topLeft());
    m_selectionLayer->setBounds(QRectF(0.0, 0.0, rect.width(), rect.height()));
}

void ZaltroEditor::refreshAnchorPointLayer()
{
    const std::shared_ptr<ZaltroDocument> doc = document();
    const std::shared_ptr<ZLProject> project = doc ? doc->project() : nullptr;
    const std::shared_ptr<ZLElementSelectionManager> selection = doc ? doc->selectionManager() : nullptr;
    if (!project || !selection || selection->selectedElementsCount() != 1 || !project->isSetupMode()) {
        setShowsAnchorPoint(false);
        return;
    }
    // The count of exactly one was checked above, so the list has a last element.
    const std::shared_ptr<ZLElement> element = selection->selectedElements().back();
    m_anchorPointLayer->setPosition(element->canvasPosition());
    const double zoom = usableMagnification(project->preferences() ? double(float(project->preferences()->canvasZoomLevel())) : 1.0);
    // The marker sits in the scaled canvas layer, and this inverse keeps it 19 points wide on
    // screen: at zoom 0.5 it is doubled here and halved again by the canvas.
    m_anchorPointLayer->setTransform(QTransform::fromScale(1.0 / zoom, 1.0 / zoom));
    setShowsAnchorPoint(true);
}

void ZaltroEditor::layoutGuidesForBoundingBox(const QRectF& box)
{
    m_snapGuides.layoutGuidesForBoundingBox(box, m_canvasLayer ? m_canvasLayer->bounds() : QRectF());
}

void ZaltroEditor::hideGuides() { m_snapGuides.hideGuides(); }

// ---- hit testing ----------------------------------------------------------------------------------

QPointF ZaltroEditor::convertEditorPointToCanvas(const QPointF& editorPoint) const
{
    return m_canvasLayer ? m_canvasLayer->convertPointFromLayer(editorPoint, this) : editorPoint;
}

QPointF ZaltroEditor::convertCanvasPointToEditor(const QPointF& canvasPoint) const
{
    return m_canvasLayer ? m_canvasLayer->convertPointToLayer(canvasPoint, this) : canvasPoint;
}

// Relies on the border's enum listing the eight handles without a gap from topLeft to bottomRight.
// locationAtPosition uses the same range to index the code table.
bool ZaltroEditor::isHandleLocation(int64_t borderLocation)
{
    return borderLocation >= int64_t(SelectionBorderLayer::SelectionBorderLocation::topLeft)
        && borderLocation <= int64_t(SelectionBorderLayer::SelectionBorderLocation::bottomRight);
}

int64_t ZaltroEditor::borderLocation(const std::shared_ptr<ZLLayer>& layer, const QPointF& canvasPoint, const platform::Layer* canvasSpace,
                                     SelectionBorderLayer::AnchorHandle anchor)
{
    const std::shared_ptr<SelectionBorderLayer> border = layer ? layer->borderLayer() : nullptr;
    if (!border)
        return 0;
    // A null space means that there is no canvas layer; the point is then used unconverted.
    const QPointF inBorder = canvasSpace ? border->convertPointFromLayer(canvasPoint, canvasSpace) : canvasPoint;
    return int64_t(border->eventlocationForPoint(inBorder, anchor));
}

bool ZaltroEditor::markerTakesPresses(uint64_t selectedCount) const { return selectedCount == 1 || m_showsAnchorPoint; }

SelectionBorderLayer::AnchorHandle ZaltroEditor::borderAnchorHandle(uint64_t selectedCount) const
{
    // Where the marker takes no press, a border's anchor handle (which shows nothing) must not hide
    // the element's body from the press: the outline below it answers.
    return markerTakesPresses(selectedCount) ? SelectionBorderLayer::AnchorHandle::answersNone : SelectionBorderLayer::AnchorHandle::ignored;
}

// Tests the marker's whole square, including the transparent area around the ring. The conversion
// goes through the marker's inverse scale, so the area that takes presses stays the same on screen
// at any zoom.
bool ZaltroEditor::markerHolds(const QPointF& canvasPoint, uint64_t selectedCount) const
{
    if (!m_canvasLayer || !markerTakesPresses(selectedCount))
        return false;
    const QPointF inMarker = m_anchorPointLayer->convertPointFromLayer(canvasPoint, m_canvasLayer.get());
    return rectContains(m_anchorPointLayer->bounds(), inMarker);
}

ZaltroEditorLocation ZaltroEditor::locationAtPosition(const QPointF& point, const std::shared_ptr<ZLLayer>& layer, uint64_t selectedCount) const
{
    using namespace ZaltroEditorLocations;
    // A scale handle is drawn over the anchor-point marker's square (which is mostly transparent
    // and, at small zooms, wider than a small element): where the two overlap the handle answers,
    // so a press on a drawn handle always scales.
    const int64_t b = borderLocation(layer, point, m_canvasLayer.get(), borderAnchorHandle(selectedCount));
    // The order of the tests from here on is the priority: handle, marker, outline, band, canvas
    // edges, then the layer itself. Moving the marker test up would make handles beneath its
    // square unreachable.
    if (isHandleLocation(b))
        return ZLEditorLayer_BorderLocationCodes[b - 3];
    if (markerHolds(point, selectedCount))
        return ZaltroEditorLocations::anchorPoint;
    const QSizeF size = canvasSize();
    const double W = size.width();
    const double H = size.height();

    if (b == 1)
        return body;
    if (b == 3)
        return rotation;

    // The first zone that holds the point wins, so corners must come before edges. On a canvas of
    // 400 by 300 the point (3, -1) lies both in the square around the origin and in the strip
    // along y = 0, and gives canvasTopLeft. Sizes are in canvas points, so the zones grow and
    // shrink on screen with the magnification.
    if (selectedCount == 0) {
        const std::array<std::pair<QRectF, ZaltroEditorLocation>, 8> zones = {{
            {QRectF(-5.0, -5.0, 10.0, 10.0), canvasTopLeft},
            {QRectF(W - 5.0, -5.0, 10.0, 10.0), canvasTopRight},
            {QRectF(-5.0, H - 5.0, 10.0, 10.0), canvasBottomLeft},
            {QRectF(W - 5.0, H - 5.0, 10.0, 10.0), canvasBottomRight},
            {QRectF(-2.0, 0.0, 4.0, H), canvasLeft},
            {QRectF(0.0, H - 4.0, W, 4.0), canvasTop},
            {QRectF(W - 2.0, 0.0, 4.0, H), canvasRight},
            {QRectF(0.0, -2.0, W, 4.0), canvasBottom},
        }};
        for (const auto& [zone, code] : zones) {
            if (rectContains(zone, point))
                return code;
        }
    }
    // Reached for a layer whose border does not claim the point, such as an unselected element.
    return layer ? body : nothing;
}

std::shared_ptr<ZLLayer> ZaltroEditor::layerAtLocationInEditor(const QPointF& point, const std::vector<std::shared_ptr<ZLElement>>& selection,
                                                              bool isDirect) const
{
    const std::shared_ptr<ZLLayer> canvasView = canvasViewLayer();
    const QPointF q = canvasView ? canvasView->convertPointFromLayer(point, this) : convertEditorPointToCanvas(point);

    // What shows under the point decides: a drawn handle of any selected element first (the one
    // drawn on top where handles overlap), then the outline of a selected element that contains
    // the point, and only then the invisible band around an outline, where a press rotates. Among
    // outlines and among bands the element selected last wins.
    std::vector<std::shared_ptr<ZLLayer>> onHandle;
    // Overwritten by later elements in the loop, which is how the one selected last wins. Handles
    // are collected instead, because drawing order decides among them and not selection order.
    std::shared_ptr<ZLLayer> inside;
    std::shared_ptr<ZLLayer> inBand;
    BorderPointMapper mapper(q, m_canvasLayer.get());
    const SelectionBorderLayer::AnchorHandle anchor = borderAnchorHandle(selection.size());
    for (const std::shared_ptr<ZLElement>& element : selection) {
        // The conditional yields a temporary shared pointer; binding it to a const reference keeps
        // it alive for this turn of the loop.
        const std::shared_ptr<ZLLayer>& layer = element ? element->viewLayer() : nullptr;
        const std::shared_ptr<SelectionBorderLayer>& border = layer ? layer->borderLayer() : nullptr;
        if (!border)
            continue;
        const int64_t b = int64_t(border->eventlocationForPoint(mapper.inBorder(*border), anchor));
        if (isHandleLocation(b))
            onHandle.push_back(layer);
        else if (b == 1)
            inside = layer;
        else if (b == 3)
            inBand = layer;
    }
    if (!onHandle.empty())
        return topmostBorderOf(onHandle);
    // With the direct tool a selected outline must not swallow the press, or an element inside a
    // selected group could not be reached. Handles still win above, so scaling works with either
    // tool.
    if (inside)
        return isDirect ? layerAtLocationOnEditor(q, isDirect) : inside;
    if (inBand)
        return inBand;
    return layerAtLocationOnEditor(q, isDirect);
}

// `layers` must not be empty and each one must have a border, since both are dereferenced
// unchecked. The map points into the vector, which therefore has to stay unchanged during the
// call.
std::shared_ptr<ZLLayer> ZaltroEditor::topmostBorderOf(const std::vector<std::shared_ptr<ZLLayer>>& layers)
{
    if (layers.size() == 1)
        return layers.front();
    // Borders draw in order of z position, then in their host's sublayer order: the last one
    // drawn is on top. One pass over the host's sublayers, however many layers compete.
    std::unordered_map<const platform::Layer*, const std::shared_ptr<ZLLayer>*> byBorder;
    for (const std::shared_ptr<ZLLayer>& layer : layers)
        byBorder.emplace(layer->borderLayer().get(), &layer);
    const std::shared_ptr<platform::Layer> host = layers.front()->borderLayer()->superlayer();
    // The answer when there is no host, or when none of the borders is found in it: the layer
    // listed last.
    const std::shared_ptr<ZLLayer>* top = &layers.back();
    double topZ = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0, count = host ? host->sublayerCount() : 0; i < count; ++i) {
        const std::shared_ptr<platform::Layer> sublayer = host->sublayerAt(i);
        const auto found = byBorder.find(sublayer.get());
        // The `>=` lets a later sublayer win at equal height: borders at z 1, 2, 2 give the third.
        // Starting at minus infinity lets borders with negative z positions compete too.
        if (found != byBorder.end() && sublayer->zPosition() >= topZ) {
            top = found->second;
            topZ = sublayer->zPosition();
        }
    }
    return *top;
}

std::shared_ptr<ZLLayer> ZaltroEditor::layerAtLocationOnEditor(const QPointF& canvasPoint, bool isDirect) const
{
    const std::shared_ptr<ZLLayer> canvasView = canvasViewLayer();
    if (!canvasView)
        return nullptr;
    // The elements' tree as shown now (without the selection borders and ghosts that lie over the
    // elements), read in place: no copy of it is made.
    const platform::LayerTime now = platform::LayerTime::now();
    // The same `now` serves this placement and the hit test below, so both see one instant of a
    // running animation.
    const platform::LayerValues shownView = canvasView->presentationValues(now);
    bool invertible = false;
    const QTransform fromSuperlayer = shownView.toSuperlayer().inverted(&invertible);
    if (shownView.hidden || !invertible)
        return nullptr;
    // The point goes up to the parent through the model placement and back down through the
    // presented one. At rest the two cancel out; during an animation the result is the spot that
    // is shown under the point.
    const QPointF inCanvasView = fromSuperlayer.map(canvasView->modelValues().toSuperlayer().map(canvasPoint));
    // The selection borders lie in the canvas view: the point is known there already.
    const ZLImageContentsLayer::BorderHostPoint borderHostPoint(canvasView.get(), inCanvasView);
    const std::shared_ptr<platform::Layer> hit = canvasView->xScaleLayer()->hitTestPresented(inCanvasView, now);
    // The element layer the hit belongs to: the nearest live layer at or above the hit layer.
    std::shared_ptr<ZLLayer> layer;
    for (std::shared_ptr<platform::Layer> l = hit ? hit->modelLayer() : nullptr; l && !layer; l = l->superlayer())
        layer = std::dynamic_pointer_cast<ZLLayer>(l);
    // A hit on the canvas element's own layer means that the point is over no element, so it is
    // reported as nothing.
    if (!layer || layer == canvasView)
        return nullptr;
    std::shared_ptr<ZLElement> element = layer->element();
    if (!element)
        return nullptr;
    if (isDirect) {
        const std::shared_ptr<ZLImageElement> mask = element->mask();
        return mask && mask->viewLayer() ? mask->viewLayer() : layer;
    }
    std::shared_ptr<ZLLayer> answer = layer;
    // Climbs to the element directly below the canvas. For an image in group A inside group B the
    // answer is B's layer. An ancestor without a view layer is passed over, so if B has none, A's
    // layer stays the answer.
    for (;;) {
        const std::shared_ptr<ZLElement> parent = element->parentElement();
        if (!parent || parent->isCanvas())
            break;
        element = parent;
        if (element->viewLayer())
            answer = element->viewLayer();
    }
    return answer;
}

std::vector<std::shared_ptr<ZLElement>> ZaltroEditor::elementsHitInSelectionRect(const QRectF& rect) const
{
    std::vector<std::shared_ptr<ZLElement>> hits;
    const std::shared_ptr<ZLLayer> canvasView = canvasViewLayer();
    const std::shared_ptr<ZLElement> canvas = canvasView ? canvasView->element() : nullptr;
    if (!canvas)
        return hits;
    // The frame set by updateSelectionRect has precedence. QRectF::isValid requires a positive
    // width and height, so `rect` is used only while the band is empty.
    const QRectF band = m_selectionLayer->frame().isValid() ? m_selectionLayer->frame() : rect;
    // Corners run around the outline, here and for the elements below. Swapping two of them would
    // make the sides cross, and the shape would no longer be the convex polygon the intersection
    // test expects.
    const std::array<QPointF, 4> polygon = {band.topLeft(), QPointF(band.right(), band.top()), band.bottomRight(),
                                            QPointF(band.left(), band.bottom())};
    const platform::Layer* canvasContents = canvasView->contentsLayer().get();
    for (const std::shared_ptr<ZLElement>& child : canvas->subelements()) {
        const std::shared_ptr<ZLLayer>& layer = child->viewLayer();
        if (!layer)
            continue;
        const std::shared_ptr<platform::Layer>& contents = layer->contentsLayer();
        const QRectF b = contents ? contents->bounds() : QRectF();
        std::array<QPointF, 4> corners = {b.topLeft(), QPointF(b.right(), b.top()), b.bottomRight(), QPointF(b.left(), b.bottom())};
        bool finite = true;
        // Converting the corners one by one keeps a rotated element a tilted quadrilateral, so a
        // band that only touches its upright bounding box does not select it. One corner that is
        // not finite excludes the element.
        for (QPointF& corner : corners) {
            if (contents)
                corner = contents->convertPointToLayer(corner, canvasContents, platform::LayerTime::now());
            finite = finite && std::isfinite(corner.x()) && std::isfinite(corner.y());
        }
        if (finite && DoConvexPolygonsIntersect(polygon.data(), 4, corners.data(), 4))
            hits.push_back(child);
    }
    return hits;
}
