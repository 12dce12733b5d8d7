#pragma once
// What a scrubby field tells its scrub delegate: start, one delta per drag event, end.
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLScrubbyTextField;

class ZLScrubbyTextFieldDelegate : public ZLDDelegateLifetime {
public:
    // `delta` is the horizontal movement of the drag event in pixels, positive to the right.
    virtual void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta) = 0;
    virtual void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field) { (void)field; }
    virtual void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField* field) { (void)field; }
};
