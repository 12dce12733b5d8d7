/*
 * Lies over the timeline's tracks, turns the pointer into playhead, keyframe and rubber-band
 * drags, and paints the Key All markers, the band, the skim bar and the playhead. A press picks an
 * m_gesture, the moves and the autoscroll timer act on it, and endGesture finishes it. Overlay x
 * counts from the visible left edge, so the scroll offset is added before a time is computed. The
 * delegate answers what lies on the rows; selection goes through the document's keyframe manager.
 * A keyframe drag opens one undo group at its first move, which has to be closed however the drag
 * ends.
 */
#include "app/timeline/ZLTimelineMarkersOverlay.h"

#include "app/timeline/ZLTimelineTrackView.h"
#include "app/timeline/ZLTimelineWindow.h"
#include "app/timeline/ZLTweenSelectorViewController.h"
#include "app/ui/support/ZLDInputHelpers.h"
#include "app/ui/support/ZLDMissedReleaseFilter.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {
// The value of range.highest that is taken to mean no limit to the right.
constexpr int64_t noUpperLimit = std::numeric_limits<int32_t>::max();

Qt::KeyboardModifiers heldModifiers(Qt::KeyboardModifiers eventModifiers)
{
    // Joins the event's modifiers with the keys held right now, so a key known to just one of the
    // two sources still counts.
    return eventModifiers | QGuiApplication::queryKeyboardModifiers();
}

bool extendsSelection(Qt::KeyboardModifiers modifiers)
{
    return modifiers & (Qt::ShiftModifier | Qt::ControlModifier);
}
} // namespace

ZLTimelineMarkersOverlay::ZLTimelineMarkersOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLTimelineMarkersOverlay"));
    setMouseTracking(true);
    ZLDMissedReleaseFilter::install(this);
    setFocusPolicy(Qt::NoFocus);
    m_autoscrollTimer.setInterval(autoscrollIntervalMs);
    connect(&m_autoscrollTimer, &QTimer::timeout, this, &ZLTimelineMarkersOverlay::autoscrollStep);

    // Qt::Popup makes this a window of its own that closes on a click outside it, while the
    // overlay stays its parent and deletes it.
    m_easingPopover = new QWidget(this, Qt::Popup);
    m_easingPopover->setObjectName(QStringLiteral("easingPopover"));
    auto* layout = new QVBoxLayout(m_easingPopover);
    layout->setContentsMargins(4, 4, 4, 4);
    m_tweenSelectorVC = new ZLTweenSelectorViewController(m_easingPopover);
    m_tweenSelectorVC->setDelegate(this);
    layout->addWidget(m_tweenSelectorVC);
}

ZLTimelineMarkersOverlay::~ZLTimelineMarkersOverlay()
{
    // Going away in the middle of a keyframe drag would otherwise leave the undo manager with an
    // open group.
    closeUndoGroup();
}

void ZLTimelineMarkersOverlay::setWc(ZLTimelineWindow* wc)
{
    // Only a weak reference is kept: document() gives null once the document is gone or when no
    // window is set.
    m_document = wc ? wc->document() : nullptr;
    update();
}

void ZLTimelineMarkersOverlay::setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager)
{
    m_timeManager = timeManager;
    update();
}

std::shared_ptr<ZLDocument> ZLTimelineMarkersOverlay::document() const
{
    return m_document.lock();
}

std::shared_ptr<ZLKeyedPropertyTimeline> ZLTimelineMarkersOverlay::masterTimeline() const
{
    // Any link of this chain may be missing, for example when no animation is selected. The result
    // is then null and there are no Key All markers to draw or hit.
    const auto doc = document();
    const auto project = doc ? doc->project() : nullptr;
    const auto animations = project ? project->animationsManager() : nullptr;
    const auto animation = animations ? animations->selectedAnimation() : nullptr;
    return animation ? animation->masterKeyframesTimeline() : nullptr;
}

bool ZLTimelineMarkersOverlay::isSetupMode() const
{
    const auto doc = document();
    // Without a document or project this counts as setup mode, which keeps the skim code from
    // going further.
    return !doc || !doc->project() || doc->project()->isSetupMode();
}

double ZLTimelineMarkersOverlay::scrollOffsetInPts() const
{
    return m_trackScrollView ? m_trackScrollView->horizontalScrollBar()->value() : 0.0;
}

int32_t ZLTimelineMarkersOverlay::timeAtOverlayX(double x) const
{
    const auto timeManager = m_timeManager.lock();
    // With the tracks scrolled by 300 points, x 50 is read at track point 350.
    return timeManager ? timeManager->msFromPointValue(x + scrollOffsetInPts()) : 0;
}

double ZLTimelineMarkersOverlay::overlayXOfTime(int32_t timeInMS) const
{
    const auto timeManager = m_timeManager.lock();
    // The inverse of timeAtOverlayX. The result is negative or larger than the width for a time
    // that is scrolled out of view.
    return timeManager ? timeManager->pointValueFromMS(timeInMS) - scrollOffsetInPts() : 0.0;
}

double ZLTimelineMarkersOverlay::documentWidth() const
{
    return m_trackScrollView && m_trackScrollView->widget() ? m_trackScrollView->widget()->width() : 0.0;
}

double ZLTimelineMarkersOverlay::documentHeight() const
{
    return m_trackScrollView && m_trackScrollView->widget() ? m_trackScrollView->widget()->height() : 0.0;
}

void ZLTimelineMarkersOverlay::scrollTo(double x, double y)
{
    if (!m_trackScrollView)
        return;
    // A scroll bar limits the value to its own range, so a target past the end stops at the end.
    m_trackScrollView->horizontalScrollBar()->setValue(int(std::lround(x)));
    m_trackScrollView->verticalScrollBar()->setValue(int(std::lround(y)));
}

void ZLTimelineMarkersOverlay::snapPlayheadToTick()
{
    if (const auto tm = m_timeManager.lock())
        tm->setPlayheadPositionInMS(tm->zoomSpecificTickClosestToTimeInMS(tm->playheadPositionInMS()));
}

void ZLTimelineMarkersOverlay::closeUndoGroup()
{
    if (!m_undoGroupOpen)
        return;
    // Cleared before the group ends, so a further call does nothing. Several exit paths can
    // therefore call this and the undo manager still gets one end for each begin.
    m_undoGroupOpen = false;
    if (const auto doc = document())
        if (doc->project() && doc->project()->undoManager())
            doc->project()->undoManager()->endUndoGrouping();
}

// ---------------------------------------------------------------- mouse dispatch

void ZLTimelineMarkersOverlay::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    // A left press that arrives while another gesture is active, Held included, is ignored.
    if (event->button() == Qt::LeftButton && m_gesture == Gesture::None)
        pressLeft(event->position(), heldModifiers(event->modifiers()));
}

// Tries the meanings of a press in order and stops at the first that fits: closing the easing
// popover, seeking during playback, dragging the playhead in the ruler band, dragging a keyframe,
// selecting a live-recorded run, selecting a tween. The playhead goes to the click before all but
// the first of these, so a case that returns early leaves it there.
void ZLTimelineMarkersOverlay::pressLeft(QPointF at, Qt::KeyboardModifiers modifiers)
{
    const auto tm = m_timeManager.lock();
    if (!tm)
        return;
    const bool wasPlaying = tm->isPlayingBack();
    tm->setPlayback(false);
    if (m_easingPopover->isVisible()) {
        m_easingPopover->hide();
        return;
    }
    m_dragRect = QRectF();
    tm->setPlayheadPositionInMS(timeAtOverlayX(at.x()));
    // A press during playback only seeks: playback goes on from the clicked time and the selection
    // isn't touched.
    if (wasPlaying) {
        tm->setPlayback(true);
        return;
    }
    const auto doc = document();
    const auto keyframes = doc ? doc->keyframeManager() : nullptr;
    // With no keyframe manager there is nothing to select, but the playhead can still be dragged
    // from the ruler band.
    if (!keyframes) {
        if (at.y() < rulerBandHeight)
            beginPlayheadDrag(at.x());
        return;
    }
    const auto master = masterTimeline();
    if (master) {
        for (const auto& selected : keyframes->selectedKeyframes())
            if (selected->timeline() == master) {
                // One selected Key All marker is enough to clear the whole selection. The loop
                // must stop here, because the selection it walks has just been emptied.
                keyframes->deselectAllKeyframes();
                update();
                break;
            }
    }
    if (at.y() < rulerBandHeight) {
        // A press near a marker does two things: it selects the marker and starts a playhead drag.
        // The marker itself isn't dragged.
        keyframes->deselectAllKeyframes();
        if (const auto marker = keyframeForX(at.x()))
            keyframes->setSelectionToSingleKeyframe(marker);
        beginPlayheadDrag(at.x());
        return;
    }
    const auto delegate = m_delegate.get();
    if (!delegate)
        return;
    const KeyframePtr hit = delegate->overlayKeyframeAtLocation(this, at);
    if (hit && !hit->liveRecorded()) {
        // A keyframe that shares its time with a Key All marker is duplicated even without Alt, so
        // the original stays at the marker's time.
        const bool onKeyAll = master && master->existingKeyframeAtTimeInMS(hit->timeInMS());
        beginKeyframeDrag(hit, onKeyAll || (modifiers & Qt::AltModifier), modifiers);
        return;
    }
    // Set before the branches below, so whichever of them returns, the first move with the button
    // down can still turn the press into a rubber band.
    m_gesture = Gesture::Pending;
    if (delegate->overlayLiveRecordInWindow(this, at)) {
        keyframes->deselectAllKeyframes();
        keyframes->selectKeyframes(delegate->overlayLiveRecordedKeyframesHitAtLocation(this, at));
        return; // the playhead stays at the exact click time
    }
    keyframes->deselectAllKeyframes();
    const KeyframePtr tween = delegate->overlayKeyframeTweenbarAtLocation(this, at);
    // With no tween under the point this stays true. A tween is flat when both of its ends hold
    // the same value; a row's first keyframe has no predecessor and is compared with the setup
    // value instead. A flat spot offers no easing to edit, so it just clears the tween selection.
    bool flat = true;
    if (tween) {
        const auto previous = tween->prevKeyframe();
        flat = previous ? tween->valueIsEqualToKeyframeValue(*previous) : tween->isEqualToSetupValue();
    }
    if (flat) {
        snapPlayheadToTick();
        keyframes->deselectAllTweens();
        return;
    }
    pressTween(tween, at, modifiers);
}

void ZLTimelineMarkersOverlay::pressTween(const KeyframePtr& tween, QPointF at, Qt::KeyboardModifiers modifiers)
{
    // Used unchecked because pressLeft, the caller, has already obtained a keyframe manager from
    // this document.
    const auto keyframes = document()->keyframeManager();
    // A plain press empties the tween selection first, so the test that follows can only find this
    // tween selected while Shift or Control is held. There a second press takes the tween out
    // again.
    if (!extendsSelection(modifiers))
        keyframes->deselectAllTweens();
    if (keyframes->tweenIsSelected(tween)) {
        keyframes->deselectTween(tween);
        return;
    }
    keyframes->selectTween(tween);
    m_tweenSelectorVC->setEasingMode(int64_t(tween->easingMode()));
    // Green stands for several selected tweens. A single one gets the colour of its property type,
    // or keeps green if its timeline is gone.
    std::optional<QColor> color = QColor(Qt::green);
    if (keyframes->selectedTweens().size() < 2)
        if (const auto timeline = tween->timeline())
            color = ZLTimelineTrackView::colorForPropertyType(int64_t(timeline->propertyType()));
    m_tweenSelectorVC->setSelectedButtonColor(color);
    // While the selection is being extended the popover stays closed, so that more tweens can be
    // clicked; flagsChanged opens it when the keys are let go.
    if (!extendsSelection(modifiers))
        showEasingPopover(at);
}

void ZLTimelineMarkersOverlay::showEasingPopover(QPointF at)
{
    m_easingPopover->adjustSize();
    const QPoint global = mapToGlobal(at.toPoint());
    // Centred above the click and 2 points clear of it, which is why the size is settled first. A
    // popover 200 wide and 60 high, opened at (500, 400), goes to (400, 338).
    m_easingPopover->move(global.x() - m_easingPopover->width() / 2, global.y() - m_easingPopover->height() - 2);
    m_easingPopover->show();
}

void ZLTimelineMarkersOverlay::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    const QPointF at = event->position();
    switch (m_gesture) {
    case Gesture::Playhead:
        dragPlayheadTo(at.x());
        return;
    case Gesture::Keyframe:
        dragKeyframeTo(at.x());
        return;
    case Gesture::Pending:
        // Mouse tracking also delivers moves without a button, and those must not start a band.
        if (event->buttons() & Qt::LeftButton) {
            const auto tm = m_timeManager.lock();
            if (tm && !tm->isPlayingBack())
                beginRubberBand(at);
        }
        return;
    case Gesture::RubberBand:
        dragRubberBandTo(at);
        return;
    case Gesture::Held:
        return;
    case Gesture::None:
        // Only hovering moves the skim bar. A drag whose press began no gesture, such as the press
        // that closed the popover, leaves it alone.
        if (!(event->buttons() & Qt::LeftButton)) {
            updateSkim(at.x());
            if (pointerMoved)
                pointerMoved(at);
        }
        return;
    }
}

void ZLTimelineMarkersOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() == Qt::RightButton && m_gesture == Gesture::None) {
        if (QMenu* menu = contextMenuForPoint(event->position())) {
            // The menu is a child of the overlay, so without this each opened menu would live on
            // until the overlay is destroyed. Since popup returns at once, it can't be deleted
            // here either.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(event->globalPosition().toPoint());
        }
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    endGesture();
}

void ZLTimelineMarkersOverlay::endGestureInProgress()
{
    // An idle overlay is left as it is: Held with no button down would swallow presses and
    // hovering until some later release.
    if (m_gesture == Gesture::None)
        return;
    endGesture();
    // The moves until the release are no new gesture.
    m_gesture = Gesture::Held;
}

void ZLTimelineMarkersOverlay::endGesture()
{
    switch (m_gesture) {
    case Gesture::Playhead:
        endPlayheadDrag();
        break;
    case Gesture::Keyframe:
        endKeyframeDrag();
        break;
    case Gesture::RubberBand:
        endRubberBand();
        break;
    // Pending and Held started no timer and opened no undo group, so going back to None is all
    // they need.
    default:
        break;
    }
    m_gesture = Gesture::None;
}

// No moves arrive while the pointer rests beyond an edge, so the timer repeats the scrolling from
// the last stored position.
void ZLTimelineMarkersOverlay::autoscrollStep()
{
    switch (m_gesture) {
    case Gesture::Playhead:
        autoscrollPlayhead();
        break;
    case Gesture::Keyframe:
        autoscrollKeyframe();
        break;
    case Gesture::RubberBand:
        rubberBandStep(true);
        break;
    default:
        break;
    }
}

// The overlay lies over the tracks; the wheel still scrolls them.
void ZLTimelineMarkersOverlay::wheelEvent(QWheelEvent* event)
{
    if (m_trackScrollView)
        QApplication::sendEvent(m_trackScrollView->viewport(), event);
}

// ---------------------------------------------------------------- playhead drag

void ZLTimelineMarkersOverlay::beginPlayheadDrag(double x)
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    // Hovering may have left the skim bar in use; from here on the playhead is what the drag
    // controls.
    timeManager->setUsingSkimbar(false);
    m_gesture = Gesture::Playhead;
    m_lastX = x;
    m_autoscrollTimer.start();
    timeManager->setPlayheadPositionInMS(std::max(0, timeAtOverlayX(x)));
    update();
}

void ZLTimelineMarkersOverlay::dragPlayheadTo(double x)
{
    const auto timeManager = m_timeManager.lock();
    m_lastX = x;
    if (!timeManager || x < 0.0 || x > width())
        return; // beyond an edge the timer scrolls instead
    // The point is kept inside the track document and then read 1 point further left, so the
    // document's right edge gives its last point. Scrolled by 300, x 50 is read at point 349. Near
    // the left edge the time is held at 0.
    const double p = std::min(std::max(0.0, x + scrollOffsetInPts()), documentWidth());
    timeManager->setPlayheadPositionInMS(std::max(0, timeManager->msFromPointValue(p - 1.0)));
}

void ZLTimelineMarkersOverlay::autoscrollPlayhead()
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    const double offset = scrollOffsetInPts();
    const double y = m_trackScrollView ? m_trackScrollView->verticalScrollBar()->value() : 0.0;
    // The distance beyond the edge is the step, so pulling further out scrolls faster: at x -12
    // each timeout scrolls 12 points left.
    if (m_lastX < 0.0) {
        const double n = std::max(0.0, offset + m_lastX);
        scrollTo(n, y);
        timeManager->setPlayheadPositionInMS(timeManager->msFromPointValue(n));
    } else if (m_lastX > width()) {
        // The inner limit stops the scroll at the document's end. It's negative when the document
        // is narrower than the overlay, and the outer one then holds the offset at 0.
        const double n = std::max(0.0, std::min(offset + (m_lastX - width()), documentWidth() - width()));
        scrollTo(n, y);
        timeManager->setPlayheadPositionInMS(std::max(0, timeManager->msFromPointValue(n + width() - 1.0)));
    }
}

void ZLTimelineMarkersOverlay::endPlayheadDrag()
{
    m_autoscrollTimer.stop();
    // Cleared here, ahead of endGesture, so that whatever the steps below trigger no longer sees a
    // drag in progress.
    m_gesture = Gesture::None;
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    snapPlayheadToTick();
    const int32_t snapped = timeManager->playheadPositionInMS();
    // The skim position follows the snapped playhead, so the skim bar doesn't come back at the
    // place it had before the drag.
    timeManager->setSkimPositionInMS(snapped);
    update();
    if (playheadDragEnded)
        playheadDragEnded(snapped);
}

// ---------------------------------------------------------------- keyframe move and duplicate

void ZLTimelineMarkersOverlay::beginKeyframeDrag(const KeyframePtr& keyframe, bool duplicating,
                                                 Qt::KeyboardModifiers modifiers)
{
    const auto doc = document();
    const auto tm = m_timeManager.lock();
    const auto keyframes = doc->keyframeManager();
    // A keyframe that is already selected keeps the selection as it is, so a group can be dragged
    // by any of its members.
    if (!keyframes->keyframeIsSelected(keyframe)) {
        if (modifiers & Qt::ShiftModifier)
            keyframes->selectKeyframeByExtendingSelection(keyframe);
        else if (modifiers & Qt::ControlModifier)
            keyframes->selectKeyframe(keyframe);
        else
            keyframes->setSelectionToSingleKeyframe(keyframe);
    }
    // A keyframe with both neighbours closer than a tick cannot be dragged: the press is over.
    // The rest of the drag does nothing (no rubber band), so the keyframe stays selected and
    // the playhead where the press put it.
    const int32_t tick = tm->subsegmentWidthInMS();
    const auto previous = keyframe->prevKeyframe();
    const auto next = keyframe->nextKeyframe();
    if (previous && next && keyframe->timeInMS() - previous->timeInMS() < tick
        && next->timeInMS() - keyframe->timeInMS() < tick) {
        m_gesture = Gesture::Held;
        return;
    }
    m_drag = KeyframeDrag{};
    m_drag.dragged = keyframe;
    m_drag.duplicating = duplicating;
    m_drag.startTime = keyframe->timeInMS();
    // The range is given as deltas and is turned into absolute times for the dragged keyframe: at
    // 1000 ms, a lowest delta of -200 makes the lower limit 800. An unlimited upper end is passed
    // on as it is, since adding a time to it would give an ordinary limit.
    const auto range = keyframes->moveDeltaForSelectedKeyframes(*tm);
    m_drag.lower = int64_t(keyframe->timeInMS()) + range.lowest;
    m_drag.upper = range.highest == noUpperLimit ? noUpperLimit : int64_t(keyframe->timeInMS()) + range.highest;
    m_lastX = overlayXOfTime(keyframe->timeInMS());
    m_gesture = Gesture::Keyframe;
}

// Copies every selected keyframe 1 ms after itself and drags the copies instead. The copies may
// go anywhere from time 0 on: the earliest copy limits how far left they go.
void ZLTimelineMarkersOverlay::makeCopies()
{
    const auto keyframes = document()->keyframeManager();
    const auto originals = keyframes->selectedKeyframes();
    std::vector<KeyframePtr> copies;
    KeyframePtr draggedCopy;
    for (const auto& original : originals) {
        const auto timeline = original->timeline();
        const KeyframePtr copy = timeline ? timeline->duplicateKeyframe(original) : nullptr;
        if (!copy)
            continue;
        copies.push_back(copy);
        if (original == m_drag.dragged)
            draggedCopy = copy;
    }
    // The copies have to be the selection, because shiftSelectedKeyframesBy moves whatever is
    // selected. The originals stay where they are.
    keyframes->selectKeyframes(copies);
    m_drag.copies = copies;
    // Without a copy of the dragged keyframe nothing can follow the pointer. Leaving the Keyframe
    // gesture tells dragKeyframeTo to close the undo group and stop.
    if (!draggedCopy) {
        m_gesture = Gesture::Pending;
        return;
    }
    m_drag.dragged = draggedCopy;
    m_drag.startTime = draggedCopy->timeInMS();
    int32_t earliest = draggedCopy->timeInMS();
    for (const auto& copy : copies)
        earliest = std::min(earliest, copy->timeInMS());
    // The dragged copy may go left just as far as brings the earliest copy to 0: with copies at
    // 501 and 901 ms and the later one dragged, the limit is 400.
    m_drag.lower = int64_t(draggedCopy->timeInMS()) - earliest;
    m_drag.upper = noUpperLimit;
}

void ZLTimelineMarkersOverlay::shiftDraggedKeyframeTo(int64_t timeInMS)
{
    // The lower limit is applied last and wins if the two should cross. The delta is taken from
    // where the keyframe is now, not from the start of the drag, so repeated calls don't add up:
    // at 1000 ms, a target of 700 with a lower limit of 800 shifts by -200.
    const int64_t limited = std::max(std::min(timeInMS, m_drag.upper), m_drag.lower);
    const int64_t delta = limited - m_drag.dragged->timeInMS();
    if (delta != 0)
        document()->keyframeManager()->shiftSelectedKeyframesBy(int32_t(delta));
}

void ZLTimelineMarkersOverlay::dragKeyframeTo(double x)
{
    const auto tm = m_timeManager.lock();
    const auto doc = document();
    if (!tm || !doc)
        return;
    // The undo group and the copies wait for the first move, so a plain click on a keyframe leaves
    // neither an undo step nor a copy behind.
    if (!m_drag.moved) {
        m_drag.moved = true;
        if (const auto undo = doc->project()->undoManager()) {
            undo->beginUndoGrouping();
            m_undoGroupOpen = true;
        }
        if (m_drag.duplicating) {
            makeCopies();
            if (m_gesture != Gesture::Keyframe) {
                closeUndoGroup();
                return;
            }
        }
        m_autoscrollTimer.start();
    }
    m_lastX = x;
    // The playhead follows the pointer even where the limits hold the keyframe back.
    tm->setPlayheadPositionInMS(std::max(0, timeAtOverlayX(x)));
    if (x < 0.0 || x > width())
        return; // beyond an edge the timer scrolls instead
    // Summed in 64 bits, so two large times can't overflow before the limits are applied.
    const int64_t t = int64_t(tm->msFromPointValue(x)) + tm->msFromPointValue(scrollOffsetInPts());
    shiftDraggedKeyframeTo(t);
}

void ZLTimelineMarkersOverlay::autoscrollKeyframe()
{
    const auto tm = m_timeManager.lock();
    if (!tm || !m_drag.moved || !m_trackScrollView)
        return;
    const double rx = scrollOffsetInPts();
    const double ry = m_trackScrollView->verticalScrollBar()->value();
    if (m_lastX < 0.0) {
        const double n = std::max(0.0, rx + m_lastX);
        scrollTo(n, ry);
        shiftDraggedKeyframeTo(tm->msFromPointValue(n));
    } else if (m_lastX > width()) {
        // Once the right edge shows a time past the upper limit the scrolling stops, as the
        // keyframe couldn't follow it.
        if (tm->msFromPointValue(rx + width()) > m_drag.upper)
            return;
        // The scroll ends where the document's right edge meets the overlay's, or stays at 0 for a
        // document narrower than the overlay.
        const double n = std::min(rx + (m_lastX - width()), std::max(0.0, documentWidth() - width()));
        scrollTo(n, ry);
        shiftDraggedKeyframeTo(tm->msFromPointValue(n + width()));
    }
}

void ZLTimelineMarkersOverlay::endKeyframeDrag()
{
    m_autoscrollTimer.stop();
    const auto tm = m_timeManager.lock();
    // With the time manager or the keyframe gone there is nothing to snap, but a group opened by
    // the first move must still be closed.
    if (!tm || !m_drag.dragged) {
        closeUndoGroup();
        return;
    }
    // A press without a move is a click: the playhead jumps to the keyframe's exact time. No undo
    // group was opened, so none is closed.
    if (!m_drag.moved) {
        tm->setPlayheadPositionInMS(m_drag.dragged->timeInMS());
        m_drag = KeyframeDrag{};
        return;
    }
    const int32_t tick = tm->zoomSpecificTickClosestToTimeInMS(m_drag.dragged->timeInMS());
    bool discard = false;
    if (m_drag.duplicating) {
        // The copies are dropped again when they went back to where they started or when their
        // tick already holds a keyframe of the row; the copies themselves do not count.
        const auto timeline = m_drag.dragged->timeline();
        const auto occupant = timeline ? timeline->existingKeyframeAtTimeInMS(tick) : nullptr;
        const bool occupied = occupant
            && std::find(m_drag.copies.begin(), m_drag.copies.end(), occupant) == m_drag.copies.end();
        // Suppose the ticks lie 100 ms apart and the copy started at 501. Dropped at 530 its tick
        // is 500, the same as at the start, so the copies go; dropped at 580 its tick is 600 and
        // they stay if that place is free.
        discard = tm->zoomSpecificTickClosestToTimeInMS(m_drag.startTime) == tick || occupied;
    }
    if (discard)
        discardCopies();
    else
        snapSelectedKeyframesToTicks();
    snapPlayheadToTick();
    // Closed only after the snapping or deleting above, so that one undo takes back the copying,
    // the drag and the snap together.
    closeUndoGroup();
    m_drag = KeyframeDrag{};
    update();
}

void ZLTimelineMarkersOverlay::discardCopies()
{
    const auto keyframes = document()->keyframeManager();
    // makeCopies made the copies the selection, so this removes them and not the originals. The
    // list is held in a variable of its own, so the loop doesn't depend on the selection while
    // keyframes are being deleted.
    const auto selected = keyframes->selectedKeyframes();
    for (const auto& keyframe : selected)
        if (const auto timeline = keyframe->timeline())
            timeline->deleteKeyframe(keyframe);
    keyframes->deselectAllKeyframes();
}

// Every selected keyframe goes to the tick closest to its own time. Those moving left go in
// time order and those moving right in reverse, so none lands on a selected keyframe that has
// not moved yet.
void ZLTimelineMarkersOverlay::snapSelectedKeyframesToTicks()
{
    const auto tm = m_timeManager.lock();
    auto selected = document()->keyframeManager()->selectedKeyframesSortedByTimeInMS();
    std::vector<KeyframePtr> leftward;
    std::vector<KeyframePtr> rightward;
    for (const auto& keyframe : selected) {
        // With ticks every 100 ms, keyframes at 140 and 160 go left to 100 and right to 200. The
        // input is sorted by time, so appending keeps time order and inserting at the front
        // reverses it. A keyframe already on its tick joins neither group.
        const int32_t tick = tm->zoomSpecificTickClosestToTimeInMS(keyframe->timeInMS());
        if (tick < keyframe->timeInMS())
            leftward.push_back(keyframe);
        else if (tick > keyframe->timeInMS())
            rightward.insert(rightward.begin(), keyframe);
    }
    for (const auto* group : { &leftward, &rightward })
        for (const auto& keyframe : *group) {
            const auto timeline = keyframe->timeline();
            if (!timeline)
                continue;
            timeline->moveKeyframeAtTimeInMS(keyframe->timeInMS(),
                                             tm->zoomSpecificTickClosestToTimeInMS(keyframe->timeInMS()));
            timeline->updateKeyframeSort();
        }
}

// ---------------------------------------------------------------- rubber band

void ZLTimelineMarkersOverlay::beginRubberBand(QPointF at)
{
    m_gesture = Gesture::RubberBand;
    // The anchor is the place of the first move, not of the press that came before it.
    m_anchor = at;
    m_current = at;
    m_autoscrollTimer.start();
    dragRubberBandTo(at);
}

void ZLTimelineMarkersOverlay::dragRubberBandTo(QPointF at)
{
    // The moving corner is held inside the overlay and below the ruler band. Its resting exactly
    // on an edge is what makes the timer's rubberBandStep scroll.
    m_current = QPointF(std::clamp(at.x(), 0.0, double(width())),
                        std::clamp(at.y(), double(rulerBandHeight), double(height())));
    rubberBandStep(false);
}

// A move calls this with periodic false and just updates the band; the timer passes true, which
// first scrolls if the moving corner rests on an edge. The anchor is in overlay coordinates, so
// each scroll shifts it by the same amount the other way and it stays on the same spot of the
// tracks.
void ZLTimelineMarkersOverlay::rubberBandStep(bool periodic)
{
    const auto tm = m_timeManager.lock();
    const auto doc = document();
    if (!tm || !doc)
        return;
    tm->setPlayheadPositionInMS(std::max(0, timeAtOverlayX(m_current.x())));
    if (periodic && m_trackScrollView) {
        double rx = scrollOffsetInPts();
        double ry = m_trackScrollView->verticalScrollBar()->value();
        const float frameWidth = float(width());
        const float rowArea = float(height() - rulerBandHeight);
        if (m_current.x() <= 0.0) {
            // When less than a full step is left the step shrinks to the remaining offset, so the
            // scroll ends exactly at 0.
            const double step = rx - rubberBandAutoscrollStep > 0 ? rubberBandAutoscrollStep : rx;
            rx -= step;
            m_anchor.rx() += step;
        } else if (m_current.x() >= width()) {
            const double w = documentWidth();
            // Near the right end the step shrinks in the same way: a 1000-point document in a
            // 600-point overlay, scrolled to 395, moves by at most 5. A document narrower than the
            // overlay gives 0.
            const double step = w > rx + rubberBandAutoscrollStep + frameWidth ? rubberBandAutoscrollStep
                                                                               : std::max(0.0, w - (frameWidth + rx));
            rx += step;
            m_anchor.rx() -= step;
        }
        if (m_current.y() >= height()) {
            const double h = documentHeight();
            if (h > m_trackScrollView->viewport()->height() + ry) {
                const double step = h > ry + rubberBandAutoscrollStep + rowArea ? rubberBandAutoscrollStep
                                                                                 : h - (rowArea + ry);
                if (ry + step >= 0) {
                    ry += step;
                    m_anchor.ry() -= step;
                }
            }
        } else if (m_current.y() <= rulerBandHeight) {
            const double step = ry - rubberBandAutoscrollStep > 0 ? rubberBandAutoscrollStep : ry;
            ry -= step;
            m_anchor.ry() += step;
        }
        scrollTo(rx, ry);
    }
    // Sorting the corners gives the band a positive size even when it was dragged left or up.
    m_dragRect = QRectF(QPointF(std::min(m_anchor.x(), m_current.x()), std::min(m_anchor.y(), m_current.y())),
                        QPointF(std::max(m_anchor.x(), m_current.x()), std::max(m_anchor.y(), m_current.y())));
    update();
    const auto delegate = m_delegate.get();
    const auto found = delegate ? delegate->overlayKeyframesIntersectedByRect(this, m_dragRect) : std::nullopt;
    // Without a delegate, or with no row under the band, this stays empty. It's still handed to
    // the manager, so a band that covers nothing is reported like any other.
    std::vector<KeyframePtr> selection;
    if (found)
        selection.assign(found->begin(), found->end());
    doc->keyframeManager()->selectKeyframes(selection);
}

void ZLTimelineMarkersOverlay::endRubberBand()
{
    m_autoscrollTimer.stop();
    // paintEvent takes a null rectangle to mean that there is no band to draw.
    m_dragRect = QRectF();
    update();
    snapPlayheadToTick();
}

// ---------------------------------------------------------------- skim bar

double ZLTimelineMarkersOverlay::skimBarX() const
{
    const auto tm = m_timeManager.lock();
    // When the bar isn't to be shown this gives a position left of the overlay, so paintEvent can
    // draw it without testing for that case.
    if (!tm || !ZLAppPreferences::showsTimelineSkimbar() || tm->isPlayingBack() || draggingPlayhead())
        return -10.0;
    return overlayXOfTime(tm->skimPositionInMS());
}

// updateSkim and endSkim call this after changing the skim position, so that the layers of the
// selected elements get redrawn. Elements without a layer are skipped.
void ZLTimelineMarkersOverlay::markSelectedElementsDirty()
{
    const auto doc = document();
    if (!doc || !doc->selectionManager())
        return;
    for (const auto& element : doc->selectionManager()->selectedElements())
        if (element && element->viewLayer())
            element->viewLayer()->setDirty(true);
}

void ZLTimelineMarkersOverlay::updateSkim(double x)
{
    const auto tm = m_timeManager.lock();
    if (!tm || isSetupMode() || tm->isPlayingBack())
        return;
    // With the bar switched off in the preferences the skim position is tied to the playhead, so
    // no old hover time remains in it.
    if (!ZLAppPreferences::showsTimelineSkimbar()) {
        tm->setUsingSkimbar(false);
        tm->setSkimPositionInMS(tm->playheadPositionInMS());
        return;
    }
    tm->setUsingSkimbar(true);
    tm->setSkimPositionInMS(timeAtOverlayX(x));
    update();
    // Needs no null check: isSetupMode returned false above, which takes both a document and a
    // project.
    const auto doc = document();
    if (!doc->liveRecorder() || doc->liveRecorder()->recordState() != ZLLiveRecordState::Recording)
        markSelectedElementsDirty();
}

void ZLTimelineMarkersOverlay::endSkim()
{
    const auto tm = m_timeManager.lock();
    if (!tm || isSetupMode() || tm->isPlayingBack())
        return;
    // The position returns to the playhead before the layers are marked, so a redraw doesn't find
    // the last hovered time.
    tm->setSkimPositionInMS(tm->playheadPositionInMS());
    tm->setUsingSkimbar(false);
    markSelectedElementsDirty();
    update();
}

void ZLTimelineMarkersOverlay::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // During a drag the pointer may leave with the button held. The gesture goes on, so the skim
    // state is left alone.
    if (m_gesture == Gesture::None)
        endSkim();
    // Sent even in the middle of a drag; the empty value tells the listener that the pointer is no
    // longer over the overlay.
    if (pointerMoved)
        pointerMoved(std::nullopt);
}

// ---------------------------------------------------------------- Key All markers, menus, easing

ZLTimelineMarkersOverlay::KeyframePtr ZLTimelineMarkersOverlay::keyframeForX(double x) const
{
    const auto master = masterTimeline();
    const auto tm = m_timeManager.lock();
    if (!master || !tm)
        return nullptr;
    const KeyframePtr marker = master->keyframeClosestToTimeInMS(timeAtOverlayX(x));
    if (!marker)
        return nullptr;
    // The same rule as the hit tester's keyframeAt: whole points, 10 to either side. Both sides
    // are compared in track coordinates, which is why the scroll offset is added to x.
    const double mx = std::trunc(tm->pointValueFromMS(marker->timeInMS()));
    const double timelineX = x + scrollOffsetInPts();
    return mx - 10 <= timelineX && timelineX <= mx + 10 ? marker : nullptr;
}

// Gives null when neither a marker nor a keyframe is hit, after deleting the menu it had begun.
// The selection is settled before the menu is shown, because the commands act on the selected
// keyframes and know nothing of the point that was clicked.
QMenu* ZLTimelineMarkersOverlay::contextMenuForPoint(QPointF point)
{
    const auto doc = document();
    if (!doc || !doc->keyframeManager())
        return nullptr;
    const auto keyframes = doc->keyframeManager();
    auto* menu = new QMenu(QStringLiteral("Contextual Menu"), this);
    if (point.y() < rulerBandHeight) {
        const KeyframePtr marker = keyframeForX(point.x());
        keyframes->deselectAllKeyframes();
        update();
        if (!marker) {
            delete menu;
            return nullptr;
        }
        keyframes->setSelectionToSingleKeyframe(marker);
        menu->addAction(QStringLiteral("Delete"), this, &ZLTimelineMarkersOverlay::deleteSelectedKeyframes);
        return menu;
    }
    const auto delegate = m_delegate.get();
    const KeyframePtr hit = delegate ? delegate->overlayKeyframeAtLocation(this, point) : nullptr;
    if (!hit) {
        delete menu;
        return nullptr;
    }
    if (hit->liveRecorded()) {
        keyframes->deselectAllKeyframes();
        const auto first = hit->liveRecordedFirstKF();
        const auto last = hit->liveRecordedLastKF();
        const auto tm = m_timeManager.lock();
        // The hit tester's liveRunEndInMS follows the same rule: a run without a closing keyframe
        // reaches to the playhead, but not to less than the clicked keyframe's time. The two
        // should be kept alike.
        const int32_t end = last ? last->timeInMS() : std::max(hit->timeInMS(), tm ? tm->playheadPositionInMS() : 0);
        if (const auto timeline = hit->timeline())
            keyframes->selectKeyframes(
                timeline->keyframesBetweenStartTime(first ? first->timeInMS() : hit->timeInMS(), end));
        menu->addAction(QStringLiteral("Delete"), this, &ZLTimelineMarkersOverlay::deleteSelectedKeyframes);
        return menu;
    }
    // A click on a selected keyframe keeps the whole selection, so the command applies to all of
    // it.
    if (!keyframes->keyframeIsSelected(hit))
        keyframes->setSelectionToSingleKeyframe(hit);
    const auto timeline = hit->timeline();
    if (timeline && timeline->propertyType() != ZLKeyedPropertyType::ChildrenZPositions)
        menu->addAction(hit->easingMode() == ZLPropertyKeyframeEasingMode::Instant ? QStringLiteral("Make Tweened Keyframe")
                                                                                    : QStringLiteral("Make Instant Keyframe"),
                        this, &ZLTimelineMarkersOverlay::switchTransitionType);
    menu->addAction(QStringLiteral("Delete"), this, &ZLTimelineMarkersOverlay::deleteSelectedKeyframes);
    return menu;
}

void ZLTimelineMarkersOverlay::deleteSelectedKeyframes()
{
    const auto doc = document();
    if (!doc)
        return;
    // The loop runs over its own list, so deleting a keyframe can't disturb it even if that
    // changes the selection.
    const auto selected = doc->keyframeManager()->selectedKeyframes();
    for (const auto& keyframe : selected)
        if (const auto timeline = keyframe->timeline())
            timeline->deleteKeyframe(keyframe);
    update();
}

void ZLTimelineMarkersOverlay::switchTransitionType()
{
    const auto doc = document();
    if (!doc)
        return;
    const auto selected = doc->keyframeManager()->selectedKeyframes();
    // One Instant keyframe is enough to turn the whole selection Linear. A mixed selection
    // therefore becomes all Linear the first time and all Instant the second.
    const bool anyInstant = std::any_of(selected.begin(), selected.end(), [](const KeyframePtr& k) {
        return k->easingMode() == ZLPropertyKeyframeEasingMode::Instant;
    });
    const auto mode = anyInstant ? ZLPropertyKeyframeEasingMode::Linear : ZLPropertyKeyframeEasingMode::Instant;
    for (const auto& keyframe : selected)
        keyframe->setEasingMode(mode);
    update();
}

void ZLTimelineMarkersOverlay::tweenSelectionDidChange(int64_t easingMode)
{
    const auto doc = document();
    if (!doc)
        return;
    // The number is cast to the enum without a check, so the selector has to send values the enum
    // defines. The mode goes to each selected tween, not just the one whose easing the popover
    // shows.
    const auto tweens = doc->keyframeManager()->selectedTweens();
    for (const auto& tween : tweens)
        tween->setEasingMode(ZLPropertyKeyframeEasingMode(easingMode));
}

void ZLTimelineMarkersOverlay::tweenSelectionShouldDismiss()
{
    m_easingPopover->hide();
}

// Pressing Shift or Control hides the popover so that more tweens can be picked. Once neither is
// held it opens at the pointer, provided a tween is selected.
void ZLTimelineMarkersOverlay::flagsChanged(Qt::KeyboardModifiers held)
{
    const auto doc = document();
    if (extendsSelection(held))
        m_easingPopover->hide();
    else if (doc && !doc->keyframeManager()->selectedTweens().empty())
        showEasingPopover(mapFromGlobal(QCursor::pos()));
}

// ---------------------------------------------------------------- drawing

void ZLTimelineMarkersOverlay::paintEvent(QPaintEvent*)
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    QPainter painter(this);
    const auto theme = ZLDThemeManager::currentTheme();
    const auto doc = document();
    const auto keyframes = doc ? doc->keyframeManager() : nullptr;
    if (const auto master = masterTimeline()) {
        const QColor barColor = theme ? theme->keyAllTimebarColor() : QColor(Qt::black);
        for (const auto& marker : master->keyframesSortedByTime()) {
            double x = overlayXOfTime(marker->timeInMS());
            if (!(x > 0.0))
                x = 1.0;
            painter.setPen(QPen(barColor, 1.0));
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
            // The 15-point box is centred on the marker's time: at x 100 it runs from 92.5 to
            // 107.5.
            const double left = overlayXOfTime(marker->timeInMS()) - 7.5;
            QColor fill = Qt::white;
            QColor stroke = Qt::black;
            if (keyframes && keyframes->keyframeIsSelected(marker)) {
                // A factor of 200 halves the brightness, so a selected marker's white box turns
                // mid grey.
                fill = fill.darker(200);
                stroke = QColor(0, 0, 0);
            }
            painter.setRenderHint(QPainter::Antialiasing);
            QPainterPath box;
            box.addRoundedRect(QRectF(left, 0, 15, 15), 3, 3);
            painter.fillPath(box, fill);
            QPainterPath diamond;
            diamond.moveTo(left, 7.5);
            diamond.lineTo(left + 7.5, 0);
            diamond.lineTo(left + 15, 7.5);
            diamond.lineTo(left + 7.5, 15);
            diamond.closeSubpath();
            painter.setPen(QPen(stroke, 1.0));
            painter.drawPath(diamond);
            // Switched off again so that the next marker's vertical line is drawn without
            // smoothing.
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    if (!m_dragRect.isNull()) {
        // Cut at the ruler band for drawing only. Scrolling down can carry the anchor above that
        // edge, and the selection still uses the uncut rectangle.
        QRectF band = m_dragRect;
        if (band.top() < rulerBandHeight)
            band.setTop(rulerBandHeight);
        painter.setPen(QPen(QColor(64, 64, 64, 178), 1.0));
        painter.setBrush(QColor(192, 192, 192, 178));
        painter.drawRect(band);
    }
    painter.setPen(QPen(QColor(Qt::blue), 1.0));
    const double skim = skimBarX();
    // The half point puts the one-point pen on the middle of a pixel column at normal scale,
    // instead of on the border between two.
    painter.drawLine(QPointF(skim + 0.5, 0), QPointF(skim + 0.5, height()));
    const QColor playheadColor = theme ? theme->animateSelectedColor() : QColor(214, 20, 20);
    // Drawn last, so the playhead stays visible over the markers, the band and the skim bar.
    const double x = overlayXOfTime(timeManager->playheadPositionInMS());
    painter.setPen(QPen(playheadColor, 1.0));
    painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
}
