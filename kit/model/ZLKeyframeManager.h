#pragma once
// The document's keyframe and tween selection, as the project reaches it.
class ZLKeyframeManager {
public:
    virtual ~ZLKeyframeManager() = default;
    virtual void deselectAllKeyframes() = 0;
    virtual void deselectAllTweens() = 0;
};
