#include "app/timeline/ZLTimelineTable.h"

#include "app/shell/controls/ZLTableRowView.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

ZLTimelineTable::ZLTimelineTable(QWidget* parent) : QWidget(parent) {}

void ZLTimelineTable::setScrollView(QScrollArea* scrollView)
{
    m_scrollView = scrollView;
    if (!scrollView)
        return;
    connect(scrollView->verticalScrollBar(), &QScrollBar::valueChanged, this, &ZLTimelineTable::layoutVisibleRows);
    connect(scrollView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &ZLTimelineTable::layoutVisibleRows);
    scrollView->viewport()->installEventFilter(this);
    updateSize();
}

void ZLTimelineTable::setRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    reloadData();
}

void ZLTimelineTable::setColumnWidth(int width)
{
    if (width == m_columnWidth)
        return;
    m_columnWidth = width;
    updateSize();
}

void ZLTimelineTable::updateSize()
{
    const int viewportWidth = m_scrollView ? m_scrollView->viewport()->width() : 0;
    const int viewportHeight = m_scrollView ? m_scrollView->viewport()->height() : 0;
    const int w = std::max(m_columnWidth, viewportWidth);
    const int h = std::max(m_rowCount * m_rowHeight, viewportHeight);
    if (size() != QSize(w, h))
        resize(w, h); // resizeEvent lays out
    else
        layoutVisibleRows();
}

void ZLTimelineTable::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it) {
        if (it->rowView)
            it->rowView->setGeometry(rectOfRow(it.key()));
        if (it->cell)
            it->cell->setGeometry(QRect(QPoint(0, 0), rectOfRow(it.key()).size()));
    }
    layoutVisibleRows();
}

bool ZLTimelineTable::eventFilter(QObject* watched, QEvent* event)
{
    if (m_scrollView && watched == m_scrollView->viewport() && event->type() == QEvent::Resize)
        updateSize();
    return QWidget::eventFilter(watched, event);
}

std::pair<int, int> ZLTimelineTable::visibleRowRange() const
{
    if (m_rowCount == 0)
        return { 0, -1 };
    int top = 0;
    int height = m_rowCount * m_rowHeight;
    if (m_scrollView) {
        top = -y();
        height = m_scrollView->viewport()->height();
    }
    const int first = std::clamp(top / m_rowHeight, 0, m_rowCount - 1);
    const int last = std::clamp((top + height) / m_rowHeight, 0, m_rowCount - 1);
    return { first, last };
}

void ZLTimelineTable::enqueue(const Row& row)
{
    for (QWidget* view : { static_cast<QWidget*>(row.rowView.data()), row.cell.data() }) {
        if (!view)
            continue;
        view->hide();
        view->setParent(this);
        m_reusable[view->objectName()].append(view);
    }
}

void ZLTimelineTable::enqueueAll()
{
    for (const Row& row : std::as_const(m_rows))
        enqueue(row);
    m_rows.clear();
}

QWidget* ZLTimelineTable::makeViewWithIdentifier(const QString& identifier)
{
    auto it = m_reusable.find(identifier);
    while (it != m_reusable.end() && !it->isEmpty()) {
        QPointer<QWidget> view = it->takeLast();
        if (view)
            return view;
    }
    return nullptr;
}

void ZLTimelineTable::showRow(int row)
{
    if (!m_delegate)
        return;
    Row entry;
    entry.rowView = m_delegate->rowViewForRow(this, row);
    if (!entry.rowView)
        return;
    entry.rowView->setParent(this);
    entry.rowView->setGeometry(rectOfRow(row));
    entry.rowView->setSelected(isRowSelected(row));
    entry.cell = m_delegate->viewForRow(this, row);
    if (entry.cell) {
        entry.cell->setParent(entry.rowView);
        entry.cell->setGeometry(QRect(QPoint(0, 0), rectOfRow(row).size()));
        entry.cell->show();
    }
    entry.rowView->show();
    m_rows.insert(row, entry);
}

void ZLTimelineTable::layoutVisibleRows()
{
    const auto [first, last] = visibleRowRange();
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() > last || !it->rowView) {
            enqueue(*it);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (int row = first; row <= last; ++row)
        if (!m_rows.contains(row))
            showRow(row);
}

void ZLTimelineTable::reloadData()
{
    enqueueAll();
    m_rowCount = m_delegate ? std::max(0, m_delegate->numberOfRowsInTableView(this)) : 0;
    std::set<int> kept;
    for (int row : m_selectedRows)
        if (row < m_rowCount)
            kept.insert(row);
    m_selectedRows = kept;
    updateSize();
    layoutVisibleRows();
}

void ZLTimelineTable::reloadRow(int row)
{
    auto it = m_rows.find(row);
    if (it == m_rows.end())
        return;
    enqueue(*it);
    m_rows.erase(it);
    showRow(row);
}

void ZLTimelineTable::insertRows(const std::set<int>& rows)
{
    std::set<int> moved;
    for (int selected : m_selectedRows) {
        int shifted = selected;
        for (int inserted : rows)
            if (inserted <= shifted)
                ++shifted;
        moved.insert(shifted);
    }
    m_selectedRows = moved;
    enqueueAll();
    m_rowCount = m_delegate ? m_delegate->numberOfRowsInTableView(this) : 0;
    updateSize();
    layoutVisibleRows();
}

void ZLTimelineTable::removeRows(const std::set<int>& rows)
{
    std::set<int> moved;
    for (int selected : m_selectedRows) {
        if (rows.count(selected))
            continue;
        const int below = int(std::count_if(rows.begin(), rows.end(), [&](int r) { return r < selected; }));
        moved.insert(selected - below);
    }
    const bool changed = moved.size() != m_selectedRows.size();
    m_selectedRows = moved;
    enqueueAll();
    m_rowCount = m_delegate ? m_delegate->numberOfRowsInTableView(this) : 0;
    updateSize();
    layoutVisibleRows();
    if (changed && m_delegate)
        m_delegate->tableViewSelectionDidChange(this);
}

int ZLTimelineTable::rowAtPoint(double y) const
{
    if (!(y >= 0.0))
        return -1;
    const int row = int(std::floor(y / m_rowHeight));
    return row < m_rowCount ? row : -1;
}

QRect ZLTimelineTable::rectOfRow(int row) const
{
    return QRect(0, row * m_rowHeight, width(), m_rowHeight);
}

ZLTableRowView* ZLTimelineTable::rowViewAtRow(int row) const
{
    const auto it = m_rows.find(row);
    return it == m_rows.end() ? nullptr : it->rowView.data();
}

QWidget* ZLTimelineTable::viewAtRow(int row) const
{
    const auto it = m_rows.find(row);
    return it == m_rows.end() ? nullptr : it->cell.data();
}

void ZLTimelineTable::setSelection(const std::set<int>& rows)
{
    std::set<int> valid;
    for (int row : rows)
        if (row >= 0 && row < m_rowCount)
            valid.insert(row);
    if (valid == m_selectedRows)
        return;
    m_selectedRows = valid;
    for (auto it = m_rows.begin(); it != m_rows.end(); ++it)
        if (it->rowView)
            it->rowView->setSelected(isRowSelected(it.key()));
    if (m_delegate)
        m_delegate->tableViewSelectionDidChange(this);
}

void ZLTimelineTable::selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection)
{
    std::set<int> next = byExtendingSelection ? m_selectedRows : std::set<int>{};
    next.insert(rows.begin(), rows.end());
    setSelection(next);
}

void ZLTimelineTable::deselectRow(int row)
{
    std::set<int> next = m_selectedRows;
    next.erase(row);
    setSelection(next);
}

void ZLTimelineTable::deselectAll()
{
    setSelection({});
}

void ZLTimelineTable::mousePressEvent(QMouseEvent* event)
{
    if (!m_selectsByMouse || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const int row = rowAtPoint(event->position().y());
    const auto modifiers = event->modifiers();
    if (row < 0) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier)))
            deselectAll();
    } else if (modifiers & Qt::ShiftModifier && m_anchorRow >= 0) {
        std::set<int> range;
        for (int r = std::min(row, m_anchorRow); r <= std::max(row, m_anchorRow); ++r)
            range.insert(r);
        selectRowIndexes(range, true);
    } else if (modifiers & Qt::ControlModifier) {
        if (isRowSelected(row))
            deselectRow(row);
        else
            selectRowIndexes({ row }, true);
        m_anchorRow = row;
    } else {
        selectRowIndexes({ row }, false);
        m_anchorRow = row;
    }
    event->accept();
}
