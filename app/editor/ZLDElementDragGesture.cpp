/*
 * Drags the selected elements with the mouse, changing positions in setup mode and translations at
 * the playhead otherwise. Beginning a drag opens the undo group, starts live recording and notes
 * where each element was. Every step takes the mouse travel since a reference point, may snap it
 * to guides or lock it to one axis, applies it and moves the reference on. The noted start
 * positions serve the axis lock and the Option key, which swaps the dragged originals for copies
 * and back.
 */
#include "app/editor/ZLDElementDragGesture.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorWindow.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementEditBatch.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <array>
#include <cmath>

namespace {

constexpr LiveRecordTimelineType kPositionTimelines = LiveRecordTimelineTypeXPosition | LiveRecordTimelineTypeYPosition;

// The snapped component for one axis: the first of the nine tests (edges and centre of the moved
// box against the guides 0, middle and end) that holds moves the tested value onto its guide.
double snappedComponent(double delta, double origin, double length, double canvasLength, double tolerance)
{
    // Guides are tried in this order, each against the near edge, centre and far edge. With origin
    // 130, length 100, canvas length 400, delta 15 and tolerance 20, nothing is near 0, but the
    // centre at 195 is near 200. The result is 200 - (130 + 50) = 20, which puts the centre
    // exactly on the guide.
    const std::array<double, 3> guides = {0.0, canvasLength / 2.0, canvasLength};
    const std::array<double, 3> offsets = {0.0, length / 2.0, length};
    for (const double guide : guides) {
        for (const double offset : offsets) {
            if (zl_ValuesAreWithinRange(origin + delta + offset, guide, tolerance))
                return guide - (origin + offset);
        }
    }
    return delta;
}

} // namespace

QPointF ZLDElementDragGesture::deltaSnappedToGuides(const QPointF& delta, const QRectF& box, const QSizeF& canvasSize, double tolerance)
{
    // The axes are tested apart, so a box can snap in one direction and follow the mouse freely in
    // the other.
    return QPointF(snappedComponent(delta.x(), box.x(), box.width(), canvasSize.width(), tolerance),
                   snappedComponent(delta.y(), box.y(), box.height(), canvasSize.height(), tolerance));
}

bool ZLDElementDragGesture::begin()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLProject> model = project();
    if (!doc || !model)
        return false;
    view().update();
    const bool setupMode = model->isSetupMode();
    // A refusal must come before the undo group and the recording are opened, so that nothing is
    // left to close.
    if (!setupMode && view().wc() && view().wc()->warnIfNecessaryForTimelines(kPositionTimelines))
        return false;
    openUndoGroup();

    startLiveRecording(kPositionTimelines, true, false, false);

    m_startOnScreen = view().cursorLocationOnScreen();
    makeRecords(setupMode);
    m_reference = view().cursorLocationInCanvas();
    // Read after startLiveRecording, to learn whether recording is in fact running; step compares
    // against it to notice that recording has ended.
    m_recordingAtStart = isRecording();
    return true;
}

void ZLDElementDragGesture::makeRecords(bool setupMode)
{
    m_records.clear();
    for (const std::shared_ptr<ZLElement>& element : selectedElements()) {
        // The noted value is of the kind the drag will change: the model position in setup mode,
        // the translation at the playhead otherwise.
        const QPointF position = setupMode ? element->position() : ZLElementKeyframes::translationAtTimeInMS(*element, playhead());
        m_records.push_back(Record{element, nullptr, position});
    }
}

void ZLDElementDragGesture::step()
{
    // The move's changes of every selected element are one undo record and one call to the listeners.
    const ZLElementEditBatchScope batch(project());
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLProject> model = project();
    if (!doc || !model)
        return;
    // A drag that began while recording ends as soon as recording stops; its remaining moves would
    // otherwise be applied as unrecorded edits.
    if (m_recordingAtStart && !isRecording()) {
        finishEarly();
        return;
    }
    const bool setupMode = model->isSetupMode();
    const bool snapping = ZLAppPreferences::showsGuidelines() && selectedElements().size() == 1 && setupMode;
    if (setupMode)
        optionDuplication();
    // Fetched after optionDuplication, which may just have replaced the selection with the copies
    // or the originals.
    const std::vector<std::shared_ptr<ZLElement>> selected = selectedElements();
    QRectF box = BoundingRectForElements(selected, *model);
    const QPointF current = view().cursorLocationInCanvas();
    // Asked again on each step, since the playhead may have moved into recorded keyframes after
    // the drag began.
    if (!setupMode && view().wc() && view().wc()->warnIfNecessaryForTimelines(kPositionTimelines)) {
        finishEarly();
        return;
    }

    const QPointF m = current - m_reference;
    QPointF moved = m;
    if (snapping) {
        // Dividing by the magnification keeps the snapping distance at 20 units on screen: 10
        // canvas units at zoom 2, 40 at zoom 0.5.
        const double tolerance = 20.0 / view().magnificationFactor();
        moved = deltaSnappedToGuides(m, box, model->canvas()->size(), tolerance);
        // On a snapped axis the reference advances by the distance applied, which keeps the rest
        // of the mouse travel for later steps. With the box at 10 and the reference at 100, a
        // mouse at 93 snaps the box to 0 and sets the reference to 90. At 95 the travel of 5 still
        // snaps; at 115 it is 25, so the box goes to 25, again 15 from its start like the mouse.
        m_reference.setX(moved.x() == m.x() ? current.x() : m_reference.x() + moved.x());
        m_reference.setY(moved.y() == m.y() ? current.y() : m_reference.y() + moved.y());
    } else {
        m_reference = current;
    }

    if (view().isShiftKeyDown()) {
        // The axis is picked once per press of Shift, from the whole screen travel since the drag
        // began. Travel of (3, -8) locks x and leaves a vertical move; a tie locks x too.
        // Releasing Shift lets the next press choose anew.
        if (!m_axisChosen) {
            const QPointF v = view().cursorLocationOnScreen() - m_startOnScreen;
            m_lockX = std::abs(v.y()) >= std::abs(v.x());
            m_axisChosen = true;
        }
        moved = deltaLockedToAxis(moved, m_lockX);
    } else {
        m_axisChosen = false;
    }

    // Runs after the lock, which has already put the locked coordinate back to its start and
    // zeroed that part of the delta.
    ZLPositionCalculator::updateElementsWithDelta(selected, moved, setupMode, playhead(), isRecording());
    box.translate(moved);
    if (!isRecording())
        view().editorLayer()->layoutGuidesForBoundingBox(box);
}

QPointF ZLDElementDragGesture::deltaLockedToAxis(const QPointF& delta, bool lockX)
{
    const std::shared_ptr<ZLProject> model = project();
    const bool setupMode = model && model->isSetupMode();
    const bool recording = isRecording();
    const int32_t t = playhead();
    for (const Record& record : m_records) {
        ZLElement& element = *record.orgItem;
        if (setupMode) {
            const QPointF p = element.position();
            element.setPosition(lockX ? QPointF(record.orgPosition.x(), p.y()) : QPointF(p.x(), record.orgPosition.y()));
            continue;
        }
        // Read before either setter runs, so that the free axis is written back with the value it
        // had. The locked axis gets its noted start value.
        const QPointF translation = ZLElementKeyframes::translationAtTimeInMS(element, t);
        if (lockX) {
            ZLElementKeyframes::setXTranslationAtTimeInMS(element, record.orgPosition.x(), t, recording);
            ZLElementKeyframes::setYTranslationAtTimeInMS(element, translation.y(), t, recording);
        } else {
            ZLElementKeyframes::setYTranslationAtTimeInMS(element, record.orgPosition.y(), t, recording);
            ZLElementKeyframes::setXTranslationAtTimeInMS(element, translation.x(), t, recording);
        }
    }
    return lockX ? QPointF(0.0, delta.y()) : QPointF(delta.x(), 0.0);
}

void ZLDElementDragGesture::optionDuplication()
{
    const bool option = view().isOptionKeyDown();
    // Called on each step but acts only when the Option key's state differs from m_copiesMade, so
    // holding the key makes one set of copies.
    if (option && !m_copiesMade) {
        if (selection()->selectionContainsMask()) {
            for (const Record& record : m_records) {
                if (record.altItem)
                    record.altItem->setPosition(record.orgItem->position());
                record.orgItem->setPosition(record.orgPosition);
            }
            // The records are rebuilt so that a selected mask is represented by its parent: the
            // masked element is what gets copied, not the mask alone.
            m_records.clear();
            for (std::shared_ptr<ZLElement> element : selectedElements()) {
                if (element->isMask() && element->parentElement())
                    element = element->parentElement();
                m_records.push_back(Record{element, nullptr, element->position()});
            }
        }
        createCopies();
        m_copiesMade = true;
    } else if (!option && m_copiesMade) {
        removeCopies();
        m_copiesMade = false;
    }
}

// Where an element is shown now: its layer's position once synced; the model's setup position is
// what the next tick shows.
void ZLDElementDragGesture::createCopies()
{
    const std::shared_ptr<ZLProject> model = project();
    selection()->deselectAllElements();
    std::vector<std::shared_ptr<ZLElement>> copies;
    for (Record& record : m_records) {
        // Elements are duplicated one at a time to pair each record with its own copy. A record
        // for which nothing was made keeps no copy and is left out of the new selection.
        const std::vector<std::shared_ptr<ZLElement>> made = model->duplicateItems({record.orgItem}, 0.0f);
        if (made.empty())
            continue;
        const std::shared_ptr<ZLElement>& copy = made.front();
        record.altItem = copy;
        // The copy must take the dragged position before the original gives it up. An original
        // dragged from (10, 10) to (40, 10) leaves its copy at (40, 10) and returns to (10, 10).
        copy->setPosition(record.orgItem->position());
        record.orgItem->setPosition(record.orgPosition);
        copies.push_back(copy);
    }
    // With the copies selected, the rest of this step and the following ones move them while the
    // originals stay behind.
    selection()->selectElements(copies);
}

void ZLDElementDragGesture::removeCopies()
{
    selection()->deselectAllElements();
    for (Record& record : m_records) {
        if (record.altItem) {
            // The original takes over the copy's place before the copy is removed, so the drag
            // goes on from where the user sees it.
            record.orgItem->setPosition(record.altItem->position());
            if (record.altItem->viewLayer())
                record.altItem->viewLayer()->removeFromSuperlayer();
            record.altItem->removeFromParentElement();
            record.altItem.reset();
        }
        selection()->selectElement(record.orgItem);
    }
}

// Takes down the guides that step laid out and ends the recording that begin started.
void ZLDElementDragGesture::close()
{
    view().editorLayer()->hideGuides();
    stopLiveRecording();
}
