#pragma once
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLPropertyIconButton;

class ZLPropertyIconButtonDataSource : public ZLDDelegateLifetime {
public:
    // True when a keyframe made now would be an instant one.
    virtual bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton* button) = 0;
};
