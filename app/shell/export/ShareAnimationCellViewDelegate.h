#pragma once
// Told when one of a ShareAnimationCellView's buttons is pressed; the argument is the cell.
#include "app/ui/support/ZLDWeakDelegate.h"

class ShareAnimationCellView;

class ShareAnimationCellViewDelegate : public ZLDDelegateLifetime {
public:
    virtual void shareAnimationCellViewDidClickPNG(ShareAnimationCellView* cell) = 0;
    virtual void shareAnimationCellViewDidClickMov(ShareAnimationCellView* cell) = 0;
};
