#pragma once
// Receives the commands the timeline's key view takes while the pointer is over the timeline.
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLTimelineView;

class ZLTimelineViewDelegate : public ZLDDelegateLifetime {
public:
    virtual void timelineViewShouldZoomIn(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldZoomOut(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldZoomToFit(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldMoveRight(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldMoveLeft(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldDelete(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldMoveUp(ZLTimelineView* view) = 0;
    virtual void timelineViewShouldMoveDown(ZLTimelineView* view) = 0;
};
