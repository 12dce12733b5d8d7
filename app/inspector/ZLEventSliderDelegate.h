#pragma once
// Told when a mouse drag of an event slider starts and ends.
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLEventSlider;

class ZLEventSliderDelegate : public ZLDDelegateLifetime {
public:
    virtual void sliderDidStartSliding(ZLEventSlider* slider) = 0;
    virtual void sliderDidEndSliding(ZLEventSlider* slider) = 0;
};
