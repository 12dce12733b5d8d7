// A document opened in its window carries the real canvas editor and layer outline: both show
// the document's elements, follow changes to it, and the window's zoom, tool and rename
// commands reach them. Panes let go of a window controller that is gone.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/editor/ZLElementsOutlineModel.h"
#include "app/editor/ZLElementsViewController.h"
#include "app/inspector/CanvasVideoPropertyPane.h"
#include "app/inspector/ImagePropertyPane.h"
#include "app/inspector/ZLDTypePropertyViewController.h"
#include "app/inspector/ZLPropertyZPositionViewController.h"
#include "app/shell/ZLDWindow.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/timeline/ZLDAnimationsViewController.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "platform/foundation/UndoManager.h"
#include "tests/support/TestSupport.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>
#include <functional>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace shelltest;

namespace {

class DocumentWindowPanes : public ::testing::Test, public DocumentFixture {
protected:
    void SetUp() override
    {
        back = addText(QStringLiteral("Back"));
        front = addText(QStringLiteral("Front"));
        document->project()->undoManager()->removeAllActions();
        window = wc->makeWindow();
        window->resize(1000, 700);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        testsupport::pumpEvents();
    }

    std::shared_ptr<ZLTextElement> addText(const QString& name)
    {
        auto text = ZLTextElement::create();
        text->setProject(document->project());
        text->setName(name);
        const auto canvas = document->project()->canvas();
        canvas->insertSubelement(text, canvas->subelements().size());
        return text;
    }

    ZLDEditorViewController* editor() const
    {
        return dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC());
    }
    ZLElementsViewController* outline() const
    {
        return dynamic_cast<ZLElementsViewController*>(wc->documentSplitView()->elementsVC());
    }
    QStringList outlineNames() const
    {
        QStringList names;
        const ZLElementsOutlineModel* model = outline()->outlineModel();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, ZLElementsOutlineModel::NameColumn).data(Qt::DisplayRole).toString());
        return names;
    }

    ZLDWindow* window = nullptr;
    std::shared_ptr<ZLTextElement> back;
    std::shared_ptr<ZLTextElement> front;
};

} // namespace

TEST_F(DocumentWindowPanes, TheRealPanesShowTheDocumentsElementsAndFollowChanges)
{
    ASSERT_NE(editor(), nullptr);
    ASSERT_NE(outline(), nullptr);
    ASSERT_NE(editor()->editorView(), nullptr);
    EXPECT_EQ(editor()->editorView()->document(), document);
    EXPECT_TRUE(editor()->isVisible());
    EXPECT_TRUE(outline()->isVisible());
    EXPECT_EQ(outlineNames(), (QStringList{QStringLiteral("Front"), QStringLiteral("Back")}));

    addText(QStringLiteral("Newest"));
    testsupport::pumpEvents();
    EXPECT_EQ(outlineNames(), (QStringList{QStringLiteral("Newest"), QStringLiteral("Front"), QStringLiteral("Back")}));

    // Selecting in the model highlights the row in the window's outline.
    document->selectionManager()->selectElement(back);
    testsupport::pumpEvents();
    ASSERT_EQ(outline()->highlightedElements().size(), 1u);
    EXPECT_EQ(outline()->highlightedElements().front(), back);
}

TEST_F(DocumentWindowPanes, BindingTheDocumentAgainKeepsTheEditorView)
{
    ZLDEditorView* view = editor()->editorView();
    editor()->setSelectionState(2);
    wc->documentSplitView()->setWc(wc.get());
    EXPECT_EQ(editor()->editorView(), view);
    EXPECT_EQ(editor()->selectionState(), 2);
    EXPECT_EQ(view->selectionState(), 2);
}

TEST_F(DocumentWindowPanes, ZoomKeysAndCommandsReachTheEditor)
{
    ZLDEditorView* view = editor()->editorView();
    const double start = view->magnificationFactor();
    QTest::keyClick(window, Qt::Key_Equal, Qt::ControlModifier);
    const double zoomed = view->magnificationFactor();
    EXPECT_GT(zoomed, start);
    EXPECT_DOUBLE_EQ(editor()->magnificationFactor(), zoomed);

    QTest::keyClick(window, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(view->magnificationFactor(), zoomed);

    // Zoom in twice, then fill: the fill zoom fits the canvas in the pane whatever came before.
    wc->zoomIn();
    wc->zoomIn();
    wc->zoomCenter();
    const double filled = view->magnificationFactor();
    wc->zoomOut();
    wc->zoomCenter();
    EXPECT_DOUBLE_EQ(view->magnificationFactor(), filled);
}

TEST_F(DocumentWindowPanes, ToolKeysReachTheEditorView)
{
    ZLDEditorView* view = editor()->editorView();
    QTest::keyPress(window, Qt::Key_Space);
    EXPECT_EQ(view->selectionState(), 2);
    QTest::keyRelease(window, Qt::Key_Space);
    EXPECT_EQ(view->selectionState(), 0);
}

// Choose Video… sizes the canvas to the video: a tall one, at the zoom the user had chosen, would
// run off the pane until zoomed out. The canvas is fitted to the pane as a new project's is, and
// so is the size that the undo of the choice gives back, and the size its redo gives again.
TEST_F(DocumentWindowPanes, ChoosingATallVideoFitsTheCanvasToThePaneAndSoDoItsUndoAndRedo)
{
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("portrait.mov"));
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=1080x1920:d=0.2:r=10", "-pix_fmt", "yuv420p", "-c:v",
                                        "libx264", "-preset", "ultrafast"},
                                       movie, &log))
        << log;
    ZLDEditorView* view = editor()->editorView();
    const auto canvas = document->project()->canvas();
    const QSizeF startSize = canvas->size();
    ASSERT_NE(startSize, QSizeF(1080, 1920));
    wc->zoomIn(); // the user's own zoom
    testsupport::pumpEvents();

    // The magnification a new project's canvas of that size gets in this pane.
    const auto fillFactor = [&](const QSizeF& size) {
        return std::min(editor()->width() / size.width(), editor()->height() / size.height()) * 0.95;
    };
    const auto expectFitted = [&](const QSizeF& size, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_EQ(canvas->size(), size);
        EXPECT_NEAR(view->magnificationFactor(), fillFactor(size), 1e-9);
        const QRectF shown = QRectF(view->editorLayer()->convertCanvasPointToEditor(QPointF(0, 0)),
                                    view->editorLayer()->convertCanvasPointToEditor(QPointF(size.width(), size.height())))
                                 .normalized();
        EXPECT_TRUE(view->visibleRect().adjusted(-1, -1, 1, 1).contains(shown))
            << "canvas at " << shown.x() << "," << shown.y() << " " << shown.width() << " x " << shown.height() << " in view "
            << view->visibleRect().width() << " x " << view->visibleRect().height();
    };

    auto* pane = window->findChild<CanvasVideoPropertyPane*>();
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(pane->chooseButton()->isVisible());
    ZLDOpenPanel::setChooser([movie](const ZLDOpenPanel::Options&) { return QStringList{movie}; });
    QTest::mouseClick(pane->chooseButton(), Qt::LeftButton);
    ZLDOpenPanel::setChooser(nullptr);
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return canvas->videoSet(); }, 10000));
    testsupport::pumpEvents();
    expectFitted(QSizeF(1080, 1920), "chosen");

    const auto undo = document->project()->undoManager();
    undo->undo();
    testsupport::pumpEvents();
    expectFitted(startSize, "undone");
    undo->redo();
    testsupport::pumpEvents();
    expectFitted(QSizeF(1080, 1920), "redone");
}

// Panes hold their window weakly: once the window controller is gone, even without having
// unbound them, each pane answers no window rather than a dangling one.
TEST(PaneWindows, PanesLetGoOfAWindowControllerThatIsGone)
{
    DocumentFixture fixture;
    ZLDEditorViewController canvas;
    ZLElementsViewController outline;
    ZLDAnimationsViewController animations;
    ImagePropertyPane image;
    ZLDTypePropertyViewController type;
    ZLPropertyZPositionViewController zPosition;
    CanvasVideoPropertyPane video;
    canvas.setWc(fixture.wc.get());
    outline.setWc(fixture.wc.get());
    animations.setWc(fixture.wc.get());
    image.setWc(fixture.wc.get());
    type.setWc(fixture.wc.get());
    zPosition.setWc(fixture.wc.get());
    video.setWc(fixture.wc.get());
    const std::vector<std::pair<const char*, std::function<const void*()>>> windows = {
        {"canvas", [&] { return static_cast<const void*>(canvas.wc()); }},
        {"outline", [&] { return static_cast<const void*>(outline.wc()); }},
        {"animations", [&] { return static_cast<const void*>(animations.wc()); }},
        {"image", [&] { return static_cast<const void*>(image.wc()); }},
        {"type", [&] { return static_cast<const void*>(type.wc()); }},
        {"z position", [&] { return static_cast<const void*>(zPosition.wc()); }},
        {"video", [&] { return static_cast<const void*>(video.wc()); }},
    };
    for (const auto& [pane, window] : windows) {
        EXPECT_NE(window(), nullptr) << pane;
    }

    fixture.wc.reset();
    for (const auto& [pane, window] : windows) {
        EXPECT_EQ(window(), nullptr) << pane;
    }
}
