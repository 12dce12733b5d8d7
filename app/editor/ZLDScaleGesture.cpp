/*
 * Scales the selection by turning the pointer's distance from a fixed point on the grabbed element
 * into a target net scale. begin() settles which axes are involved, the fixed point and the start
 * positions; each step() adds the change since the previous target to the own scale of every
 * selected element. Depending on the mode, scaleElement() writes setup scales, keyframes or
 * recorded keyframes, and restorePositions() afterwards undoes the movement when elements scale in
 * place. The header also routes modifier changes to step(), so Shift and Option take effect
 * without a mouse move.
 */
#include "app/editor/ZLDScaleGesture.h"

#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorWindow.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementEditBatch.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <cmath>

namespace {

// The codes run row by row: 10, 11, 12 along the top, 13 and 14 at the sides, 15, 16, 17 along the
// bottom. A corner therefore answers true for one horizontal and one vertical test, and a side
// handle for just one.
bool isLeft(ZaltroEditorLocation c) { return c == 10 || c == 13 || c == 15; }
bool isRight(ZaltroEditorLocation c) { return c == 12 || c == 14 || c == 17; }
bool isTop(ZaltroEditorLocation c) { return c == 10 || c == 11 || c == 12; }
bool isBottom(ZaltroEditorLocation c) { return c == 15 || c == 16 || c == 17; }

// The net scale an axis reaches when its handle is at `distance` from the fixed point, in the
// element's unscaled space; the previous target when the axis has no size or no scale (the
// result would not be a number).
double targetScale(double distance, double length, double netScale, double previous)
{
    // Both zeros are caught before the divisions below.
    if (length == 0.0 || netScale == 0.0)
        return previous;
    // A length of 100 at net scale 2 with the handle at distance 150 gives 150 / (100 / 2) = 3. A
    // pointer beyond the fixed point makes the distance negative, and the scale with it.
    const double target = distance / (length / netScale);
    return std::isfinite(target) ? target : previous;
}

} // namespace

// Without a layer m_grabbed stays null and begin() refuses.
ZLDScaleGesture::ZLDScaleGesture(ZLDEditorView& view, const std::shared_ptr<ZLLayer>& layer, ZaltroEditorLocation location)
    : ZLDEditorGesture(view)
    , m_grabbed(layer ? layer->element() : nullptr)
    , m_location(location)
{
}

QPointF ZLDScaleGesture::resizeAnchorForEventLocation(ZaltroEditorLocation location)
{
    // Unit coordinates with y growing from the top handles to the bottom ones; a code outside 10
    // to 17 is treated like 10.
    switch (location) {
    case 10:
        return {1.0, 1.0};
    case 11:
        return {0.5, 1.0};
    case 12:
        return {0.0, 1.0};
    case 13:
        return {1.0, 0.5};
    case 14:
        return {0.0, 0.5};
    case 15:
        return {1.0, 0.0};
    case 16:
        return {0.5, 0.0};
    case 17:
        return {0.0, 0.0};
    default:
        return {1.0, 1.0};
    }
}

bool ZLDScaleGesture::begin()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLProject> model = project();
    if (!doc || !model || !m_grabbed)
        return false;
    const std::vector<std::shared_ptr<ZLElement>> selected = selectedElements();
    bool anyLocked = false;
    for (const std::shared_ptr<ZLElement>& element : selected)
        anyLocked = anyLocked || element->scalesLocked();
    // One locked element is enough to rule out single-axis mode, because keeping its proportions
    // changes both scales even from a side handle.
    m_xOnly = !anyLocked && (m_location == 13 || m_location == 14);
    m_yOnly = !anyLocked && (m_location == 11 || m_location == 16);

    if (!model->isSetupMode() && view().wc()) {
        const LiveRecordTimelineType mask = m_xOnly ? 5 : m_yOnly ? 10 : 15;
        // Asked before recording and the undo group start, so a refusal leaves neither open.
        if (view().wc()->warnIfNecessaryForTimelines(mask))
            return false;
    }
    startLiveRecording(m_xOnly ? 1 : m_yOnly ? 2 : 3, false, false, true);
    openUndoGroup(QStringLiteral("Scale"));

    m_setupMode = model->isSetupMode();
    const int32_t t = playhead();
    // These are what restorePositions() puts back, so they are taken before the first step can
    // move anything.
    m_startPositions.take(selected, [&](const ZLElement& element) {
        return m_setupMode ? element.position() : ZLElementKeyframes::translationAtTimeInMS(element, t);
    });

    m_resizeAnchor = resizeAnchorForEventLocation(m_location);
    // In the grabbed element's own coordinates: handle 14 on a 200 by 100 element gives (0, 50),
    // the middle of the left edge.
    m_fixedPoint = QPointF(m_grabbed->size().width() * m_resizeAnchor.x(), m_grabbed->size().height() * m_resizeAnchor.y());
    m_previousTarget = m_setupMode ? m_grabbed->netScale() : m_grabbed->netScaleAtTimeInMS(t);
    m_recording = isRecording();
    // close() clears this flag again.
    view().setInScaleTransform(true);
    return true;
}

void ZLDScaleGesture::step()
{
    // The move's changes of every selected element are one undo record and one call to the listeners.
    const ZLElementEditBatchScope batch(project());
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || finished())
        return;
    const int32_t t = playhead();
    // If the recording begun with the gesture has ended, going on would write ordinary keyframes,
    // so the gesture ends too.
    if (m_recording && !isRecording()) {
        finishEarly();
        return;
    }
    const QPointF mouse = view().cursorLocationInCanvas();
    const QPointF p = m_setupMode ? m_grabbed->convertToElement(mouse) : m_grabbed->convertToElement(mouse, t);
    const QPointF n = m_setupMode ? m_grabbed->netScale() : m_grabbed->netScaleAtTimeInMS(t);
    const double w = m_grabbed->size().width();
    const double h = m_grabbed->size().height();

    // An axis the handle does not drive keeps its present net scale as its target.
    QPointF target = n;
    if (isLeft(m_location))
        target.setX(targetScale(m_fixedPoint.x() - p.x(), w, n.x(), m_previousTarget.x()));
    if (isRight(m_location))
        target.setX(targetScale(p.x() - m_fixedPoint.x(), w, n.x(), m_previousTarget.x()));
    if (isTop(m_location))
        target.setY(targetScale(m_fixedPoint.y() - p.y(), h, n.y(), m_previousTarget.y()));
    if (isBottom(m_location))
        target.setY(targetScale(p.y() - m_fixedPoint.y(), h, n.y(), m_previousTarget.y()));

    // Only the increment since the last step is handed on, and it is added, not multiplied: going
    // from 1.2 to 1.5 takes an element at scale 2 to 2.3.
    QPointF delta = target - m_previousTarget;
    if (const std::shared_ptr<ZLElement> parent = m_grabbed->parentElement()) {
        // Under a parent with a negative net scale on an axis, a net change of 0.2 has to be
        // applied as -0.2.
        const QPointF parentScale = parent->netScale();
        if (parentScale.x() < 0.0)
            delta.setX(-delta.x());
        if (parentScale.y() < 0.0)
            delta.setY(-delta.y());
    }
    const bool recording = isRecording();
    const std::vector<std::shared_ptr<ZLElement>>& selected = currentSelection();
    // Recording writes scale keyframes alone, so there are no positions to put back.
    const bool positionsRestored = !recording && (view().isOptionKeyDown() || selected.size() > 1);
    for (std::size_t i = 0; i < selected.size(); ++i)
        scaleElement(*selected[i], delta, m_setupMode, t, recording, positionsRestored, m_startPositions.valueAt(i));
    if (positionsRestored)
        restorePositions(m_setupMode, t);
    // The next step measures its increment from here; without this the whole change would be added
    // again on every move.
    m_previousTarget = target;
}

void ZLDScaleGesture::scaleElement(ZLElement& element, const QPointF& delta, bool setupMode, int32_t t, bool recording,
                                   bool positionRestored, const std::optional<QPointF>& start)
{
    const QPointF s = setupMode ? element.scale() : ZLElementKeyframes::scaleAtTimeInMS(element, t);
    QPointF n = s + delta;
    if (element.scalesLocked() || view().isShiftKeyDown()) {
        // The ratio comes from the setup scale even in animate mode. A zero scale on either axis
        // would give 0 or a value that is not finite, so 1 is used instead.
        double ratio = element.scale().x() / element.scale().y();
        if (!std::isfinite(ratio) || ratio == 0.0)
            ratio = 1.0;
        // The height leads when x has not changed or a top or bottom handle is held; otherwise the
        // width leads. At scale (2, 1) the ratio is 2, so a new x of 2.4 gives y 1.2.
        if (n.x() == element.scale().x() || m_location == 11 || m_location == 16)
            n.setX(ratio * n.y());
        else
            n.setY(n.x() / ratio);
    }
    if (recording) {
        std::vector<std::shared_ptr<ZLPropertyKeyframe>> written;
        // A side handle leaves the other axis without a keyframe.
        if (!m_yOnly)
            written.push_back(ZLElementKeyframes::setXScaleAtTimeInMS(element, n.x(), t, true));
        if (!m_xOnly)
            written.push_back(ZLElementKeyframes::setYScaleAtTimeInMS(element, n.y(), t, true));
        for (const std::shared_ptr<ZLPropertyKeyframe>& keyframe : written) {
            if (keyframe)
                keyframe->setLiveRecorded(true);
        }
        return;
    }
    const QPointF anchor = element.anchorPoint();
    if (setupMode && positionRestored && start) {
        // Scaling about the resize anchor only moves the element, and its position is put back
        // right after: the scale alone is what remains, so it alone is set (one change of each
        // element instead of four on every move of a scale of thousands).
        element.setScale(n);
    } else if (setupMode) {
        // The anchor is moved to the fixed point for the scaling and then put back, so the order
        // of these three calls matters.
        element.setAnchorPoint(m_resizeAnchor);
        element.setScale(n);
        element.setAnchorPoint(anchor);
    } else {
        // The same sequence as in setup mode, written at time `t`.
        ZLElementKeyframes::setAnchorPointAtTimeInMS(element, m_resizeAnchor, t);
        ZLElementKeyframes::setXScaleAtTimeInMS(element, n.x(), t, false);
        ZLElementKeyframes::setYScaleAtTimeInMS(element, n.y(), t, false);
        ZLElementKeyframes::setAnchorPointAtTimeInMS(element, anchor, t);
    }
}

void ZLDScaleGesture::restorePositions(bool setupMode, int32_t t)
{
    const std::vector<std::shared_ptr<ZLElement>>& selected = currentSelection();
    for (std::size_t i = 0; i < selected.size(); ++i) {
        // An element selected after the gesture began has no start position and stays where
        // scaling left it.
        const std::optional<QPointF>& start = m_startPositions.valueAt(i);
        if (!start)
            continue;
        ZLElement& element = *selected[i];
        if (setupMode) {
            element.setPosition(*start);
        } else {
            ZLElementKeyframes::setXTranslationAtTimeInMS(element, start->x(), t, false);
            ZLElementKeyframes::setYTranslationAtTimeInMS(element, start->y(), t, false);
        }
    }
}

const std::vector<std::shared_ptr<ZLElement>>& ZLDScaleGesture::currentSelection()
{
    // Has to run before valueAt(), whose indexes refer to the list lined up here.
    return m_startPositions.lineUp(selection().get());
}

void ZLDScaleGesture::close()
{
    stopLiveRecording();
    view().setInScaleTransform(false);
}
