/*
 * Turns key presses into tool switches, nudges, mode changes and playback, and keeps toolbar,
 * panes and selection in step with the selected animation. Space and Control lend another tool
 * while held: the press stores the current tool in m_previousSelectionState and the release puts
 * it back, so presses and releases have to pair up. Arrow keys open an undo group that stays open
 * across calls until keyUp() or releaseHeldKeys() closes it. Setup mode is the state with no
 * animation selected, so the mode switches only change the selection in the animations manager,
 * and animationManagerDidSelectAnimation() brings the window in line with it.
 */
#include "app/shell/ZLDWindowController.h"

#include "kit/canvas/GhostLayerManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/UndoManager.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>

// Keys, canvas tools, nudging, setup and animate mode, playback, live recording and the pane
// commands of the document window.

namespace {


} // namespace

// ---------------------------------------------------------------------------------------------
// Keys, tools, nudging

bool ZLDWindowController::keyDown(QKeyEvent* event)
{
    // Kept for shiftIsDown(), which the arrow keys below reach through moveSelection().
    m_eventModifiers = event->modifiers();
    const int key = event->key();
    switch (key) {
    case Qt::Key_Control:
        controlKeyChanged(*event);
        return true;
    case Qt::Key_Up: moveUp(); return true;
    case Qt::Key_Down: moveDown(); return true;
    case Qt::Key_Left: moveLeft(); return true;
    case Qt::Key_Right: moveRight(); return true;
    default: break;
    }
    // Return plays or stops only in animate mode; in setup mode it falls through and is reported
    // as unhandled.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !isSetupMode()) {
        togglePlayPause();
        const auto time = m_document->timeManager();
        // Not playing after the toggle means this press stopped playback, so the playhead is put
        // at the skim position.
        if (time && !time->isPlayingBack())
            time->setPlayheadPositionInMS(time->skimPositionInMS());
        return true;
    }
    if (key == Qt::Key_Space) {
        // A held key sends repeated presses. Without this flag the second one would store the hand
        // as the previous tool, and the release would restore the hand instead of the tool in use
        // before.
        if (!m_spacePressed) {
            m_spacePressed = true;
            spaceKeyDown();
        }
        return true;
    }
    if (key == Qt::Key_1) {
        toolbarDidSwitchToSetupMode(m_toolbar);
        return true;
    }
    if (key == Qt::Key_2) {
        toolbarDidSwitchToAnimationMode(m_toolbar);
        return true;
    }
    return false;
}

bool ZLDWindowController::keyUp(QKeyEvent* event)
{
    m_eventModifiers = event->modifiers();
    // A held key repeats as release and press pairs: those releases are not key-ups.
    if (event->isAutoRepeat())
        return true;
    const int key = event->key();
    if (key == Qt::Key_Control) {
        controlKeyChanged(*event);
        return true;
    }
    // Modifier keys change flags; they are not key-ups of their own.
    if (key == Qt::Key_Shift || key == Qt::Key_Alt || key == Qt::Key_Meta)
        return true;
    // The first real key-up that gets this far ends the nudge group, whichever key it belongs to.
    // Repeats and modifier releases have returned above, so holding an arrow, or letting go of
    // Shift midway, keeps all the steps in one undo.
    if (m_groupUndos) {
        m_groupUndos = false;
        if (const auto undo = m_document->undoManager())
            undo->endUndoGrouping();
    }
    if (key == Qt::Key_Space && m_spacePressed) {
        m_spacePressed = false;
        spaceKeyUp();
    }
    return true;
}

// Ends whatever held keys have begun, for when their key-up events can't be waited for: the lent
// tool goes back and the undo group closes. Each step tests and resets its own state, so a second
// call does nothing.
void ZLDWindowController::releaseHeldKeys()
{
    if (m_lastFlagsState.testFlag(Qt::ControlModifier))
        flagsChanged(m_lastFlagsState & ~Qt::KeyboardModifiers(Qt::ControlModifier));
    if (m_spacePressed) {
        m_spacePressed = false;
        spaceKeyUp();
    }
    if (m_groupUndos) {
        m_groupUndos = false;
        if (const auto undo = m_document->undoManager())
            undo->endUndoGrouping();
    }
}

void ZLDWindowController::controlKeyChanged(const QKeyEvent& event)
{
    Qt::KeyboardModifiers flags = event.modifiers();
    // The Control bit comes from the event type, because the modifiers sent with a modifier key's
    // own event can't be relied on to count that key.
    flags.setFlag(Qt::ControlModifier, event.type() == QEvent::KeyPress);
    flagsChanged(flags);
}

// Acts only on a change of the Control bit against m_lastFlagsState. A repeated Control press
// finds the bit already set and so doesn't overwrite the stored tool.
void ZLDWindowController::flagsChanged(Qt::KeyboardModifiers flags)
{
    const bool commandNow = flags.testFlag(Qt::ControlModifier);
    const bool commandBefore = m_lastFlagsState.testFlag(Qt::ControlModifier);
    if (commandNow && !commandBefore)
        commandKeyDown();
    else if (!commandNow && commandBefore)
        commandKeyUp();
    m_lastFlagsState = flags;
}

// The editor's own state wins while there is an editor; otherwise the copy that
// setSelectionState() keeps is the answer.
int64_t ZLDWindowController::currentSelectionState() const
{
    if (m_documentSplitView && m_documentSplitView->editorVC())
        return m_documentSplitView->editorVC()->selectionState();
    return m_headlessSelectionState;
}

void ZLDWindowController::spaceKeyDown()
{
    m_previousSelectionState = currentSelectionState();
    changeCursorStateToHand();
}

void ZLDWindowController::commandKeyDown()
{
    m_previousSelectionState = currentSelectionState();
    changeCursorStateToDirect();
}

void ZLDWindowController::spaceKeyUp() { restorePreviousTool(); }
void ZLDWindowController::commandKeyUp() { restorePreviousTool(); }

// The numbers are those of the changeCursorState methods: 0 selection, 1 direct, 2 hand. Any other
// stored value leaves the current tool alone.
void ZLDWindowController::restorePreviousTool()
{
    switch (m_previousSelectionState) {
    case 0: changeCursorStateToSelection(); break;
    case 1: changeCursorStateToDirect(); break;
    case 2: changeCursorStateToHand(); break;
    default: break;
    }
}

void ZLDWindowController::setSelectionState(int64_t state)
{
    // Stored even when an editor exists, so currentSelectionState() has a value to fall back on
    // without one.
    m_headlessSelectionState = state;
    if (m_documentSplitView && m_documentSplitView->editorVC())
        m_documentSplitView->editorVC()->setSelectionState(state);
    if (m_toolbar)
        m_toolbar->setCurrentCursor(uint64_t(state));
}

void ZLDWindowController::changeCursorStateToSelection() { setSelectionState(0); }
void ZLDWindowController::changeCursorStateToDirect() { setSelectionState(1); }
void ZLDWindowController::changeCursorStateToHand() { setSelectionState(2); }

bool ZLDWindowController::shiftIsDown() const
{
    // Either source is enough: the modifiers of the last key event handled here, or those the
    // application reports now.
    return (m_eventModifiers | QGuiApplication::keyboardModifiers()).testFlag(Qt::ShiftModifier);
}

void ZLDWindowController::moveSelection(QPointF direction)
{
    // Only the first move opens a group; the repeats of a held key join it, and one undo then
    // takes back the whole nudge.
    if (!m_groupUndos) {
        m_groupUndos = true;
        if (const auto undo = m_document->undoManager())
            undo->beginUndoGrouping();
    }
    // With Shift, Left turns (-1, 0) into (-10, 0); without it the step stays 1. Up is negative y,
    // as y grows downwards.
    const double step = shiftIsDown() ? 10.0 : 1.0;
    shiftSelectedElementsByDelta(direction * step);
}

void ZLDWindowController::moveUp() { moveSelection(QPointF(0, -1)); }
void ZLDWindowController::moveDown() { moveSelection(QPointF(0, 1)); }
void ZLDWindowController::moveLeft() { moveSelection(QPointF(-1, 0)); }
void ZLDWindowController::moveRight() { moveSelection(QPointF(1, 0)); }

void ZLDWindowController::shiftSelectedElementsByDelta(QPointF delta)
{
    // The time passed along is the playhead's, or 0 when the document has no time manager.
    const auto time = m_document->timeManager();
    (void)ZLPositionCalculator::updateElementsWithDelta(selectedElements(), delta, isSetupMode(),
                                                  time ? time->playheadPositionInMS() : 0, false);
}

// ---------------------------------------------------------------------------------------------
// Modes, playback, live recording

void ZLDWindowController::toolbarDidSwitchToSetupMode(ZLDToolbar*)
{
    // Clearing the selected animation is the whole switch. m_lastSelectedAnimation survives it, so
    // going back to animate mode finds the same animation.
    const auto animations = m_document->project()->animationsManager();
    if (animations->selectedAnimation())
        animations->setSelectedAnimation(nullptr);
}

// Selects the remembered animation if it is still in the list, else the first one, else a newly
// made one. If B was remembered and the list is now A, C, then A is selected.
void ZLDWindowController::toolbarDidSwitchToAnimationMode(ZLDToolbar*)
{
    const auto animations = m_document->project()->animationsManager();
    const auto all = animations->allAnimations();
    // The remembered pointer can outlive the animation's place in the project, so membership is
    // checked, not just null.
    if (m_lastSelectedAnimation && std::find(all.begin(), all.end(), m_lastSelectedAnimation) == all.end())
        m_lastSelectedAnimation = nullptr;
    bool made = false;
    if (all.empty()) {
        m_lastSelectedAnimation = animations->addNewEmptyAnimation();
        made = true;
    } else if (!m_lastSelectedAnimation) {
        m_lastSelectedAnimation = all.front();
    }
    // A change of animation empties the selection: emptied now, while still in setup mode, no
    // selected element has the new animation put on its layer a second time as it leaves.
    m_document->selectionManager()->deselectAllElements();
    animations->setSelectedAnimation(m_lastSelectedAnimation);
    // Only an animation made by this switch asks for a name.
    if (made && m_documentSplitView && m_documentSplitView->timelineVC())
        m_documentSplitView->timelineVC()->presentRename();
}

// Brings the window in line after a change of animation: toolbar mode, empty selection, recording
// off, playback stopped, then the timeline pane. Null means setup mode and leaves the remembered
// animation untouched.
void ZLDWindowController::animationManagerDidSelectAnimation(const std::shared_ptr<ZLAnimation>& animation)
{
    if (animation)
        m_lastSelectedAnimation = animation;
    const bool setup = !m_document->project()->animationsManager()->selectedAnimation();
    if (m_toolbar)
        m_toolbar->setSetupMode(setup);
    m_document->selectionManager()->deselectAllElements();
    if (const auto recorder = m_document->liveRecorder())
        recorder->setRecordState(ZLLiveRecordState::Off);
    const auto time = m_document->timeManager();
    if (time && time->isPlayingBack())
        time->setPlayback(false);
    if (m_documentSplitView) {
        if (setup) {
            m_documentSplitView->setTimelineCollapsed(true);
        } else {
            // The pane opens at the height kept in the project's preferences.
            m_documentSplitView->setBottomPaneHeight(float(m_document->project()->preferences()->timelinePaneHeight()));
            m_documentSplitView->setTimelineCollapsed(false);
        }
    }
    validateCommands();
}

void ZLDWindowController::togglePlayPause()
{
    const auto time = m_document->timeManager();
    const auto selection = m_document->selectionManager();
    if (!time || !selection)
        return;
    if (time->isPlayingBack()) {
        time->setPlayback(false);
        restoreSelectionBeforePlayback();
    } else {
        // The copy has to be taken before the selection is emptied, as
        // restoreSelectionBeforePlayback() works from it alone.
        m_selectionBeforePlayback = selection->selectedElements();
        selection->deselectAllElements();
        time->setPlayback(true);
    }
}

void ZLDWindowController::playbackDidReachEnd()
{
    // Playback that runs out by itself doesn't pass through togglePlayPause(), so the selection is
    // put back here.
    restoreSelectionBeforePlayback();
}

void ZLDWindowController::restoreSelectionBeforePlayback()
{
    // Elements deleted while playing have left the tree and stay unselected.
    if (const auto selection = m_document ? m_document->selectionManager() : nullptr)
        selection->selectElements(elementsStillInTree(m_selectionBeforePlayback));
    // Lets go of the elements, and leaves nothing for a later call to select again.
    m_selectionBeforePlayback.clear();
}

// Returns true when the change must not go ahead, after showing the message. Setup mode, a missing
// recorder or time manager, and a playhead outside the recorded stretches of the selected elements
// all give false.
bool ZLDWindowController::warnIfNecessaryForTimelines(LiveRecordTimelineType timelines)
{
    if (isSetupMode())
        return false;
    const auto recorder = m_document->liveRecorder();
    const auto time = m_document->timeManager();
    if (!recorder || !time)
        return false;
    if (!recorder->timeInMSIsInMiddleOfLiveRecordedTimelines(time->playheadPositionInMS(), timelines, selectedElements()))
        return false;
    showMessageTitle(QStringLiteral("You can't change a live recorded value."), true);
    return true;
}

// Ghost layers last until recording is off, and the armed message stays up until the first change
// starts the recording.
void ZLDWindowController::liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState)
{
    switch (state) {
    case ZLLiveRecordState::Off:
        if (const auto ghosts = m_document->ghostManager())
            ghosts->removeGhostLayers();
        break;
    case ZLLiveRecordState::Armed:
        showMessageTitle(QStringLiteral("Live recording will start automatically when the first change is detected."), true);
        break;
    case ZLLiveRecordState::Recording:
        hideMessage();
        break;
    }
}

void ZLDWindowController::liveRecordingDidForciblyStop()
{
    showMessageTitle(QStringLiteral("Live recording stops when colliding with previous keyframes of the same property."), true);
}

// Hidden elements can't stay selected. Those that are both hidden and selected are gathered first
// and dropped in one call; elements shown again are not reselected.
void ZLDWindowController::elementsHiddenStatusChanged(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    const auto selection = m_document->selectionManager();
    if (!selection)
        return;
    std::vector<std::shared_ptr<ZLElement>> deselected;
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (element && element->hidden() && selection->elementIsSelected(element))
            deselected.push_back(element);
    }
    if (!deselected.empty())
        selection->deselectElements(deselected);
}

// ---------------------------------------------------------------------------------------------
// Panes

void ZLDWindowController::toggleLeftPane()
{
    if (m_documentSplitView)
        m_documentSplitView->setElementsCollapsed(!m_documentSplitView->elementsCollapsed());
}

void ZLDWindowController::toggleRightPane()
{
    if (m_documentSplitView)
        m_documentSplitView->setPropertiesCollapsed(!m_documentSplitView->propertiesCollapsed());
}

// Switches between two heights and does not collapse the pane: above the minimum it shrinks to the
// timeline header, at the minimum it returns to the height in the preferences.
void ZLDWindowController::toggleBottomPane()
{
    if (!m_documentSplitView)
        return;
    if (!m_documentSplitView->timelineAtMin())
        m_documentSplitView->setBottomPaneHeight(float(ZLDDocumentContentViewController::timelineHeaderHeight));
    else
        m_documentSplitView->setBottomPaneHeight(float(m_document->project()->preferences()->timelinePaneHeight()));
}

