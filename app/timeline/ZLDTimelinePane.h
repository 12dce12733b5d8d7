#pragma once
// What the document window needs of its timeline pane.
#include "app/timeline/ZLTimelineWindow.h"
#include "app/ui/ZLDPane.h"

class ZLDTimelinePane : public ZLDPane {
public:
    // Called once the window exists and again when the document is bound; null on teardown.
    virtual void setWc(ZLTimelineWindow* wc) = 0;
    // Starts editing the name of the selected animation.
    virtual void presentRename() {}
    // Ends a drag in progress as its release would, so that it stays one undo step.
    virtual void endGestureInProgress() {}
};
