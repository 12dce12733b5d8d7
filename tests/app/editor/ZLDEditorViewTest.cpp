// The canvas editor view driven with mouse events: selection on a press, the element drag with
// snapping, axis lock and Option duplicates, scaling (also with zero sizes), rotation with Shift
// snapping, canvas resizing, rubber band, hand tool and anchor point; every gesture is one undo
// step. Drops and the context menu.
#include "app/editor/ZLDElementDragGesture.h"
#include "app/editor/ZLDRotateGesture.h"
#include "app/editor/ZLDScaleGesture.h"
#include "kit/model/ZLElementKeyframes.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDWindow.h"
#include "kit/canvas/ZLLayer.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

namespace {

using editortest::CanvasFixture;
using editortest::PaintCounter;

TEST(ZLDEditorViewTest, PressSelectsReplacesAndTogglesWithShift)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {200, 200}, {100, 100});
    auto b = fx.addElement("B", {500, 200}, {100, 100});
    fx.drag({200, 200}, {});
    EXPECT_EQ(fx.selection()->selectedElements(), (std::vector<std::shared_ptr<ZLElement>>{a}));
    fx.drag({500, 200}, {}, Qt::ShiftModifier);
    EXPECT_EQ(fx.selection()->selectedElements(), (std::vector<std::shared_ptr<ZLElement>>{a, b}));
    fx.drag({500, 200}, {}, Qt::ShiftModifier);
    EXPECT_EQ(fx.selection()->selectedElements(), (std::vector<std::shared_ptr<ZLElement>>{a}));
    fx.drag({800, 700}, {});
    EXPECT_TRUE(fx.selection()->selectedElements().empty());
    // A click changes no model value and leaves no undo step.
    EXPECT_EQ(fx.undoSteps(), 0u);
    EXPECT_EQ(a->position(), QPointF(200, 200));
}

TEST(ZLDEditorViewTest, DragMovesSetupPositionsInOneUndoStep)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    auto b = fx.addElement("B", {600, 300}, {100, 100});
    fx.selection()->selectElements({a, b});
    fx.drag({300, 300}, {{320, 310}, {350, 330}, {365, 340}});
    EXPECT_EQ(a->position(), QPointF(365, 340));
    EXPECT_EQ(b->position(), QPointF(665, 340));
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    EXPECT_EQ(a->position(), QPointF(300, 300));
    EXPECT_EQ(b->position(), QPointF(600, 300));
}

// Undo pressed while the mouse still drags ends the drag first: the drag is undone as one step,
// the rest of the drag (until the release) changes nothing, and redo gives the whole drag back.
TEST(ZLDEditorViewTest, UndoInTheMiddleOfADragUndoesTheWholeDrag)
{
    editortest::DocumentFixture fx;
    ZLAppPreferences::setShowsGuidelines(false); // no snapping: the element follows the mouse
    auto a = fx.addElement("A", {750, 750}, {200, 200});
    ZLDWindow* window = fx.wc->makeWindow();
    window->resize(1200, 800);
    window->show();
    fx.settle();
    auto* view = window->findChild<ZLDEditorView*>();
    ASSERT_TRUE(view);
    const auto send = [&](QEvent::Type type, const QPointF& canvasPoint, Qt::MouseButtons buttons) {
        fx.tick();
        const QPointF at = view->editorLayer()->convertCanvasPointToEditor(canvasPoint);
        QMouseEvent event(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, {750, 750}, Qt::LeftButton);
    send(QEvent::MouseMove, {770, 760}, Qt::LeftButton);
    send(QEvent::MouseMove, {800, 780}, Qt::LeftButton);
    ASSERT_EQ(a->position(), QPointF(800, 780));

    ASSERT_TRUE(fx.wc->commands()->sendAction(QStringLiteral("undo:")));
    EXPECT_EQ(a->position(), QPointF(750, 750));
    EXPECT_EQ(view->currentGesture(), nullptr);
    send(QEvent::MouseMove, {850, 800}, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, {850, 800}, Qt::NoButton);
    fx.settle();
    EXPECT_EQ(a->position(), QPointF(750, 750));
    EXPECT_EQ(fx.undoSteps(), 0u);
    ASSERT_TRUE(fx.wc->commands()->sendAction(QStringLiteral("redo:")));
    EXPECT_EQ(a->position(), QPointF(800, 780));
    EXPECT_EQ(fx.undoSteps(), 1u);
}

// A single element dragged in setup mode with guidelines on snaps within 20 screen points.
TEST(ZLDEditorViewTest, SnappingOnlyForOneElementInSetupModeWithGuidelines)
{
    struct Case {
        double zoom;
        double leftEdgeAfterMove; // where the mouse movement alone would put the left edge
        bool guidelines;
        bool twoSelected;
        bool animate;
        double expectedLeftEdge;
    };
    const Case cases[] = {
        {2.0, 9.5, true, false, false, 0.0},    // within 10 canvas points at 200 %
        {2.0, 10.5, true, false, false, 10.5},  // just outside
        {1.0, 19.0, true, false, false, 0.0},   // 20 canvas points at 100 %
        {2.0, 9.5, false, false, false, 9.5},   // guidelines off
        {2.0, 9.5, true, true, false, 9.5},     // two elements
        {2.0, 9.5, true, false, true, 9.5},     // animate mode
    };
    for (const Case& c : cases) {
        CanvasFixture fx(QSizeF(1000, 800), c.zoom);
        ZLAppPreferences::setShowsGuidelines(c.guidelines);
        auto a = fx.addElement("A", {300, 300}, {100, 100});
        auto b = fx.addElement("B", {700, 600}, {10, 10});
        fx.selection()->selectElements(c.twoSelected ? std::vector<std::shared_ptr<ZLElement>>{a, b} : std::vector<std::shared_ptr<ZLElement>>{a});
        if (c.animate)
            fx.selectAnimation();
        // Pressed beside the anchor-point marker, which sits on the element's centre.
        const double dx = c.leftEdgeAfterMove - 250.0;
        fx.drag({330, 300}, {{330 + dx / 2, 300}, {330 + dx, 300}});
        const double shownX = c.animate ? 300 + ZLElementKeyframes::translationAtTimeInMS(*a, 0).x() : a->position().x();
        EXPECT_NEAR(shownX - 50.0, c.expectedLeftEdge, 1e-9) << "zoom " << c.zoom << " edge " << c.leftEdgeAfterMove;
    }
    ZLAppPreferences::setShowsGuidelines(true);
}

TEST(ZLDEditorViewTest, SnappingTableFirstMatchingRowWins)
{
    // A narrow box near x = 0 snaps by its left edge; the centre test comes later.
    const QPointF m = ZLDElementDragGesture::deltaSnappedToGuides(QPointF(-97, 0), QRectF(100, 300, 6, 10), QSizeF(1000, 800), 10);
    EXPECT_EQ(m.x(), -100.0);
    // Near the middle: the centre lands on W / 2.
    const QPointF centre = ZLDElementDragGesture::deltaSnappedToGuides(QPointF(3, 0), QRectF(440, 0, 120, 10), QSizeF(1000, 800), 10);
    EXPECT_EQ(centre.x(), 0.0);
    EXPECT_EQ(ZLDElementDragGesture::deltaSnappedToGuides(QPointF(5, 5), QRectF(440, 100, 120, 10), QSizeF(1000, 800), 2), QPointF(5, 5));
}

TEST(ZLDEditorViewTest, AnimateModeDragWritesTranslationKeyframesAtThePlayhead)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    fx.selectAnimation();
    fx.document->timeManager()->setPlayheadPositionInMS(500);
    fx.drag({300, 300}, {{340, 310}});
    EXPECT_EQ(a->position(), QPointF(300, 300));
    EXPECT_EQ(ZLElementKeyframes::translationAtTimeInMS(*a, 500), QPointF(40, 10));
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    EXPECT_EQ(ZLElementKeyframes::translationAtTimeInMS(*a, 500), QPointF(0, 0));
}

TEST(ZLDEditorViewTest, TheViewDrawsAgainOnlyWhenALayerChangedOrAClockItShowsMoved)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    // A widget laid over a corner of the view, as the window's pane buttons are: Qt leaves it out
    // of the view's paint region, and the view still counts such a paint as whole.
    QWidget overlay(fx.pane.get());
    overlay.setAutoFillBackground(true);
    overlay.setGeometry(4, 4, 16, 16);
    overlay.show();
    overlay.raise();
    const auto drawnAfterTick = [&] {
        fx.tick();
        if (!fx.view->pictureIsOutOfDate())
            return false;
        fx.view->repaint();
        EXPECT_FALSE(fx.view->pictureIsOutOfDate());
        return true;
    };
    drawnAfterTick();
    EXPECT_FALSE(drawnAfterTick()) << "an idle tick changes nothing";

    // A selection shows a border and the anchor marker, refreshed on every tick.
    fx.selection()->selectElements({a});
    EXPECT_TRUE(drawnAfterTick());
    EXPECT_FALSE(drawnAfterTick());

    // A paint of part of the view does not bring the rest up to date (no event loop runs in
    // between, so nothing else is waiting to be drawn with it).
    fx.view->repaint();
    a->viewLayer()->setOpacity(0.5f);
    fx.view->repaint(QRect(0, 0, 10, 10));
    EXPECT_TRUE(fx.view->pictureIsOutOfDate());
    fx.view->repaint();
    EXPECT_FALSE(fx.view->pictureIsOutOfDate());

    // Animate mode: an element with keyframes shown at the canvas clock's time is drawn again
    // when the playhead moves the clock, and not while it stands.
    fx.selectAnimation();
    fx.document->timeManager()->setPlayheadPositionInMS(500);
    fx.drag({300, 300}, {{340, 310}});
    fx.selection()->deselectAllElements();
    drawnAfterTick();
    EXPECT_FALSE(drawnAfterTick());
    fx.document->timeManager()->setPlayheadPositionInMS(250);
    EXPECT_TRUE(drawnAfterTick());
    EXPECT_FALSE(drawnAfterTick());
}

// A gesture's move brings the layers up to date at once, before the layer controller's next tick
// (so that the frame it asks for only draws): that frame shows the move, and the tick after it
// has nothing left to sync or draw.
TEST(ZLDEditorViewTest, TheFrameAfterAMoveShowsItWithoutWaitingForTheNextTick)
{
    struct Case {
        const char* gesture;
        QPointF from; // in the element's own points (100 x 100)
        QPointF to;
    };
    const Case cases[] = {
        {"drag", {50, 50}, {80, 70}},
        {"scale from the right handle", {100, 50}, {140, 50}},
        {"scale from a corner", {100, 100}, {130, 125}},
        {"rotation", {-12, -12}, {-30, 10}},
    };
    for (const Case& c : cases) {
        CanvasFixture fx;
        auto a = fx.addElement("A", {300, 300}, {100, 100});
        auto b = fx.addElement("B", {600, 300}, {100, 100});
        fx.selection()->selectElements({a, b});
        fx.press(a->convertToCanvas(c.from));
        const auto placed = [&] { return std::tuple(a->position(), a->scale(), a->zRotation()); };
        const auto before = placed();
        fx.move(a->convertToCanvas(c.to));
        ASSERT_NE(placed(), before) << c.gesture << ": the move changed the element";
        EXPECT_FALSE(a->viewLayer()->dirty()) << c.gesture << ": the move brought its layers up to date";
        const std::uint64_t changesOfTheMove = platform::Layer::changeCount();
        fx.tick();
        EXPECT_EQ(platform::Layer::changeCount(), changesOfTheMove) << c.gesture << ": the tick found nothing to sync";
        fx.view->repaint();
        EXPECT_FALSE(fx.view->pictureIsOutOfDate()) << c.gesture << ": the tick after the frame changes nothing";
        fx.release(a->convertToCanvas(c.to));
    }
}

// The release of a gesture whose last move is on screen draws no frame of its own; one whose end
// changes what is drawn draws it, and the picture is then up to date either way.
TEST(ZLDEditorViewTest, AReleaseDrawsAFrameOnlyWhenItsEndChangedWhatIsDrawn)
{
    struct Case {
        const char* gesture;
        QPointF from; // in the element's own points (100 x 100); outside it for the rubber band
        QPointF to;
        bool (*started)(const ZLDEditorGesture*);
        bool drawn;
    };
    const Case cases[] = {
        {"drag", {50, 50}, {80, 70}, [](const ZLDEditorGesture* g) { return dynamic_cast<const ZLDElementDragGesture*>(g) != nullptr; }, false},
        {"scale from a corner", {100, 100}, {130, 125}, [](const ZLDEditorGesture* g) { return dynamic_cast<const ZLDScaleGesture*>(g) != nullptr; }, false},
        {"rotation", {-12, -12}, {-30, 10}, [](const ZLDEditorGesture* g) { return dynamic_cast<const ZLDRotateGesture*>(g) != nullptr; }, false},
        {"rubber band (taken away at the end)", {-150, -150}, {-120, -110}, [](const ZLDEditorGesture* g) { return g != nullptr; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gesture);
        CanvasFixture fx;
        auto a = fx.addElement("A", {300, 300}, {100, 100});
        auto b = fx.addElement("B", {600, 300}, {100, 100});
        fx.selection()->selectElements({a, b});
        fx.tick();
        fx.view->repaint();
        fx.press(a->convertToCanvas(c.from));
        ASSERT_TRUE(c.started(fx.view->currentGesture())) << "the press started the gesture meant";
        fx.move(a->convertToCanvas(c.to));
        fx.settle();
        fx.view->repaint();
        ASSERT_FALSE(fx.view->pictureIsOutOfDate());
        const std::uint64_t stepsBefore = fx.undoSteps();
        const PaintCounter counter(fx.view);
        fx.release(a->convertToCanvas(c.to));
        fx.settle();
        EXPECT_EQ(counter.paints > 0, c.drawn);
        EXPECT_FALSE(fx.view->pictureIsOutOfDate());
        EXPECT_EQ(fx.view->currentGesture(), nullptr) << "the gesture ended";
        EXPECT_GE(fx.undoSteps(), stepsBefore);
    }
}

TEST(ZLDEditorViewTest, EveryPixelOfTheViewIsDrawnAtAZoomThatLeavesAFractionOfAPixel)
{
    // The view is as wide as the editor rounded up; the editor's own area ends inside its last
    // column and row. Those pixels are the view's too: a grab of the view (or the screen at the
    // scroll limit) showed whatever memory held there before.
    for (const double zoom : {0.658, 1.0, 1.37}) {
        CanvasFixture fx(QSizeF(1000, 800), zoom);
        fx.addElement("A", {300, 300}, {100, 100});
        fx.tick();
        QImage image(fx.view->size(), QImage::Format_ARGB32_Premultiplied);
        const QRgb unpainted = qRgb(255, 0, 255);
        image.fill(unpainted);
        fx.view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        int left = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                left += image.pixel(x, y) == unpainted ? 1 : 0;
        EXPECT_EQ(left, 0) << "zoom " << zoom << ", view " << fx.view->width() << " x " << fx.view->height();
    }
}

TEST(ZLDEditorViewTest, ShiftLocksTheAxisOfTheLargerMovement)
{
    CanvasFixture fx;
    ZLAppPreferences::setShowsGuidelines(false);
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    fx.press({330, 330});
    fx.move({390, 360});
    EXPECT_EQ(a->position(), QPointF(360, 330));
    fx.move({410, 370}, Qt::ShiftModifier);
    EXPECT_EQ(a->position(), QPointF(380, 300)); // y went back to where the drag began
    fx.move({420, 410}, Qt::ShiftModifier);
    EXPECT_EQ(a->position(), QPointF(390, 300));
    fx.release({420, 410});
    EXPECT_EQ(fx.undoSteps(), 1u);
}

TEST(ZLDEditorViewTest, OptionDragsDuplicatesAndReleasingOptionTakesThemAway)
{
    CanvasFixture fx;
    ZLAppPreferences::setShowsGuidelines(false);
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    fx.press({330, 330});
    fx.move({350, 330});
    fx.move({370, 330}, Qt::AltModifier);
    ASSERT_EQ(fx.canvas()->subelements().size(), 2u);
    const auto copy = fx.selection()->selectedElements().front();
    EXPECT_NE(copy, a);
    EXPECT_EQ(a->position(), QPointF(300, 300));
    EXPECT_EQ(copy->position(), QPointF(340, 300));
    fx.move({390, 330});
    EXPECT_EQ(fx.canvas()->subelements().size(), 1u);
    EXPECT_EQ(a->position(), QPointF(360, 300));
    fx.move({410, 330}, Qt::AltModifier);
    fx.release({410, 330}, Qt::AltModifier);
    EXPECT_EQ(fx.canvas()->subelements().size(), 2u);
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    EXPECT_EQ(fx.canvas()->subelements().size(), 1u);
    EXPECT_EQ(a->position(), QPointF(300, 300));
}

TEST(ZLDEditorViewTest, RightHandleScalingIsOneNamedUndoStepAndKeepsTheLeftEdge)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    const QPointF leftEdge = a->convertToCanvas(QPointF(0, 50));
    fx.drag(a->convertToCanvas(QPointF(100, 50)), {a->convertToCanvas(QPointF(125, 50)), a->convertToCanvas(QPointF(150, 50))});
    EXPECT_NEAR(a->scale().x(), 1.5, 1e-9);
    EXPECT_NEAR(a->scale().y(), 1.0, 1e-9);
    EXPECT_NEAR(a->convertToCanvas(QPointF(0, 50)).x(), leftEdge.x(), 1e-9);
    EXPECT_EQ(fx.undo()->undoActionName(), QStringLiteral("Scale"));
    EXPECT_EQ(fx.undoSteps(), 1u);
    EXPECT_FALSE(fx.view->inScaleTransform());
    fx.undo()->undo();
    EXPECT_EQ(a->scale(), QPointF(1, 1));
    EXPECT_EQ(a->position(), QPointF(300, 300));
}

TEST(ZLDEditorViewTest, ScalingWithShiftKeepsProportionsAndTwoElementsGetTheSameDelta)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    auto b = fx.addElement("B", {700, 300}, {100, 100});
    b->setScale(QPointF(2, 2));
    fx.undo()->removeAllActions();
    fx.selection()->selectElements({a, b});
    fx.drag(a->convertToCanvas(QPointF(100, 50)), {a->convertToCanvas(QPointF(150, 50))}, Qt::ShiftModifier);
    EXPECT_NEAR(a->scale().x(), 1.5, 1e-9);
    EXPECT_NEAR(a->scale().y(), 1.5, 1e-9);
    EXPECT_NEAR(b->scale().x(), 2.5, 1e-9);
    // Several elements each scale about their own anchor point.
    EXPECT_EQ(a->position(), QPointF(300, 300));
}

// Scaled by a corner handle, each of several elements keeps its position and its anchor point,
// whatever the anchor point (off-centre ones would move if scaled about the handle's opposite
// corner and not put back), rotated or not; one undo step gives back every value of the start.
TEST(ZLDEditorViewTest, ScalingSeveralKeepsEachPositionAndAnchorPointAndUndoesAsOne)
{
    struct Start {
        QPointF position;
        QPointF anchorPoint;
        double rotation;
    };
    const std::vector<Start> starts = {{{300, 300}, {0.5, 0.5}, 0.0}, {{650, 250}, {0.2, 0.8}, 0.0}, {{500, 550}, {1.0, 0.0}, 0.3}};
    CanvasFixture fx;
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        elements.push_back(fx.addElement(QStringLiteral("E%1").arg(i), starts[i].position, {100, 80}));
        elements.back()->setAnchorPoint(starts[i].anchorPoint);
        elements.back()->setPosition(starts[i].position);
        elements.back()->setZRotation(starts[i].rotation);
    }
    fx.undo()->removeAllActions();
    fx.selection()->selectElements(elements);
    fx.tick();
    const ZLElement& grabbed = *elements.front();
    const QPointF corner = grabbed.convertToCanvas(QPointF(100, 80));
    fx.drag(corner, {corner + QPointF(20, 10), corner + QPointF(50, 40)});
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GT(elements[i]->scale().x(), 1.2);
        EXPECT_GT(elements[i]->scale().y(), 1.2);
        EXPECT_EQ(elements[i]->position(), starts[i].position);
        EXPECT_EQ(elements[i]->anchorPoint(), starts[i].anchorPoint);
        EXPECT_EQ(elements[i]->scale(), elements.front()->scale()) << "all began at 1: the same delta for each";
    }
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i]->scale(), QPointF(1, 1));
        EXPECT_EQ(elements[i]->position(), starts[i].position);
        EXPECT_EQ(elements[i]->anchorPoint(), starts[i].anchorPoint);
    }
}

TEST(ZLDEditorViewTest, ScalingFollowsASelectionThatChangesBetweenMoves)
{
    // Each move scales what is selected then: an element selected after the press has no start
    // position to go back to (it scales about the handle's opposite corner), one deselected stops.
    CanvasFixture fx;
    const std::vector<QPointF> starts = {{300, 300}, {650, 250}, {500, 550}};
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (std::size_t i = 0; i < starts.size(); ++i)
        elements.push_back(fx.addElement(QStringLiteral("E%1").arg(i), starts[i], {100, 80}));
    fx.undo()->removeAllActions();
    fx.selection()->selectElements({elements[0], elements[1]});
    fx.tick();
    const QPointF corner = elements[0]->convertToCanvas(QPointF(100, 80));
    fx.press(corner);
    fx.move(corner + QPointF(20, 16));
    const QPointF afterFirst = elements[0]->scale();
    {
        const ZLElementSelectionManager::Batch oneChange(*fx.selection());
        fx.selection()->deselectElement(elements[1]);
        fx.selection()->selectElement(elements[2]);
    }
    fx.move(corner + QPointF(50, 40));
    fx.release(corner + QPointF(50, 40));

    EXPECT_GT(elements[0]->scale().x(), afterFirst.x());
    EXPECT_EQ(elements[0]->position(), starts[0]);
    EXPECT_EQ(elements[1]->scale(), afterFirst) << "deselected after the first move";
    EXPECT_EQ(elements[1]->position(), starts[1]);
    EXPECT_GT(elements[2]->scale().x(), 1.0);
    EXPECT_LT(elements[2]->scale().x(), elements[0]->scale().x()) << "only the second move's change";
    EXPECT_NE(elements[2]->position(), starts[2]) << "no start position of its own: not put back";
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    for (std::size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(elements[i]->scale(), QPointF(1, 1));
        EXPECT_EQ(elements[i]->position(), starts[i]);
    }
}

TEST(ZLDEditorViewTest, ZeroSizeOrZeroScaleNeverGivesValuesThatAreNotNumbers)
{
    struct Case {
        QSizeF size;
        QPointF scale;
    };
    for (const Case& c : {Case{{0, 100}, {1, 1}}, Case{{100, 100}, {0, 1}}, Case{{100, 0}, {1, 1}}}) {
        CanvasFixture fx;
        auto a = fx.addElement("A", {300, 300}, c.size);
        a->setScale(c.scale);
        fx.selection()->selectElements({a});
        fx.tick();
        // The bottom-right handle sits where the corner (width, height) is shown.
        const QPointF corner = QPointF(300, 300) + QPointF(c.size.width() * c.scale.x() / 2, c.size.height() * c.scale.y() / 2);
        fx.drag(corner, {corner + QPointF(30, 30), corner + QPointF(60, 60)});
        EXPECT_TRUE(std::isfinite(a->scale().x()) && std::isfinite(a->scale().y())) << c.size.width() << " " << c.scale.x();
        EXPECT_TRUE(std::isfinite(a->position().x()) && std::isfinite(a->position().y()));
        if (c.size.width() == 0 || c.scale.x() == 0) {
            EXPECT_EQ(a->scale().x(), c.scale.x());
        }
    }
}

TEST(ZLDEditorViewTest, RotationFollowsTheSweepAndSnapsTo15DegreesWithShift)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {400, 400}, {100, 100});
    fx.selection()->selectElements({a});
    // Start in the band right of the element, sweep a quarter turn clockwise on screen.
    const double r = 60;
    std::vector<QPointF> path;
    for (int i = 1; i <= 9; ++i) {
        const double angle = i * std::numbers::pi / 18;
        path.emplace_back(400 + r * std::cos(angle), 400 + r * std::sin(angle));
    }
    fx.drag({400 + r, 400}, path);
    EXPECT_NEAR(std::fmod(a->zRotation() + 2 * std::numbers::pi, 2 * std::numbers::pi), std::numbers::pi / 2, 1e-4);
    EXPECT_EQ(fx.undoSteps(), 1u);

    // With Shift the rotation lands on a multiple of 15 degrees.
    fx.undo()->undo();
    EXPECT_NEAR(a->zRotation(), 0.0, 1e-12);
    fx.tick();
    fx.press({400 + r, 400});
    fx.move({400 + r * std::cos(0.3), 400 + r * std::sin(0.3)});
    fx.move({400 + r * std::cos(0.75), 400 + r * std::sin(0.75)}, Qt::ShiftModifier);
    fx.release({400 + r * std::cos(0.75), 400 + r * std::sin(0.75)}, Qt::ShiftModifier);
    const double steps = a->zRotation() / (15 * std::numbers::pi / 180);
    EXPECT_NEAR(steps, std::round(steps), 1e-5) << a->zRotation();
    EXPECT_NE(a->zRotation(), 0.0);
}

TEST(ZLDEditorViewTest, RotationFollowsASelectionThatChangesBetweenMoves)
{
    // Each move turns what is selected then, each element by the move's sweep from where it was:
    // one selected after the press has no rotation to measure from and stays, one deselected and
    // selected again goes on from where it stopped.
    CanvasFixture fx;
    auto a = fx.addElement("A", {400, 400}, {100, 100});
    auto b = fx.addElement("B", {700, 400}, {100, 100});
    auto c = fx.addElement("C", {400, 700}, {100, 100});
    fx.undo()->removeAllActions();
    fx.selection()->selectElements({a, b});
    fx.tick();
    const QPointF centre(700, 400); // B's anchor point: B was selected last
    const double r = 60;
    const auto onCircle = [&](double angle) { return centre + QPointF(r * std::cos(angle), r * std::sin(angle)); };
    const auto select = [&](const std::vector<std::shared_ptr<ZLElement>>& elements) {
        const ZLElementSelectionManager::Batch oneChange(*fx.selection());
        fx.selection()->deselectAllElements();
        for (const auto& element : elements)
            fx.selection()->selectElement(element);
    };
    fx.press(onCircle(0.0));
    fx.move(onCircle(0.2));
    const double bAfterFirst = b->zRotation();
    ASSERT_NE(bAfterFirst, 0.0);
    EXPECT_EQ(a->zRotation(), bAfterFirst);
    select({a, c});
    fx.move(onCircle(0.5));
    const double aAfterSecond = a->zRotation();
    EXPECT_EQ(b->zRotation(), bAfterFirst) << "deselected after the first move";
    EXPECT_EQ(c->zRotation(), 0.0) << "selected after the press";
    select({a, b});
    fx.move(onCircle(0.9));
    fx.release(onCircle(0.9));
    EXPECT_NEAR(b->zRotation() - bAfterFirst, a->zRotation() - aAfterSecond, 1e-6) << "the third move's sweep for each";
    EXPECT_NEAR(std::abs(a->zRotation()), 0.9, 0.01) << "A turned by the whole sweep (the mouse on whole pixels)";
    EXPECT_EQ(fx.undoSteps(), 1u);
    fx.undo()->undo();
    for (const auto& element : {a, b, c}) {
        EXPECT_EQ(element->zRotation(), 0.0);
    }
}

TEST(ZLDEditorViewTest, RotationSnapTable)
{
    const double degree = std::numbers::pi / 180;
    const std::pair<double, double> cases[] = {{7.4 * degree, 0.0}, {7.6 * degree, 15 * degree}, {-22.6 * degree, -30 * degree},
                                               {44 * degree, 45 * degree}, {-7.4 * degree, 0.0}};
    for (const auto& [in, out] : cases) {
        EXPECT_NEAR(ZLDRotateGesture::snappedRotation(in), out, 1e-6) << in / degree;
    }
}

// Dragging the left edge grows the canvas and scrolls by the magnified growth, so the edge stays
// under the mouse; near the largest size the canvas grows only to it, and the view scrolls only
// by that.
TEST(ZLDEditorViewTest, LeftEdgeResizeGrowsTheCanvasAndScrollsByTheGrowth)
{
    const struct {
        QSizeF canvas;
        double magnification;
        QSizeF grown;
        QPoint scrolled;
    } cases[] = {
        {QSizeF(500, 400), 2.0, QSizeF(510, 400), QPoint(20, 0)},
        {QSizeF(16380, 400), 1.0, QSizeF(16384, 400), QPoint(4, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.canvas.width());
        CanvasFixture fx(c.canvas, c.magnification);
        fx.view->setMagnificationFactor(c.magnification);
        fx.view->scrollPoint(QPointF(300, 300));
        const QPoint before = fx.scroll();
        fx.press({0, 200});
        fx.move({-10, 200});
        EXPECT_EQ(fx.canvas()->size(), c.grown);
        EXPECT_EQ(fx.scroll() - before, c.scrolled);
        fx.release({-10, 200});
        EXPECT_EQ(fx.undoSteps(), 1u);
        fx.undo()->undo();
        EXPECT_EQ(fx.canvas()->size(), c.canvas);
    }
}

TEST(ZLDEditorViewTest, CanvasEdgesAndCornersResizeToAtLeastOnePoint)
{
    struct Case {
        QPointF grab;
        QPointF to;
        QSizeF expected;
    };
    const Case cases[] = {
        {{500, 200}, {-50, 200}, {1, 400}},     // right edge past the left one
        {{0, 200}, {600, 200}, {1, 400}},       // left edge past the right one
        {{250, 399}, {250, 450}, {500, 450}},   // the edge y = H changes the height only
        {{500, 400}, {520, 430}, {520, 430}},   // bottom-right corner
        {{0, 0}, {10, 20}, {490, 380}},         // top-left corner
        {{500, 400}, {30000, 20000}, {16384, 16384}},   // bottom-right corner past the largest size
    };
    for (const Case& c : cases) {
        CanvasFixture fx(QSizeF(500, 400), 1.0);
        fx.drag(c.grab, {c.to});
        EXPECT_EQ(fx.canvas()->size(), c.expected) << c.grab.x() << "," << c.grab.y();
    }
}

TEST(ZLDEditorViewTest, RubberBandSelectsWhatItTouchesAndDisappears)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {200, 200}, {100, 100});
    auto b = fx.addElement("B", {500, 200}, {100, 100});
    fx.press({100, 100});
    fx.move({260, 260});
    EXPECT_EQ(fx.selection()->selectedElements(), (std::vector<std::shared_ptr<ZLElement>>{a}));
    fx.move({460, 300});
    EXPECT_EQ(fx.selection()->selectedElements(), (std::vector<std::shared_ptr<ZLElement>>{a, b}));
    fx.release({460, 300});
    EXPECT_EQ(fx.view->editorLayer()->selectionLayer()->bounds().size(), QSizeF(0, 0));
    EXPECT_EQ(fx.undoSteps(), 0u);
}

TEST(ZLDEditorViewTest, HandToolScrollsWithoutSelecting)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {500, 400}, {100, 100});
    fx.view->setSelectionState(ZLDSelectionStateHand);
    fx.view->scrollPoint(QPointF(500, 500));
    const QPoint before = fx.scroll();
    const QPoint start = fx.at({500, 400});
    fx.send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, {});
    fx.send(QEvent::MouseMove, start + QPoint(-30, -20), Qt::NoButton, Qt::LeftButton, {});
    fx.send(QEvent::MouseButtonRelease, start + QPoint(-30, -20), Qt::LeftButton, Qt::NoButton, {});
    EXPECT_EQ(fx.scroll() - before, QPoint(30, 20));
    EXPECT_TRUE(fx.selection()->selectedElements().empty());
    EXPECT_EQ(fx.view->property("cursorImageName").toString(), QStringLiteral("cursor_hand"));
    (void)a;
}

TEST(ZLDEditorViewTest, AnchorPointDragMovesTheAnchorAndKeepsTheElementInPlace)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    fx.tick();
    const QPointF corner = a->convertToCanvas(QPointF(0, 0));
    fx.drag({300, 300}, {{280, 290}, {275, 275}});
    EXPECT_NEAR(a->anchorPoint().x(), 0.25, 1e-9);
    EXPECT_NEAR(a->anchorPoint().y(), 0.25, 1e-9);
    EXPECT_NEAR(a->convertToCanvas(QPointF(0, 0)).x(), corner.x(), 1e-9);
    EXPECT_EQ(fx.selection()->selectedElements().size(), 1u);
    EXPECT_EQ(fx.undoSteps(), 1u);
}

TEST(ZLDEditorViewTest, CursorFollowsTheHandlesOfTheSelectedElement)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    fx.selection()->selectElements({a});
    fx.tick();
    const std::pair<QPointF, std::pair<QString, double>> cases[] = {
        {{350, 300}, {"cursor_transform", 360}},
        {{250, 250}, {"cursor_transform", 315}},
        {{300, 300}, {"AnchorPointCursor", 0}},
        {{280, 280}, {"cursor_select", 0}},
        {{300, 360}, {"cursor_rotate", -45}}, // directly below the anchor point
    };
    for (const auto& [point, expected] : cases) {
        fx.send(QEvent::MouseMove, fx.at(point), Qt::NoButton, Qt::NoButton, {});
        EXPECT_EQ(fx.view->property("cursorImageName").toString(), expected.first) << point.x() << "," << point.y();
        EXPECT_NEAR(fx.view->property("cursorTurnedByDegrees").toDouble(), expected.second, 1e-3);
    }
}

TEST(ZLDEditorViewTest, MagnificationStaysPositiveAndFinite)
{
    CanvasFixture fx;
    for (double bad : {0.0, -2.0, std::nan(""), double(INFINITY)}) {
        fx.view->setMagnificationFactor(bad);
        EXPECT_EQ(fx.view->magnificationFactor(), 1.0) << bad;
    }
    fx.view->setMagnificationFactor(2.5);
    EXPECT_EQ(fx.view->magnificationFactor(), 2.5);
}

TEST(ZLDEditorViewTest, DropsTakeImagesAndElementDataAndRefuseTheRest)
{
    CanvasFixture fx;
    QTemporaryDir dir;
    const QString png = dir.filePath("picture.png");
    QImage(4, 4, QImage::Format_ARGB32).save(png);
    const QString text = dir.filePath("notes.txt");
    QFile file(text);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not an image");
    file.close();

    QMimeData images;
    images.setUrls({QUrl::fromLocalFile(png)});
    QMimeData notImages;
    notImages.setUrls({QUrl::fromLocalFile(text)});
    auto element = fx.addElement("A", {300, 300}, {100, 100});
    QMimeData elements;
    editortest::putElement(elements, *element);
    // The drag pasteboard holds another element: the drop pastes what was dropped.
    fx.wc->copyElements({fx.addElement("Copied", {100, 100}, {10, 10})});
    QMimeData badElement;
    badElement.setData(ZLElementPasteboard::elementType(), QByteArray("not json"));
    QMimeData nothing;
    nothing.setText(QStringLiteral("words"));

    EXPECT_TRUE(fx.view->acceptsDrop(images));
    EXPECT_TRUE(fx.view->performDrop(images, fx.at({100, 100})));
    EXPECT_TRUE(fx.view->acceptsDrop(elements));
    const std::size_t before = fx.canvas()->subelements().size();
    EXPECT_TRUE(fx.view->performDrop(elements, fx.at({100, 100})));
    EXPECT_EQ(fx.canvas()->subelements().size(), before + 1);
    QStringList names;
    for (const auto& child : fx.canvas()->subelements())
        names << child->name();
    EXPECT_TRUE(names.contains(QStringLiteral("A 2"))) << names.join(',').toStdString();
    EXPECT_FALSE(names.contains(QStringLiteral("Copied 2"))) << names.join(',').toStdString();
    EXPECT_FALSE(fx.view->acceptsDrop(badElement));
    EXPECT_FALSE(fx.view->performDrop(badElement, fx.at({100, 100})));
    EXPECT_FALSE(fx.view->performDrop(notImages, fx.at({100, 100})));
    EXPECT_FALSE(fx.view->acceptsDrop(nothing));
    EXPECT_FALSE(fx.view->performDrop(nothing, fx.at({100, 100})));
}

TEST(ZLDEditorViewTest, ContextMenuItemsAreValidatedFromTheSelection)
{
    CanvasFixture fx;
    auto a = fx.addElement("A", {300, 300}, {100, 100});
    QMenu* menu = fx.view->contextMenu();
    ASSERT_EQ(menu->actions().size(), 7);
    QStringList titles;
    for (QAction* action : menu->actions())
        titles << action->text();
    EXPECT_EQ(titles, (QStringList{"Duplicate", "Duplicate In Place", "Delete", "Group", "Ungroup", "Delete Mask", "Show Mask"}));
    emit menu->aboutToShow();
    EXPECT_FALSE(menu->actions()[0]->isEnabled());
    EXPECT_EQ(menu->actions()[6]->text(), QStringLiteral("Hide Mask"));
    fx.selection()->selectElements({a});
    emit menu->aboutToShow();
    EXPECT_TRUE(menu->actions()[0]->isEnabled());
    EXPECT_FALSE(menu->actions()[4]->isEnabled()); // not a group
    EXPECT_FALSE(menu->actions()[5]->isEnabled());
}

TEST(ZLDEditorViewTest, CanvasSizeChangesLayTheViewOutAgain)
{
    CanvasFixture fx(QSizeF(1000, 800), 1.0);
    const QSize before = fx.view->size();
    fx.canvas()->setSize(QSizeF(3000, 800));
    EXPECT_EQ(fx.view->width(), 3000 + 1200);
    EXPECT_EQ(fx.view->height(), before.height());
    fx.addElement("A", {1, 1}, {50, 50})->setSize(QSizeF(4000, 4000));
    EXPECT_EQ(fx.view->width(), 3000 + 1200);
}

} // namespace

namespace {

TEST(ZLDEditorViewTest, TheWindowShowsWhatTheEditorLayerDraws)
{
    // The view draws straight into its window's image in bands of rows; what the window shows
    // is what the editor layer draws for the view's visible part.
    CanvasFixture fx(QSizeF(900, 700), 0.8);
    for (int i = 0; i < 12; ++i) {
        auto element = fx.addElement(QStringLiteral("E%1").arg(i), {80.0 + 60 * i, 60.0 + 50 * i}, {90, 70});
        element->setZRotation(0.12 * i);
    }
    // The canvas's middle in the middle of the view's visible part.
    QScrollArea* scroll = fx.pane->scrollView();
    const QPoint middle = fx.at({450, 350});
    scroll->horizontalScrollBar()->setValue(middle.x() - scroll->viewport()->width() / 2);
    scroll->verticalScrollBar()->setValue(middle.y() - scroll->viewport()->height() / 2);
    fx.tick();
    fx.pane->window()->repaint();
    QRect visible;
    const QImage part = fx.shownView(&visible);
    ASSERT_FALSE(part.isNull());
    ASSERT_GE(visible.height(), 200);
    QImage expected(part.size(), QImage::Format_ARGB32_Premultiplied);
    expected.setDevicePixelRatio(part.devicePixelRatio());
    expected.fill(Qt::black);
    {
        QPainter painter(&expected);
        painter.translate(-visible.topLeft());
        fx.view->editorLayer()->render(painter);
    }
    int differing = 0;
    for (int y = 0; y < part.height(); ++y) {
        for (int x = 0; x < part.width(); ++x)
            differing += part.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
    }
    EXPECT_LE(differing, part.width() * part.height() / 10000);
}

} // namespace

namespace {

// Counts the calls the listeners hear of positions, scales and rotations: one per element, or
// one per batch of elements.
struct TransformCallCounter : ZLChangeListener {
    int singleCalls = 0;
    int batchCalls = 0;
    void elementPositionChanged(const ElementPtr&) override { ++singleCalls; }
    void elementScaleChanged(const ElementPtr&) override { ++singleCalls; }
    void elementRotationChanged(const ElementPtr&) override { ++singleCalls; }
    void elementsPositionChanged(const std::vector<ElementPtr>&) override { ++batchCalls; }
    void elementsScaleChanged(const std::vector<ElementPtr>&) override { ++batchCalls; }
    void elementsRotationChanged(const std::vector<ElementPtr>&) override { ++batchCalls; }
};

} // namespace

// Each move of a drag, a scale and a rotation of several selected elements changes them as one
// batch: the listeners hear of it in one call, the gesture's undo step holds one record per move
// (not one per element), and its undo puts every element back.
TEST(ZLDEditorViewTest, EachMoveOfAGestureOnSeveralIsOneCallToTheListenersAndOneUndoRecord)
{
    struct Gesture {
        const char* name;
        QPointF from;
        std::vector<QPointF> moves;
        std::function<bool(const ZLElement&)> done;
    };
    // Five elements 100 wide at y 300; the first's right handle, and the band right of the last.
    const std::vector<Gesture> gestures = {
        {"drag", {300, 300}, {{320, 310}, {350, 330}, {365, 340}}, [](const ZLElement& e) { return e.position() != QPointF(300, 300); }},
        {"scale", {350, 300}, {{370, 300}, {390, 300}, {420, 300}}, [](const ZLElement& e) { return e.scale().x() > 1.2; }},
        {"rotate", {1160, 300}, {{1158, 320}, {1150, 340}, {1140, 360}}, [](const ZLElement& e) { return e.zRotation() != 0.0; }},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        CanvasFixture fx;
        std::vector<std::shared_ptr<ZLElement>> elements;
        for (int i = 0; i < 5; ++i)
            elements.push_back(fx.addElement(QStringLiteral("E%1").arg(i), {300.0 + 200 * i, 300}, {100, 100}));
        fx.undo()->removeAllActions();
        fx.selection()->selectElements(elements);
        fx.tick();
        const auto counter = std::make_shared<TransformCallCounter>();
        fx.project()->addChangeListener(counter);
        const auto valuesOf = [&] {
            std::vector<std::tuple<QPointF, QPointF, double>> values;
            for (const auto& element : elements)
                values.emplace_back(element->position(), element->scale(), element->zRotation());
            return values;
        };
        const auto before = valuesOf();

        fx.drag(gesture.from, gesture.moves);
        EXPECT_TRUE(gesture.done(*elements.front()));
        EXPECT_EQ(counter->singleCalls, 0);
        EXPECT_GE(counter->batchCalls, 1);
        EXPECT_LE(counter->batchCalls, int(gesture.moves.size()) * 2) << "at most positions and one other property a move";
        ASSERT_EQ(fx.undoSteps(), 1u);
        EXPECT_LE(fx.undo()->undoStackSummary().back().actionCount, gesture.moves.size());
        fx.undo()->undo();
        EXPECT_EQ(valuesOf(), before);
        fx.undo()->redo();
        EXPECT_NE(valuesOf(), before);
    }
}
