#pragma once
// What the export preview tells the export sheet around each movie or frame export it runs.
#include "app/ui/support/ZLDWeakDelegate.h"

class ExportRenderObserver : public ZLDDelegateLifetime {
public:
    virtual void renderDidStart() = 0;
    // The fraction done, 0 to 1.
    virtual void renderDidProgress(float progress) = 0;
    // The export has ended, whichever way.
    virtual void renderDidFinish() = 0;
};
