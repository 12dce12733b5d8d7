// The header controls, the row buttons and the keyboard commands of the timeline pane.
#include "app/timeline/ZLTimelineViewController.h"

#include "app/timeline/ZLDAnimationsViewController.h"
#include "app/timeline/ZLEasingStyleButton.h"
#include "app/timeline/ZLTimelineMarkersOverlay.h"
#include "app/timeline/ZLTimelineWindow.h"
#include "app/timeline/ZLTweenSelectorViewController.h"
#include "app/ui/support/ZLDWindowPlacement.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <QScreen>
#include <QApplication>
#include <QTimer>
#include <QToolButton>
#include <map>

// Acts as a toggle: Off becomes Armed, while Armed and Recording both fall back to Off. This
// method never sets Recording itself.
void ZLTimelineViewController::recordButtonPressed()
{
    const auto recorder = m_document ? m_document->liveRecorder() : nullptr;
    if (!recorder)
        return;
    switch (recorder->recordState()) {
    case ZLLiveRecordState::Armed:
    case ZLLiveRecordState::Recording:
        recorder->setRecordState(ZLLiveRecordState::Off);
        break;
    case ZLLiveRecordState::Off:
        recorder->setRecordState(ZLLiveRecordState::Armed);
        break;
    }
}

void ZLTimelineViewController::keyall()
{
    // Both lookups may come back null; without a selected animation or a time manager the command
    // does nothing.
    const auto tm = timeManager();
    const auto manager = m_document && m_document->project() ? m_document->project()->animationsManager() : nullptr;
    const auto animation = manager ? manager->selectedAnimation() : nullptr;
    if (tm && animation)
        animation->addKeyAll(tm->playheadPositionInMS());
}

// Closing means clearing the animation selection in the model; no widget is touched here.
void ZLTimelineViewController::closeTimeline()
{
    if (m_document && m_document->project() && m_document->project()->animationsManager())
        m_document->project()->animationsManager()->setSelectedAnimation(nullptr);
}

// Toggles the popover: a second press on the same button hides it. Otherwise it is sized, placed
// next to the anchor and shown, in that order, because the placement is worked out from the
// popover's final size.
void ZLTimelineViewController::showPopover(QWidget* popover, QWidget* anchor)
{
    if (popover->isVisible()) {
        popover->hide();
        return;
    }
    popover->ensurePolished();
    popover->adjustSize();
    // The placement works in global coordinates, so the anchor's origin is mapped while its size
    // is taken as it is.
    const QRect button(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    const QScreen* screen = anchor->screen();
    // Without a screen, the anchor's own rectangle stands in as the available area, so the
    // placement still gets a usable rectangle.
    const QRect available = screen ? screen->availableGeometry() : QRect(button.topLeft(), QSize(1, 1)).united(button);
    const QWidget* window = anchor->window();
    const QRect windowArea = window ? window->frameGeometry() : button;
    popover->move(ZLDWindowPlacement::popUpGeometry(popover->size(), button, windowArea, available).topLeft());
    popover->show();
}

void ZLTimelineViewController::easingButtonPressed()
{
    showPopover(m_easingPopover, m_easingModeButton);
}

void ZLTimelineViewController::showAnimationsPopover()
{
    showPopover(m_animationsPopover, m_chooseTimelineButton);
}

void ZLTimelineViewController::endGestureInProgress()
{
    if (m_markersOverlay)
        m_markersOverlay->endGestureInProgress();
}

void ZLTimelineViewController::presentRename()
{
    showAnimationsPopover();
    // The rename starts 100 ms later, once control is back in the event loop and the popover has
    // had time to appear. Passing this as the context object drops the call if the controller is
    // destroyed in between.
    QTimer::singleShot(100, this, [this] { m_animationsVC->renameSelectedAnimation(); });
}

// The one place that keeps four holders of the mode in step: the member, the project's default for
// easing, the header button and the chooser. The chooser's setEasingMode only stores and redraws
// without telling its delegate, so calling it from here cannot loop back.
void ZLTimelineViewController::setEasingMode(int64_t mode)
{
    m_easingMode = mode;
    if (m_document && m_document->project() && m_document->project()->preferences())
        m_document->project()->preferences()->setDefaultEasingMode(ZLPropertyKeyframeEasingMode(mode));
    m_easingModeButton->setStyle(mode);
    m_tweenSelectorVC->setEasingMode(mode);
}

void ZLTimelineViewController::tweenSelectionDidChange(int64_t easingMode)
{
    // The chooser has already stored this mode when it reports a click, so the call back into it
    // merely repeats the value; the preferences and the header button are what change.
    setEasingMode(easingMode);
}

void ZLTimelineViewController::keyframeButtonPressed(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    const auto tm = timeManager();
    if (!timeline || !tm)
        return;
    const int32_t playhead = tm->playheadPositionInMS();
    // Outside setup mode, a playhead in the middle of a live recording refuses the key and tells
    // the user why. In setup mode this check is skipped.
    if (!isSetupMode() && timeline->timeInMSIsInMiddleOfLiveRecording(playhead)) {
        if (m_wc)
            m_wc->showMessageTitle(QStringLiteral("You can't change a live recorded value."), true);
        return;
    }
    timeline->setExistingValueAtTimeInMS(playhead);
    m_tableView->reloadData();
}

// Steps the row's repeat behaviour through 0, 1, 2 and back to 0, for example (2 + 1) % 3 = 0. A
// row with no keyframe, or with a single one at time 0, is put to 0 instead; a single keyframe at
// 500 ms still cycles.
void ZLTimelineViewController::loopModeChanged(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    if (!timeline)
        return;
    const auto keyframes = timeline->keyframesSortedByTime();
    const bool nothingToRepeat = keyframes.empty() || (keyframes.size() == 1 && keyframes.front()->timeInMS() == 0);
    const int64_t current = int64_t(timeline->repeatBehavior());
    const int64_t next = nothingToRepeat ? 0 : (current + 1) % 3;
    timeline->setRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior(next));
    m_tableView->reloadData();
}

void ZLTimelineViewController::timelineViewShouldDelete()
{
    const auto keyframes = m_document ? m_document->keyframeManager() : nullptr;
    if (!keyframes)
        return;
    // Deleting a tween keeps its keyframes and only turns its easing to Instant. The tweens are
    // handled before the keyframes, while the keyframes they belong to are still in their rows.
    const auto tweens = keyframes->selectedTweens();
    for (const auto& tween : tweens)
        tween->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
    // The loop runs over a local copy of the selection, so a deletion that alters the manager's
    // selection does not disturb it.
    const auto selected = keyframes->selectedKeyframes();
    for (const auto& keyframe : selected)
        if (const auto timeline = keyframe->timeline())
            timeline->deleteKeyframe(keyframe);
    reloadData();
}

// Every selected keyframe goes to the tick on its own side; the move is refused as a whole when
// a keyframe would pass time 0 or reach an unselected neighbour, or two selected keyframes of a
// row would meet. The moves are undoable and form one undo step.
bool ZLTimelineViewController::moveSelectedKeyframesToNeighbourTicks(int direction)
{
    // Runs in two passes: the first works out and checks each target without changing anything,
    // the second moves. A refusal in the first pass therefore leaves the model as it was. The
    // caller must have made sure that the document and its keyframe manager exist, as
    // moveSelectedKeyframesSideways does.
    const auto tm = timeManager();
    const auto keyframes = m_document->keyframeManager();
    const auto selected = keyframes->selectedKeyframesSortedByTimeInMS();
    std::map<const ZLPropertyKeyframe*, int32_t> targets;
    // Target times already claimed, kept per row, so keyframes of different rows may land on the
    // same time.
    std::map<const ZLKeyedPropertyTimeline*, std::set<int32_t>> taken;
    for (const auto& keyframe : selected) {
        const int32_t t = keyframe->timeInMS();
        const int32_t target = direction < 0 ? tm->zoomSpecificTickBeforeTimeInMS(t) : tm->zoomSpecificTickAfterTimeInMS(t);
        // A negative target would lie before time 0. On a move to the right, a target smaller than
        // the starting time is refused as well.
        if (target < 0 || (direction > 0 && target < t))
            return false;
        // Only an unselected neighbour blocks, since a selected one moves too and is covered by
        // the check on claimed times. Moving left from 300 to 200, a neighbour at 200 refuses the
        // move (200 >= 200), while one at 100 lets it pass.
        const auto neighbour = direction < 0 ? keyframe->prevKeyframe() : keyframe->nextKeyframe();
        if (neighbour && !keyframes->keyframeIsSelected(neighbour)) {
            const int32_t n = neighbour->timeInMS();
            if (direction < 0 ? n >= target : n <= target)
                return false;
        }
        // With ticks every 100 ms, keyframes at 210 and 290 in one row would both go left to 200;
        // the second insert fails and the whole move is refused.
        if (!taken[keyframe->timeline().get()].insert(target).second)
            return false;
        targets[keyframe.get()] = target;
    }
    // The undo group opens only after the last early return, so each begin meets its end.
    const auto undo = m_document->project()->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    // The keyframe furthest along in the direction of the move goes first, so each one enters a
    // place already vacated. Moving 100 and 200 right to 200 and 300, the one at 200 leaves first.
    // In the other order both would sit at 200, and the next move, which finds its keyframe by
    // time, could not tell them apart.
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> order(selected.begin(), selected.end());
    if (direction > 0)
        std::reverse(order.begin(), order.end());
    for (const auto& keyframe : order)
        if (const auto timeline = keyframe->timeline())
            timeline->moveKeyframeAtTimeInMS(keyframe->timeInMS(), targets[keyframe.get()]);
    if (undo)
        undo->endUndoGrouping();
    return true;
}

void ZLTimelineViewController::moveSelectedKeyframesSideways(int direction)
{
    // With no keyframe selected, the arrow key goes to the window instead.
    const auto keyframes = m_document ? m_document->keyframeManager() : nullptr;
    if (!keyframes || keyframes->selectedKeyframes().empty()) {
        if (m_wc)
            direction < 0 ? m_wc->moveLeft() : m_wc->moveRight();
        return;
    }
    const auto selected = keyframes->selectedKeyframes();
    // A single live recorded keyframe in the selection blocks the move for the whole selection,
    // with a beep.
    if (std::any_of(selected.begin(), selected.end(), [](const auto& k) { return k->liveRecorded(); })) {
        QApplication::beep();
        return;
    }
    if (moveSelectedKeyframesToNeighbourTicks(direction))
        m_tableView->reloadData();
}

// Up selects the keyframe after the latest selected one, down the one before the earliest.
void ZLTimelineViewController::selectNeighbourKeyframe(int direction)
{
    const auto keyframes = m_document ? m_document->keyframeManager() : nullptr;
    if (!keyframes || keyframes->selectedKeyframes().empty()) {
        if (m_wc)
            direction > 0 ? m_wc->moveUp() : m_wc->moveDown();
        return;
    }
    // The early return above guarantees a non-empty selection, which front() and back() need.
    const auto sorted = keyframes->selectedKeyframesSortedByTimeInMS();
    const auto neighbour = direction > 0 ? sorted.back()->nextKeyframe() : sorted.front()->prevKeyframe();
    // At the end of a row there is no neighbour and the selection stays; otherwise a multiple
    // selection shrinks to this one keyframe.
    if (neighbour)
        keyframes->setSelectionToSingleKeyframe(neighbour);
}
