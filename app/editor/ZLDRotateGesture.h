#pragma once
// Turns the selected elements by the angle the mouse sweeps around the anchor point of the element
// selected last: setup rotations in setup mode, rotation keyframes at the playhead in animate mode,
// live-recorded while recording runs. Each element turns about its own anchor point; a parent
// mirrored on one axis reverses its turn. With Shift held each element's rotation lands on a
// multiple of 15 degrees. The cursor turns towards the mouse.
#include "app/editor/ZLDEditorGesture.h"
#include "app/editor/ZLDSelectionValues.h"

class ZLDRotateGesture : public ZLDEditorGesture {
public:
    using ZLDEditorGesture::ZLDEditorGesture;

    // The step of rotations made with Shift held: 15 degrees, in single precision.
    static constexpr float kSnapStep = 0.2617994f;
    // `radians` on the nearest multiple of the step, halves away from zero.
    static double snappedRotation(double radians);

    bool begin() override;
    void step() override;

protected:
    void close() override;

private:
    struct Turning {
        QPointF parentNetScale;
        double rotationAtReference = 0.0;
    };
    double rotationOf(const ZLElement& element) const;

    QPointF m_centre;
    QPointF m_reference;
    bool m_setupMode = true;
    bool m_recording = false;
    // Per element selected when the gesture began.
    ZLDSelectionValues<Turning> m_elements;
};
