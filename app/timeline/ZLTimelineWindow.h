#pragma once
// What the timeline pane needs of its window: playback and the arrow-key moves of the playhead
// and the selection, which the window carries out for every pane alike.
#include "app/ui/ZLDPaneWindow.h"

class ZLTimelineWindow : public virtual ZLDPaneWindow {
public:
    virtual void togglePlayPause() = 0;
    virtual void moveLeft() = 0;
    virtual void moveRight() = 0;
    virtual void moveUp() = 0;
    virtual void moveDown() = 0;
};
