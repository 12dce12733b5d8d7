#pragma once
// The document's canvas video composition, as the model reaches it.
class ZLCompositionManager {
public:
    virtual ~ZLCompositionManager() = default;
    // Rebuilds the canvas video composition from the canvas element's current video asset.
    virtual void canvasVideoDidChange() = 0;
};
