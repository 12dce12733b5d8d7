#pragma once
// Told of every press on a cell of an ExtendedTableView, after the table handled it.
#include "app/ui/support/ZLDWeakDelegate.h"

class ExtendedTableView;

class ExtendedTableViewDelegate : public ZLDDelegateLifetime {
public:
    virtual void tableViewDidClickRowColumn(ExtendedTableView* tableView, int row, int column) = 0;
};
