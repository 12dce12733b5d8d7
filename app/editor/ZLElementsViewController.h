#pragma once
// The layer outline: a pane titled "Elements" over the element tree, front-most element first.
// Rows show a visibility button, a lock button and the element's type icon, name and mask button.
// The outline mirrors the model and edits it: selection in both directions with the document's
// selection manager, renaming in place, hiding, locking, selecting and hiding masks, the groups'
// expansion (stored in the elements), drag and drop to reorder and to move elements between
// groups, drops of image files and of elements from other windows, and a context menu whose
// commands the window controller carries out.
#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorPanes.h"
#include "app/editor/ZLDEditorWindow.h"
#include "app/ui/controls/ElementCellViewDelegate.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include <QTreeView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class ElementCellView;
class QAbstractButton;
class ZLLockTableCell;
class ZLVisibilityTableViewCell;
class QMenu;
class QMimeData;
class ZLAnimationsManager;
class ZLDocument;
class ZLElement;
struct ZLElementMoves;
class ZLElementSelectionManager;
class ZLProject;
class ZLElementsOutlineModel;
class ZLElementsNameDelegate;
class ZLHeaderView;
class ZLTableRowView;

// The outline itself: it never takes keyboard focus, so that key commands reach the window.
class ZLElementsOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit ZLElementsOutlineView(QWidget* parent = nullptr);

    // Puts a widget over the cell of `index` as the view places the widgets of its items.
    void placeCell(QWidget* cell, const QModelIndex& index);
    // Tells whether a row is selected, for painting it.
    void setRowSelectedTest(std::function<bool(const QModelIndex&)> test) { m_rowIsSelected = std::move(test); }

signals:
    // The rows shown, or their places, may have changed: scrolled, laid out again or resized.
    void shownRowsMayHaveChanged();
    void dropRequested(QDropEvent* event, const QModelIndex& parent, int childIndex);
    void dragValidationRequested(QDragMoveEvent* event, const QModelIndex& parent, int childIndex);
    void dragStartRequested();
    // A drag entered, left or dropped: what was read of the last one no longer holds.
    void dragEnded();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    // A row's background in the selected or unselected colour, as the row selected test says, and
    // a group's disclosure; the row's cells paint over the rest. (Qt would ask its selection model
    // about every cell, which compares it with every selected range.)
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // What to paint again when the selection changes. Qt finds the first and last row of every
    // range by a search through all the rows laid out; a change of more rows than a view ever
    // shows paints the whole view again instead.
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;

private:
    // Where a drop at `position` goes: the parent item and the outline child index (-1 onto it).
    void dropTarget(const QPoint& position, QModelIndex& parent, int& childIndex) const;

    std::function<bool(const QModelIndex&)> m_rowIsSelected;
};

// Every column of a row hosts its cell in a row view that paints the row's selection: the
// visibility cell, the lock cell and the shared element cell (type icon, name, mask button).
// The cells' buttons and name field report back to the controller. Only the rows in sight have
// cells: those of rows that scroll out of sight are kept and given to the rows that come in.
class ZLElementsViewController : public QWidget,
                                 public ZLDElementsPane,
                                 public ZLDThemeWatcher,
                                 public ElementCellViewDelegate {
    Q_OBJECT
public:
    explicit ZLElementsViewController(QWidget* parent = nullptr);
    ~ZLElementsViewController() override;

    // Binds the outline to the window's document; null disconnects it from the document it had.
    void setWc(ZLDEditorWindow* wc) override;
    QWidget* paneWidget() override { return this; }
    ZLDEditorWindow* wc() const { return m_wc.get(); }
    ZLElementsOutlineView* outlineView() const { return m_outline; }
    ZLElementsOutlineModel* outlineModel() const { return m_model; }
    QMenu* contextMenu() const { return m_contextMenu; }
    ZLHeaderView* headerView() const { return m_headerView; }

    // Starts renaming the selected row.
    void renameTopSelectedRow() override;

    // Row controls: the element is shown or hidden, locked or unlocked, in one undoable step.
    void visibleButtonToggled(const std::shared_ptr<ZLElement>& element);
    void lockButtonToggled(const std::shared_ptr<ZLElement>& element);
    // The same for the button of a row's cell (the sender, whose parent is the cell).
    void visibleButtonToggled(QAbstractButton* sender);
    void lockButtonToggled(QAbstractButton* sender);
    // A click on the mask button of `element`'s row; `shift` extends instead of replacing.
    void didClickMaskButtonOn(const std::shared_ptr<ZLElement>& element, bool shift);
    // The mask button of a row's cell was clicked (Shift read from the keyboard).
    void didClickMaskButtonOn(ElementCellView* cell) override;
    // Editing of a cell's name ended: the element takes a name no other element bears.
    void nameChanged(ElementCellView* cell);
    // The name cell of `element`'s row; null when the element has no row. A row out of sight
    // gets its cells on asking; they stay hidden.
    ElementCellView* cellForElement(const ZLElement* element) const;
    // The visibility and lock cells of `element`'s row; null when the element has no row.
    ZLVisibilityTableViewCell* visibilityCellForElement(const ZLElement* element) const;
    ZLLockTableCell* lockCellForElement(const ZLElement* element) const;
    // Brings every row view and cell in sight up to date with the selection, the mode and the model.
    void updateTableRowViews();
    // The same once the event loop comes round, however many changes ask for it before: a command
    // that renames or reselects thousands of elements brings the rows up to date once. A reader of
    // a cell gets it up to date at once.
    void scheduleRowViewsUpdate();
    // How often the rows in sight were brought up to date.
    uint64_t rowViewsUpdates() const { return m_rowViewsUpdates; }
    // The mask button's state of a row: 0 its mask is selected, 1 shown, 2 hidden; none without mask.
    static std::optional<int> maskState(const ZLElement& element, bool maskSelected);

    // The user proposed these rows as the selection (in any order).
    void proposeSelection(const std::vector<std::shared_ptr<ZLElement>>& proposed);
    // Makes the outline's highlighted rows those of the selection manager.
    void selectItems(const std::vector<std::shared_ptr<ZLElement>>& items);
    std::vector<std::shared_ptr<ZLElement>> highlightedElements() const;

    // Drag and drop. `source` is the drag's source widget (null from another application);
    // `parent` is the proposed parent (null for the canvas), `childIndex` the outline child index
    // (-1 for a drop onto the parent).
    void writeItems(const std::vector<std::shared_ptr<ZLElement>>& items);
    Qt::DropAction validateDrop(const QMimeData& data, const QObject* source, const std::shared_ptr<ZLElement>& parent,
                                int childIndex) const;
    bool acceptDrop(const QMimeData& data, const QObject* source, const std::shared_ptr<ZLElement>& parent, int childIndex);

    // Opens or closes `element`'s row as stored in the element, then its descendants' rows.
    void applyStoredExpansion(const std::shared_ptr<ZLElement>& element);
    // The same for a row that came with a change of the tree: while the rows wait to follow the
    // tree (many changes in one turn), it waits for them, so that the rows are brought up to date
    // once and not once per element that came.
    void applyStoredExpansionOnceRowsFollow(const std::shared_ptr<ZLElement>& element);
    void applyExpansionsAwaitingRows();
    // Applies the stored expansion of `element`'s descendants to the outline.
    void setupExpansion(const std::shared_ptr<ZLElement>& element);
    // Rebuilds the rows and restores expansion and highlighted selection.
    void reload();
    // A change of theme or of mode changes how the rows look, not which rows there are: the
    // colours and the cells in sight are brought up to date, the rows stay as they are.
    void restyleRows();
    // How many rows have cells now (the rows in sight).
    std::size_t rowsWithCells() const { return m_shownCells.size(); }
    // A theme change makes new cells for the rows in sight and gives the rows the new colours.
    void receiveThemeChangeNotification(const platform::Notification& notification) override;

private:
    class ModelListener;
    friend class ModelListener;
    // The row views of one row, one per column, and the element they show.
    struct RowCells {
        ZLTableRowView* visibility = nullptr;
        ZLTableRowView* lock = nullptr;
        ZLTableRowView* name = nullptr;
        std::shared_ptr<ZLElement> element;
    };

    std::shared_ptr<ZLDocument> document() const;
    void bindDocument(const std::shared_ptr<ZLDocument>& doc);
    void unbindDocument();
    // The project inserted or removed a child: the model brings its rows up to date once for all
    // changes of an event loop turn (see ZLElementsOutlineModel).
    void elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);
    void elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child, uint64_t index);
    // Many children of one parent at once, in the order of their indexes.
    void elementsInserted(const std::shared_ptr<ZLElement>& parent, const std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>>& children);
    void elementsRemoved(const std::shared_ptr<ZLElement>& parent, const std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>>& children);
    void elementsMoved(const ZLElementMoves& moves);
    void rowsAboutToFollowTree();
    void rowsFollowedTree();
    // Whether the selection manager has `element` selected: the rows paint what it says.
    bool isSelected(const std::shared_ptr<ZLElement>& element) const;
    // Gives the rows in sight their cells, taking them from rows out of sight, and places them.
    void layoutRowCells();
    // Lays the cells out now when a change left them to the next layout.
    void ensureRowCells() const;
    RowCells takeSpareCells();
    void bindCells(RowCells& cells, const std::shared_ptr<ZLElement>& element, bool selected);
    void putAway(RowCells& cells);
    // Deletes every cell (a theme change gives the new cells the new theme's images).
    void discardCells();
    const RowCells* shownCells(const ZLElement* element) const;
    // Where `element`'s row comes among the rows of the expanded outline; none when it has no
    // such row (masks, the canvas, rows inside closed groups).
    std::optional<std::vector<int>> visibleOutlinePosition(const ZLElement* element) const;
    void userSelectionChanged();
    void reselectFromModel();
    void itemExpansionChanged(const QModelIndex& index, bool expanded);
    // Rows take the theme's unselected colour; the selection its setup or animate colour.
    void applyRowColours();
    QColor selectionColour() const;
    ZLTableRowView* makeRowView(QWidget* cell);
    ZLTableRowView* makeNameCell();
    ZLTableRowView* makeVisibilityCell();
    ZLTableRowView* makeLockCell();
    // A cell of class Cell in a row view; a click on its button calls `action` with the button.
    template <class Cell, class Button>
    ZLTableRowView* makeButtonCell(const QString& identifier, Button* (Cell::*buttonOf)() const,
                                   void (ZLElementsViewController::*action)(QAbstractButton*));
    void updateRowView(ZLTableRowView& row, bool selected);
    void updateRowCells(const RowCells& cells, bool selected);
    void updateNameCell(ElementCellView& cell);

    ZLDWeakDelegate<ZLDEditorWindow> m_wc;
    ZLHeaderView* m_headerView = nullptr;
    ZLElementsOutlineView* m_outline = nullptr;
    ZLElementsOutlineModel* m_model = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::shared_ptr<ModelListener> m_listener;
    std::weak_ptr<ZLProject> m_boundProject;
    std::weak_ptr<ZLElementSelectionManager> m_boundSelection;
    std::weak_ptr<ZLAnimationsManager> m_boundAnimations;
    std::unordered_map<const ZLElement*, RowCells> m_shownCells;
    std::vector<RowCells> m_spareCells;
    ZLElementsNameDelegate* m_nameDelegate = nullptr;
    bool m_cellsStale = false;
    bool m_rowViewsStale = false;
    bool m_reselectAfterRowsFollowTree = false;
    std::vector<std::shared_ptr<ZLElement>> m_expansionsAwaitingRows;
    bool m_mirroringBeforeRowsFollowTree = false;
    uint64_t m_rowViewsUpdates = 0;
    bool m_layingOutCells = false;
    std::vector<std::shared_ptr<ZLElement>> m_internalDrag;
    // The drag over the outline, read once (validating asks on every move).
    mutable ZLDDroppedFiles::DragReading m_dragReading;
    bool m_mirroringSelection = false;
    bool m_applyingExpansion = false;
    bool m_applyingUserSelection = false;
    bool m_tearingDown = false;
};
