#pragma once
// The layer outline: a pane titled "Elements" over the element tree, front-most element first.
// Rows show a visibility button, a lock button and the element's type icon, name and mask button.
// The outline mirrors the model and edits it: selection in both directions with the document's
// selection manager, renaming in place, hiding, locking, selecting and hiding masks, the groups'
// expansion (stored in the elements), drag and drop to reorder and to move elements between
// groups, drops of image files and of elements from other windows, and a context menu whose
// commands the window controller carries out.
#include "app/shell/ZLDPanes.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/controls/ElementCellViewDelegate.h"
#include "app/shell/theme/ZLDThemeWatcher.h"
#include <QPointer>
#include <QTreeView>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class ElementCellView;
class QAbstractButton;
class ZLLockTableCell;
class ZLVisibilityTableViewCell;
class QMenu;
class QMimeData;
class ZLDocument;
class ZLElement;
class ZLElementsOutlineModel;
class ZLHeaderView;
class ZLTableRowView;

// The outline itself: it never takes keyboard focus, so that key commands reach the window.
class ZLElementsOutlineView : public QTreeView {
    Q_OBJECT
public:
    explicit ZLElementsOutlineView(QWidget* parent = nullptr);

signals:
    void dropRequested(QDropEvent* event, const QModelIndex& parent, int childIndex);
    void dragValidationRequested(QDragMoveEvent* event, const QModelIndex& parent, int childIndex);
    void dragStartRequested();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // Where a drop at `position` goes: the parent item and the outline child index (-1 onto it).
    void dropTarget(const QPoint& position, QModelIndex& parent, int& childIndex) const;
};

// Every column of a row hosts its cell in a row view that paints the row's selection: the
// visibility cell, the lock cell and the shell's element cell (type icon, name, mask button).
// The cells' buttons and name field report back to the controller.
class ZLElementsViewController : public QWidget,
                                 public ZLDElementsPane,
                                 public ZLDThemeWatcher,
                                 public ElementCellViewDelegate {
    Q_OBJECT
public:
    explicit ZLElementsViewController(QWidget* parent = nullptr);
    ~ZLElementsViewController() override;

    // Binds the outline to the window's document; null disconnects it.
    void setWc(ZLDWindowController* wc) override;
    QWidget* paneWidget() override { return this; }
    ZLDWindowController* wc() const { return m_wc; }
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
    // The name cell of `element`'s row; null when the element has no row.
    ElementCellView* cellForElement(const ZLElement* element) const;
    // The visibility and lock cells of `element`'s row; null when the element has no row.
    ZLVisibilityTableViewCell* visibilityCellForElement(const ZLElement* element) const;
    ZLLockTableCell* lockCellForElement(const ZLElement* element) const;
    // Brings every row view and cell up to date with the selection, the mode and the model.
    void updateTableRowViews();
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

    // Applies the stored expansion of `element`'s descendants to the outline.
    void setupExpansion(const std::shared_ptr<ZLElement>& element);
    // Rebuilds the rows and restores expansion and highlighted selection.
    void reload();
    // A theme change reloads the rows with the new theme's colours.
    void receiveThemeChangeNotification(const platform::Notification& notification) override;

private:
    class ModelListener;
    friend class ModelListener;
    std::shared_ptr<ZLDocument> document() const;
    void userSelectionChanged();
    void reselectFromModel();
    void itemExpansionChanged(const QModelIndex& index, bool expanded);
    // Rows take the theme's unselected colour; the selection its setup or animate colour.
    void applyRowColours();
    QColor selectionColour() const;
    // Gives every row below `parent` its row views and cells.
    void installRowCells(const QModelIndex& parent);
    ZLTableRowView* makeRowView(QWidget* cell);
    ZLTableRowView* makeNameCell(const std::shared_ptr<ZLElement>& element);
    ZLTableRowView* makeVisibilityCell(const std::shared_ptr<ZLElement>& element);
    ZLTableRowView* makeLockCell(const std::shared_ptr<ZLElement>& element);
    // A cell of class Cell in a row view; a click on its button calls `action` with the button.
    template <class Cell, class Button>
    ZLTableRowView* makeButtonCell(const std::shared_ptr<ZLElement>& element, const QString& identifier,
                                   Button* (Cell::*buttonOf)() const, void (ZLElementsViewController::*action)(QAbstractButton*));
    // The row view hosting `element`'s cell in `column`; null when there is none.
    ZLTableRowView* rowViewAt(const ZLElement* element, int column) const;
    void updateRowView(ZLTableRowView& row, bool selected);
    void updateNameCell(ElementCellView& cell);

    QPointer<ZLDWindowController> m_wc;
    ZLHeaderView* m_headerView = nullptr;
    ZLElementsOutlineView* m_outline = nullptr;
    ZLElementsOutlineModel* m_model = nullptr;
    QMenu* m_contextMenu = nullptr;
    std::shared_ptr<ModelListener> m_listener;
    std::vector<std::shared_ptr<ZLElement>> m_internalDrag;
    bool m_mirroringSelection = false;
    bool m_applyingExpansion = false;
    bool m_applyingUserSelection = false;
    bool m_tearingDown = false;
};
