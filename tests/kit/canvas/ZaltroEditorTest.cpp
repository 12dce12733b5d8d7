// The editor root layer: its layout for canvas sizes and magnifications, the anchor-point marker,
// location codes (canvas zones, handles and band under rotation and zoom), the layer under a
// point with and without the direct tool, and the rubber band.
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLGuideLayer.h"
#include "kit/canvas/ZLNoHitLayer.h"
#include "kit/canvas/ZaltroEditor.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

#include <cmath>
#include <numbers>

namespace {

using layertest::LayerFixture;

struct EditorFixture : LayerFixture {
    std::shared_ptr<ZaltroLayerController> controller = ZaltroLayerController::create(document);
    std::shared_ptr<ZaltroEditor> editor = std::make_shared<ZaltroEditor>(document);

    EditorFixture()
    {
        controller->setEditorLayer(editor);
        editor->setCanvasLayer(canvas()->canvasLayer());
        // A document puts the canvas element's live layer into the canvas layer when it binds
        // the clock; this double has no clock, so it is put there directly.
        if (!canvas()->viewLayer()->superlayer())
            canvas()->canvasLayer()->addSublayer(canvas()->viewLayer());
    }

    void layout(const QSizeF& container, float zoom)
    {
        setZoom(zoom);
        const QRectF bounds = ZaltroEditor::boundsSizedForCanvasSize(canvas()->size(), zoom, container);
        editor->refreshBounds(bounds, zoom);
    }
    void select(const std::vector<std::shared_ptr<ZLElement>>& elements)
    {
        document->m_selection->selectElements(elements);
        controller->displayLinkCall();
    }
    std::shared_ptr<ZLElement> box(const QString& name, const QPointF& position, const QSizeF& size,
                                   const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        return addPlaced(ZLGroupElement::create(), name, position, size, parent);
    }
    std::shared_ptr<ZLImageElement> image(const QString& name, const QPointF& position, const QSizeF& size,
                                          const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        auto element = addPlaced(ZLImageElement::create(), name, position, size, parent);
        element->setImageIdentifier(addImageSet(Qt::red, size.toSize())->identifier());
        element->setSize(size);
        element->setPosition(position);
        controller->displayLinkCall();
        return element;
    }
};

TEST(ZaltroEditorTest, BoundsFollowCanvasMagnificationAndContainer)
{
    struct Case {
        QSizeF canvas;
        float zoom;
        QSizeF container;
        QSizeF expected;
    };
    const Case cases[] = {
        {{1500, 1500}, 1.0f, {800, 600}, {2700, 2700}},
        {{1500, 1500}, 0.5f, {1600, 1000}, {1600, 1350}},
        {{0, 300}, 0.5f, {100, 100}, {2500, 2500}},
        {{0, 300}, 0.1f, {800, 600}, {800, 600}},
        {{300, 200}, 2.0f, {0, 0}, {3000, 2800}},
    };
    for (const Case& c : cases) {
        const QRectF r = ZaltroEditor::boundsSizedForCanvasSize(c.canvas, c.zoom, c.container);
        EXPECT_EQ(r.topLeft(), QPointF(0, 0));
        EXPECT_EQ(r.size(), c.expected) << c.canvas.width() << "x" << c.canvas.height() << " at " << c.zoom;
    }
}

TEST(ZaltroEditorTest, LayoutCentresAndScalesTheCanvasAndFramesItWithTheOutlines)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(1500, 1500));
    fx.layout(QSizeF(800, 600), 1.0f);
    const auto& canvasLayer = fx.canvas()->canvasLayer();
    EXPECT_EQ(fx.editor->bounds(), QRectF(0, 0, 2700, 2700));
    EXPECT_EQ(canvasLayer->position(), QPointF(1350, 1350));
    EXPECT_EQ(canvasLayer->bounds(), QRectF(0, 0, 1500, 1500));
    EXPECT_EQ(fx.editor->innerBorder()->bounds(), QRectF(0, 0, 1500, 1500));
    EXPECT_FALSE(fx.editor->innerBorder()->isHidden());
    EXPECT_TRUE(fx.editor->xAxis()->isHidden());
    EXPECT_EQ(canvasLayer->cornerRadius(), 5.0);

    fx.layout(QSizeF(800, 600), 2.0f);
    EXPECT_EQ(canvasLayer->transform(), QTransform::fromScale(2, 2));
    EXPECT_EQ(fx.editor->outerBorder()->bounds(), QRectF(0, 0, 3000, 3000));
    EXPECT_EQ(fx.editor->verticalSnapGuideline()->transform(), QTransform::fromScale(0.5, 0.5));
    // Canvas point (10, 20) lies at the editor's centre (2700) minus half the scaled canvas (1500),
    // plus 2 x (10, 20).
    EXPECT_EQ(fx.editor->convertCanvasPointToEditor(QPointF(10, 20)), QPointF(1220, 1240));
}

TEST(ZaltroEditorTest, SmallAndEmptyCanvasesHideOutlinesAndShowAxesOnlyWithoutSize)
{
    struct Case {
        QSizeF canvas;
        bool outlines;
        bool axes;
        double radius;
    };
    const Case cases[] = {{{0, 300}, false, true, 0.0}, {{4, 300}, false, false, 0.0}, {{6, 6}, true, false, 5.0}};
    for (const Case& c : cases) {
        EditorFixture fx;
        fx.canvas()->setSize(c.canvas);
        fx.layout(QSizeF(100, 100), 1.0f);
        EXPECT_EQ(!fx.editor->innerBorder()->isHidden(), c.outlines) << c.canvas.width();
        EXPECT_EQ(!fx.editor->xAxis()->isHidden(), c.axes) << c.canvas.width();
        EXPECT_EQ(fx.canvas()->canvasLayer()->cornerRadius(), c.radius) << c.canvas.width();
        if (c.axes) {
            EXPECT_EQ(fx.editor->xAxis()->position().y(), fx.editor->bounds().height() / 2);
            EXPECT_EQ(fx.editor->yAxis()->position().x(), fx.editor->bounds().width() / 2);
        }
    }
}

TEST(ZaltroEditorTest, AnchorMarkerShowsOnlyForOneElementInSetupModeAndKeepsItsScreenSize)
{
    EditorFixture fx;
    auto a = fx.box("A", QPointF(100, 50), QSizeF(40, 40));
    auto b = fx.box("B", QPointF(300, 50), QSizeF(40, 40));
    fx.setZoom(2.0);
    fx.select({a});
    EXPECT_TRUE(fx.editor->showsAnchorPoint());
    EXPECT_EQ(fx.editor->anchorPointLayer()->superlayer(), fx.canvas()->canvasLayer());
    EXPECT_EQ(fx.editor->anchorPointLayer()->position(), QPointF(100, 50));
    EXPECT_EQ(fx.editor->anchorPointLayer()->transform(), QTransform::fromScale(0.5, 0.5));

    fx.select({a, b});
    EXPECT_EQ(fx.editor->anchorPointLayer()->superlayer(), nullptr);
    fx.select({a});
    fx.selectAnimation();
    fx.controller->displayLinkCall();
    EXPECT_EQ(fx.editor->anchorPointLayer()->superlayer(), nullptr);

    // A zoom of zero or not finite never gives the marker an infinite transform.
    fx.selectSetupMode();
    for (double zoom : {0.0, std::nan(""), -1.0}) {
        fx.setZoom(zoom);
        fx.controller->displayLinkCall();
        EXPECT_TRUE(fx.editor->anchorPointLayer()->transform().isIdentity()) << zoom;
    }
}

TEST(ZaltroEditorTest, CanvasZonesAnswerOnlyWhileNothingIsSelected)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(300, 200));
    fx.layout(QSizeF(100, 100), 1.0f);
    auto element = fx.box("E", QPointF(150, 100), QSizeF(300, 200));
    const std::shared_ptr<ZLLayer> layer = element->viewLayer();
    struct Case {
        QPointF point;
        ZaltroEditorLocation withoutLayer;
        ZaltroEditorLocation withLayer;
    };
    const Case cases[] = {
        {{1, 1}, 6, 6},       {{299, 100}, 3, 3},   {{150, 197}, 2, 2},  {{150, 201}, 0, 9},
        {{150, -2}, 4, 4},    {{150, 2}, 0, 9},     {{-5, -5}, 6, 6},    {{0, 100}, 1, 1},
        {{5, 5}, 0, 9},       {{300, 0}, 5, 5},     {{300, 200}, 7, 7},  {{0, 200}, 8, 8},
        {{302, 100}, 0, 9},   {{-2.5, 100}, 0, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx.editor->locationAtPosition(c.point, nullptr, 0), c.withoutLayer) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(fx.editor->locationAtPosition(c.point, layer, 0), c.withLayer) << c.point.x() << "," << c.point.y();
    }
    // With a selection the canvas cannot be resized.
    EXPECT_EQ(fx.editor->locationAtPosition(QPointF(1, 1), nullptr, 1), 0);
}

// Handles, band, body and marker of one selected element under rotation and canvas zoom.
TEST(ZaltroEditorTest, HandleBandBodyAndMarkerCodesUnderRotationAndZoom)
{
    struct Case {
        double rotationDegrees;
        double zoom;
    };
    for (const Case& c : {Case{0, 1}, Case{90, 1}, Case{30, 2}, Case{-45, 0.5}}) {
        EditorFixture fx;
        fx.canvas()->setSize(QSizeF(1000, 1000));
        fx.layout(QSizeF(100, 100), float(c.zoom));
        auto element = fx.box("E", QPointF(500, 500), QSizeF(200, 100));
        element->setZRotation(c.rotationDegrees * std::numbers::pi / 180.0);
        fx.select({element});
        const auto layer = element->viewLayer();
        const auto at = [&](double ux, double uy) { return element->convertToCanvas(QPointF(200 * ux, 100 * uy)); };
        const std::pair<QPointF, ZaltroEditorLocation> points[] = {
            {at(0, 0), 10}, {at(0.5, 0), 11}, {at(1, 0), 12}, {at(0, 0.5), 13},
            {at(1, 0.5), 14}, {at(0, 1), 15}, {at(0.5, 1), 16}, {at(1, 1), 17},
            {at(0.25, 0.25), 9},
            // 10 screen points beyond the right edge's middle, inside the 20-point band.
            {element->convertToCanvas(QPointF(200 + 10 / c.zoom, 50)), 18},
            {element->convertToCanvas(QPointF(200 + 40 / c.zoom, 50)), 9},
        };
        for (const auto& [point, code] : points)
            EXPECT_EQ(fx.editor->locationAtPosition(point, layer, 1), code)
                << "rotation " << c.rotationDegrees << " zoom " << c.zoom << " at " << point.x() << "," << point.y();
        // The marker sits on the anchor point and answers before the body.
        EXPECT_EQ(fx.editor->locationAtPosition(element->canvasPosition(), layer, 1), 19);
        EXPECT_EQ(fx.editor->locationAtPosition(QPointF(5000, 5000), nullptr, 1), 0);
    }
}

// A small element at small zooms: the marker's square (19 screen points) covers every handle; the
// drawn handles still answer, and the marker keeps the middle, between the edge handles.
TEST(ZaltroEditorTest, ScaleHandlesWinOverTheAnchorMarkerWhereTheyOverlap)
{
    for (const double zoom : {1.0, 0.75, 0.44}) {
        EditorFixture fx;
        fx.canvas()->setSize(QSizeF(1000, 1000));
        fx.layout(QSizeF(100, 100), float(zoom));
        auto element = fx.box("E", QPointF(500, 500), QSizeF(20, 20));
        fx.select({element});
        fx.editor->refreshAnchorPointLayer();
        const auto layer = element->viewLayer();
        const auto at = [&](double ux, double uy) { return element->convertToCanvas(QPointF(20 * ux, 20 * uy)); };
        const std::pair<QPointF, ZaltroEditorLocation> points[] = {
            {at(0, 0), 10}, {at(0.5, 0), 11}, {at(1, 0), 12}, {at(0, 0.5), 13},
            {at(1, 0.5), 14}, {at(0, 1), 15}, {at(0.5, 1), 16}, {at(1, 1), 17}, {at(0.5, 0.5), 19},
        };
        for (const auto& [point, code] : points) {
            EXPECT_EQ(fx.editor->locationAtPosition(point, layer, 1), code) << "zoom " << zoom << " at " << point.x() << "," << point.y();
        }
    }
}

// Which selected element a press acts on, by what shows under the point: a handle of any selected
// element, then a selected element's outline, then an invisible rotation band; the selection
// order decides only among outlines and among bands.
TEST(ZaltroEditorTest, AHandleBeatsAnOutlineWhichBeatsAnotherElementsBand)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(1000, 1000));
    fx.layout(QSizeF(100, 100), 1.0f);
    // A and B 10 points apart; C covers B's right half.
    auto a = fx.box("A", QPointF(100, 100), QSizeF(40, 40));
    auto b = fx.box("B", QPointF(150, 100), QSizeF(40, 40));
    auto c = fx.box("C", QPointF(170, 100), QSizeF(40, 40));
    // D and E 5 points apart: D's middle (under its border's anchor handle) lies in E's band.
    auto d = fx.box("D", QPointF(300, 300), QSizeF(20, 20));
    auto e = fx.box("E", QPointF(325, 300), QSizeF(20, 20));
    const auto editorPoint = [&](const QPointF& canvasPoint) { return fx.editor->convertCanvasPointToEditor(canvasPoint); };
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<ZLElement>> selection;
        QPointF point;
        bool isDirect;
        std::shared_ptr<ZLElement> expected;
        ZaltroEditorLocation code;
    };
    const Case cases[] = {
        {"A's top-right handle in B's band, B selected last", {a, b}, {120, 80}, false, a, 12},
        {"A's top-right handle in B's band, A selected last", {b, a}, {120, 80}, false, a, 12},
        {"the same with the direct tool", {a, b}, {120, 80}, true, a, 12},
        {"B's top-left handle in A's band", {b, a}, {130, 80}, false, b, 10},
        {"in B's and C's outlines: the last selected", {b, c}, {160, 100}, false, c, 9},
        {"in B's outline and C's band, C selected last", {b, c}, {140, 90}, false, b, 9},
        {"between A and B, in both bands: the last selected", {a, b}, {125, 100}, false, b, 18},
        {"between A and B, in both bands, other order", {b, a}, {125, 100}, false, a, 18},
        {"D's middle in E's band, with no marker to take it", {d, e}, {300, 300}, false, d, 9},
        {"far from all: the plain hit test finds nothing", {a, b, c}, {400, 400}, false, nullptr, 0},
    };
    for (const Case& k : cases) {
        fx.select(k.selection);
        const std::shared_ptr<ZLLayer> layer = fx.editor->layerAtLocationInEditor(editorPoint(k.point), k.selection, k.isDirect);
        EXPECT_EQ(layer, k.expected ? k.expected->viewLayer() : nullptr) << k.what;
        EXPECT_EQ(fx.editor->locationAtPosition(k.point, layer, k.selection.size()), k.code) << k.what;
    }
}

TEST(ZaltroEditorTest, LayerUnderAPointHonoursSelectionDirectToolGroupsAndMasks)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(1000, 1000));
    fx.layout(QSizeF(100, 100), 1.0f);
    auto outer = fx.box("Outer", QPointF(300, 300), QSizeF(400, 400));
    auto inner = fx.box("Inner", QPointF(200, 200), QSizeF(200, 200), outer);
    auto deep = fx.image("Deep", QPointF(100, 100), QSizeF(100, 100), inner);
    auto other = fx.image("Other", QPointF(800, 800), QSizeF(100, 100));
    fx.controller->displayLinkCall();
    const auto editorPoint = [&](const QPointF& canvasPoint) { return fx.editor->convertCanvasPointToEditor(canvasPoint); };

    // Plain hits: the top-level ancestor without the direct tool, the element itself with it.
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(300, 300)), {}, false), outer->viewLayer());
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(300, 300)), {}, true), deep->viewLayer());
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(800, 800)), {}, false), other->viewLayer());
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(50, 900)), {}, false), nullptr);

    // Inside a selected element's outline: that element, unless the direct tool is on; then the
    // plain hit test decides.
    fx.select({other, outer});
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(300, 300)), fx.document->m_selection->selectedElements(), false),
              outer->viewLayer());
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(300, 300)), fx.document->m_selection->selectedElements(), true),
              deep->viewLayer());
    // A handle wins even with the direct tool.
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(100, 100)), fx.document->m_selection->selectedElements(), true),
              outer->viewLayer());

    // The direct tool on a masked image answers the mask.
    other->setMaskImage(fx.addImageSet(Qt::black, QSize(100, 100)));
    fx.controller->displayLinkCall();
    ASSERT_NE(other->mask(), nullptr);
    fx.select({});
    EXPECT_EQ(fx.editor->layerAtLocationInEditor(editorPoint(QPointF(800, 800)), {}, true), other->mask()->viewLayer());
}

// The layer under a point found the plain way: a hit test of a copy of the canvas's tree as shown
// now, without the selection borders and ghosts over the elements, then up to the element's layer
// (its mask's with the direct tool, its top-level ancestor's without).
std::shared_ptr<ZLLayer> layerUnderPointOfShownCopy(const ZLCanvasElement& canvas, const QPointF& canvasPoint, bool isDirect)
{
    const std::shared_ptr<ZLLayer> canvasView = canvas.viewLayer();
    const std::shared_ptr<platform::Layer> shown = canvasView->presentation(platform::LayerTime::now());
    const std::vector<std::shared_ptr<platform::Layer>> sublayers = shown->sublayers();
    for (const std::shared_ptr<platform::Layer>& sublayer : sublayers) {
        if (sublayer->modelLayer() != canvasView->xScaleLayer())
            sublayer->removeFromSuperlayer();
    }
    const std::shared_ptr<platform::Layer> hit = shown->hitTest(canvasView->modelValues().toSuperlayer().map(canvasPoint));
    std::shared_ptr<ZLLayer> layer;
    for (std::shared_ptr<platform::Layer> l = hit ? hit->modelLayer() : nullptr; l && !layer; l = l->superlayer())
        layer = std::dynamic_pointer_cast<ZLLayer>(l);
    if (!layer || layer == canvasView || !layer->element())
        return nullptr;
    std::shared_ptr<ZLElement> element = layer->element();
    if (isDirect)
        return element->mask() && element->mask()->viewLayer() ? element->mask()->viewLayer() : layer;
    while (element->parentElement() && !element->parentElement()->isCanvas())
        element = element->parentElement();
    return element->viewLayer();
}

// The editor's hit test reads the shown tree in place; over a grid of points it must answer what a
// hit test of a copy of that tree answers: rotated, scaled, nested, hidden, locked, masked and
// partly transparent elements, in setup mode, and in animate mode with elements shown away from
// their setup places and selected elements synced to the playhead.
TEST(ZaltroEditorTest, LayerUnderAPointIsThatOfACopyOfTheShownTree)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(1000, 1000));
    fx.layout(QSizeF(100, 100), 1.0f);
    auto plain = fx.image("Plain", QPointF(100, 100), QSizeF(100, 100));
    auto hidden = fx.image("Hidden", QPointF(130, 130), QSizeF(100, 100));
    hidden->setHidden(true);
    auto locked = fx.image("Locked", QPointF(120, 320), QSizeF(80, 80));
    locked->setLocked(true);
    auto turned = fx.image("Turned", QPointF(350, 150), QSizeF(160, 40));
    turned->setZRotation(0.6);
    auto scaled = fx.image("Scaled", QPointF(600, 150), QSizeF(60, 60));
    scaled->setScale(QPointF(2.5, -0.5));
    auto outer = fx.box("Outer", QPointF(450, 500), QSizeF(300, 300));
    auto inner = fx.box("Inner", QPointF(150, 150), QSizeF(200, 200), outer);
    inner->setZRotation(-0.4);
    auto deep = fx.image("Deep", QPointF(100, 100), QSizeF(120, 60), inner);
    auto masked = fx.image("Masked", QPointF(850, 250), QSizeF(100, 100));
    masked->setMaskImage(fx.addImageSet(Qt::black, QSize(50, 50)));
    auto clear = fx.image("Clear", QPointF(850, 700), QSizeF(100, 100));
    clear->setImageIdentifier(fx.addImageSet(Qt::transparent, QSize(100, 100))->identifier());
    auto walker = fx.image("Walker", QPointF(150, 800), QSizeF(80, 80));
    fx.controller->displayLinkCall();

    const auto compareGrid = [&](const char* stage) {
        int hits = 0;
        for (int x = -20; x <= 1000; x += 53) {
            for (int y = -13; y <= 1000; y += 53) {
                const QPointF point(x, y);
                for (const bool direct : {false, true}) {
                    const std::shared_ptr<ZLLayer> expected = layerUnderPointOfShownCopy(*fx.canvas(), point, direct);
                    ASSERT_EQ(fx.editor->layerAtLocationOnEditor(point, direct), expected)
                        << stage << " at (" << x << ", " << y << ")" << (direct ? " direct" : "");
                    hits += expected != nullptr;
                }
            }
        }
        EXPECT_GT(hits, 25) << stage;
    };
    compareGrid("setup");
    fx.select({plain, deep});
    compareGrid("setup, two selected");
    fx.layout(QSizeF(100, 100), 0.5f);
    compareGrid("setup, two selected, zoomed out");
    fx.layout(QSizeF(100, 100), 1.0f);

    // Keyframes that hold the same values all along, so that "now" shows them whenever it is.
    fx.select({});
    fx.selectAnimation();
    for (const int32_t ms : {0, 1000}) {
        ZLElementKeyframes::setXTranslationAtTimeInMS(*walker, 300, ms, false);
        ZLElementKeyframes::setYTranslationAtTimeInMS(*walker, -60, ms, false);
        ZLElementKeyframes::setZRotationAtTimeInMS(*turned, 1.2, ms, false);
        ZLElementKeyframes::setXScaleAtTimeInMS(*deep, 0.5, ms, false);
        ZLElementKeyframes::setOpacityAtTimeInMS(*plain, 0.5, ms, false);
    }
    fx.selectSetupMode();
    fx.selectAnimation();
    fx.controller->displayLinkCall();
    EXPECT_EQ(fx.editor->layerAtLocationOnEditor(QPointF(450, 740), false), walker->viewLayer()) << "shown where it walked to";
    EXPECT_EQ(fx.editor->layerAtLocationOnEditor(QPointF(150, 800), false), nullptr) << "not at its setup place";
    compareGrid("animate");
    fx.select({walker, turned, deep});
    compareGrid("animate, three selected");
    (void)scaled;
    (void)masked;
    (void)clear;
    (void)locked;
}

TEST(ZaltroEditorTest, RubberBandTouchesTrueQuadrilateralsOfTopLevelElements)
{
    EditorFixture fx;
    fx.canvas()->setSize(QSizeF(1000, 1000));
    fx.layout(QSizeF(100, 100), 1.0f);
    auto a = fx.box("A", QPointF(200, 200), QSizeF(100, 100));
    auto b = fx.box("B", QPointF(600, 600), QSizeF(100, 100));
    auto g = fx.box("G", QPointF(400, 400), QSizeF(50, 50), b);
    b->setZRotation(std::numbers::pi / 4);
    fx.controller->displayLinkCall();
    const double reach = 600 + 50 * std::sqrt(2.0); // the rotated corner of B on the x axis

    struct Case {
        QRectF band;
        std::vector<std::shared_ptr<ZLElement>> expected;
    };
    const Case cases[] = {
        {QRectF(0, 0, 10, 10), {}},
        {QRectF(240, 240, 10, 10), {a}},
        {QRectF(250, 250, 20, 20), {a}},             // touching the corner counts
        {QRectF(reach - 3, 598, 10, 4), {b}},        // only the rotated corner
        {QRectF(651, 651, 10, 10), {}},              // the unrotated corner is not shown
        {QRectF(0, 0, 1000, 1000), {a, b}},          // children of a group are not listed
    };
    for (const Case& c : cases) {
        fx.editor->updateSelectionRect(c.band);
        EXPECT_EQ(fx.editor->elementsHitInSelectionRect(c.band), c.expected) << c.band.x() << "," << c.band.y();
    }
    (void)g;
}

TEST(ZaltroEditorTest, SettingASecondCanvasLayerMovesGuidesAndBand)
{
    EditorFixture fx;
    auto second = std::make_shared<ZLCanvasLayer>();
    const auto first = fx.canvas()->canvasLayer();
    fx.editor->setCanvasLayer(second);
    EXPECT_EQ(first->superlayer(), nullptr);
    EXPECT_EQ(second->superlayer().get(), fx.editor.get());
    EXPECT_EQ(fx.editor->verticalSnapGuideline()->superlayer(), second);
    EXPECT_EQ(fx.editor->selectionLayer()->superlayer(), second);
}

} // namespace
