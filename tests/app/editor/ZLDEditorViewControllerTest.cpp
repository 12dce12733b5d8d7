// The canvas pane: the zoom table and its nearest step, stepping in and out, zoom to fill with
// its guards, the zoom and scroll position kept in the project preferences, and the canvas of a
// project read again.
#include "app/shell/ZLDocumentController.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "tests/app/editor/EditorTestSupport.h"

#include <QTemporaryDir>

namespace {

using editortest::CanvasFixture;

// Saves the document into `folder`, reverts it to what was saved and binds the pane again, as
// the window does after a Revert.
void saveAndRevert(CanvasFixture& fx, const QTemporaryDir& folder)
{
    const QString package = folder.filePath(QStringLiteral("Reverted.zaltro"));
    fx.document->saveToURL(package, ZLDocumentController::documentTypeName());
    fx.document->revertToContentsOfURL(package, ZLDocumentController::documentTypeName());
    fx.pane->setWc(fx.wc.get());
    fx.view = fx.pane->editorView();
    fx.settle();
}

TEST(ZLDEditorViewControllerTest, NearestZoomStepTakesTheLowerOneWhenHalfway)
{
    const std::pair<float, int32_t> cases[] = {{0.375f, 4}, {0.37f, 4}, {0.38f, 5}, {1.0f, 7},  {0.0f, 0},
                                               {-3.0f, 0},  {12.0f, 21}, {9.5f, 20}, {0.2533f, 4}};
    for (const auto& [value, index] : cases) {
        EXPECT_EQ(ZLDEditorViewController::indexInZoomScaleClosestToFloat(value), index) << value;
    }
    EXPECT_EQ(ZLDEditorViewController::zoomValues().size(), 22u);
}

TEST(ZLDEditorViewControllerTest, StepsGoFromTheNearestEntryAndStopAtTheEnds)
{
    struct Case {
        double from;
        double afterIn;
        double afterOut;
    };
    const Case cases[] = {{0.375, 0.5, 0.2}, {0.37, 0.5, 0.2}, {10.0, 10.0, 9.0}, {0.05, 0.1, 0.05}, {14.0, 10.0, 9.0}, {0.01, 0.1, 0.05}};
    for (const Case& c : cases) {
        CanvasFixture fx;
        fx.view->setMagnificationFactor(c.from);
        fx.pane->zoomIn();
        EXPECT_FLOAT_EQ(float(fx.view->magnificationFactor()), float(c.afterIn)) << c.from;
        EXPECT_EQ(fx.project()->preferences()->canvasZoomLevel(), fx.view->magnificationFactor());
        fx.view->setMagnificationFactor(c.from);
        fx.pane->zoomOut();
        EXPECT_FLOAT_EQ(float(fx.view->magnificationFactor()), float(c.afterOut)) << c.from;
    }
}

TEST(ZLDEditorViewControllerTest, ZoomKeepsTheVisibleCentre)
{
    CanvasFixture fx;
    fx.view->scrollPoint(QPointF(400, 300));
    const QPointF centreBefore = fx.view->visibleRect().center() / fx.view->magnificationFactor();
    fx.pane->zoomIn();
    const QPointF centreAfter = fx.view->visibleRect().center() / fx.view->magnificationFactor();
    EXPECT_NEAR(centreAfter.x(), centreBefore.x(), 1.0);
    EXPECT_NEAR(centreAfter.y(), centreBefore.y(), 1.0);
}

// A zoom step changes only what of a selected element's border keeps its size on screen: no
// selected layer is queued for a sync, and each border is at once what a sync at the new zoom
// places.
TEST(ZLDEditorViewControllerTest, AZoomFitsTheSelectionBordersToItWithoutSyncingTheSelectedLayers)
{
    CanvasFixture fx;
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (int i = 0; i < 3; ++i)
        elements.push_back(fx.addElement(QStringLiteral("E%1").arg(i), QPointF(100 + 150 * i, 200), QSizeF(80, 60)));
    elements[1]->setZRotation(0.5);
    fx.selection()->selectElements(elements);
    fx.tick();
    struct Step {
        const char* name;
        void (ZLDEditorViewController::*zoom)();
    };
    const Step steps[] = {{"in", &ZLDEditorViewController::zoomIn}, {"out", &ZLDEditorViewController::zoomOut},
                          {"to fill", &ZLDEditorViewController::zoomCanvasToFill}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        (fx.pane.get()->*step.zoom)();
        const double zoom = fx.project()->preferences()->canvasZoomLevel();
        for (const std::shared_ptr<ZLElement>& element : elements) {
            EXPECT_FALSE(element->viewLayer()->dirty());
            const std::shared_ptr<SelectionBorderLayer>& border = element->viewLayer()->borderLayer();
            const auto placed = std::make_shared<SelectionBorderLayer>(border->dataSource(), SelectionBorderLayer::BorderPattern::solid,
                                                                       SelectionBorderLayer::BorderMode::setup);
            placed->syncWithBorderedLayer(zoom);
            EXPECT_EQ(border->outline(), placed->outline());
            EXPECT_EQ(border->outlineWidth(), placed->outlineWidth());
            for (std::size_t i = 0; i < 8; ++i) {
                EXPECT_EQ(border->handleFrame(i), placed->handleFrame(i)) << i;
            }
        }
    }
}

TEST(ZLDEditorViewControllerTest, FillFactorAndItsGuards)
{
    struct Case {
        QSizeF canvas;
        QSize pane;
        double expected;
    };
    const Case cases[] = {
        {{1500, 1500}, {600, 400}, 0.25333333},
        {{0.5, 300}, {600, 400}, 1.0},  // a width that floors to 0
        {{10, 10}, {600, 400}, 38.0},   // not snapped to the table
    };
    for (const Case& c : cases) {
        CanvasFixture fx(c.canvas);
        fx.pane->resize(c.pane);
        fx.pane->zoomCanvasToFill();
        EXPECT_NEAR(fx.view->magnificationFactor(), c.expected, 1e-6) << c.canvas.width() << " in " << c.pane.width();
        EXPECT_EQ(fx.project()->preferences()->canvasZoomLevel(), fx.view->magnificationFactor());
    }
}

TEST(ZLDEditorViewControllerTest, ZoomAndScrollAreStoredAndRestored)
{
    CanvasFixture fx;
    fx.view->setMagnificationFactor(2.0);
    fx.view->scrollPoint(QPointF(310, 120));
    EXPECT_EQ(fx.project()->preferences()->canvasScrollOffset(), QPointF(310, 120));

    // A second pane for the same (no longer new) project opens where the first was.
    fx.project()->preferences()->setCanvasZoomLevel(2.0);
    ZLDEditorViewController second;
    second.resize(600, 400);
    second.setWc(fx.wc.get());
    second.show();
    EXPECT_EQ(second.editorView()->magnificationFactor(), 2.0);
    EXPECT_EQ(second.editorView()->visibleRect().topLeft(), QPointF(310, 120));

    // A stored zoom that is not usable opens at 100 %.
    fx.project()->preferences()->setCanvasZoomLevel(std::nan(""));
    ZLDEditorViewController third;
    third.setWc(fx.wc.get());
    EXPECT_EQ(third.editorView()->magnificationFactor(), 1.0);
}

TEST(ZLDEditorViewControllerTest, ANewProjectZoomsToFillOnceTheWindowIsSetUp)
{
    editortest::DocumentFixture fx;
    ASSERT_TRUE(fx.project()->preferences()->isNewProject());
    ZLDEditorViewController pane;
    pane.resize(600, 400);
    pane.setWc(fx.wc.get());
    EXPECT_EQ(pane.editorView()->magnificationFactor(), 1.0);
    QCoreApplication::processEvents();
    EXPECT_NEAR(pane.editorView()->magnificationFactor(), 0.25333333, 1e-6);
}

// A Revert reads the package again into a new project, and the window binds its panes to the
// document again: the canvas then shows the new project's tree, and a press on an element picks
// the element of that tree. (The view made for the project before kept showing its canvas: a
// press selected an element outside the document, which Send to Back put back into the tree
// under an identifier already taken.)
TEST(ZLDEditorViewControllerTest, AfterARevertTheCanvasShowsAndPicksTheTreeReadAgain)
{
    CanvasFixture fx;
    const std::shared_ptr<ZLElement> before = fx.addElement(QStringLiteral("A"), QPointF(300, 250), QSizeF(120, 90));
    const QTemporaryDir folder;
    saveAndRevert(fx, folder);
    fx.tick();

    ASSERT_EQ(fx.canvas()->subelementCount(), 1u);
    const std::shared_ptr<ZLElement> readAgain = fx.canvas()->subelementAt(0);
    ASSERT_NE(readAgain, before);
    EXPECT_EQ(fx.view->editorLayer()->canvasLayer(), fx.canvas()->canvasLayer());
    fx.press(QPointF(300, 250));
    fx.release(QPointF(300, 250));
    EXPECT_EQ(fx.selection()->selectedElements(), std::vector<std::shared_ptr<ZLElement>>{readAgain});
}

// A Revert puts the canvas back where it was shown: the pane already on screen binds to the
// project read again and scrolls to the stored place, not to a corner of the canvas's margins.
TEST(ZLDEditorViewControllerTest, AfterARevertTheCanvasIsWhereItWas)
{
    CanvasFixture fx;
    fx.view->setMagnificationFactor(2.0);
    fx.project()->preferences()->setCanvasZoomLevel(2.0);
    fx.view->scrollPoint(QPointF(310, 120));
    ASSERT_EQ(fx.view->visibleRect().topLeft(), QPointF(310, 120));
    const QTemporaryDir folder;
    saveAndRevert(fx, folder);

    EXPECT_EQ(fx.view->magnificationFactor(), 2.0);
    EXPECT_EQ(fx.view->visibleRect().topLeft(), QPointF(310, 120));
}

} // namespace
