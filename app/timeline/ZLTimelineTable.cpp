#include "app/timeline/ZLTimelineTable.h"

#include "app/ui/controls/ZLTableRowView.h"

#include <QMouseEvent>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

ZLTimelineTable::ZLTimelineTable(QWidget* parent) : QWidget(parent) {}

// The slide goes before the row views it moves.
ZLTimelineTable::~ZLTimelineTable() { delete m_rowAnimation.data(); }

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
    if (m_rowAnimation)
        finishRowAnimations();
    else
        placeRowsAtRest();
    layoutVisibleRows();
}

bool ZLTimelineTable::eventFilter(QObject* watched, QEvent* event)
{
    // The type goes first: while the scroll view is being destroyed its viewport still sends events.
    if (event->type() == QEvent::Resize && m_scrollView && watched == m_scrollView->viewport())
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
    // Taken out first: hiding a view (one with the keyboard focus, say) can lay the table out
    // again before this returns.
    const QMap<int, Row> rows = std::exchange(m_rows, {});
    for (const Row& row : rows)
        enqueue(row);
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
    entry.cell = m_delegate->viewForRow(this, row);
    if (entry.cell) {
        entry.cell->setParent(entry.rowView);
        entry.cell->setGeometry(QRect(QPoint(0, 0), rectOfRow(row).size()));
        entry.cell->show();
    }
    // Once the cell is in its row: the row hands its selection to the cell, which then takes
    // the colours of the current theme for it (a reused cell still has those it was given last).
    entry.rowView->setSelected(isRowSelected(row));
    entry.rowView->show();
    m_rows.insert(row, entry);
}

void ZLTimelineTable::layoutVisibleRows()
{
    // Scrolling or resizing ends a slide: views scrolled out are reused, so none may still move.
    if (m_rowAnimation)
        finishRowAnimations();
    // The rows out of sight leave the table before their views are hidden: hiding a view with
    // the keyboard focus moves the focus on, and the scroll view may scroll to it and lay the
    // table out again meanwhile.
    const auto [first, last] = visibleRowRange();
    QList<Row> leaving;
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (it.key() < first || it.key() > last || !it->rowView) {
            leaving.append(*it);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (const Row& row : std::as_const(leaving))
        enqueue(row);
    const auto [shownFirst, shownLast] = visibleRowRange();
    for (int row = shownFirst; row <= shownLast; ++row)
        if (!m_rows.contains(row))
            showRow(row);
}

void ZLTimelineTable::reloadData()
{
    finishRowAnimations();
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
    if (m_rowAnimation)
        finishRowAnimations(); // the replaced view goes back for reuse and must stand still
    auto it = m_rows.find(row);
    if (it == m_rows.end())
        return;
    enqueue(*it);
    m_rows.erase(it);
    showRow(row);
}

// Gives every shown row and selected index its new index (-1: the row goes), then lays the
// table out for the new row count. Answers where the kept row views start sliding from.
ZLTimelineTable::SlideStarts ZLTimelineTable::renumberRows(const std::function<int(int)>& newIndex)
{
    finishRowAnimations();
    std::set<int> selected;
    for (int row : m_selectedRows)
        if (const int to = newIndex(row); to >= 0)
            selected.insert(to);
    m_selectedRows = selected;
    SlideStarts starts;
    QMap<int, Row> kept;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        const int to = newIndex(it.key());
        if (to < 0) {
            if (it->rowView)
                it->rowView->lower(); // the rows below slide over it
            m_leavingRows.append(*it);
            continue;
        }
        kept.insert(to, *it);
        if (it->rowView)
            starts.insert(to, it->rowView->pos());
    }
    m_rows = kept;
    m_rowCount = m_delegate ? std::max(0, m_delegate->numberOfRowsInTableView(this)) : 0;
    updateSize();
    layoutVisibleRows(); // rows that come into view get their views in their final places
    return starts;
}

void ZLTimelineTable::insertRows(const std::set<int>& rows)
{
    SlideStarts starts = renumberRows([&rows](int row) {
        for (int inserted : rows) // ascending, so each earlier insertion is already counted
            if (inserted <= row)
                ++row;
        return row;
    });
    for (int inserted : rows) {
        if (ZLTableRowView* view = rowViewAtRow(inserted)) {
            view->lower(); // slides out from under the row above
            starts.insert(inserted, rectOfRow(inserted).topLeft() - QPoint(0, m_rowHeight));
        }
    }
    slideRows(starts);
}

void ZLTimelineTable::removeRows(const std::set<int>& rows)
{
    const size_t selectedBefore = m_selectedRows.size();
    slideRows(renumberRows([&rows](int row) {
        if (rows.count(row))
            return -1;
        return row - int(std::count_if(rows.begin(), rows.end(), [row](int removed) { return removed < row; }));
    }));
    if (m_selectedRows.size() != selectedBefore && m_delegate)
        m_delegate->tableViewSelectionDidChange(this);
}

void ZLTimelineTable::slideRows(const SlideStarts& starts)
{
    if (m_rowAnimationDuration == 0) {
        placeRowsAtRest();
        return;
    }
    auto* group = new QParallelAnimationGroup(this);
    const auto slide = [this, group](QWidget* view, QPoint from, QPoint to) {
        if (from == to)
            return;
        auto* animation = new QPropertyAnimation(view, "pos", group);
        animation->setDuration(m_rowAnimationDuration);
        animation->setStartValue(from);
        animation->setEndValue(to);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        view->move(from);
    };
    for (auto it = starts.cbegin(); it != starts.cend(); ++it)
        if (ZLTableRowView* view = rowViewAtRow(it.key()))
            slide(view, it.value(), rectOfRow(it.key()).topLeft());
    for (const Row& leaving : std::as_const(m_leavingRows))
        if (leaving.rowView)
            slide(leaving.rowView, leaving.rowView->pos(), leaving.rowView->pos() + QPoint(0, m_rowHeight));
    if (group->animationCount() == 0) {
        delete group;
        placeRowsAtRest();
        return;
    }
    m_rowAnimation = group;
    connect(group, &QAbstractAnimation::finished, this, &ZLTimelineTable::finishRowAnimations);
    group->start();
}

void ZLTimelineTable::finishRowAnimations()
{
    if (QAbstractAnimation* animation = m_rowAnimation.data()) {
        m_rowAnimation = nullptr;
        animation->stop();
        animation->deleteLater();
    }
    placeRowsAtRest();
}

void ZLTimelineTable::placeRowsAtRest()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        if (it->rowView)
            it->rowView->setGeometry(rectOfRow(it.key()));
        if (it->cell)
            it->cell->setGeometry(QRect(QPoint(0, 0), rectOfRow(it.key()).size()));
    }
    const QList<Row> leaving = std::exchange(m_leavingRows, {});
    for (const Row& row : leaving)
        enqueue(row);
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
    // Rows already selected change nothing: a thousand elements selected one by one while
    // their rows are selected do not copy the selection a thousand times.
    if (byExtendingSelection && std::all_of(rows.begin(), rows.end(), [this](int row) { return isRowSelected(row); }))
        return;
    std::set<int> next = byExtendingSelection ? m_selectedRows : std::set<int>{};
    next.insert(rows.begin(), rows.end());
    setSelection(next);
}

void ZLTimelineTable::deselectRow(int row)
{
    if (!isRowSelected(row))
        return;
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
