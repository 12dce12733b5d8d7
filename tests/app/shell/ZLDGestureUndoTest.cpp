// Undo and Redo pressed as keys in the middle of a gesture, in every pane of a real document
// window: the gesture so far is one step, the rest of the drag changes nothing, and nothing is
// left open. Right after a gesture, Ctrl+Z undoes it without the Edit menu ever opening.
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorViewController.h"
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLPropertyCanvasSizeViewController.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineTable.h"
#include "app/timeline/ZLTimelineViewController.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "tests/app/editor/EditorTestSupport.h"
#include "tests/app/ui/UiTestEvents.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Warnings printed while alive (an undo group closed that was not open shows here).
class WarningsCapture {
public:
    WarningsCapture()
    {
        captured().clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                captured().append(text);
        });
    }
    ~WarningsCapture() { qInstallMessageHandler(m_previous); }
    static QStringList& captured()
    {
        static QStringList warnings;
        return warnings;
    }

private:
    QtMessageHandler m_previous = nullptr;
};

struct GestureWindow : editortest::DocumentFixture {
    ZLDWindow* window = nullptr;
    std::shared_ptr<ZLElement> element = addElement(QStringLiteral("A"), {300, 300}, {120, 120});

    explicit GestureWindow(bool animate)
    {
        if (animate)
            selectAnimation();
        undo()->removeAllActions();
        window = showWindow();
        selection()->selectElement(element);
        settle();
        tick();
        waitForInspector();
    }
    // The inspector shows the selection's panes a moment after it changes; a loaded machine runs
    // that timer late, and a scrub would then land on a pane of the canvas.
    void waitForInspector() const
    {
        const auto* inspector = dynamic_cast<ZLPropertiesViewController*>(wc->documentSplitView()->propertiesVC());
        ASSERT_TRUE(inspector);
        EXPECT_TRUE(QTest::qWaitFor([inspector] { return !inspector->refreshIsScheduled(); }, 10000));
        settle();
    }
    // Animate mode gets keyframes to drag at 500 and 3000 ms; nothing is left to undo.
    void prepare(bool animate)
    {
        if (animate) {
            xKeyframe(500, 300);
            xKeyframe(3000, 400);
            undo()->removeAllActions();
        }
        settle();
        waitForInspector();
    }

    ZLProjectTimeManager& time() const { return *document->timeManager(); }
    // A keyframe of x translation written without an undo step.
    void xKeyframe(int32_t timeInMS, double value)
    {
        undo()->disableUndoRegistration();
        ZLElementKeyframes::setXTranslationAtTimeInMS(*element, value, timeInMS, false);
        undo()->enableUndoRegistration();
        settle();
    }

    ZLDEditorView* canvasView() const
    {
        return dynamic_cast<ZLDEditorViewController*>(wc->documentSplitView()->editorVC())->editorView();
    }
    ZLTimelineViewController* timelinePane() const
    {
        return dynamic_cast<ZLTimelineViewController*>(wc->documentSplitView()->timelineVC());
    }
    static void mouse(QWidget* to, QEvent::Type type, QPoint at)
    {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent event(type, QPointF(at), to->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    }
    void keys(int key, Qt::KeyboardModifiers modifiers) { QTest::keyClick(window, Qt::Key(key), modifiers); }
};

// What a gesture changes: the element's place and size, and its keyframes' times.
QString stateOf(const std::shared_ptr<ZLElement>& element)
{
    QStringList times;
    const auto timelines = element->timelines();
    if (const auto timeline = timelines ? timelines->xPosition() : nullptr)
        for (const auto& keyframe : timeline->keyframesSortedByTime())
            times << QString::number(keyframe->timeInMS());
    return QStringLiteral("%1,%2 %3x%4 [%5]")
        .arg(element->position().x())
        .arg(element->position().y())
        .arg(element->size().width())
        .arg(element->size().height())
        .arg(times.join(u' '));
}

struct PaneGesture {
    const char* pane;
    bool animate;
    // Where the gesture's events go and the points it passes (press, moves before and after Undo).
    std::function<QWidget*(GestureWindow&)> target;
    std::function<std::vector<QPoint>(GestureWindow&)> points;
};

std::vector<PaneGesture> paneGestures()
{
    return {
        {"canvas drag", false, [](GestureWindow& w) -> QWidget* { return w.canvasView(); },
         [](GestureWindow& w) {
             const auto at = [&w](QPointF p) { return w.canvasView()->editorLayer()->convertCanvasPointToEditor(p).toPoint(); };
             return std::vector<QPoint>{at({300, 300}), at({320, 310}), at({340, 320}), at({380, 350}), at({400, 360})};
         }},
        {"inspector scrub", false,
         [](GestureWindow& w) -> QWidget* {
             for (ZLScrubbyTextField* field : w.window->findChildren<ZLScrubbyTextField*>()) {
                 if (field->isVisible())
                     return field;
             }
             ADD_FAILURE() << "no scrubbing field shown";
             return w.window;
         },
         [](GestureWindow&) { return std::vector<QPoint>{{5, 5}, {15, 5}, {25, 5}, {45, 5}, {60, 5}}; }},
        {"timeline keyframe drag", true,
         [](GestureWindow& w) -> QWidget* { return w.timelinePane()->markersOverlay(); },
         [](GestureWindow& w) {
             ZLTimelineViewController* pane = w.timelinePane();
             int row = -1;
             for (std::size_t i = 0; i < pane->datasource().size(); ++i)
                 if (pane->datasource()[i].timeline == w.element->timelines()->xPosition())
                     row = int(i);
             EXPECT_GE(row, 0);
             const auto at = [&](int32_t ms) {
                 const QRect rect = pane->tableView()->rectOfRow(row);
                 const QPoint inTable(int(std::lround(w.time().pointValueFromMS(ms))), rect.top() + rect.height() / 2);
                 return pane->markersOverlay()->mapFromGlobal(pane->tableView()->mapToGlobal(inTable));
             };
             return std::vector<QPoint>{at(500), at(600), at(800), at(1000), at(1200)};
         }},
    };
}

// Runs `body` for each pane's gesture, in a window of its own prepared for it, with the undo
// manager's warnings captured.
void inEveryPane(const std::function<void(const PaneGesture&, GestureWindow&)>& body)
{
    for (const PaneGesture& gesture : paneGestures()) {
        SCOPED_TRACE(gesture.pane);
        GestureWindow w(gesture.animate);
        w.prepare(gesture.animate);
        const WarningsCapture warnings;
        body(gesture, w);
        EXPECT_TRUE(WarningsCapture::captured().filter(QStringLiteral("UndoManager")).isEmpty())
            << WarningsCapture::captured().join(u'\n').toStdString();
    }
}

// Presses where the pane's gesture starts and passes its first two moves, which change something.
void beginGesture(GestureWindow& w, const uitest::WindowMouse& mouse, const std::vector<QPoint>& points)
{
    const QString before = stateOf(w.element);
    mouse.press(points[0]);
    mouse.move(points[1]);
    mouse.move(points[2]);
    EXPECT_NE(stateOf(w.element), before) << "the gesture changed something";
}

// The gesture ended as one undo step that changed something, and no group stays open; returns
// the state it left.
QString expectEndedAsOneStep(GestureWindow& w, const QString& before)
{
    EXPECT_EQ(w.undo()->groupingLevel(), 0);
    EXPECT_EQ(w.undoSteps(), 1u);
    const QString after = stateOf(w.element);
    EXPECT_NE(after, before);
    return after;
}

} // namespace

TEST(ZLDGestureUndo, UndoInTheMiddleOfAGestureKeepsItOneStepInEveryPane)
{
    inEveryPane([](const PaneGesture& gesture, GestureWindow& w) {
        QWidget* target = gesture.target(w);
        const std::vector<QPoint> points = gesture.points(w);
        const QString before = stateOf(w.element);
        GestureWindow::mouse(target, QEvent::MouseButtonPress, points[0]);
        GestureWindow::mouse(target, QEvent::MouseMove, points[1]);
        GestureWindow::mouse(target, QEvent::MouseMove, points[2]);
        const QString during = stateOf(w.element);
        ASSERT_NE(during, before) << "the gesture changed something";

        w.keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stateOf(w.element), before) << "undo took the gesture back";
        GestureWindow::mouse(target, QEvent::MouseMove, points[3]);
        GestureWindow::mouse(target, QEvent::MouseMove, points[4]);
        GestureWindow::mouse(target, QEvent::MouseButtonRelease, points[4]);
        w.settle();
        EXPECT_EQ(stateOf(w.element), before) << "the rest of the drag did nothing";
        EXPECT_EQ(w.undoSteps(), 0u);
        EXPECT_EQ(w.undo()->groupingLevel(), 0);

        // Redo brings the gesture so far back as one step (a timeline drag ended on its tick).
        w.keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_NE(stateOf(w.element), before);
        EXPECT_EQ(w.undoSteps(), 1u);
        w.keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stateOf(w.element), before);
    });
}

TEST(ZLDGestureUndo, ControlZRightAfterAGestureUndoesIt)
{
    for (const PaneGesture& gesture : paneGestures()) {
        SCOPED_TRACE(gesture.pane);
        GestureWindow w(gesture.animate);
        w.prepare(gesture.animate);
        QWidget* target = gesture.target(w);
        const std::vector<QPoint> points = gesture.points(w);
        const QString before = stateOf(w.element);
        GestureWindow::mouse(target, QEvent::MouseButtonPress, points[0]);
        GestureWindow::mouse(target, QEvent::MouseMove, points[2]);
        GestureWindow::mouse(target, QEvent::MouseButtonRelease, points[2]);
        w.settle();
        const QString after = stateOf(w.element);
        ASSERT_NE(after, before);
        // No menu opened, no selection changed: the commands follow the undo stack by themselves.
        w.keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stateOf(w.element), before);
        w.keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        EXPECT_EQ(stateOf(w.element), after);
    }
}

// A sheet that opens in the middle of a gesture (the export sheet from its key while the button is
// held) takes the gesture's release: the gesture ends as the sheet opens, as one undo step, and
// no undo group stays open while the sheet is up or after it.
TEST(ZLDGestureUndo, ASheetOpenedInTheMiddleOfAGestureEndsItInEveryPane)
{
    inEveryPane([](const PaneGesture& gesture, GestureWindow& w) {
        const std::vector<QPoint> points = gesture.points(w);
        const uitest::WindowMouse mouse{gesture.target(w)};
        const QString before = stateOf(w.element);
        beginGesture(w, mouse, points);

        auto* sheet = new QDialog;
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        w.wc->beginSheet(sheet);
        ASSERT_TRUE(sheet->windowHandle());
        QTest::mouseRelease(sheet->windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        w.settle();
        const QString after = expectEndedAsOneStep(w, before);

        sheet->reject();
        w.settle();
        mouse.moveWithTheButtonUp(points[3]);
        mouse.moveWithTheButtonUp(points[4]);
        w.settle();
        EXPECT_EQ(stateOf(w.element), after) << "the pointer moving on does nothing more";
        EXPECT_EQ(w.undo()->groupingLevel(), 0);
        w.keys(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_EQ(stateOf(w.element), before);
    });
}

// A right click in the middle of a gesture, the left button still held (its press opens a
// context menu, which takes the mouse), and a menu that pops up meanwhile both take the gesture's
// release: the gesture ends there as one undo step, nothing stays open, and the rest of the drag
// and its release do nothing more.
TEST(ZLDGestureUndo, ARightClickOrAPopUpInTheMiddleOfAGestureEndsItInEveryPane)
{
    for (const uitest::DragEnd end : {uitest::DragEnd::RightPress, uitest::DragEnd::PopUp}) {
        SCOPED_TRACE(uitest::nameOf(end));
        inEveryPane([end](const PaneGesture& gesture, GestureWindow& w) {
            const std::vector<QPoint> points = gesture.points(w);
            const uitest::WindowMouse mouse{gesture.target(w)};
            const QString before = stateOf(w.element);
            beginGesture(w, mouse, points);

            mouse.endDrag(end, points[3]);
            if (end == uitest::DragEnd::RightPress)
                mouse.releaseRight(points[3]);
            w.settle();
            const QString after = expectEndedAsOneStep(w, before);

            uitest::closePopups();
            w.settle();
            mouse.move(points[4]);
            mouse.release(points[4]);
            w.settle();
            EXPECT_EQ(stateOf(w.element), after) << "the rest of the drag does nothing";
            EXPECT_EQ(w.undo()->groupingLevel(), 0);
            EXPECT_EQ(w.undoSteps(), 1u);
            w.keys(Qt::Key_Z, Qt::ControlModifier);
            EXPECT_EQ(stateOf(w.element), before);
        });
    }
}

// Ctrl and Space hold a tool while pressed. When a dialog takes the keyboard (Ctrl+S, Ctrl+O
// and the like open one), the release goes to the dialog: the tool goes back all the same.
TEST(ZLDHeldKeys, AToolHeldByAKeyGoesBackWhenADialogTakesTheKeyboard)
{
    for (const Qt::Key key : {Qt::Key_Control, Qt::Key_Space}) {
        SCOPED_TRACE(key);
        GestureWindow w(false);
        auto* editor = dynamic_cast<ZLDEditorViewController*>(w.wc->documentSplitView()->editorVC());
        ASSERT_EQ(editor->selectionState(), 0);
        QTest::keyPress(w.window, key, key == Qt::Key_Control ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_EQ(editor->selectionState(), key == Qt::Key_Control ? 1 : 2);
        QDialog dialog(w.window);
        dialog.open();
        dialog.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        QTest::keyRelease(&dialog, key);
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return editor->selectionState() == 0; }));
        dialog.reject();
        w.window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
        // The next press holds the tool again.
        QTest::keyPress(w.window, key, key == Qt::Key_Control ? Qt::ControlModifier : Qt::NoModifier);
        EXPECT_NE(editor->selectionState(), 0);
        QTest::keyRelease(w.window, key);
        EXPECT_EQ(editor->selectionState(), 0);
    }
}

// A value typed into an inspector field and left open (no Return: the text and the focus stay), then
// Undo from the menu (Ctrl+Z would undo the field's own typing): the typed value is committed as a
// step of its own and that step is what Undo takes back. An undo that hides the field (here the
// mode switching back) must not commit it inside its own step, out of the history's reach.
TEST(ZLDFieldEditUndo, AValueTypedAndLeftOpenIsItsOwnStepWhenUndoRuns)
{
    editortest::DocumentFixture f;
    f.undo()->removeAllActions();
    f.selectAnimation();
    f.settle();
    f.project()->animationsManager()->setSelectedAnimation(nullptr);
    f.settle();
    ASSERT_TRUE(f.project()->isSetupMode());
    ZLDWindow* window = f.showWindow();
    const auto* inspector = dynamic_cast<ZLPropertiesViewController*>(f.wc->documentSplitView()->propertiesVC());
    ASSERT_TRUE(inspector);
    ASSERT_TRUE(QTest::qWaitFor([inspector] { return !inspector->refreshIsScheduled(); }, 10000));
    f.settle();
    ZLScrubbyTextField* width = nullptr;
    for (ZLScrubbyTextField* field : window->findChildren<ZLScrubbyTextField*>(QStringLiteral("Width")))
        if (field->isVisible() && qobject_cast<ZLPropertyCanvasSizeViewController*>(field->parentWidget()))
            width = field;
    ASSERT_TRUE(width) << "the canvas size pane is shown";
    const double before = f.canvas()->size().width();
    const std::size_t stepsBefore = f.undoSteps();

    QTest::mouseClick(width, Qt::LeftButton);
    ASSERT_TRUE(width->hasFocus());
    QTest::keyClicks(width, QStringLiteral("640"));
    ASSERT_EQ(f.canvas()->size().width(), before) << "typing alone commits nothing";
    ASSERT_EQ(width->text(), QStringLiteral("640"));

    QAction* undoItem = f.wc->commands()->action(QStringLiteral("undo:"));
    QAction* redoItem = f.wc->commands()->action(QStringLiteral("redo:"));
    undoItem->trigger();
    f.settle();
    EXPECT_EQ(f.canvas()->size().width(), before);
    EXPECT_TRUE(f.project()->isSetupMode()) << "only the typed value was taken back";
    EXPECT_EQ(f.undoSteps(), stepsBefore);
    redoItem->trigger();
    f.settle();
    EXPECT_EQ(f.canvas()->size().width(), 640);

    while (f.undo()->canUndo()) {
        undoItem->trigger();
        f.settle();
    }
    EXPECT_EQ(f.canvas()->size().width(), before);
    EXPECT_EQ(f.undo()->groupingLevel(), 0);
}
