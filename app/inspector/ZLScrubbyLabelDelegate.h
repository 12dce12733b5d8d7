/*
 * Lets a receiver follow a label's scrub; the steps carry a direction but no distance, so the
 * receiver picks their size.
 */
#pragma once
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLScrubbyLabel;

// All optional, in the order of use.
class ZLScrubbyLabelDelegate : public ZLDDelegateLifetime {
public:
    virtual void scrubbyLabelDidStartScrubbing(ZLScrubbyLabel*) {}
    virtual void scrubbyLabelShouldIncrement(ZLScrubbyLabel*) {}
    virtual void scrubbyLabelShouldDecrement(ZLScrubbyLabel*) {}
    virtual void scrubbyLabelDidEndScrubbing(ZLScrubbyLabel*) {}
};
