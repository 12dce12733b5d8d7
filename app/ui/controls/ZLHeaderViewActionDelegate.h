#pragma once
// Receives the clicks of a pane header's add button.
#include "app/ui/support/ZLDWeakDelegate.h"

class ZLHeaderView;

class ZLHeaderViewActionDelegate : public ZLDDelegateLifetime {
public:
    virtual void headerViewActionClicked(ZLHeaderView* headerView) = 0;
};
