#pragma once
// The receiving side of a keyframe manager: one call per keyframe or tween that joins or leaves
// the selection. Every listener takes the keyframe calls; the tween calls are optional.
// A tween is named by the keyframe that ends it.
#include <memory>

class ZLKeyframeManager;
class ZLPropertyKeyframe;

class ZLKeyframeManagerSelectionListener {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

    virtual ~ZLKeyframeManagerSelectionListener() = default;

    virtual void keyframeSelectionManagerDidSelectKeyframe(ZLKeyframeManager& manager, const KeyframePtr& keyframe) = 0;
    virtual void keyframeSelectionManagerDidDeselectKeyframe(ZLKeyframeManager& manager, const KeyframePtr& keyframe) = 0;
    virtual void keyframeManagerDidSelectTween(ZLKeyframeManager& /*manager*/, const KeyframePtr& /*tween*/) {}
    virtual void keyframeManagerDidDeselectTween(ZLKeyframeManager& /*manager*/, const KeyframePtr& /*tween*/) {}
};
