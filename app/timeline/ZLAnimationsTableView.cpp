/*
 * Lays out fixed-height rows by hand in a container widget and handles their mouse presses itself.
 * reloadData asks the data source for a row view and a cell per row, and installs this object as
 * event filter on them and their children. Presses then arrive in eventFilter, are mapped to
 * container coordinates and end in pressAt or doubleClicked. The position in m_rows is the row
 * number everywhere, so m_selectedRow and m_clickedRow have to be brought in line whenever that
 * list is rebuilt.
 */
#include "app/timeline/ZLAnimationsTableView.h"

#include "app/timeline/ZLAnimationTableCellView.h"
#include "app/ui/controls/ZLTableRowView.h"

#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>

ZLAnimationsTableView::ZLAnimationsTableView(QWidget* parent)
    : QScrollArea(parent)
    , m_container(new QWidget)
{
    setObjectName(QStringLiteral("tableView"));
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(false);
    m_container->setObjectName(QStringLiteral("clipViewDocument"));
    setWidget(m_container);
    m_container->installEventFilter(this);
    viewport()->installEventFilter(this);
}

void ZLAnimationsTableView::reloadData()
{
    // Deletion is deferred because a reload can start inside a signal from a cell in one of these
    // rows, as when a rename ends. Hiding takes the old rows off the screen until the event loop
    // deletes them.
    for (ZLTableRowView* row : m_rows)
        row->deleteLater();
    for (ZLTableRowView* row : m_rows)
        row->hide();
    m_rows.clear();
    const int count = m_dataSource.numberOfRows ? std::max(0, m_dataSource.numberOfRows()) : 0;
    for (int index = 0; index < count; ++index) {
        ZLTableRowView* row = m_dataSource.rowViewForRow ? m_dataSource.rowViewForRow(index) : nullptr;
        if (!row)
            row = new ZLTableRowView;
        row->setParent(m_container);
        if (ZLAnimationTableCellView* cell = m_dataSource.viewForRow ? m_dataSource.viewForRow(index) : nullptr)
            row->addSubview(cell);
        m_rows.push_back(row);
        // Presses anywhere in the row, the cell's label included, reach the table first.
        row->installEventFilter(this);
        // Event filters are not inherited by children, so each widget already in the row gets its
        // own.
        for (QWidget* child : row->findChildren<QWidget*>())
            child->installEventFilter(this);
        // setParent leaves a widget hidden, so the row has to be shown explicitly.
        row->show();
    }
    if (m_selectedRow >= count)
        m_selectedRow = -1;
    m_clickedRow = -1;
    // The row views are new and selectRow would return early for an unchanged index, so the mark
    // is set directly.
    for (int index = 0; index < count; ++index)
        m_rows[size_t(index)]->setSelected(index == m_selectedRow);
    layoutRows();
}

void ZLAnimationsTableView::layoutRows()
{
    const int width = viewport()->width();
    // Five rows make the container 120 pixels high; the scroll range follows from this size.
    m_container->resize(width, rowHeight * int(m_rows.size()));
    for (size_t index = 0; index < m_rows.size(); ++index) {
        m_rows[index]->setGeometry(rectOfRow(int(index)));
        if (auto* cell = m_rows[index]->findChild<ZLAnimationTableCellView*>(QString(), Qt::FindDirectChildrenOnly))
            cell->setGeometry(0, 0, width, rowHeight);
    }
}

void ZLAnimationsTableView::selectRow(int row)
{
    if (row < 0 || row >= numberOfRows())
        row = -1;
    if (row == m_selectedRow)
        return;
    if (ZLTableRowView* old = rowViewAtRow(m_selectedRow))
        old->setSelected(false);
    // Stored before the signal, since receivers read selectedRow().
    m_selectedRow = row;
    if (ZLTableRowView* now = rowViewAtRow(row))
        now->setSelected(true);
    emit selectionDidChange();
}

int ZLAnimationsTableView::rowAtPoint(const QPoint& pointInTable) const
{
    // The test for negative y is needed because integer division rounds towards zero: -5 / 24 is
    // 0, which would count as the first row.
    if (pointInTable.y() < 0 || pointInTable.x() < 0 || pointInTable.x() >= m_container->width())
        return -1;
    // With three rows, y = 50 gives row 2, while y = 72 gives 3, which is past the end and becomes
    // -1.
    const int row = pointInTable.y() / rowHeight;
    return row < numberOfRows() ? row : -1;
}

QRect ZLAnimationsTableView::rectOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    return QRect(0, row * rowHeight, viewport()->width(), rowHeight);
}

ZLTableRowView* ZLAnimationsTableView::rowViewAtRow(int row) const
{
    return row >= 0 && row < numberOfRows() ? m_rows[size_t(row)] : nullptr;
}

ZLAnimationTableCellView* ZLAnimationsTableView::viewAtRow(int row) const
{
    ZLTableRowView* rowView = rowViewAtRow(row);
    return rowView ? rowView->findChild<ZLAnimationTableCellView*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ZLAnimationsTableView::scrollToOrigin(const QPoint& origin)
{
    horizontalScrollBar()->setValue(origin.x());
    verticalScrollBar()->setValue(origin.y());
}

// The clicked row is recorded first because the menu's handlers read it. A right press leaves the
// selection alone, so the clicked and selected rows can differ.
void ZLAnimationsTableView::pressAt(const QPoint& pointInTable, Qt::MouseButton button, const QPoint& globalPosition)
{
    m_clickedRow = rowAtPoint(pointInTable);
    if (button == Qt::LeftButton && m_clickedRow >= 0)
        selectRow(m_clickedRow);
    if (button == Qt::RightButton && m_menu)
        m_menu->popup(globalPosition);
}

bool ZLAnimationsTableView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // The width can change when the vertical scroll bar comes or goes, so the rows are fitted
    // again; the event then continues to the base class.
    if (type == QEvent::Resize && (watched == viewport()))
        layoutRows();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick)
        return QScrollArea::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // A label being edited takes its own clicks.
    if (auto* field = qobject_cast<QLineEdit*>(widget); field && !field->isReadOnly())
        return false;
    if (!widget || (widget != m_container && widget != viewport() && !m_container->isAncestorOf(widget)))
        return QScrollArea::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    // The container moves inside the viewport as the list scrolls: scrolled down by 48, a press at
    // viewport y = 10 is at container y = 58, in row 2.
    const QPoint inContainer = widget == viewport() ? m_container->mapFrom(viewport(), at) : widget->mapTo(m_container, at);
    // The first click of the pair came in as a plain press and has already set the selection, so
    // only the signal is left to send.
    if (type == QEvent::MouseButtonDblClick) {
        const int row = rowAtPoint(inContainer);
        m_clickedRow = row;
        if (mouse->button() == Qt::LeftButton && row >= 0)
            emit doubleClicked(row);
        return true;
    }
    pressAt(inContainer, mouse->button(), mouse->globalPosition().toPoint());
    return true;
}
