#pragma once
// The one-column list of the animations popover. Rows are a row view (ZLTableRowView) holding a
// cell, made through the data source on every reload. Single selection; -1 stands for no row in
// selectedRow and clickedRow. It never takes keyboard focus, so key commands reach the window.
// A press on a row selects it and records it as the clicked row; a press below the last row
// records no clicked row and keeps the selection. A right-click opens the context menu.
#include <QScrollArea>
#include <functional>
#include <vector>

class QMenu;
class ZLAnimationTableCellView;
class ZLTableRowView;

class ZLAnimationsTableView : public QScrollArea {
    Q_OBJECT
public:
    struct DataSource {
        std::function<int()> numberOfRows;
        std::function<ZLTableRowView*(int row)> rowViewForRow;
        std::function<ZLAnimationTableCellView*(int row)> viewForRow;
    };

    explicit ZLAnimationsTableView(QWidget* parent = nullptr);

    void setDataSource(DataSource dataSource) { m_dataSource = std::move(dataSource); }
    // Rebuilds every row from the data source. The selection keeps its index when that row
    // still exists, else it becomes -1; the clicked row becomes -1. Emits no selection change.
    void reloadData();
    int numberOfRows() const { return int(m_rows.size()); }
    static constexpr int rowHeight = 24;

    int selectedRow() const { return m_selectedRow; }
    // Selects the row (or none for -1 or a row out of range) and emits selectionDidChange when
    // the selection changed.
    void selectRow(int row);
    void deselectAll() { selectRow(-1); }
    // The row of the last press, -1 when it was not on a row.
    int clickedRow() const { return m_clickedRow; }
    int rowAtPoint(const QPoint& pointInTable) const;
    // The row's rectangle in the coordinates of the rows' container (the clip view's document).
    QRect rectOfRow(int row) const;

    ZLTableRowView* rowViewAtRow(int row) const;
    ZLAnimationTableCellView* viewAtRow(int row) const;

    QMenu* contextMenu() const { return m_menu; }
    void setContextMenu(QMenu* menu) { m_menu = menu; }
    // Whether a click on the visible part of the list would take the view's focus: never.
    bool acceptsFirstResponder() const { return false; }

    // Scrolls so that the document point `origin` is at the top-left of the visible area.
    void scrollToOrigin(const QPoint& origin);

signals:
    void selectionDidChange();
    void doubleClicked(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pressAt(const QPoint& pointInTable, Qt::MouseButton button, const QPoint& globalPosition);
    void layoutRows();

    DataSource m_dataSource;
    QWidget* m_container;
    std::vector<ZLTableRowView*> m_rows;
    int m_selectedRow = -1;
    int m_clickedRow = -1;
    QMenu* m_menu = nullptr;
};
