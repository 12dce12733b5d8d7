#pragma once
// One of the timeline's two tables: fixed-height rows stacked downward, a view for each row only
// while the row is visible in its scroll view (views scrolled out are kept for reuse under their
// identifier), and a selection of row indexes. The delegate supplies the row count, the row
// background and the cell of a row; it hears of every selection change, also those made in code.
// Inserted rows slide down into place from under the row above while the rows below them move
// down; around removed rows the rows below slide up over them. Every row ends exactly where a
// reload would put it.
#include <QAbstractAnimation>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <set>

class QScrollArea;
class ZLTableRowView;
class ZLTimelineTable;

class ZLTimelineTableDelegate {
public:
    virtual ~ZLTimelineTableDelegate() = default;
    virtual int numberOfRowsInTableView(ZLTimelineTable* table) = 0;
    virtual ZLTableRowView* rowViewForRow(ZLTimelineTable* table, int row) = 0;
    // Null leaves the row empty.
    virtual QWidget* viewForRow(ZLTimelineTable* table, int row) = 0;
    virtual void tableViewSelectionDidChange(ZLTimelineTable* table) = 0;
};

class ZLTimelineTable : public QWidget {
    Q_OBJECT
public:
    explicit ZLTimelineTable(QWidget* parent = nullptr);
    ~ZLTimelineTable() override;

    void setDelegate(ZLTimelineTableDelegate* delegate) { m_delegate = delegate; }
    // The scroll view this table is the document of; its visible area decides which rows exist.
    void setScrollView(QScrollArea* scrollView);

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    int numberOfRows() const { return m_rowCount; }
    // Width of the single column; the table is at least as wide as its scroll view.
    int columnWidth() const { return m_columnWidth; }
    void setColumnWidth(int width);
    // Clicks select rows (plain, Ctrl toggles, Shift extends); the track table takes none.
    void setAllowsSelectionByMouse(bool allows) { m_selectsByMouse = allows; }

    // Drops every row view and cell and asks again for what is visible.
    void reloadData();
    // Asks again for the cell of one row when it exists.
    void reloadRow(int row);
    // Rows appear or disappear at these indexes (the data source already changed); the
    // selection moves with its rows, and the visible rows slide to their new places.
    void insertRows(const std::set<int>& rows);
    void removeRows(const std::set<int>& rows);
    // How long rows slide, in ms; 0 puts them in place at once.
    static constexpr int defaultRowAnimationDuration = 200;
    int rowAnimationDuration() const { return m_rowAnimationDuration; }
    void setRowAnimationDuration(int ms) { m_rowAnimationDuration = std::max(0, ms); }
    bool isAnimatingRows() const { return m_rowAnimation != nullptr; }
    // Ends a slide at once with every row in its final place.
    void finishRowAnimations();

    // The row at y in table coordinates, -1 outside the rows.
    int rowAtPoint(double y) const;
    QRect rectOfRow(int row) const;
    // The existing row view of a visible row; none is made.
    ZLTableRowView* rowViewAtRow(int row) const;
    QWidget* viewAtRow(int row) const;
    // A view kept for reuse under the identifier (its object name), or null.
    QWidget* makeViewWithIdentifier(const QString& identifier);
    // Lays out the rows that became visible; called on scrolling and resizing.
    void layoutVisibleRows();

    const std::set<int>& selectedRowIndexes() const { return m_selectedRows; }
    void selectRowIndexes(const std::set<int>& rows, bool byExtendingSelection);
    void deselectRow(int row);
    void deselectAll();
    bool isRowSelected(int row) const { return m_selectedRows.count(row) != 0; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Row {
        QPointer<ZLTableRowView> rowView;
        QPointer<QWidget> cell;
    };
    void setSelection(const std::set<int>& rows);
    void enqueue(const Row& row);
    void enqueueAll();
    void updateSize();
    void showRow(int row);
    std::pair<int, int> visibleRowRange() const;
    // The row views now shown, by their new row index, with the places they start sliding from.
    using SlideStarts = QMap<int, QPoint>;
    SlideStarts renumberRows(const std::function<int(int)>& newIndex);
    void slideRows(const SlideStarts& starts);
    void placeRowsAtRest();

    ZLTimelineTableDelegate* m_delegate = nullptr;
    QPointer<QScrollArea> m_scrollView;
    int m_rowHeight = 17;
    int m_rowCount = 0;
    int m_columnWidth = 0;
    bool m_selectsByMouse = true;
    int m_anchorRow = -1;
    std::set<int> m_selectedRows;
    QMap<int, Row> m_rows;
    QHash<QString, QList<QPointer<QWidget>>> m_reusable;
    int m_rowAnimationDuration = defaultRowAnimationDuration;
    QPointer<QAbstractAnimation> m_rowAnimation;
    // Rows removed while the rows below slide over them; kept for reuse when the slide ends.
    QList<Row> m_leavingRows;
};
