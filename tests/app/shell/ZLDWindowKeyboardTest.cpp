// The document window with its widgets on the offscreen platform: keys, tools, modes,
// playback, pane sizes, the banner, the toolbar and sheets.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/editor/ZLDEditorView.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/shell/MessageViewController.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDPanes.h"
#include "app/shell/ZLDWindow.h"
#include "app/ui/controls/ZLDSegmentedControl.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"
#include "tests/app/shell/ZLDStandInPanes.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

class DocumentWindow : public ::testing::Test, public DocumentFixture {
protected:
    void SetUp() override
    {
        // These tests watch what the window asks of its timeline pane through the stand-in.
        ZLDPaneMakers::current().timeline = [](QWidget* parent) { return new ZLDTimelineStandIn(parent); };
        window = wc->makeWindow();
        window->show();
        testsupport::pumpEvents();
        element = ZLTextElement::create();
        element->setProject(document->project());
        document->project()->canvas()->insertSubelement(element, 0);
        // Inserting the element may itself be undoable. With the stack emptied, the steps a test
        // counts or undoes are its own.
        document->project()->undoManager()->removeAllActions();
    }
    // The makers are shared by the whole process, so the standard ones go back for tests that
    // build a window or a split view without this fixture.
    void TearDown() override { ZLDPaneMakers::current() = ZLDPaneMakers::standard(); }

    // Sends one key event straight to the window, whatever has the focus. sendEvent() delivers
    // before it returns, so the event can live on the stack and the effect can be checked at once.
    // A held key is imitated by passing autoRepeat.
    void key(QEvent::Type type, int code, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(type, code, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(window, &event);
    }

    ZLDEditorPane* editor() const { return wc->documentSplitView()->editorVC(); }

    // Whether the toggle button shows the bundle image of that name, and nothing else.
    static bool showsImage(const QToolButton* button, const QString& name)
    {
        const QImage image = ZLDImage::imageNamed(name);
        // Two null images compare equal, so without this check a missing bundle image would match
        // a button that has no icon. A button that falls back to a text label fails here too.
        if (image.isNull() || button->icon().isNull() || !button->text().isEmpty())
            return false;
        const QSize size(16, 16);
        // Both sides are rendered through QIcon at the same 16 by 16 size, so scaling and pixel
        // format are treated alike and a difference means a different picture.
        return button->icon().pixmap(size).toImage() == QIcon(QPixmap::fromImage(image)).pixmap(size).toImage();
    }
    // The button is used without a null check, so the identifier has to be one the toolbar knows.
    bool toolButtonOn(const char* identifier) const { return wc->toolbar()->button(QString::fromLatin1(identifier))->isChecked(); }

    ZLDWindow* window = nullptr;
    std::shared_ptr<ZLTextElement> element;
};

} // namespace

// Runs the same hold twice, plain and with Shift. The first real press plus 19 repeats make 20
// moves, so the element travels 20 points in the first pass and 200 in the second.
TEST_F(DocumentWindow, HeldArrowKeyIsOneUndoStepAndShiftMovesTenfold)
{
    document->selectionManager()->selectElement(element);
    const QPointF start = element->position();
    const auto undo = document->project()->undoManager();
    for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        // Taken afresh in each pass, since the first pass leaves its own step on the stack.
        const std::size_t stepsBefore = undo->undoStackSummary().size();
        const QPointF before = element->position();
        key(QEvent::KeyPress, Qt::Key_Right, modifiers);
        // A held key can arrive as release and press pairs that are both marked as repeats. These
        // releases must not end the hold, or each pair would start another undo step.
        for (int repeat = 1; repeat < 20; ++repeat) {
            key(QEvent::KeyRelease, Qt::Key_Right, modifiers, true);
            key(QEvent::KeyPress, Qt::Key_Right, modifiers, true);
        }
        // Still open after 19 repeated releases; the release without the repeat mark, sent next,
        // is the one that ends the hold.
        EXPECT_TRUE(wc->arrowUndoGroupOpen());
        key(QEvent::KeyRelease, Qt::Key_Right, modifiers);
        testsupport::pumpEvents();
        const double step = modifiers ? 10.0 : 1.0;
        EXPECT_EQ(element->position(), before + QPointF(20 * step, 0));
        EXPECT_EQ(undo->undoStackSummary().size(), stepsBefore + 1);
    }
    // One undo for each hold: the first takes back the 200 points, the second the 20, which brings
    // the element to where it started.
    undo->undo();
    undo->undo();
    EXPECT_EQ(element->position(), start);
}

// After a click on the canvas the keys go to the canvas, inside its scroll area.
TEST_F(DocumentWindow, ArrowKeysOnTheFocusedCanvasNudgeTheSelectionWithoutScrolling)
{
    auto* canvas = window->findChild<ZLDEditorView*>();
    ASSERT_TRUE(canvas);
    // QScrollArea places its widget inside a viewport, so the area is the canvas's grandparent,
    // not its parent.
    auto* area = qobject_cast<QScrollArea*>(canvas->parentWidget() ? canvas->parentWidget()->parentWidget() : nullptr);
    ASSERT_TRUE(area);
    // Zooming in makes the canvas larger than its viewport. Without that the scroll bars would
    // have no range and the test could not notice a scroll.
    editor()->zoomIn();
    editor()->zoomIn();
    testsupport::pumpEvents();
    // Half way along, so that an arrow key could scroll in either direction if the area were to
    // take it.
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    const QPoint scrolled(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value());
    document->selectionManager()->selectElement(element);
    const QPointF before = element->position();

    // View coordinates grow downwards, so Down adds to y and Up subtracts. The four steps walk a
    // square: offsets (1, 0), (1, 1), (0, 1) and back to (0, 0).
    const struct {
        Qt::Key key;
        QPointF step;
    } keys[] = {{Qt::Key_Right, {1, 0}}, {Qt::Key_Down, {0, 1}}, {Qt::Key_Left, {-1, 0}}, {Qt::Key_Up, {0, -1}}};
    QPointF expected = before;
    for (const auto& key : keys) {
        // Sent to the canvas and not to the window, because the path from the focused widget is
        // what is under test.
        QTest::keyClick(canvas, key.key);
        testsupport::pumpEvents();
        expected += key.step;
        EXPECT_EQ(element->position(), expected) << key.key;
        EXPECT_EQ(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()), scrolled) << key.key;
    }
    // Guards the test itself: at (0, 0) an unchanged scroll position would prove little.
    EXPECT_NE(scrolled, QPoint(0, 0));
}

TEST_F(DocumentWindow, UpArrowInAnimateModeKeysTranslationAtThePlayheadLeavingSetupAlone)
{
    // Having a selected animation is what puts the window in animate mode; with none selected it
    // is in setup mode.
    const auto animation = document->project()->animationsManager()->addNewEmptyAnimation();
    document->project()->animationsManager()->setSelectedAnimation(animation);
    document->selectionManager()->selectElement(element);
    const QPointF setup = element->position();
    key(QEvent::KeyPress, Qt::Key_Up);
    key(QEvent::KeyRelease, Qt::Key_Up);
    // position() holds the setup value, which stays put in this mode. The nudge shows up as a key
    // on the element's y timeline instead.
    EXPECT_EQ(element->position(), setup);
    EXPECT_FALSE(element->timelines()->yPosition()->isEmpty());
}

TEST_F(DocumentWindow, SpaceAndControlHoldTemporaryToolsAndTheToolbarFollows)
{
    // The editor's states pair with the toolbar buttons as checked here: 0 is the select tool, 1
    // the direct tool and 2 the hand tool.
    EXPECT_TRUE(toolButtonOn("kSelectIdentifier"));
    key(QEvent::KeyPress, Qt::Key_Space);
    // A repeat must not count as a new press. If it did, the hand tool could be remembered as the
    // tool to go back to, and the release would not return to 0.
    key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
    EXPECT_EQ(editor()->selectionState(), 2);
    EXPECT_TRUE(toolButtonOn("kHandIdentifier"));
    EXPECT_FALSE(toolButtonOn("kSelectIdentifier"));
    key(QEvent::KeyRelease, Qt::Key_Space);
    EXPECT_EQ(editor()->selectionState(), 0);
    EXPECT_TRUE(toolButtonOn("kSelectIdentifier"));

    key(QEvent::KeyPress, Qt::Key_Control);
    EXPECT_EQ(editor()->selectionState(), 1);
    EXPECT_TRUE(toolButtonOn("kDirectIdentifier"));
    // This release still carries the Control modifier, while the inspector field test sends it
    // without. The tool has to come back either way, so the handling cannot rely on the modifier
    // flags.
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(editor()->selectionState(), 0);

    // Space, then Control pressed and released, then Space released: the hand tool stays.
    key(QEvent::KeyPress, Qt::Key_Space);
    key(QEvent::KeyPress, Qt::Key_Control);
    key(QEvent::KeyRelease, Qt::Key_Control, Qt::ControlModifier);
    key(QEvent::KeyRelease, Qt::Key_Space);
    // Space alone goes back to 0 on release, as checked above; with Control pressed and released
    // in between, the state stays 2 although no key is held.
    EXPECT_EQ(editor()->selectionState(), 2);
}

// Control held while the focus is in an inspector field, which takes the key releases (and
// Ctrl+A, selecting its text): releasing Control gives the canvas its tool back.
TEST_F(DocumentWindow, ControlReleasedInAnInspectorFieldRestoresTheTool)
{
    // The inspector needs a selected element before it shows fields, and a turn of the event loop
    // to lay them out.
    document->selectionManager()->selectElement(element);
    testsupport::pumpEvents();
    ZLScrubbyTextField* field = nullptr;
    for (ZLScrubbyTextField* candidate : window->findChildren<ZLScrubbyTextField*>()) {
        if (candidate->isVisible() && !field)
            field = candidate;
    }
    ASSERT_TRUE(field) << "no inspector field shown";
    // The window is made active first: on a loaded machine its activation arrives a few turns
    // later, and a focus given before it is lost.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window)) << "the window never became active";
    // The focus is requested again on each turn until it holds, since a single request can be lost
    // while the window settles.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] {
        if (QApplication::focusWidget() != field)
            field->setFocus(Qt::MouseFocusReason);
        return QApplication::focusWidget() == field;
    }));
    // The pass with Ctrl+A runs first, so the plain one also shows that nothing of it lingers:
    // both have to start from state 0.
    for (const bool selectAllInField : {true, false}) {
        SCOPED_TRACE(selectAllInField ? "Ctrl+A in the field" : "Control alone");
        EXPECT_EQ(editor()->selectionState(), 0);
        // The key goes to the field, which has the focus, yet the window must still notice it and
        // switch the canvas tool.
        QTest::keyPress(field, Qt::Key_Control, Qt::ControlModifier);
        EXPECT_EQ(editor()->selectionState(), 1) << "held Control picks the Direct tool";
        if (selectAllInField) {
            QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
            EXPECT_EQ(field->selectedText(), field->text()) << "the field took Ctrl+A";
        }
        QTest::keyRelease(field, Qt::Key_Control, Qt::NoModifier);
        EXPECT_EQ(editor()->selectionState(), 0) << "released Control gives the tool back";
        EXPECT_TRUE(toolButtonOn("kSelectIdentifier"));
    }
}

TEST_F(DocumentWindow, ModeKeysMakeAnAnimationSwitchBackAndFollowTheTimeline)
{
    // With no animation in the project, key 2 creates one, selects it and asks the timeline once
    // to start renaming it.
    key(QEvent::KeyPress, Qt::Key_2);
    const auto animations = document->project()->animationsManager();
    ASSERT_TRUE(animations->selectedAnimation());
    EXPECT_EQ(animations->selectedAnimation()->name(), QStringLiteral("Untitled Animation"));
    EXPECT_EQ(dynamic_cast<ZLDTimelineStandIn*>(wc->documentSplitView()->timelineVC())->renameRequests, 1);
    EXPECT_FALSE(wc->toolbar()->setupMode());
    // Segment 1 of the mode control stands for animate mode.
    EXPECT_EQ(wc->toolbar()->modeButton()->selectedSegment(), 1u);
    EXPECT_FALSE(wc->documentSplitView()->timelineCollapsed());

    // Leaving animate mode clears the selected animation and collapses the timeline, but the
    // controller remembers which animation it was.
    key(QEvent::KeyPress, Qt::Key_1);
    EXPECT_FALSE(animations->selectedAnimation());
    EXPECT_TRUE(wc->toolbar()->setupMode());
    EXPECT_TRUE(wc->documentSplitView()->timelineCollapsed());

    // Back to animate mode: the animation used before, unless it was deleted meanwhile.
    const auto first = wc->lastSelectedAnimation();
    key(QEvent::KeyPress, Qt::Key_2);
    EXPECT_EQ(animations->selectedAnimation(), first);
    key(QEvent::KeyPress, Qt::Key_1);
    // A second animation exists before the remembered one is deleted, so key 2 has something to
    // fall back on and need not create another.
    const auto other = animations->addNewEmptyAnimation();
    animations->deleteAnimation(first);
    key(QEvent::KeyPress, Qt::Key_2);
    EXPECT_EQ(animations->selectedAnimation(), other);
}

TEST_F(DocumentWindow, ReturnPlaysInAnimateModeOnlyAndRestoresTheSelection)
{
    const auto time = document->timeManager();
    // No animation is selected yet, so Return has nothing to play and the clock stays still.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(time->isPlayingBack());

    const auto animations = document->project()->animationsManager();
    animations->setSelectedAnimation(animations->addNewEmptyAnimation());
    document->selectionManager()->selectElement(element);
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(time->isPlayingBack());
    // The selection is put aside while playing and comes back on stop; the controller holds it in
    // selectionBeforePlayback() meanwhile.
    EXPECT_EQ(document->selectionManager()->selectedElementsCount(), 0u);
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_FALSE(time->isPlayingBack());
    ASSERT_EQ(document->selectionManager()->selectedElementsCount(), 1u);
    EXPECT_EQ(document->selectionManager()->selectedElements().front(), element);
    // After a stop the playhead and the skim position have to agree, so the two markers do not
    // drift apart.
    EXPECT_EQ(time->playheadPositionInMS(), time->skimPositionInMS());
}

TEST_F(DocumentWindow, PlaybackThatReachesTheEndOfTheClockRestoresTheSelectionAsAStopDoes)
{
    const auto time = document->timeManager();
    const auto animations = document->project()->animationsManager();
    animations->setSelectedAnimation(animations->addNewEmptyAnimation());
    // 40 ms before the end of the clock, so playback runs out by itself soon after it starts and
    // the test need not wait through the full duration.
    time->setPlayheadPositionInMS(ZLCompositionManager::fullCompositionDurationInMS - 40);
    document->selectionManager()->selectElement(element);
    key(QEvent::KeyPress, Qt::Key_Return);
    ASSERT_TRUE(time->isPlayingBack());
    EXPECT_EQ(document->selectionManager()->selectedElementsCount(), 0u);

    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !time->isPlayingBack(); }));
    ASSERT_EQ(document->selectionManager()->selectedElementsCount(), 1u);
    EXPECT_EQ(document->selectionManager()->selectedElements().front(), element);
    // The saved selection is used up by the restore. Left in place, it could bring back an
    // outdated selection after a later playback.
    EXPECT_TRUE(wc->selectionBeforePlayback().empty());

    // The next play saves the selection afresh.
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_TRUE(time->isPlayingBack());
    EXPECT_EQ(wc->selectionBeforePlayback().size(), 1u);
    key(QEvent::KeyPress, Qt::Key_Return);
    EXPECT_EQ(document->selectionManager()->selectedElementsCount(), 1u);
}

// Playback can end by Return or by running out, and both ends must filter the saved selection. The
// two cases share one document, so each adds its own pair of elements.
TEST_F(DocumentWindow, PlaybackEndedAfterADeleteSelectsAgainOnlyWhatIsStillInTheTree)
{
    struct Case {
        const char* name;
        bool reachesTheEnd; // else stopped with Return
    };
    const Case cases[] = {{"stopped with Return", false}, {"run to the end of the clock", true}};
    ScriptedAlerts alerts; // a Delete in animate mode may ask; Yes
    const auto time = document->timeManager();
    const auto selection = document->selectionManager();
    const auto canvas = document->project()->canvas();
    const auto animations = document->project()->animationsManager();
    animations->setSelectedAnimation(animations->addNewEmptyAnimation());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto kept = ZLTextElement::create();
        kept->setProject(document->project());
        canvas->insertSubelement(kept, 0);
        const auto deleted = ZLTextElement::create();
        deleted->setProject(document->project());
        canvas->insertSubelement(deleted, 0);
        // Starting at 0 leaves ample time to stop with Return; starting 40 ms before the end lets
        // the clock run out instead.
        time->setPlayheadPositionInMS(c.reachesTheEnd ? ZLCompositionManager::fullCompositionDurationInMS - 40 : 0);
        // Both elements are selected when playback starts, so both are in the saved selection,
        // including the one about to be deleted.
        selection->selectElements({kept, deleted});
        key(QEvent::KeyPress, Qt::Key_Return);
        ASSERT_TRUE(time->isPlayingBack());

        // Chosen and deleted while playing: the element leaves the tree and the selection.
        selection->selectElement(deleted);
        wc->deleteSelection();
        // A negative index means the element is no longer under the canvas. The rest of the case
        // would prove nothing if the delete had not happened.
        ASSERT_LT(deleted->indexUnder(*canvas), 0);

        if (c.reachesTheEnd)
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !time->isPlayingBack(); }));
        else
            key(QEvent::KeyPress, Qt::Key_Return);
        EXPECT_FALSE(time->isPlayingBack());
        // Two elements were saved and one was deleted, so one comes back.
        ASSERT_EQ(selection->selectedElementsCount(), 1u);
        EXPECT_EQ(selection->selectedElements().front(), kept);
        EXPECT_TRUE(wc->selectionBeforePlayback().empty());
        // Clears what this case restored, so the next one starts with nothing selected.
        selection->deselectAllElements();
    }
}

TEST_F(DocumentWindow, BottomPaneCollapsesToItsHeaderKeepingTheStoredHeightAndHeaderDragsAccumulate)
{
    const auto animations = document->project()->animationsManager();
    // Stored before an animation is selected, because the pane takes its height from the
    // preference when animate mode opens it.
    document->project()->preferences()->setTimelinePaneHeight(250);
    animations->setSelectedAnimation(animations->addNewEmptyAnimation());
    ZLDDocumentContentViewController* split = wc->documentSplitView();
    EXPECT_EQ(split->timelinePaneHeight(), 250);

    QAction* bottom = wc->commands()->action(QStringLiteral("toggleBottomPane:"));
    // The title is brought up to date by validation, so the item is validated again after each
    // toggle before its text is read.
    wc->validateMenuItem(bottom);
    EXPECT_EQ(bottom->text(), QStringLiteral("Hide Bottom Pane"));
    wc->toggleBottomPane();
    // 44 is the height of the collapsed pane, at which timelineAtMin() holds.
    EXPECT_EQ(split->timelinePaneHeight(), 44);
    EXPECT_TRUE(split->timelineAtMin());
    wc->validateMenuItem(bottom);
    EXPECT_EQ(bottom->text(), QStringLiteral("Show Bottom Pane"));
    // Collapsing must not write 44 into the preference, since the second toggle reads the height
    // to restore from there.
    EXPECT_EQ(document->project()->preferences()->timelinePaneHeight(), 250);
    wc->toggleBottomPane();
    EXPECT_EQ(split->timelinePaneHeight(), 250);

    ZLDraggableView header;
    // A positive delta makes the pane taller, and each drag is stored. The second one builds on
    // the first: 250 + 10 = 260, then 260 + 10 = 270.
    wc->draggableViewDidDragVerticallyByDelta(&header, 10.0f);
    EXPECT_EQ(split->timelinePaneHeight(), 260);
    EXPECT_EQ(document->project()->preferences()->timelinePaneHeight(), 260);
    wc->draggableViewDidDragVerticallyByDelta(&header, 10.0f);
    EXPECT_EQ(document->project()->preferences()->timelinePaneHeight(), 270);
}

// Covers both ways to toggle, the controller's command and the button in the split view. After
// either one, the collapsed state, the button image and the stored visibility have to agree.
TEST_F(DocumentWindow, SidePanesToggleTheirTitlesImagesAndPreferences)
{
    ZLDDocumentContentViewController* split = wc->documentSplitView();
    QAction* left = wc->commands()->action(QStringLiteral("toggleLeftPane:"));
    EXPECT_FALSE(split->elementsCollapsed());
    EXPECT_TRUE(showsImage(split->toggleLeftButton(), QStringLiteral("collapse_left")));
    EXPECT_TRUE(showsImage(split->toggleRightButton(), QStringLiteral("collapse_right")));
    wc->toggleLeftPane();
    EXPECT_TRUE(split->elementsCollapsed());
    EXPECT_EQ(split->toggleLeftImageName(), QStringLiteral("expand_left"));
    EXPECT_TRUE(showsImage(split->toggleLeftButton(), QStringLiteral("expand_left")));
    // Also shows that the two pictures really differ, so the match on the line before means
    // something.
    EXPECT_FALSE(showsImage(split->toggleLeftButton(), QStringLiteral("collapse_left")));
    EXPECT_FALSE(document->project()->preferences()->navigatorPaneVisible());
    wc->validateMenuItem(left);
    EXPECT_EQ(left->text(), QStringLiteral("Show Left Pane"));
    // The button has to go through the same steps as the command, so the preference is checked
    // again after the click.
    split->toggleLeftButton()->click();
    EXPECT_FALSE(split->elementsCollapsed());
    EXPECT_EQ(split->toggleLeftImageName(), QStringLiteral("collapse_left"));
    EXPECT_TRUE(showsImage(split->toggleLeftButton(), QStringLiteral("collapse_left")));
    EXPECT_TRUE(document->project()->preferences()->navigatorPaneVisible());

    wc->toggleRightPane();
    EXPECT_EQ(split->toggleRightImageName(), QStringLiteral("expand_right"));
    EXPECT_TRUE(showsImage(split->toggleRightButton(), QStringLiteral("expand_right")));
    EXPECT_FALSE(document->project()->preferences()->utilitiesPaneVisible());
}

TEST_F(DocumentWindow, BannerReplacesAutoClosesAndLetsClicksThrough)
{
    MessageViewController* banner = wc->messageVC();
    EXPECT_TRUE(banner->testAttribute(Qt::WA_TransparentForMouseEvents));
    wc->showMessageTitle(QStringLiteral("Loading Video"), false);
    EXPECT_TRUE(banner->isVisible());
    // The banner lies over the whole split view, which is why it has to let mouse events pass to
    // the panes beneath it.
    EXPECT_EQ(banner->geometry(), wc->documentSplitView()->rect());
    EXPECT_EQ(banner->titleText(), QStringLiteral("Loading Video"));
    // The second argument asks for the banner to close by itself, which starts a timer of 4000 ms.
    // The new text replaces the old without a hide in between.
    wc->showMessageTitle(QStringLiteral("You can't change a live recorded value."), true);
    EXPECT_EQ(banner->titleText(), QStringLiteral("You can't change a live recorded value."));
    const QTimer* timer = &wc->messageTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 4000);
    // A message that stays must stop the timer of the one it replaces, or that timer would take
    // the new message away early.
    wc->showMessageTitle(QStringLiteral("Stays"), false);
    EXPECT_FALSE(timer->isActive());
    // The banner has to follow the split view when the window changes size, or part of the panes
    // would be left uncovered.
    window->resize(window->width() + 40, window->height() + 30);
    testsupport::pumpEvents();
    EXPECT_EQ(banner->geometry(), wc->documentSplitView()->rect());
    wc->hideMessage();
    EXPECT_FALSE(banner->isVisible());
    EXPECT_FALSE(wc->messageDisplayed());
}

TEST_F(DocumentWindow, SheetDimsTheWindowAndTakesResizingAndModeSwitchUntilItEnds)
{
    // The sheet has no parent and still belongs to the test after it ends, which is why the test
    // deletes it at the end.
    auto* sheet = new QDialog();
    bool ended = false;
    wc->beginSheet(sheet, [&ended](int) { ended = true; });
    EXPECT_TRUE(wc->sheetIsUp());
    EXPECT_TRUE(wc->overlayWindow()->isVisible());
    // Equal minimum and maximum sizes are what keep the window from being resized while the sheet
    // is up; ending the sheet has to separate them again.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_FALSE(wc->toolbar()->modeButton()->isEnabled());
    // No events are pumped after this, so the end handler and the cleanup of the overlay must run
    // within reject() itself.
    sheet->reject();
    EXPECT_TRUE(ended);
    EXPECT_FALSE(wc->sheetIsUp());
    EXPECT_FALSE(wc->overlayWindow()->isVisible());
    EXPECT_NE(window->minimumSize(), window->maximumSize());
    EXPECT_TRUE(wc->toolbar()->modeButton()->isEnabled());
    delete sheet;
}

TEST_F(DocumentWindow, ZoomCommandsPutTheMagnificationIntoTheTitle)
{
    const auto expectTitleShowsTheMagnification = [this](const char* after) {
        // The percentage is cut, not rounded: a factor of 0.667 reads 66. The [*] is Qt's
        // placeholder for the modified mark, which windowTitle() returns as it stands.
        const int percent = int(editor()->magnificationFactor() * 100.0);
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Untitled[*] @ %1% view").arg(percent)) << after;
    };
    wc->zoomIn();
    expectTitleShowsTheMagnification("zoom in");
    wc->zoomOut();
    wc->zoomOut();
    expectTitleShowsTheMagnification("zoom out");
    wc->zoomCenter();
    expectTitleShowsTheMagnification("zoom to fill");
}

TEST_F(DocumentWindow, HidingASelectedElementDeselectsIt)
{
    document->selectionManager()->selectElement(element);
    // The element hides itself here without going through the controller, so the selection has to
    // react to the change in the model.
    element->setHidden(true);
    testsupport::pumpEvents();
    EXPECT_EQ(document->selectionManager()->selectedElementsCount(), 0u);
}

TEST(DocumentWindowBinding, StoredAnimationOpensInAnimateModeWithoutTellingListeners)
{
    clearSettings();
    const auto document = ZLDocument::createWithType(QStringLiteral("Zaltro Project"));
    const auto animations = document->project()->animationsManager();
    const auto animation = animations->addNewEmptyAnimation();
    // The animation exists but is not selected; its identifier in the preferences is all the
    // controller has to go on.
    animations->setSelectedAnimation(nullptr);
    document->project()->preferences()->setSelectedAnimationIdentifier(animation->identifier());
    document->project()->preferences()->setTimelinePaneHeight(230);
    {
        ZLDWindowController wc(document);
        // Already selected once the controller is constructed, before any window is made.
        EXPECT_EQ(animations->selectedAnimation(), animation);
        wc.makeWindow()->show();
        testsupport::pumpEvents();
        EXPECT_EQ(wc.toolbar()->modeButton()->selectedSegment(), 1u);
        EXPECT_EQ(wc.documentSplitView()->timelinePaneHeight(), 230);
        EXPECT_FALSE(document->project()->preferences()->isNewProject());
    }
    // An identifier that matches no animation must leave none selected, even though the document
    // still has one. The first controller is gone by now, so this one binds to the document
    // afresh.
    document->project()->preferences()->setSelectedAnimationIdentifier(QStringLiteral("no such animation"));
    {
        ZLDWindowController wc(document);
        EXPECT_FALSE(animations->selectedAnimation());
    }
    document->close();
}

TEST(DocumentSplit, BottomPaneHeightLeavesTheDividerOnePointAboveIt)
{
    ZLDDocumentContentViewController split;
    split.resize(1000, 800);
    split.show();
    testsupport::pumpEvents();
    split.setBottomPaneHeight(250);
    EXPECT_EQ(split.timelinePaneHeight(), 250);
    // The first size is the upper part: 800 in all, less 250 for the bottom pane and 1 for the
    // divider, leaves 549.
    EXPECT_EQ(split.findChild<QSplitter*>(QStringLiteral("documentSplit"))->sizes().value(0), 549);
    // Both toggle buttons take the header colour of each theme.
    for (const char* theme : {"Dark", "Light"}) {
        ZLDThemeManager::sharedManager().selectThemeWithName(QString::fromLatin1(theme));
        const QColor header = ZLDThemeManager::currentTheme()->headerColor();
        EXPECT_EQ(split.toggleLeftButton()->palette().color(QPalette::Button), header) << theme;
        EXPECT_EQ(split.toggleRightButton()->palette().color(QPalette::Button), header) << theme;
    }
    // The theme manager is shared by the process, so the explicit choice is dropped again for the
    // tests that follow.
    ZLDThemeManager::sharedManager().selectThemeWithName(std::nullopt);
    // Collapsing an already collapsed pane changes nothing.
    split.setElementsCollapsed(true);
    // Taken after the first collapse, so the comparison below shows whether the repeated call
    // moves the divider.
    const QList<int> sizes = split.findChild<QSplitter*>(QStringLiteral("topSplit"))->sizes();
    split.setElementsCollapsed(true);
    EXPECT_EQ(split.findChild<QSplitter*>(QStringLiteral("topSplit"))->sizes(), sizes);
}

TEST_F(DocumentWindow, LiveRecordingStatesSpeakThroughTheBanner)
{
    const auto recorder = document->liveRecorder();
    // Arming shows a notice that closes by itself, hence the running timer; the change to
    // Recording takes it away without waiting for that timer.
    recorder->setRecordState(ZLLiveRecordState::Armed);
    EXPECT_EQ(wc->currentMessageTitle(), QStringLiteral("Live recording will start automatically when the first change is detected."));
    EXPECT_TRUE(wc->messageTimer().isActive());
    recorder->setRecordState(ZLLiveRecordState::Recording);
    EXPECT_FALSE(wc->messageDisplayed());
    // Called directly, as no real collision of keyframes is set up here. The notice has to appear
    // even though the banner was just hidden.
    wc->liveRecordingDidForciblyStop();
    EXPECT_EQ(wc->currentMessageTitle(), QStringLiteral("Live recording stops when colliding with previous keyframes of the same property."));
    // In setup mode nothing is refused and the recorder is not asked.
    wc->hideMessage();
    // False means the edit may go ahead. No animation is selected in this test, so the window is
    // in setup mode.
    EXPECT_FALSE(wc->warnIfNecessaryForTimelines(LiveRecordTimelineTypeXPosition));
    EXPECT_FALSE(wc->messageDisplayed());
}
