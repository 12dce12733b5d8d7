#pragma once
// Receives the easing mode picked in the easing chooser.
#include "app/ui/support/ZLDWeakDelegate.h"

#include <cstdint>

class ZLTweenSelectorViewControllerDelegate : public ZLDDelegateLifetime {
public:
    // The mode clicked, -1 instant to 6 anticOver; sent also when it was current already.
    virtual void tweenSelectionDidChange(int64_t easingMode) = 0;
    // Shift or Command went down while the chooser was shown; an owner that closes its
    // popover then overrides this.
    virtual void tweenSelectionShouldDismiss() {}
};
