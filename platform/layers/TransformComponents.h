#pragma once
// An affine transform split into the components that the transform key paths animate:
// scale, then rotation, then translation (in that order of application). Animating one component
// of a layer's transform replaces that component and composes the transform again, so a translation
// moves the layer in its superlayer's space whatever its rotation and scale.
#include <QTransform>

namespace platform {

struct TransformComponents {
    double scaleX = 1.0;
    double scaleY = 1.0;
    double rotation = 0.0; // radians
    double translationX = 0.0;
    double translationY = 0.0;

    // Skew is dropped; a mirrored transform gives a negative scaleY.
    static TransformComponents decompose(const QTransform& t);
    QTransform compose() const;
};

} // namespace platform
