#pragma once
// Scales the selected elements from one of the eight handles of the grabbed element (location
// codes 10 to 17): setup scales in setup mode, x and y scale keyframes at the playhead in animate
// mode, live-recorded scale keyframes while recording runs. A single element without Option scales
// about the handle opposite the grabbed one; with Option or several elements each scales about its
// own anchor point. Shift (or a scales-locked element) keeps the proportions. One undo step named
// "Scale". A zero size or a zero net scale on an axis leaves that axis unchanged: no value that is
// not a number ever reaches the model or the next step.
#include "app/editor/ZLDEditorGesture.h"
#include "app/editor/ZLDSelectionValues.h"

#include <optional>
#include <vector>

class ZLLayer;

class ZLDScaleGesture : public ZLDEditorGesture {
public:
    ZLDScaleGesture(ZLDEditorView& view, const std::shared_ptr<ZLLayer>& layer, ZaltroEditorLocation location);

    // The unit point of the element that stays in place for a handle: the opposite handle's.
    static QPointF resizeAnchorForEventLocation(ZaltroEditorLocation location);

    bool begin() override;
    void step() override;
    void modifiersChanged() override { step(); }

protected:
    void close() override;

private:
    // Scales one element by `delta`; in setup mode about the resize anchor, unless its position is
    // put back after every step anyway (`positionRestored`).
    // `start`: where the element was when the gesture began, if it was selected then.
    void scaleElement(ZLElement& element, const QPointF& delta, bool setupMode, int32_t t, bool recording, bool positionRestored,
                      const std::optional<QPointF>& start);
    void restorePositions(bool setupMode, int32_t t);
    // The selection as it is now, with the start positions lined up with it.
    const std::vector<std::shared_ptr<ZLElement>>& currentSelection();

    std::shared_ptr<ZLElement> m_grabbed;
    ZaltroEditorLocation m_location;
    QPointF m_resizeAnchor;
    QPointF m_fixedPoint;
    bool m_xOnly = false;
    bool m_yOnly = false;
    bool m_setupMode = true;
    bool m_recording = false;
    QPointF m_previousTarget;
    // Where each selected element was when the gesture began (none for an element selected after).
    ZLDSelectionValues<QPointF> m_startPositions;
};
