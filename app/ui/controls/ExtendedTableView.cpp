/*
 * Wraps the table's own press handling so that the cell under the pointer is reported afterwards.
 */
#include "app/ui/controls/ExtendedTableView.h"

#include <QMouseEvent>
#include <QPointer>

void ExtendedTableView::reportPressAt(const QPoint& point, const std::function<void()>& handlePress)
{
    // Read before the press is handled, since handling may change the table.
    const QModelIndex index = indexAt(point);
    const int row = index.isValid() ? index.row() : -1;
    const int column = index.isValid() ? index.column() : -1;
    // Handling the press can run code that deletes the table or removes rows, hence the checks on
    // self and the counts afterwards.
    const QPointer<ExtendedTableView> self(this);
    handlePress();
    if (!self || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return;
    if (ExtendedTableViewDelegate* delegate = m_extendedDelegate.get())
        delegate->tableViewDidClickRowColumn(this, row, column);
}

void ExtendedTableView::mousePressEvent(QMouseEvent* event)
{
    reportPressAt(event->position().toPoint(), [this, event] { QTableWidget::mousePressEvent(event); });
}

void ExtendedTableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    reportPressAt(event->position().toPoint(), [this, event] { QTableWidget::mouseDoubleClickEvent(event); });
}
