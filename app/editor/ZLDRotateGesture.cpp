/*
 * Turns the selection by following the pointer around a fixed centre. begin() stores the centre,
 * the reference point and, for each selected element, its rotation and its parent's net scale.
 * step() measures the sweep from the reference point, applies it to the stored rotations and
 * writes setup rotations or keyframes. Without Shift the reference point and the stored rotations
 * then advance together; with Shift both stay where they are.
 */
#include "app/editor/ZLDRotateGesture.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorWindow.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementEditBatch.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <cmath>
#include <numbers>

namespace {

// The signed angle from the direction of `q` to that of `s` (both about the origin), in -pi to pi.
float angleBetween(const QPointF& s, const QPointF& q)
{
    // Turns `s` back by the direction of `q` and reads the angle that is left. With `s` (1, 0) and
    // `q` (0, 1) the result is -pi/2, which is why step() subtracts it to turn along with the
    // pointer.
    const double turn = -std::atan2(q.y(), q.x());
    const double x = s.x() * std::cos(turn) - s.y() * std::sin(turn);
    const double y = s.x() * std::sin(turn) + s.y() * std::cos(turn);
    return float(std::atan2(y, x));
}

} // namespace

double ZLDRotateGesture::snappedRotation(double radians)
{
    // For example, 0.4 radians is about 1.53 steps, which rounds to 2 and gives about 0.5236.
    return double(std::round(float(radians) / kSnapStep) * kSnapStep);
}

double ZLDRotateGesture::rotationOf(const ZLElement& element) const
{
    return m_setupMode ? element.zRotation() : ZLElementKeyframes::zRotationAtTimeInMS(element, playhead());
}

bool ZLDRotateGesture::begin()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLProject> model = project();
    if (!doc || !model)
        return false;
    m_centre = view().eventAnchorPointOnCanvas();
    m_reference = view().cursorLocationInCanvas();
    m_setupMode = model->isSetupMode();
    // Refusing here, before recording starts and the undo group opens, returns with neither begun.
    if (!m_setupMode && view().wc() && view().wc()->warnIfNecessaryForTimelines(LiveRecordTimelineTypeZRotation))
        return false;
    startLiveRecording(LiveRecordTimelineTypeZRotation, false, true, false);
    openUndoGroup();

    const int32_t t = playhead();
    const std::vector<std::shared_ptr<ZLElement>> selected = selectedElements();
    // rotationOf() depends on m_setupMode, so the mode has to be set before the values are taken.
    m_elements.take(selected, [&](const ZLElement& element) {
        const std::shared_ptr<ZLElement> parent = element.parentElement();
        const QPointF parentScale = !parent ? QPointF(1, 1) : m_setupMode ? parent->netScale() : parent->netScaleAtTimeInMS(t);
        return Turning{parentScale, rotationOf(element)};
    });
    m_recording = isRecording();
    return true;
}

void ZLDRotateGesture::step()
{
    // The move's changes of every selected element are one undo record and one call to the listeners.
    const ZLElementEditBatchScope batch(project());
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || finished())
        return;
    // A recording that ran at the start and has stopped since ends the gesture before this move
    // writes anything.
    if (m_recording && !isRecording()) {
        finishEarly();
        return;
    }
    const QPointF q = view().cursorLocationInCanvas();
    const float a = angleBetween(m_reference - m_centre, q - m_centre);
    const bool snapping = view().isShiftKeyDown();

    // In degrees: 0 when the mouse is straight along +y from the centre, 90 when it is straight
    // along +x.
    const float towardsMouse = float(-std::atan2(m_centre.x() - q.x(), q.y() - m_centre.y()) * 180.0 / std::numbers::pi);
    ZLDCursorController::applyCursor(&view(), ZLDCursorController::rotateCursorRotatedBy(towardsMouse));

    const int32_t t = playhead();
    const bool recording = isRecording();
    const std::vector<std::shared_ptr<ZLElement>>& selected = m_elements.lineUp(selection().get());
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // Empty for an element selected after the gesture began: it has no starting rotation, so
        // it is left alone.
        std::optional<Turning>& turning = m_elements.valueAt(i);
        if (!turning)
            continue;
        const std::shared_ptr<ZLElement>& element = selected[i];
        const QPointF parentScale = turning->parentNetScale;
        // Only one negative axis reverses the turn; with both negative, as in (-1, -1), the
        // direction stays.
        const bool mirrored = (parentScale.x() < 0.0) != (parentScale.y() < 0.0);
        const double angle = mirrored ? -double(a) : double(a);
        // Measured from the rotation the element had when the reference point was last taken,
        // so that the sweep is never counted twice.
        double rotation = turning->rotationAtReference - angle;
        if (snapping)
            rotation = snappedRotation(rotation);
        if (m_setupMode) {
            element->setZRotation(rotation);
        } else if (const std::shared_ptr<ZLPropertyKeyframe> keyframe =
                       ZLElementKeyframes::setZRotationAtTimeInMS(*element, rotation, t, m_recording)) {
            keyframe->setLiveRecorded(recording);
        }
        // While snapping, the unsnapped base is kept, so small moves add up until they reach the
        // next multiple instead of being rounded away one by one.
        if (!snapping)
            turning->rotationAtReference = rotation;
    }
    if (!snapping)
        m_reference = q;
}

void ZLDRotateGesture::close() { stopLiveRecording(); }
