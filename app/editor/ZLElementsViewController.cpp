/*
 * Shows a document's element tree as an outline of rows and keeps the two in step in both
 * directions. The outline view reports drags, drops and geometry changes as signals; the
 * controller answers them and lays pooled cell widgets over the rows in sight. Changes in the
 * document arrive through a listener, which moves them to the GUI thread and drops them once the
 * controller is unbound or going away. The flags m_mirroringSelection, m_applyingUserSelection and
 * m_applyingExpansion stop a change made on one side from echoing back from the other. A document
 * is unbound before the next one is bound.
 */
#include "app/editor/ZLElementsViewController.h"

#include "app/editor/MaskSelectionButton.h"
#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDEditorWindow.h"
#include "app/editor/ZLDElementContextMenu.h"
#include "app/editor/ZLElementsOutlineModel.h"
#include "app/editor/ZLLockTableCell.h"
#include "app/editor/ZLVisibilityTableViewCell.h"
#include "app/ui/controls/ElementCellView.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/support/ZLDInputHelpers.h"
#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementAddressSet.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLElementSelectionManagerListener.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Dispatch.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>
#include <unordered_set>
#include <utility>

using ZLDDroppedFiles::anyReadableImage;
using ZLDDroppedFiles::localFiles;

namespace {

// A drag may name either the outline or its viewport as its source. A null source, which Qt
// reports for a drag from another application, counts as foreign.
bool isFromOutline(const QObject* source, const ZLElementsOutlineView* outline)
{
    return source && (source == outline || source == outline->viewport());
}

} // namespace

// The name column paints only the row's background: the row view and its cell draw the rest.
// Rows are as tall as the cells they carry.
class ZLElementsNameDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // takeSpareCells calls this whenever it builds a new set of cells. Until then the height is 0
    // and sizeHint leaves Qt's own height as it is.
    void setRowHeight(int height) { m_rowHeight = height; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // The larger height wins: with cells 28 high and a Qt hint of 17 the row is 28, while a
        // font that needs 32 still gets 32.
        size.setHeight(std::max(size.height(), m_rowHeight));
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        // initStyleOption fills in the text and icon of the index, so they can be cleared only
        // after it. With the two feature flags cleared as well, the style is left with nothing but
        // the background.
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget* widget = option.widget;
        // An option can come without a widget; the application's style then does the drawing.
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    }

private:
    int m_rowHeight = 0;
};

namespace {

// The name field passes clicks to the outline (selection, drags, double-click) unless it is being edited.
void setNameEditable(QLineEdit& name, bool editable)
{
    // Read-only doubles as the sign that no edit is going on: updateNameCell and nameChanged test
    // it. The three settings have to change together, or a field could swallow clicks meant for
    // its row while it counts as not being edited.
    name.setReadOnly(!editable);
    name.setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    name.setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace

// ---- the outline ------------------------------------------------------------------------------------

ZLElementsOutlineView::ZLElementsOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    // Clicking a row leaves the keyboard focus with the widget that has it.
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Names are edited in the cell widgets laid over the rows, opened by renameTopSelectedRow, so
    // Qt's own item editors stay off.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHeaderHidden(true);
    // The view measures one row and takes its height for the others. This fits because the name
    // delegate applies one minimum height to the whole column.
    setUniformRowHeights(true);
}

// Turns a position into a place in the tree. The result is either a gap, given as a parent and the
// row that dropped items would come before, or a row to drop into, given as that row with
// childIndex -1. Where there is no row at the position, the parent is invalid too, which stands
// for the top level.
void ZLElementsOutlineView::dropTarget(const QPoint& position, QModelIndex& parent, int& childIndex) const
{
    const QModelIndex index = indexAt(position).siblingAtColumn(0);
    if (!index.isValid()) {
        parent = QModelIndex();
        childIndex = -1;
        return;
    }
    const QRect rect = visualRect(index);
    // The strips at the top and bottom edge of a row stand for the gaps beside it. A row 28 high
    // starting at y 100 has a margin of 5 (28 / 5.5, cut to a whole number): y 100 to 104 means
    // above it, 123 to 127 below it, and the rest means into it. The clamp keeps a strip to hit on
    // low rows and stops it growing past 12 on tall ones.
    const int margin = std::clamp(int(rect.height() / 5.5), 2, 12);
    if (position.y() - rect.top() < margin) {
        parent = index.parent();
        childIndex = index.row();
    } else if (rect.bottom() - position.y() < margin) {
        parent = index.parent();
        // The gap below row 3 is reported as index 4 of the same parent. This is so under an open
        // group too: it means the place after the group among its siblings, not the place before
        // its first child.
        childIndex = index.row() + 1;
    } else {
        parent = index;
        childIndex = -1;
    }
}

void ZLElementsOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    // What was read from an earlier drag is forgotten before this one is judged; the controller
    // answers the signal with m_dragReading.endDrag().
    emit dragEnded();
    QTreeView::dragEnterEvent(event);
    // Accepted whatever the base class decided, because a widget that refuses the enter event gets
    // no move events. Whether a drop is possible is settled for each position in dragMoveEvent.
    event->accept();
}

void ZLElementsOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    // The base class does the automatic scrolling and the drop indicator, and also accepts or
    // ignores the event by its own rules. It has to run first, so that the controller's answer to
    // the signal below is the one that stands.
    QTreeView::dragMoveEvent(event);
    QModelIndex parent;
    int childIndex = -1;
    dropTarget(event->position().toPoint(), parent, childIndex);
    // The slot has to be connected directly: it answers by changing the event, which is gone once
    // this handler returns.
    emit dragValidationRequested(event, parent, childIndex);
}

void ZLElementsOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    emit dragEnded();
    QTreeView::dragLeaveEvent(event);
}

void ZLElementsOutlineView::dropEvent(QDropEvent* event)
{
    QModelIndex parent;
    int childIndex = -1;
    dropTarget(event->position().toPoint(), parent, childIndex);
    // The base class is left out on purpose, as it would hand the data to the model as well. Its
    // closing chores are therefore done by hand below.
    emit dropRequested(event, parent, childIndex);
    // Comes after the drop request because the controller still uses what it read from the drag
    // while it accepts the drop.
    emit dragEnded();
    stopAutoScroll();
    // Without this the view would go on believing a drag is under way, since the base handler that
    // normally resets the state did not run.
    setState(NoState);
    viewport()->update();
}

void ZLElementsOutlineView::startDrag(Qt::DropActions)
{
    // The base version would build the data from the model and, after a move, remove the dragged
    // rows itself. Here the controller builds the drag, and the rows change only when the document
    // reports its own change.
    emit dragStartRequested();
}

// Lays a cell over its index, or hides it when the index has no rectangle, as for a row inside a
// closed group. The cell is a child of the viewport, so visualRect's coordinates fit it without
// conversion.
void ZLElementsOutlineView::placeCell(QWidget* cell, const QModelIndex& index)
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    if (!option.rect.isValid()) {
        cell->hide();
        return;
    }
    // The cell goes where Qt would put an editor for this index, which leaves the indentation of
    // the name column to the delegate.
    if (QAbstractItemDelegate* delegate = itemDelegateForIndex(index))
        delegate->updateEditorGeometry(cell, option, index);
    else
        cell->setGeometry(option.rect);
    cell->show();
}

void ZLElementsOutlineView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The colour follows the test set with setRowSelectedTest, which asks the document, and not
    // Qt's selection model. While no test is set, rows are painted as unselected.
    const bool selected = m_rowIsSelected && m_rowIsSelected(index);
    painter->fillRect(option.rect, palette().brush(selected ? QPalette::Highlight : QPalette::Base));
    if (!model()->hasChildren(index))
        return;
    // The branch strip runs from the left edge of the tree column to where the indented cell
    // starts: with the column at 48 and the cell at 88 it is 40 wide. Rows without children have
    // returned above and get no branch drawing.
    const int left = columnViewportPosition(treePosition());
    const QRect cell = visualRect(index.siblingAtColumn(treePosition()));
    drawBranches(painter, QRect(left, option.rect.top(), cell.left() - left, option.rect.height()), index);
}

QRegion ZLElementsOutlineView::visualRegionForSelection(const QItemSelection& selection) const
{
    // Up to this many selected rows the exact region is worked out; beyond it the whole viewport
    // is repainted, which costs less than looking up each row. Three ranges of 20 rows make 60 and
    // are looked up, while a single range of 65 is not.
    constexpr qsizetype kRowsSearchedFor = 64;
    qsizetype rows = 0;
    for (const QItemSelectionRange& range : selection)
        rows += range.height();
    if (rows <= kRowsSearchedFor)
        return QTreeView::visualRegionForSelection(selection);
    // A region that is too large only causes extra painting; one that is too small would leave
    // rows in their old colour.
    return QRegion(viewport()->rect());
}

void ZLElementsOutlineView::updateGeometries()
{
    // The base class goes first, so that whoever listens to the signal measures the rows as they
    // now lie.
    QTreeView::updateGeometries();
    emit shownRowsMayHaveChanged();
}

void ZLElementsOutlineView::scrollContentsBy(int dx, int dy)
{
    // The cells have to be laid out again after a scroll, because other rows are now in sight and
    // need the cells of those that left.
    QTreeView::scrollContentsBy(dx, dy);
    emit shownRowsMayHaveChanged();
}

// ---- listening to the model -----------------------------------------------------------------------

class ZLElementsViewController::ModelListener : public ZLChangeListener,
                                                public ZLElementSelectionManagerListener,
                                                public ZLAnimationsManagerChangeListener,
                                                public std::enable_shared_from_this<ModelListener> {
public:
    // The listener has to be owned by a shared_ptr, as bindDocument makes it: onGuiThread queues
    // work with weak_from_this(), which is empty otherwise, and the queued work would then be
    // dropped.
    explicit ModelListener(ZLElementsViewController* controller) : m_controller(controller) {}

    // Calls still on their way (queued from another thread) reach no controller any more.
    void detach() { m_controller = nullptr; }

    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        // The colour of selected rows depends on the project's mode, which restyleRows reads
        // again.
        onGuiThread([](ZLElementsViewController& c) { c.restyleRows(); });
    }
    void elementClassTypeChanged(const ElementPtr&) override { refreshRows(); }
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override
    {
        // The lambda holds its own shared pointers to both elements, so they stay alive while the
        // call waits in the queue.
        onGuiThread([parent, child, index](ZLElementsViewController& c) { c.elementInserted(parent, child, index); });
    }
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index) override
    {
        onGuiThread([parent, child, index](ZLElementsViewController& c) { c.elementRemoved(parent, child, index); });
    }
    void elementInsertedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override
    {
        // On the GUI thread the list is passed by reference, which spares a copy of a possibly
        // long batch. The other branch has to copy it, since the caller's list may be gone by the
        // time the queued work runs.
        if (ZLElementsViewController* controller = controllerHere())
            controller->elementsInserted(parent, children);
        else
            onGuiThread([parent, children](ZLElementsViewController& c) { c.elementsInserted(parent, children); });
    }
    void elementRemovedSubelements(const ElementPtr& parent, const std::vector<std::pair<ElementPtr, uint64_t>>& children) override
    {
        if (ZLElementsViewController* controller = controllerHere())
            controller->elementsRemoved(parent, children);
        else
            onGuiThread([parent, children](ZLElementsViewController& c) { c.elementsRemoved(parent, children); });
    }
    void elementsMoved(const ZLElementMoves& moves) override
    {
        // Written out rather than left to controllerHere() so that a call on the GUI thread with
        // no controller left ends here, without copying the moves for nothing.
        if (platform::dispatch::isMainThread()) {
            if (m_controller && !m_controller->m_tearingDown)
                m_controller->elementsMoved(moves);
            return;
        }
        // The moves are copied once into shared storage. std::function may copy the lambda it
        // holds, and each such copy then duplicates a pointer instead of the lists.
        onGuiThread([moved = std::make_shared<const ZLElementMoves>(moves)](ZLElementsViewController& c) { c.elementsMoved(*moved); });
    }
    void elementLockStatusChanged(const ElementPtr&) override { refreshRows(); }
    void elementHiddenStatusChanged(const ElementPtr&) override { refreshRows(); }
    // Many at once: the rows in sight brought up to date once for the lot.
    void elementsLockStatusChanged(const std::vector<ElementPtr>&) override { refreshRows(); }
    void elementsHiddenStatusChanged(const std::vector<ElementPtr>&) override { refreshRows(); }
    void elementHasMaskChanged(const ElementPtr&) override { refreshRows(); }
    void elementNameChanged(const ElementPtr&) override { refreshRows(); }
    void elementExpansionStatusChanged(const ElementPtr& element) override
    {
        onGuiThread([element](ZLElementsViewController& c) {
            // The flag is set while itemExpansionChanged stores a user's click in the element.
            // This report is then its echo: the view already shows the new state, and applying it
            // again would be needless.
            if (c.m_applyingExpansion)
                return;
            c.applyStoredExpansion(element);
            // Opening or closing rows can disturb what the view shows as selected, so the
            // document's selection is put back.
            c.reselectFromModel();
        });
    }
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        selectionChanged();
    }

private:
    void selectionChanged()
    {
        onGuiThread([](ZLElementsViewController& c) {
            // While proposeSelection writes the user's choice into the document, the view is the
            // source of the change, and selecting its rows again would interfere with the click in
            // progress. The cells still need their new colours, so the update below is scheduled
            // in either case.
            if (!c.m_applyingUserSelection)
                c.reselectFromModel();
            c.scheduleRowViewsUpdate();
        });
    }
    void refreshRows()
    {
        onGuiThread([](ZLElementsViewController& c) { c.scheduleRowViewsUpdate(); });
    }
    // The controller, when the call came on its thread and it still takes calls: the call reaches
    // it directly, without a copy of what it carries.
    ZLElementsViewController* controllerHere() const
    {
        // Both tests are needed: m_controller is null after detach() or once the widget is gone,
        // while m_tearingDown covers the destructor, during which the pointer is still set.
        return platform::dispatch::isMainThread() && m_controller && !m_controller->m_tearingDown ? m_controller.data() : nullptr;
    }
    void onGuiThread(std::function<void(ZLElementsViewController&)> work)
    {
        if (platform::dispatch::isMainThread()) {
            // Work that arrives on the GUI thread runs at once, before the document's call
            // returns, so the outline follows each step in order.
            if (m_controller && !m_controller->m_tearingDown)
                work(*m_controller);
            return;
        }
        // Only a weak reference travels with the queued work, so a waiting call does not prolong
        // the listener's life. The controller is tested when the work runs, not when it is queued,
        // because it may have been unbound in between.
        platform::dispatch::mainAsync([listener = weak_from_this(), work = std::move(work)] {
            const std::shared_ptr<ModelListener> self = listener.lock();
            if (self && self->m_controller && !self->m_controller->m_tearingDown)
                work(*self->m_controller);
        });
    }

    // Becomes null by itself when the controller is destroyed, and through detach() when the
    // document is unbound.
    QPointer<ZLElementsViewController> m_controller;
};

// ---- the controller ----------------------------------------------------------------------------------

ZLElementsViewController::ZLElementsViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLElementsViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_headerView = new ZLHeaderView(this);
    m_headerView->setTitle(QStringLiteral("Elements"));
    m_headerView->setFixedHeight(28);
    layout->addWidget(m_headerView);
    m_outline = new ZLElementsOutlineView(this);
    layout->addWidget(m_outline);
    m_model = new ZLElementsOutlineModel(this);
    // Has to come before the header sections are sized and before the selection model is connected
    // below: the sections exist only once there are columns, and setModel installs a new selection
    // model.
    m_outline->setModel(m_model);
    applyRowColours();
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    m_outline->setTreePosition(ZLElementsOutlineModel::NameColumn);
    m_nameDelegate = new ZLElementsNameDelegate(this);
    m_outline->setItemDelegateForColumn(ZLElementsOutlineModel::NameColumn, m_nameDelegate);
    // Rows are painted by the document's selection, the same test that colours their cells, so row
    // and cells agree.
    m_outline->setRowSelectedTest([this](const QModelIndex& row) { return isSelected(m_model->elementForIndex(row)); });
    m_outline->header()->setStretchLastSection(true);
    m_outline->header()->resizeSection(ZLElementsOutlineModel::VisibilityColumn, 24);
    m_outline->header()->resizeSection(ZLElementsOutlineModel::LockColumn, 24);
    // A first set of cells tells how tall a row is.
    m_spareCells.push_back(takeSpareCells());

    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { m_contextMenu->popup(m_outline->viewport()->mapToGlobal(position)); });
    connect(m_outline, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { renameTopSelectedRow(); });
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex& index) { itemExpansionChanged(index, true); });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemExpansionChanged(index, false); });
    connect(m_outline, &ZLElementsOutlineView::shownRowsMayHaveChanged, this, [this] { layoutRowCells(); });
    // The change is only noted here. The cells are laid out at the next geometry change or scroll,
    // or by ensureRowCells when someone asks for one earlier, so a burst of row changes does not
    // cause a layout for each.
    const auto rowsChanged = [this] { m_cellsStale = true; };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(m_model, &ZLElementsOutlineModel::rowsAboutToFollowTree, this, [this] { rowsAboutToFollowTree(); });
    connect(m_model, &ZLElementsOutlineModel::rowsFollowedTree, this, [this] { rowsFollowedTree(); });
    // This fires for changes made by selectItems too; userSelectionChanged tells them apart by
    // m_mirroringSelection.
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        userSelectionChanged();
        scheduleRowViewsUpdate();
    });
    connect(m_outline, &ZLElementsOutlineView::dragValidationRequested, this,
            [this](QDragMoveEvent* event, const QModelIndex& parent, int childIndex) {
                const Qt::DropAction action =
                    validateDrop(*event->mimeData(), event->source(), m_model->elementForIndex(parent), childIndex);
                if (action == Qt::IgnoreAction) {
                    event->ignore();
                } else {
                    // The action chosen here may differ from the one the source proposed, so it is
                    // set explicitly and then accepted; acceptProposedAction would put the
                    // proposed one back.
                    event->setDropAction(action);
                    event->accept();
                }
            });
    connect(m_outline, &ZLElementsOutlineView::dragEnded, this, [this] { m_dragReading.endDrag(); });
    connect(m_outline, &ZLElementsOutlineView::dropRequested, this, [this](QDropEvent* event, const QModelIndex& parent, int childIndex) {
        // validateDrop lets a drag that is too large pass while it hovers, so that the user gets
        // told here, at the drop. The outline's own drags are not subject to this test.
        if (!isFromOutline(event->source(), m_outline) && m_dragReading.contentsOf(*event->mimeData()).tooLarge) {
            ZLDDroppedFiles::tellDropTooLarge(m_outline);
            event->ignore();
            return;
        }
        const std::shared_ptr<ZLElement> item = m_model->elementForIndex(parent);
        // The target is judged again, because the drop works out its own position and the last
        // move event may have been for another one.
        if (validateDrop(*event->mimeData(), event->source(), item, childIndex) != Qt::IgnoreAction
            && acceptDrop(*event->mimeData(), event->source(), item, childIndex))
            event->acceptProposedAction();
        else
            event->ignore();
    });
    connect(m_outline, &ZLElementsOutlineView::dragStartRequested, this, [this] {
        const std::vector<std::shared_ptr<ZLElement>> items = highlightedElements();
        if (items.empty())
            return;
        // Has to precede the drag: validateDrop reads the remembered items from the first move
        // event on.
        writeItems(items);
        auto* drag = new QDrag(m_outline);
        // QDrag takes ownership of the data, hence the release() of the unique pointer.
        drag->setMimeData(ZLDDroppedFiles::elementDragData(items).release());
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    });
}

ZLElementsViewController::~ZLElementsViewController()
{
    // The rows go first, while this controller is whole: an open name editor ends without
    // renaming and the outline's last selection change leaves the model alone. The cells go
    // with the outline.
    m_tearingDown = true;
    // Emptied before the outline is deleted: the widgets go with it, and unbindDocument below
    // would otherwise touch them through these containers.
    m_shownCells.clear();
    m_spareCells.clear();
    delete m_outline;
    // layoutRowCells tests this pointer, so a late call ends there.
    m_outline = nullptr;
    // Runs last but still needs m_model, which is a child of this widget and lives until the base
    // class destructor.
    unbindDocument();
}

std::shared_ptr<ZLDocument> ZLElementsViewController::document() const { return m_wc ? m_wc->document() : nullptr; }

void ZLElementsViewController::setWc(ZLDEditorWindow* wc)
{
    // The old document is let go while m_wc still points to its window, since ending an open name
    // edit may still ask for the document.
    unbindDocument();
    m_wc = wc;
    // deleteLater keeps the old menu alive until control is back in the event loop, so it can
    // finish a signal it may be in the middle of.
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    m_contextMenu = ZLDElementContextMenu::create(this, m_wc, true);
    const std::shared_ptr<ZLDocument> doc = document();
    // With no project the outline stays empty, because unbindDocument has already taken the old
    // one from the model.
    if (!doc || !doc->project())
        return;
    bindDocument(doc);
    reload();
}

void ZLElementsViewController::bindDocument(const std::shared_ptr<ZLDocument>& doc)
{
    // Each binding gets a listener of its own. Calls queued for the previous document hold the
    // old, detached listener and cannot reach the new binding.
    m_listener = std::make_shared<ModelListener>(this);
    if (const std::shared_ptr<ZLAnimationsManager> animations = doc->project()->animationsManager()) {
        animations->addChangeListener(m_listener);
        // The bound objects are remembered as weak references: unbindDocument needs them to remove
        // the listener, but the outline must not keep a closed document alive.
        m_boundAnimations = animations;
    }
    if (const std::shared_ptr<ZLElementSelectionManager> selection = doc->selectionManager()) {
        selection->addSelectionListener(m_listener);
        m_boundSelection = selection;
    }
    doc->project()->addChangeListener(m_listener);
    m_boundProject = doc->project();
    // Changing the project changes the rows, and with them perhaps the view's selection. The flag
    // keeps userSelectionChanged from writing that into the document as if the user had chosen it.
    m_mirroringSelection = true;
    m_expansionsAwaitingRows.clear();
    m_model->setProject(doc->project());
    m_mirroringSelection = false;
}

void ZLElementsViewController::unbindDocument()
{
    if (m_listener) {
        // Comes before the removals, so that calls already queued from another thread find no
        // controller.
        m_listener->detach();
        if (const std::shared_ptr<ZLElementSelectionManager> selection = m_boundSelection.lock())
            selection->removeSelectionListener(m_listener.get());
        if (const std::shared_ptr<ZLProject> project = m_boundProject.lock())
            project->removeChangeListener(m_listener.get());
        if (const std::shared_ptr<ZLAnimationsManager> animations = m_boundAnimations.lock())
            animations->removeChangeListener(m_listener.get());
        m_listener.reset();
    }
    m_boundSelection.reset();
    m_boundProject.reset();
    m_boundAnimations.reset();
    // The cells are put away before the model loses its project. Hiding a cell can end a name
    // edit, and nameChanged then stores the text through the model, where the element still has to
    // be found.
    for (auto& [element, cells] : m_shownCells) {
        putAway(cells);
        m_spareCells.push_back(cells);
    }
    m_shownCells.clear();
    m_mirroringSelection = true;
    m_expansionsAwaitingRows.clear();
    m_model->setProject(nullptr);
    m_mirroringSelection = false;
}

void ZLElementsViewController::receiveThemeChangeNotification(const platform::Notification&)
{
    // The cells carry the theme's pictures: new ones are made for the rows in sight.
    discardCells();
    // Also lays out the cells again, which replaces the ones just discarded.
    restyleRows();
}

void ZLElementsViewController::applyRowColours()
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    if (!theme)
        return;
    const std::shared_ptr<ZLDocument> doc = document();
    // Without a project the outline takes the setup colours, as selectionColour does; the two have
    // to agree or rows and their cells would differ.
    const bool setupMode = !doc || !doc->project() || doc->project()->isSetupMode();
    QPalette palette = m_outline->palette();
    palette.setColor(QPalette::Base, theme->unselectedColor());
    const QColor selected = setupMode ? theme->setupSelectedColor() : theme->animateSelectedColor();
    // Both colour groups get the same highlight, so selected rows keep their colour when the
    // window is not the active one.
    palette.setColor(QPalette::Active, QPalette::Highlight, selected);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, selected);
    m_outline->setPalette(palette);
}

void ZLElementsViewController::restyleRows()
{
    applyRowColours();
    // The layout comes first: cells taken from the pool or newly made are then among those the
    // next call colours.
    layoutRowCells();
    updateTableRowViews();
    m_outline->viewport()->update();
}

void ZLElementsViewController::reload()
{
    applyRowColours();
    const std::shared_ptr<ZLDocument> doc = document();
    m_mirroringSelection = true;
    m_expansionsAwaitingRows.clear(); // the whole tree opens as stored below
    m_model->reload();
    m_mirroringSelection = false;
    // Expansion is set before the selection is shown. selectItems opens the groups above a
    // selected row, and setupExpansion would close those stored as closed if it ran afterwards.
    if (doc && doc->project())
        setupExpansion(doc->project()->canvas());
    reselectFromModel();
    layoutRowCells();
    updateTableRowViews();
}

void ZLElementsViewController::elementInserted(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                               uint64_t index)
{
    // A single insertion goes the way of a batch of one, so that its stored expansion is applied
    // as well.
    elementsInserted(parent, {{child, index}});
}

void ZLElementsViewController::elementsInserted(const std::shared_ptr<ZLElement>& parent, const std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>>& children)
{
    const std::shared_ptr<ZLDocument> doc = document();
    // Reports about a parent that belongs to another project, or to none, are ignored.
    if (!doc || !parent || parent->project() != doc->project())
        return;
    m_model->elementsInserted(parent, children);
    // The new rows open as their elements were stored.
    for (const auto& [child, index] : children) {
        if (child && (child->isGroup() || child->subelementCount() > 0))
            applyStoredExpansionOnceRowsFollow(child);
    }
}

void ZLElementsViewController::applyStoredExpansionOnceRowsFollow(const std::shared_ptr<ZLElement>& element)
{
    // The model may put off changing its rows. While it does, an element cannot be relied on to
    // have its row, so its expansion waits in the list until rowsFollowedTree empties it.
    if (!m_model->rowsOutOfDate()) {
        applyStoredExpansion(element);
        return;
    }
    m_expansionsAwaitingRows.push_back(element);
}

void ZLElementsViewController::applyExpansionsAwaitingRows()
{
    if (m_model->rowsOutOfDate())
        return;
    // The list is emptied before the loop starts, so elements added while expansions are applied
    // land in a new list and are not lost or visited halfway.
    for (const std::shared_ptr<ZLElement>& element : std::exchange(m_expansionsAwaitingRows, {}))
        applyStoredExpansion(element);
}

void ZLElementsViewController::elementsRemoved(const std::shared_ptr<ZLElement>& parent, const std::vector<std::pair<std::shared_ptr<ZLElement>, uint64_t>>& children)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !parent || parent->project() != doc->project())
        return;
    m_model->elementsRemoved(parent, children);
}

// Brings one row, and the open groups beneath it, to the state stored in the elements. The flag is
// set around expand and collapse so that itemExpansionChanged does not store the same state again.
void ZLElementsViewController::applyStoredExpansion(const std::shared_ptr<ZLElement>& element)
{
    const QModelIndex row = m_model->indexForElement(element.get(), 0);
    if (row.isValid() && element->isGroup()) {
        m_applyingExpansion = true;
        if (element->expanded())
            m_outline->expand(row);
        else
            m_outline->collapse(row);
        m_applyingExpansion = false;
    }
    // An element without a row still has its children set up, and so does an open one. Beneath a
    // closed group nothing is visited.
    if (!row.isValid() || element->expanded())
        setupExpansion(element);
}

void ZLElementsViewController::elementRemoved(const std::shared_ptr<ZLElement>& parent, const std::shared_ptr<ZLElement>& child,
                                              uint64_t index)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !parent || parent->project() != doc->project())
        return;
    m_model->elementRemoved(parent, child, index);
}

namespace {

// Whether the two runs list the same children, in any order.
bool sameChildren(const ZLElementMoves::Run& a, const ZLElementMoves::Run& b)
{
    // The comparison of sizes is needed for the result: the test below shows only that b's
    // children are among a's. With a = {x, y, z} and b = {x, y} it would pass.
    if (a.children.size() != b.children.size())
        return false;
    ZLElementAddressSet listed(a.children.size());
    for (const auto& entry : a.children)
        listed.insert(entry.first.get());
    return std::all_of(b.children.begin(), b.children.end(), [&listed](const auto& entry) { return listed.contains(entry.first.get()); });
}

// Whether the children of `run`, one of the moves' arriving runs, are the ones that left its
// parent. Every child that leaves arrives again: with one parent on each side, they are the same.
bool onlyReordered(const ZLElementMoves& moves, const ZLElementMoves::Run& run, const ZLElementMoves::Run& leaving)
{
    // The shortcut relies on the caller, which asks only about a parent found on both sides. With
    // one run leaving A and one arriving at B it would otherwise call a move between two parents a
    // reordering.
    if (moves.leaving.size() == 1 && moves.arriving.size() == 1)
        return true;
    return sameChildren(leaving, run);
}

} // namespace

// Reduces the moves to one entry per parent for the model. Moving x from A to B gives A with
// nothing arrived and B with one arrival, neither of them reordered; turning round three children
// within A gives a single entry for A, marked as reordered with three arrivals.
void ZLElementsViewController::elementsMoved(const ZLElementMoves& moves)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc)
        return;
    const auto inDocument = [&doc](const ZLElementMoves::Run& run) { return run.parent && run.parent->project() == doc->project(); };
    // Each parent once; a parent whose children only changed places keeps its rows, reordered.
    std::vector<ZLElementsOutlineModel::MovedChildren> parents;
    for (const ZLElementMoves::Run& run : moves.leaving) {
        if (inDocument(run))
            parents.push_back({run.parent, false});
    }
    for (const ZLElementMoves::Run& run : moves.arriving) {
        if (!inDocument(run))
            continue;
        const auto left = std::find_if(parents.begin(), parents.end(), [&run](const auto& p) { return p.parent == run.parent; });
        if (left == parents.end()) {
            // A parent that only gained children: none of its own left, so it cannot be a mere
            // reordering.
            parents.push_back({run.parent, false, run.children.size()});
            continue;
        }
        // An entry found above came from the leaving runs, provided that the arriving runs name
        // each parent once, so this search finds its run.
        const auto leaving = std::find_if(moves.leaving.begin(), moves.leaving.end(), [&run](const auto& r) { return r.parent == run.parent; });
        left->reorderedOnly = onlyReordered(moves, run, *leaving);
        left->arrived = run.children.size();
    }
    // The model is told of the parents in one call and before any expansion is applied, because
    // the rows that arrived have to be known to it first.
    m_model->childrenMoved(parents);
    // Each row that arrived opens as its element was stored, as a row inserted does.
    for (const ZLElementMoves::Run& run : moves.arriving) {
        if (!inDocument(run))
            continue;
        for (const auto& [child, index] : run.children) {
            if (child->isGroup() || child->subelementCount() > 0)
                applyStoredExpansionOnceRowsFollow(child);
        }
    }
}

void ZLElementsViewController::rowsAboutToFollowTree()
{
    // Qt moves every selected range along with the rows that come or go: with thousands of
    // scattered ranges that takes long. The selection is shown again once the rows are in place.
    m_mirroringBeforeRowsFollowTree = std::exchange(m_mirroringSelection, true);
    QItemSelectionModel* shown = m_outline->selectionModel();
    // Noted before clearing, as the selection model cannot tell afterwards. Without a selection
    // there is nothing to show again, and rowsFollowedTree skips the work.
    m_reselectAfterRowsFollowTree = shown->hasSelection();
    if (m_reselectAfterRowsFollowTree)
        shown->clearSelection();
}

void ZLElementsViewController::rowsFollowedTree()
{
    m_mirroringSelection = m_mirroringBeforeRowsFollowTree;
    m_cellsStale = true;
    if (m_reselectAfterRowsFollowTree)
        reselectFromModel();
    m_reselectAfterRowsFollowTree = false;
    // The rows match the tree again, so the elements that waited for theirs can now be looked up.
    applyExpansionsAwaitingRows();
}

QColor ZLElementsViewController::selectionColour() const
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    const std::shared_ptr<ZLDocument> doc = document();
    // No document or no project counts as setup mode.
    const bool setupMode = !doc || !doc->project() || doc->project()->isSetupMode();
    return setupMode ? theme->setupSelectedColor() : theme->animateSelectedColor();
}

// ---- cells of the rows in sight -------------------------------------------------------------------

void ZLElementsViewController::layoutRowCells()
{
    // Binding and placing cells can make the view update its geometry, which signals back into
    // this method. The flag stops that second pass from changing m_shownCells while the loops
    // below run through it.
    if (m_tearingDown || !m_outline || m_layingOutCells)
        return;
    m_layingOutCells = true;
    // Cleared at the start, so that rows changing during the layout mark the cells stale again.
    m_cellsStale = false;
    std::vector<QModelIndex> rows;
    std::unordered_set<const ZLElement*> inSight;
    const int bottom = m_outline->viewport()->height();
    // Walks from the row at the top edge downwards through the rows as displayed, so the cost
    // depends on the height of the viewport and not on the size of the tree. An empty outline
    // gives an invalid index and no rows.
    for (QModelIndex row = m_outline->indexAt(QPoint(0, 0)).siblingAtColumn(0); row.isValid(); row = m_outline->indexBelow(row)) {
        if (m_outline->visualRect(row).top() >= bottom)
            break;
        rows.push_back(row);
        inSight.insert(m_model->elementForIndex(row).get());
    }
    // Rows that left give their cells to the rows that came.
    for (auto it = m_shownCells.begin(); it != m_shownCells.end();) {
        // An entry that shownCells made for a row out of sight is recycled here too, unless its
        // row has come into sight.
        if (inSight.contains(it->first)) {
            ++it;
            continue;
        }
        putAway(it->second);
        m_spareCells.push_back(it->second);
        it = m_shownCells.erase(it);
    }
    for (const QModelIndex& row : rows) {
        const std::shared_ptr<ZLElement> element = m_model->elementForIndex(row);
        auto found = m_shownCells.find(element.get());
        if (found == m_shownCells.end()) {
            found = m_shownCells.emplace(element.get(), takeSpareCells()).first;
            // Bound before it is placed, because placeCell shows the widgets and they would
            // otherwise appear with no element.
            bindCells(found->second, element, isSelected(element));
        }
        const RowCells& cells = found->second;
        // Cells kept from the last layout are placed again as well, since scrolling or new rows
        // above may have moved them.
        m_outline->placeCell(cells.visibility, row.siblingAtColumn(ZLElementsOutlineModel::VisibilityColumn));
        m_outline->placeCell(cells.lock, row.siblingAtColumn(ZLElementsOutlineModel::LockColumn));
        m_outline->placeCell(cells.name, row.siblingAtColumn(ZLElementsOutlineModel::NameColumn));
    }
    m_layingOutCells = false;
}

void ZLElementsViewController::ensureRowCells() const
{
    // Const because readers such as shownCells are; the layout changes the cells kept for display,
    // not what the outline shows.
    if (m_cellsStale)
        const_cast<ZLElementsViewController*>(this)->layoutRowCells();
}

ZLElementsViewController::RowCells ZLElementsViewController::takeSpareCells()
{
    if (!m_spareCells.empty()) {
        // The set that was put away last is used first. It holds no element, so the caller has to
        // bind it before showing it.
        RowCells cells = m_spareCells.back();
        m_spareCells.pop_back();
        return cells;
    }
    RowCells cells{makeVisibilityCell(), makeLockCell(), makeNameCell(), nullptr};
    int height = 0;
    // The row becomes as tall as its tallest cell, each hint first limited to that cell's own
    // bounds: a hint of 18 with a minimum and maximum of 24 counts as 24. A fixed height therefore
    // beats the hint.
    for (QWidget* row : {cells.visibility, cells.lock, cells.name})
        height = std::max(height, std::clamp(row->sizeHint().height(), row->minimumHeight(), row->maximumHeight()));
    m_nameDelegate->setRowHeight(height);
    return cells;
}

void ZLElementsViewController::bindCells(RowCells& cells, const std::shared_ptr<ZLElement>& element, bool selected)
{
    cells.element = element;
    if (ElementCellView* name = cells.name->findChild<ElementCellView*>()) {
        // Read-only is set on both sides of the call: a recycled field must not count as being
        // edited while it changes its element, nor stay editable afterwards.
        setNameEditable(*name->layerName(), false);
        name->setRepresentedElement(element);
        setNameEditable(*name->layerName(), false);
    }
    updateRowCells(cells, selected);
}

void ZLElementsViewController::putAway(RowCells& cells)
{
    // Hiding ends an edit of the name first, while the cell still shows its element.
    for (QWidget* row : {cells.visibility, cells.lock, cells.name})
        row->hide();
    if (ElementCellView* name = cells.name->findChild<ElementCellView*>())
        setNameEditable(*name->layerName(), false);
    // Releasing the element keeps a spare cell from holding on to something that may have been
    // deleted from the document.
    cells.element.reset();
}

void ZLElementsViewController::discardCells()
{
    // The shown cells join the spare ones so that one loop deletes both; spare cells carry the old
    // pictures just as well.
    for (auto& [element, cells] : m_shownCells)
        m_spareCells.push_back(cells);
    m_shownCells.clear();
    for (const RowCells& cells : m_spareCells) {
        delete cells.visibility;
        delete cells.lock;
        delete cells.name;
    }
    m_spareCells.clear();
    // The next layout, which restyleRows starts, finds the pool empty and builds new cells.
    m_cellsStale = true;
}

const ZLElementsViewController::RowCells* ZLElementsViewController::shownCells(const ZLElement* element) const
{
    // Whoever reads a cell sees it as the model stands, before the update waiting for the event loop.
    if (m_rowViewsStale)
        const_cast<ZLElementsViewController*>(this)->updateTableRowViews();
    ensureRowCells();
    if (const auto found = element ? m_shownCells.find(element) : m_shownCells.end(); found != m_shownCells.end())
        return &found->second;
    // A row out of sight gets cells for the asker, hidden until the row comes into sight.
    const QModelIndex row = m_model->indexForElement(element, 0);
    if (m_tearingDown || !row.isValid())
        return nullptr;
    auto* self = const_cast<ZLElementsViewController*>(this);
    RowCells cells = self->takeSpareCells();
    const std::shared_ptr<ZLElement> shown = m_model->elementForIndex(row);
    self->bindCells(cells, shown, isSelected(shown));
    // The entry is kept so that asking again finds the same cells. They stay hidden, and the next
    // layout takes them back if the row is still out of sight.
    return &self->m_shownCells.emplace(element, cells).first->second;
}

ZLTableRowView* ZLElementsViewController::makeRowView(QWidget* cell)
{
    // The viewport is the parent, so the cells share its coordinates, are clipped by it and are
    // deleted with it.
    auto* row = new ZLTableRowView(m_outline->viewport());
    row->hide();
    row->setObjectName(QStringLiteral("ZLElementsViewController"));
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    row->setDisclosureOpenImage(theme->disclosureOpen());
    row->setDisclosureOpenImageSelected(theme->disclosureOpenSelected());
    row->setDisclosureClosedImage(theme->disclosureClosed());
    row->setDisclosureClosedImageSelected(theme->disclosureClosedSelected());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The cell belongs to the row view from here on, so deleting the row in discardCells deletes
    // its contents too.
    cell->setParent(row);
    layout->addWidget(cell);
    return row;
}

ZLTableRowView* ZLElementsViewController::makeNameCell()
{
    auto* cell = new ElementCellView;
    cell->setObjectName(QStringLiteral("ElementCellView"));
    cell->setMaskButton(new MaskSelectionButton);
    ZLTableRowView* row = makeRowView(cell);
    cell->setDelegate(this);
    setNameEditable(*cell->layerName(), false);
    // Qt emits this when Return is pressed and also when the field loses focus; nameChanged sorts
    // out the repeats.
    connect(cell->layerName(), &QLineEdit::editingFinished, this, [this, cell] { nameChanged(cell); });
    return row;
}

// Builds the visibility and lock cells alike: the two member pointers say where the cell keeps its
// button and what a click does. The element is not captured, because cells are reused for other
// rows; it is looked up from the button when the click comes.
template <class Cell, class Button>
ZLTableRowView* ZLElementsViewController::makeButtonCell(const QString& identifier, Button* (Cell::*buttonOf)() const,
                                                         void (ZLElementsViewController::*action)(QAbstractButton*))
{
    auto* cell = new Cell;
    cell->setObjectName(identifier);
    ZLTableRowView* row = makeRowView(cell);
    Button* button = (cell->*buttonOf)();
    connect(button, &QAbstractButton::clicked, this, [this, button, action] { (this->*action)(button); });
    return row;
}

ZLTableRowView* ZLElementsViewController::makeVisibilityCell()
{
    return makeButtonCell(QStringLiteral("ZLVisibilityTableViewCell"), &ZLVisibilityTableViewCell::visibilityButton,
                          qOverload<QAbstractButton*>(&ZLElementsViewController::visibleButtonToggled));
}

ZLTableRowView* ZLElementsViewController::makeLockCell()
{
    return makeButtonCell(QStringLiteral("ZLLockTableCell"), &ZLLockTableCell::lockButton,
                          qOverload<QAbstractButton*>(&ZLElementsViewController::lockButtonToggled));
}

ElementCellView* ZLElementsViewController::cellForElement(const ZLElement* element) const
{
    // Goes through shownCells, so asking for a cell may run a pending update and may build cells
    // for a row out of sight. The same holds for the two lookups below.
    const RowCells* cells = shownCells(element);
    return cells ? cells->name->findChild<ElementCellView*>() : nullptr;
}

ZLVisibilityTableViewCell* ZLElementsViewController::visibilityCellForElement(const ZLElement* element) const
{
    const RowCells* cells = shownCells(element);
    return cells ? cells->visibility->findChild<ZLVisibilityTableViewCell*>() : nullptr;
}

ZLLockTableCell* ZLElementsViewController::lockCellForElement(const ZLElement* element) const
{
    const RowCells* cells = shownCells(element);
    return cells ? cells->lock->findChild<ZLLockTableCell*>() : nullptr;
}

void ZLElementsViewController::scheduleRowViewsUpdate()
{
    // Many changes share one update: hiding 500 elements one by one sets the flag once and queues
    // a single call.
    if (m_rowViewsStale)
        return;
    m_rowViewsStale = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The work may have been done in the meantime, as shownCells runs a pending update at
            // once; the queued call then does nothing.
            if (m_rowViewsStale)
                updateTableRowViews();
        },
        Qt::QueuedConnection);
}

void ZLElementsViewController::updateTableRowViews()
{
    // Cleared before the early return below. If it stayed set, scheduleRowViewsUpdate would
    // believe an update was still queued and never queue another.
    m_rowViewsStale = false;
    ++m_rowViewsUpdates;
    const std::shared_ptr<ZLDocument> doc = document();
    if (m_tearingDown || !doc || !doc->project())
        return;
    // Rows may have come or gone since the last layout, and the loop should colour the cells of
    // the rows now in sight.
    ensureRowCells();
    for (const auto& [element, cells] : m_shownCells)
        updateRowCells(cells, isSelected(cells.element));
}

bool ZLElementsViewController::isSelected(const std::shared_ptr<ZLElement>& element) const
{
    // The document's selection manager decides. With no document, no manager or a null element the
    // answer is false.
    const std::shared_ptr<ZLDocument> doc = document();
    return element && doc && doc->selectionManager() && doc->selectionManager()->elementIsSelected(element);
}

void ZLElementsViewController::updateRowCells(const RowCells& cells, bool selected)
{
    for (ZLTableRowView* row : {cells.visibility, cells.lock, cells.name})
        updateRowView(*row, selected);
    if (auto* visibility = cells.visibility->findChild<ZLVisibilityTableViewCell*>())
        visibility->setRepresentedElement(cells.element);
    if (auto* lock = cells.lock->findChild<ZLLockTableCell*>())
        lock->setRepresentedElement(cells.element);
    if (auto* name = cells.name->findChild<ElementCellView*>())
        updateNameCell(*name);
}

void ZLElementsViewController::updateRowView(ZLTableRowView& row, bool selected)
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    row.setSelectionColor(selectionColour());
    row.setUnselectionColor(theme->unselectedColor());
    row.setSelected(selected);
}

void ZLElementsViewController::updateNameCell(ElementCellView& cell)
{
    const std::shared_ptr<ZLElement> element = cell.representedElement();
    if (!element)
        return;
    // While the name is being edited its text is left alone, or an update caused by some other
    // change would overwrite what the user has typed. The mask button is still brought up to date.
    const bool editing = !cell.layerName()->isReadOnly();
    if (!editing) {
        cell.setRepresentedElement(element);
        setNameEditable(*cell.layerName(), false);
    }
    if (auto* mask = qobject_cast<MaskSelectionButton*>(cell.maskButton())) {
        mask->setSelectionColor(selectionColour());
        const std::shared_ptr<ZLDocument> doc = document();
        const bool maskSelected = doc && element->mask() && doc->selectionManager()->elementIsSelected(element->mask());
        // An element without a mask has no state, and the button is left as it is.
        if (const std::optional<int> state = maskState(*element, maskSelected))
            mask->setMaskState(quint64(*state));
    }
}

// Applies the stored expansion to the groups below an element, not to the element itself. It goes
// down into open groups only, so the contents of a closed group cost nothing.
void ZLElementsViewController::setupExpansion(const std::shared_ptr<ZLElement>& element)
{
    if (!element)
        return;
    m_applyingExpansion = true;
    for (const std::shared_ptr<ZLElement>& child : element->subelements()) {
        if (!child->isGroup())
            continue;
        const QModelIndex index = m_model->indexForElement(child.get(), 0);
        if (child->expanded()) {
            m_outline->expand(index);
            // The nested call leaves the flag cleared when it ends, so it has to be set again for
            // the siblings that follow. Otherwise opening them would be taken for the user's
            // doing.
            m_applyingExpansion = false;
            setupExpansion(child);
            m_applyingExpansion = true;
        } else {
            m_outline->collapse(index);
        }
    }
    m_applyingExpansion = false;
}

void ZLElementsViewController::itemExpansionChanged(const QModelIndex& index, bool expanded)
{
    // A change that came from the elements is not written back to them.
    if (m_applyingExpansion)
        return;
    const std::shared_ptr<ZLElement> element = m_model->elementForIndex(index);
    if (!element)
        return;
    m_applyingExpansion = true;
    // Storing the state makes the element report it, and the flag around the call lets the
    // listener recognise the echo.
    element->setExpanded(expanded);
    m_applyingExpansion = false;
    // Shows the document's selection again, which also opens any group that has a selected element
    // beneath it.
    reselectFromModel();
}

// ---- selection ---------------------------------------------------------------------------------------

void ZLElementsViewController::reselectFromModel()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (doc && doc->selectionManager())
        selectItems(doc->selectionManager()->selectedElements());
}

namespace {

// The rows in order. A selection usually lists them in order already, or in reverse order after
// a move that turned them round: those take one pass instead of a sort.
void sortRowsOnce(std::vector<std::pair<const void*, int>>& rows)
{
    // Pairs compare by parent address first and then by row, so rows of one parent end up
    // together. The order among parents has no meaning and does not matter to selectItems.
    if (std::is_sorted(rows.begin(), rows.end()))
        return;
    // Read backwards the list is in order, as with rows 5, 4, 3 of one parent; reversing it gives
    // 3, 4, 5.
    if (std::is_sorted(rows.rbegin(), rows.rend())) {
        std::reverse(rows.begin(), rows.end());
        return;
    }
    std::sort(rows.begin(), rows.end());
}

} // namespace

void ZLElementsViewController::selectItems(const std::vector<std::shared_ptr<ZLElement>>& items)
{
    // Rows of one parent that follow each other become one range: the selection model compares
    // ranges pairwise, so a range per row would make large selections slow.
    std::vector<std::pair<const void*, int>> rows;
    std::unordered_map<const void*, QModelIndex> parents;
    rows.reserve(items.size());
    // The rows above a run of rows of one parent are opened once for the run: asking the view
    // whether a row is open looks it up among its persistent indexes.
    const void* openedParent = nullptr;
    for (const std::shared_ptr<ZLElement>& item : items) {
        const QModelIndex index = m_model->indexForElement(item.get(), 0);
        if (!index.isValid())
            continue;
        const QModelIndex parent = index.parent();
        // The parent's internal pointer serves as its identity. It is null at the top level, which
        // equals the starting value, so top-level rows open nothing.
        if (parent.internalPointer() != openedParent) {
            for (QModelIndex above = parent; above.isValid(); above = above.parent()) {
                // Opening a group here emits expanded like a click does, so itemExpansionChanged
                // stores the group as open. This is why m_applyingExpansion should not be set when
                // items are selected.
                if (!m_outline->isExpanded(above))
                    m_outline->expand(above);
            }
            openedParent = parent.internalPointer();
        }
        // Comparing with the last entry spares a map lookup within a run of siblings. If the
        // parent turns up again later, emplace keeps the index already stored.
        if (rows.empty() || rows.back().first != parent.internalPointer())
            parents.emplace(parent.internalPointer(), parent);
        rows.emplace_back(parent.internalPointer(), index.row());
    }
    sortRowsOnce(rows);
    // An element listed twice would break the run: rows 3, 3, 4 would give the ranges 3 and 3 to
    // 4, which overlap.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QItemSelection selection;
    selection.reserve(qsizetype(rows.size()));
    for (std::size_t first = 0; first < rows.size();) {
        std::size_t last = first;
        // The range grows while the next entry has the same parent and the very next row. Rows 2,
        // 3, 4 and 7 of one parent become the ranges 2 to 4 and 7.
        while (last + 1 < rows.size() && rows[last + 1].first == rows[first].first && rows[last + 1].second == rows[last].second + 1)
            ++last;
        // The corners share their parent, and the first comes first: the range goes in as it
        // is (QItemSelection::select would ask the model for both corners' parents again).
        const QModelIndex parent = parents.at(rows[first].first);
        selection.append(QItemSelectionRange(m_model->index(rows[first].second, 0, parent),
                                             m_model->index(rows[last].second, ZLElementsOutlineModel::NameColumn, parent)));
        first = last + 1;
    }
    // Cleared first, then selected, without asking Qt to widen the ranges to rows (they are
    // rows already): either way round Qt compares every range with every other, which takes
    // minutes for tens of thousands of scattered rows.
    m_mirroringSelection = true;
    QItemSelectionModel* shown = m_outline->selectionModel();
    if (shown->hasSelection())
        shown->clearSelection();
    if (!selection.isEmpty())
        shown->select(selection, QItemSelectionModel::Select);
    m_mirroringSelection = false;
}

std::optional<std::vector<int>> ZLElementsViewController::visibleOutlinePosition(const ZLElement* element) const
{
    if (!element)
        return std::nullopt;
    // Rows inside a closed group are not part of the outline as it shows.
    for (std::shared_ptr<ZLElement> parent = element->parentElement(); parent && !parent->isCanvas(); parent = parent->parentElement()) {
        if (!parent->expanded())
            return std::nullopt;
    }
    std::vector<int> path = m_model->outlinePath(element);
    if (path.empty())
        return std::nullopt;
    // Positions are compared number by number: {1} comes before {1, 0}, and that before {2}. A
    // group therefore sorts ahead of its contents, and both ahead of the next sibling.
    return path;
}

std::vector<std::shared_ptr<ZLElement>> ZLElementsViewController::highlightedElements() const
{
    // The highlighted rows top to bottom, those inside closed groups left out. Read range by
    // range: asking Qt for the selected rows compares every row with every range.
    std::vector<std::pair<std::vector<int>, std::shared_ptr<ZLElement>>> rows;
    std::unordered_set<const ZLElement*> seen;
    for (const QItemSelectionRange& range : m_outline->selectionModel()->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            std::shared_ptr<ZLElement> element = m_model->elementForIndex(m_model->index(row, 0, range.parent()));
            // Ranges of a selection can overlap, so an element already met is skipped.
            if (!element || !seen.insert(element.get()).second)
                continue;
            if (std::optional<std::vector<int>> position = visibleOutlinePosition(element.get()))
                rows.emplace_back(std::move(*position), std::move(element));
        }
    }
    // The ranges come in no useful order; sorting by position gives the order on screen, top to
    // bottom.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<ZLElement>> elements;
    elements.reserve(rows.size());
    for (auto& row : rows)
        elements.push_back(std::move(row.second));
    return elements;
}

void ZLElementsViewController::userSelectionChanged()
{
    // Passes on only what the user did in the view. Selections made by selectItems come from the
    // document already, and during teardown the view's last change must not empty the document's
    // selection.
    if (m_mirroringSelection || m_tearingDown)
        return;
    proposeSelection(highlightedElements());
}

void ZLElementsViewController::proposeSelection(const std::vector<std::shared_ptr<ZLElement>>& proposed)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->selectionManager())
        return;
    const std::shared_ptr<ZLElementSelectionManager> manager = doc->selectionManager();
    // Elements without a row in the outline as it shows come after every row.
    static const std::vector<int> afterEveryRow{std::numeric_limits<int>::max()};
    const auto positionOf = [this](const std::shared_ptr<ZLElement>& element) {
        return visibleOutlinePosition(element.get()).value_or(afterEveryRow);
    };

    std::vector<std::pair<std::vector<int>, std::shared_ptr<ZLElement>>> ordered;
    for (const std::shared_ptr<ZLElement>& element : proposed) {
        // Locked elements cannot be selected from the outline. Since they are missing from
        // `wanted` too, one that is still selected gets deselected below.
        if (element && !element->locked())
            ordered.emplace_back(positionOf(element), element);
    }
    // A stable sort, because elements out of sight share one position and should keep the order in
    // which they were proposed.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::unordered_set<const ZLElement*> wanted;
    for (const auto& entry : ordered)
        wanted.insert(entry.second.get());

    const std::vector<std::shared_ptr<ZLElement>> selected = manager->selectedElements();
    std::vector<std::shared_ptr<ZLElement>> deselect;
    for (const std::shared_ptr<ZLElement>& element : selected) {
        if (!wanted.contains(element.get()))
            deselect.push_back(element);
    }
    std::vector<std::shared_ptr<ZLElement>> select;
    for (const auto& entry : ordered) {
        if (!manager->elementIsSelected(entry.second))
            select.push_back(entry.second);
    }
    // A range joins from the end farthest from what was selected before.
    const std::vector<int> a = selected.empty() ? afterEveryRow : positionOf(selected.front());
    const std::vector<int> b = select.empty() ? afterEveryRow : positionOf(select.front());
    // With the first element selected before at row 10 and rows 3 to 9 new, a is the greater and
    // they join as 9, 8, down to 3. With it at row 1 and rows 2 to 5 new, they join as 2, 3, 4, 5.
    // With nothing selected before, a stands after every row and the new ones join bottom row
    // first.
    if (a > b)
        std::reverse(select.begin(), select.end());

    m_applyingUserSelection = true;
    {
        // The batch ends at the closing brace, before the flag is cleared, so that whatever the
        // manager reports at its end still counts as the user's change and does not select the
        // rows again.
        const ZLElementSelectionManager::Batch oneChange(*manager);
        manager->deselectElements(deselect);
        for (const std::shared_ptr<ZLElement>& element : select)
            manager->selectElement(element);
    }
    m_applyingUserSelection = false;
}

// ---- row controls --------------------------------------------------------------------------------------

void ZLElementsViewController::visibleButtonToggled(const std::shared_ptr<ZLElement>& element)
{
    element->setHidden(!element->hidden());
    const std::shared_ptr<ZLDocument> doc = document();
    // The canvas has to be drawn again because an element appeared or vanished on it.
    if (doc && doc->project() && doc->project()->canvas()->viewLayer())
        doc->project()->canvas()->viewLayer()->setDirty(true);
    m_outline->viewport()->update();
    reselectFromModel();
}

void ZLElementsViewController::lockButtonToggled(const std::shared_ptr<ZLElement>& element)
{
    element->setLocked(!element->locked());
    const std::shared_ptr<ZLDocument> doc = document();
    // Keeps the rule that proposeSelection also follows: a locked element is not selected.
    // Unlocking does not select it again.
    if (doc && element->locked() && doc->selectionManager()->elementIsSelected(element))
        doc->selectionManager()->deselectElement(element);
    m_outline->viewport()->update();
    reselectFromModel();
}

namespace {

// The element of the cell a row button sits in; null when the button is in no such cell.
template <class Cell>
std::shared_ptr<ZLElement> elementOfButton(const QAbstractButton* sender)
{
    // The button has to be a direct child of the cell; with any other parent the cast gives null
    // and the click does nothing.
    const auto* cell = sender ? qobject_cast<const Cell*>(sender->parentWidget()) : nullptr;
    return cell ? cell->representedElement() : nullptr;
}

} // namespace

void ZLElementsViewController::visibleButtonToggled(QAbstractButton* sender)
{
    if (const std::shared_ptr<ZLElement> element = elementOfButton<ZLVisibilityTableViewCell>(sender))
        visibleButtonToggled(element);
}

void ZLElementsViewController::lockButtonToggled(QAbstractButton* sender)
{
    if (const std::shared_ptr<ZLElement> element = elementOfButton<ZLLockTableCell>(sender))
        lockButtonToggled(element);
}

// Gives 2 for a hidden mask, 0 for a visible one that is selected and 1 for a visible one that is
// not. Hidden goes first, so a hidden mask gives 2 even while it is selected.
std::optional<int> ZLElementsViewController::maskState(const ZLElement& element, bool maskSelected)
{
    const std::shared_ptr<ZLImageElement> mask = element.mask();
    if (!mask)
        return std::nullopt;
    if (mask->hidden())
        return 2;
    return maskSelected ? 0 : 1;
}

void ZLElementsViewController::didClickMaskButtonOn(const std::shared_ptr<ZLElement>& element, bool shift)
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLImageElement> mask = element ? element->mask() : nullptr;
    if (!doc || !mask)
        return;
    const std::shared_ptr<ZLElementSelectionManager> manager = doc->selectionManager();
    // A plain click makes the mask visible and the one selected element. With shift held the click
    // toggles its visibility instead and takes the mask out of the selection, leaving the other
    // selected elements alone.
    if (!shift) {
        manager->deselectAllElements();
        if (mask->hidden())
            mask->setHidden(false);
        if (!manager->elementIsSelected(mask))
            manager->selectElement(mask);
    } else {
        if (manager->elementIsSelected(mask))
            manager->deselectElement(mask);
        mask->setHidden(!mask->hidden());
    }
    // Done at once rather than scheduled, so the button already shows its new state when the click
    // has been handled.
    updateTableRowViews();
}

void ZLElementsViewController::didClickMaskButtonOn(ElementCellView* cell)
{
    if (cell)
        didClickMaskButtonOn(cell->representedElement(), ZLIsShiftKeyDown());
}

void ZLElementsViewController::renameTopSelectedRow()
{
    QModelIndex row = m_outline->selectionModel()->currentIndex();
    std::shared_ptr<ZLElement> element = m_model->elementForIndex(row);
    // The current row is preferred, being the one the user touched last. If it is not selected,
    // the last of the highlighted rows, the lowest on screen, is renamed instead.
    if (!row.isValid() || !m_outline->selectionModel()->isRowSelected(row.row(), row.parent())) {
        const std::vector<std::shared_ptr<ZLElement>> rows = highlightedElements();
        if (rows.empty())
            return;
        element = rows.back();
    }
    ElementCellView* cell = cellForElement(element.get());
    if (!cell)
        return;
    // From here until nameChanged the field counts as being edited, and updateNameCell leaves its
    // text alone.
    setNameEditable(*cell->layerName(), true);
    cell->layerName()->setFocus();
    cell->layerName()->selectAll();
}

void ZLElementsViewController::nameChanged(ElementCellView* cell)
{
    // editingFinished can come twice for one edit, for Return and again when the focus leaves. The
    // second time the field is read-only already, so the name is stored once. During teardown an
    // open edit is dropped.
    if (m_tearingDown || !cell || cell->layerName()->isReadOnly())
        return;
    const std::shared_ptr<ZLElement> element = cell->representedElement();
    if (!element)
        return;
    // Set before the name is stored, since storing it may set off updates that would still take
    // the field for one in use.
    setNameEditable(*cell->layerName(), false);
    m_model->setData(m_model->indexForElement(element.get(), ZLElementsOutlineModel::NameColumn), cell->layerName()->text(), Qt::EditRole);
    // Shows what the element is now called, which need not be what was typed if the model did not
    // take the text.
    cell->layerName()->setText(element->name());
}

// ---- drag and drop -------------------------------------------------------------------------------------

void ZLElementsViewController::writeItems(const std::vector<std::shared_ptr<ZLElement>>& items)
{
    // The elements themselves are kept for a drop within this outline, where they are moved and
    // not copied. The window gets them as well, through copyElements.
    m_internalDrag = items;
    if (m_wc)
        m_wc->copyElements(items);
}

// Decides what a drop at this place would do, without changing the document. It runs for each move
// event and once more at the drop. The position among the children plays no part, hence the
// unnamed last parameter; a null parent stands for the canvas.
Qt::DropAction ZLElementsViewController::validateDrop(const QMimeData& data, const QObject* source,
                                                      const std::shared_ptr<ZLElement>& parent, int) const
{
    if (parent && parent->classType() == 1)
        return Qt::IgnoreAction;
    const auto* sourceWidget = qobject_cast<const QWidget*>(source);
    // Drags from other widgets of this window are refused; drags from other windows and from other
    // applications go on to the tests below.
    if (sourceWidget && sourceWidget->window() == window() && !isFromOutline(source, m_outline))
        return Qt::IgnoreAction;
    if (!isFromOutline(source, m_outline)) {
        // The contents are kept in m_dragReading until the drag ends, so they need not be read
        // again at each move.
        const ZLDDroppedFiles::DragContents& contents = m_dragReading.contentsOf(data);
        if (!contents.files.isEmpty())
            return contents.anyReadableImage ? Qt::MoveAction : Qt::IgnoreAction;
        // Let through to the drop, which says it is too large.
        return !contents.elements.empty() || contents.tooLarge ? Qt::CopyAction : Qt::IgnoreAction;
    }
    const QStringList files = localFiles(data);
    if (!files.isEmpty())
        return anyReadableImage(files) ? Qt::MoveAction : Qt::IgnoreAction;
    for (const std::shared_ptr<ZLElement>& element : m_internalDrag) {
        // An element cannot go into itself or into something beneath it, as that would cut the
        // branch off from the tree. One such element among those dragged is enough to refuse them
        // all. On the canvas the question does not arise.
        if (parent && (element == parent || element->isAncestorOf(*parent)))
            return Qt::IgnoreAction;
    }
    return m_internalDrag.empty() ? Qt::IgnoreAction : Qt::MoveAction;
}

bool ZLElementsViewController::acceptDrop(const QMimeData& data, const QObject* source, const std::shared_ptr<ZLElement>& item,
                                          int childIndex)
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project())
        return false;
    const std::shared_ptr<ZLElement> parent = item ? item : std::static_pointer_cast<ZLElement>(doc->project()->canvas());
    const uint64_t n = parent->subelements().size();
    // A childIndex of -1, for a drop into a row, turns into 4294967295 as an unsigned number and
    // is clamped to n, so it needs no case of its own.
    const uint64_t clamped = std::min<uint64_t>(uint64_t(uint32_t(childIndex)), n);
    // Rows count from the top and child indexes from the other end. With 5 children, the gap above
    // row 0 gives 5, the gap above row 2 gives 3, and a drop into the row gives 0.
    const int32_t m = int32_t(n - clamped);

    const QStringList files = localFiles(data);
    if (files.isEmpty()) {
        if (isFromOutline(source, m_outline)) {
            if (m_internalDrag.empty())
                return false;
            const std::shared_ptr<ZLElement>& first = m_internalDrag.front();
            const int32_t f = first->index();
            // Taking the dragged element out first shifts the later children of its own parent
            // only: the index moves down by one only when it stays in the same parent.
            const bool sameParent = first->parentElement() == parent;
            doc->selectionManager()->deselectAllElements();
            // Example: the first dragged element has index 1 and the target is 3. Within the same
            // parent, taking it out shifts the later children down, so the target becomes 2;
            // coming from another parent it stays 3. A target at or below the element's own index
            // is not affected.
            doc->project()->moveItems(m_internalDrag, parent, sameParent && m > f ? m - 1 : m);
            return true;
        }
        if (!m_wc)
            return false;
        const ZLDDroppedFiles::DragContents& dropped = m_dragReading.contentsOf(data);
        return ZLDDroppedFiles::pasteElements(*m_wc.get(), dropped.elements, dropped.images);
    }
    if (!m_dragReading.contentsOf(data).anyReadableImage || !m_wc)
        return false;
    // Files a, b, c are handed over as c, b, a, in keeping with m, which runs against the order of
    // the rows.
    QStringList reversed(files.rbegin(), files.rend());
    const QSizeF canvas = doc->project()->canvas()->size();
    // The images are placed at the centre of the canvas: a drop on a row says where they belong in
    // the tree but gives no point on the canvas.
    m_wc->receivedDroppedImageURLsAtPosition(reversed, QPointF(canvas.width() / 2.0, canvas.height() / 2.0), parent, m);
    return true;
}
