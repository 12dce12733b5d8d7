#pragma once
// Playing timelines on layers: the keyframe animations that ZLKeyedPropertyTimeline::animation
// builds (defined in ZLTimelineAnimations.cpp), added to plain layers by element identifier.
#include <QHash>
#include <QString>
#include <memory>

class ZLAnimation;
namespace platform { class Layer; }

class ZLTimelineAnimations {
public:
    using LayersByElementIdentifier = QHash<QString, std::shared_ptr<platform::Layer>>;

    // Adds the keyframe animation of every timeline of `animation` that yields one to the layer of
    // the timeline's element, under the timeline's key for the animation's name, starting at
    // `beginTime` (platform::KeyframeAnimation::kBeginTimeAtZero: time zero of the layers' clock).
    // Elements without a layer in the table are left out. Answers how many animations were added.
    static int applyToLayers(const ZLAnimation& animation, const LayersByElementIdentifier& layers, double beginTime);
};
