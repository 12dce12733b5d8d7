#pragma once
// Receives the clicks of an outline row's mask button.
#include "app/ui/support/ZLDWeakDelegate.h"

class ElementCellView;

class ElementCellViewDelegate : public ZLDDelegateLifetime {
public:
    virtual void didClickMaskButtonOn(ElementCellView* cell) = 0;
};
