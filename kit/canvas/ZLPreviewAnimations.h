#pragma once
// Playing an animation on a preview package and taking it off again. Every property timeline of
// every animated element that has layers in the package adds the keyframe animation it builds to
// the one of the element's four preview layers that its property belongs to (rotation, opacity, both
// translations and the stacking order on the root layer, the scales on their scale layers, the
// image on the contents layer), under the key made of the animation's name and the property
// ("Walk_Translation.X"). Removing uses the keys of the animation's current name, so an animation
// renamed in between stays on the layers.
//
// Both run on the caller's thread and keep no state. Elements without layers in the package,
// elements without timelines and timelines that yield no animation (the canvas, no keyframes) are
// skipped silently; their layers keep the package's setup values.
#include "kit/canvas/ZLPreviewPackage.h"

class ZLAnimation;

class ZLPreviewAnimations {
public:
    ZLPreviewAnimations() = delete;

    // `beginTime` in the layers' time base: 0 starts the animations when they are added;
    // platform::KeyframeAnimation::kBeginTimeAtZero at time zero of the layers' clock. An animation
    // already under the same key on a layer is replaced.
    static void applyToPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package,
                                      double beginTime = 0.0);
    static void removeFromPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package);
};
