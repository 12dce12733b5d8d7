#pragma once
// Receives the clicks of a timeline row's export button.
#include "app/ui/support/ZLDWeakDelegate.h"

class TimelineElementTableViewCell;

class TimelineElementTableViewCellDelegate : public ZLDDelegateLifetime {
public:
    virtual void didClickExportButtonOn(TimelineElementTableViewCell* cell) = 0;
};
