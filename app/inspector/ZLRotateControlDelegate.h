#pragma once
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLRotateControl;

// All optional.
class ZLRotateControlDelegate : public ZLDDelegateLifetime {
public:
    virtual void rotateControlDidStartChanging(ZLRotateControl*) {}
    virtual void rotateControlDidEndChanging(ZLRotateControl*) {}
    // The dial is about to turn by `degrees`; true lets it turn.
    virtual bool rotateControlShouldChangeBy(ZLRotateControl*, float degrees)
    {
        (void)degrees;
        return true;
    }
};
