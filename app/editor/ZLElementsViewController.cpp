#include "app/editor/ZLElementsViewController.h"

#include "app/editor/ZLDDroppedFiles.h"
#include "app/editor/ZLDEditorView.h"
#include "app/editor/ZLDElementContextMenu.h"
#include "app/editor/MaskSelectionButton.h"
#include "app/editor/ZLElementsOutlineModel.h"
#include "app/editor/ZLLockTableCell.h"
#include "app/editor/ZLVisibilityTableViewCell.h"
#include "app/shell/controls/ElementCellView.h"
#include "app/shell/controls/ZLHeaderView.h"
#include "app/shell/controls/ZLTableRowView.h"
#include "app/shell/support/ZLDInputHelpers.h"
#include "app/shell/theme/ZLDTheme.h"
#include "app/shell/theme/ZLDThemeManager.h"
#include "app/shell/ZLDWindowController.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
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
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <limits>

using ZLDDroppedFiles::anyReadableImage;
using ZLDDroppedFiles::localFiles;

namespace {

// The name column paints only the row's background: the row view and its cell draw the rest.
class RowBackgroundDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.icon = QIcon();
        background.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    }
};

// The name field passes clicks to the outline (selection, drags, double-click) unless it is being edited.
void setNameEditable(QLineEdit& name, bool editable)
{
    name.setReadOnly(!editable);
    name.setAttribute(Qt::WA_TransparentForMouseEvents, !editable);
    name.setFocusPolicy(editable ? Qt::StrongFocus : Qt::NoFocus);
}

} // namespace

// ---- the outline ------------------------------------------------------------------------------------

ZLElementsOutlineView::ZLElementsOutlineView(QWidget* parent)
    : QTreeView(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHeaderHidden(true);
    setUniformRowHeights(true);
}

void ZLElementsOutlineView::dropTarget(const QPoint& position, QModelIndex& parent, int& childIndex) const
{
    const QModelIndex index = indexAt(position).siblingAtColumn(0);
    if (!index.isValid()) {
        parent = QModelIndex();
        childIndex = -1;
        return;
    }
    const QRect rect = visualRect(index);
    const int margin = std::clamp(int(rect.height() / 5.5), 2, 12);
    if (position.y() - rect.top() < margin) {
        parent = index.parent();
        childIndex = index.row();
    } else if (rect.bottom() - position.y() < margin) {
        parent = index.parent();
        childIndex = index.row() + 1;
    } else {
        parent = index;
        childIndex = -1;
    }
}

void ZLElementsOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    QTreeView::dragEnterEvent(event);
    event->accept();
}

void ZLElementsOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    QTreeView::dragMoveEvent(event);
    QModelIndex parent;
    int childIndex = -1;
    dropTarget(event->position().toPoint(), parent, childIndex);
    emit dragValidationRequested(event, parent, childIndex);
}

void ZLElementsOutlineView::dropEvent(QDropEvent* event)
{
    QModelIndex parent;
    int childIndex = -1;
    dropTarget(event->position().toPoint(), parent, childIndex);
    emit dropRequested(event, parent, childIndex);
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

void ZLElementsOutlineView::startDrag(Qt::DropActions)
{
    emit dragStartRequested();
}

// ---- listening to the model -----------------------------------------------------------------------

class ZLElementsViewController::ModelListener : public ZLChangeListener,
                                                public ZLElementSelectionManagerListener,
                                                public ZLAnimationsManagerChangeListener {
public:
    explicit ModelListener(ZLElementsViewController* controller) : m_controller(controller) {}

    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        onGuiThread([](ZLElementsViewController& c) { c.reload(); });
    }
    void elementClassTypeChanged(const ElementPtr&) override { onGuiThread([](ZLElementsViewController& c) { c.reload(); }); }
    void elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr&, uint64_t) override { treeChanged(parent); }
    void elementRemovedSubelementFromIndex(const ElementPtr& parent, const ElementPtr&, uint64_t) override { treeChanged(parent); }
    void elementLockStatusChanged(const ElementPtr&) override { onGuiThread([](ZLElementsViewController& c) { c.reload(); }); }
    void elementHiddenStatusChanged(const ElementPtr&) override { refreshRows(); }
    void elementHasMaskChanged(const ElementPtr&) override { refreshRows(); }
    void elementNameChanged(const ElementPtr&) override { refreshRows(); }
    void elementExpansionStatusChanged(const ElementPtr& element) override
    {
        onGuiThread([element](ZLElementsViewController& c) {
            if (c.m_applyingExpansion)
                return;
            c.setupExpansion(element);
            c.reselectFromModel();
        });
    }
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override { selectionChanged(); }

private:
    void treeChanged(const ElementPtr& parent)
    {
        onGuiThread([parent](ZLElementsViewController& c) {
            const std::shared_ptr<ZLDocument> doc = c.document();
            if (doc && parent && parent->project() == doc->project())
                c.reload();
        });
    }
    void selectionChanged()
    {
        onGuiThread([](ZLElementsViewController& c) {
            if (!c.m_applyingUserSelection)
                c.reselectFromModel();
            c.updateTableRowViews();
        });
    }
    void refreshRows()
    {
        onGuiThread([](ZLElementsViewController& c) { c.updateTableRowViews(); });
    }
    void onGuiThread(std::function<void(ZLElementsViewController&)> work)
    {
        if (platform::dispatch::isMainThread()) {
            if (m_controller && !m_controller->m_tearingDown)
                work(*m_controller);
            return;
        }
        platform::dispatch::mainAsync([controller = m_controller, work = std::move(work)] {
            if (controller && !controller->m_tearingDown)
                work(*controller);
        });
    }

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
    m_outline->setModel(m_model);
    applyRowColours();
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    m_outline->setTreePosition(ZLElementsOutlineModel::NameColumn);
    m_outline->setItemDelegateForColumn(ZLElementsOutlineModel::NameColumn, new RowBackgroundDelegate(this));
    m_outline->header()->setStretchLastSection(true);
    m_outline->header()->resizeSection(ZLElementsOutlineModel::VisibilityColumn, 24);
    m_outline->header()->resizeSection(ZLElementsOutlineModel::LockColumn, 24);

    m_outline->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_outline, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { m_contextMenu->popup(m_outline->viewport()->mapToGlobal(position)); });
    connect(m_outline, &QTreeView::doubleClicked, this, [this](const QModelIndex&) { renameTopSelectedRow(); });
    connect(m_outline, &QTreeView::expanded, this, [this](const QModelIndex& index) { itemExpansionChanged(index, true); });
    connect(m_outline, &QTreeView::collapsed, this, [this](const QModelIndex& index) { itemExpansionChanged(index, false); });
    connect(m_outline->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        userSelectionChanged();
        updateTableRowViews();
    });
    connect(m_outline, &ZLElementsOutlineView::dragValidationRequested, this,
            [this](QDragMoveEvent* event, const QModelIndex& parent, int childIndex) {
                const Qt::DropAction action =
                    validateDrop(*event->mimeData(), event->source(), m_model->elementForIndex(parent), childIndex);
                if (action == Qt::IgnoreAction) {
                    event->ignore();
                } else {
                    event->setDropAction(action);
                    event->accept();
                }
            });
    connect(m_outline, &ZLElementsOutlineView::dropRequested, this, [this](QDropEvent* event, const QModelIndex& parent, int childIndex) {
        const std::shared_ptr<ZLElement> item = m_model->elementForIndex(parent);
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
        writeItems(items);
        auto* drag = new QDrag(m_outline);
        drag->setMimeData(ZLDDroppedFiles::elementDragData(items).release());
        drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    });
}

ZLElementsViewController::~ZLElementsViewController()
{
    // The rows go first, while this controller is whole: an open name editor ends without
    // renaming and the outline's last selection change leaves the model alone.
    m_tearingDown = true;
    delete m_outline;
    m_outline = nullptr;
    const std::shared_ptr<ZLDocument> doc = document();
    if (doc && m_listener) {
        if (doc->selectionManager())
            doc->selectionManager()->removeSelectionListener(m_listener.get());
        if (doc->project())
            doc->project()->removeChangeListener(m_listener.get());
    }
}

std::shared_ptr<ZLDocument> ZLElementsViewController::document() const { return m_wc ? m_wc->document() : nullptr; }

void ZLElementsViewController::setWc(ZLDWindowController* wc)
{
    m_wc = wc;
    if (m_contextMenu)
        m_contextMenu->deleteLater();
    m_contextMenu = ZLDElementContextMenu::create(this, m_wc, true);
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project())
        return;
    m_listener = std::make_shared<ModelListener>(this);
    if (doc->project()->animationsManager())
        doc->project()->animationsManager()->addChangeListener(m_listener);
    if (doc->selectionManager())
        doc->selectionManager()->addSelectionListener(m_listener);
    doc->project()->addChangeListener(m_listener);
    m_model->setProject(doc->project());
    reload();
}

void ZLElementsViewController::receiveThemeChangeNotification(const platform::Notification&) { reload(); }

void ZLElementsViewController::applyRowColours()
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    if (!theme)
        return;
    const std::shared_ptr<ZLDocument> doc = document();
    const bool setupMode = !doc || !doc->project() || doc->project()->isSetupMode();
    QPalette palette = m_outline->palette();
    palette.setColor(QPalette::Base, theme->unselectedColor());
    const QColor selected = setupMode ? theme->setupSelectedColor() : theme->animateSelectedColor();
    palette.setColor(QPalette::Active, QPalette::Highlight, selected);
    palette.setColor(QPalette::Inactive, QPalette::Highlight, selected);
    m_outline->setPalette(palette);
}

void ZLElementsViewController::reload()
{
    applyRowColours();
    const std::shared_ptr<ZLDocument> doc = document();
    m_mirroringSelection = true;
    m_model->reload();
    installRowCells(QModelIndex());
    m_mirroringSelection = false;
    if (doc && doc->project())
        setupExpansion(doc->project()->canvas());
    reselectFromModel();
    updateTableRowViews();
}

QColor ZLElementsViewController::selectionColour() const
{
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    const std::shared_ptr<ZLDocument> doc = document();
    const bool setupMode = !doc || !doc->project() || doc->project()->isSetupMode();
    return setupMode ? theme->setupSelectedColor() : theme->animateSelectedColor();
}

void ZLElementsViewController::installRowCells(const QModelIndex& parent)
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex name = m_model->index(row, ZLElementsOutlineModel::NameColumn, parent);
        if (const std::shared_ptr<ZLElement> element = m_model->elementForIndex(name)) {
            m_outline->setIndexWidget(name.siblingAtColumn(ZLElementsOutlineModel::VisibilityColumn), makeVisibilityCell(element));
            m_outline->setIndexWidget(name.siblingAtColumn(ZLElementsOutlineModel::LockColumn), makeLockCell(element));
            m_outline->setIndexWidget(name, makeNameCell(element));
        }
        installRowCells(name.siblingAtColumn(0));
    }
}

ZLTableRowView* ZLElementsViewController::makeRowView(QWidget* cell)
{
    auto* row = new ZLTableRowView;
    row->setObjectName(QStringLiteral("ZLElementsViewController"));
    const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme();
    row->setDisclosureOpenImage(theme->disclosureOpen());
    row->setDisclosureOpenImageSelected(theme->disclosureOpenSelected());
    row->setDisclosureClosedImage(theme->disclosureClosed());
    row->setDisclosureClosedImageSelected(theme->disclosureClosedSelected());
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    cell->setParent(row);
    layout->addWidget(cell);
    return row;
}

ZLTableRowView* ZLElementsViewController::makeNameCell(const std::shared_ptr<ZLElement>& element)
{
    auto* cell = new ElementCellView;
    cell->setObjectName(QStringLiteral("ElementCellView"));
    cell->setMaskButton(new MaskSelectionButton);
    ZLTableRowView* row = makeRowView(cell);
    cell->setDelegate(this);
    cell->setRepresentedElement(element);
    setNameEditable(*cell->layerName(), false);
    connect(cell->layerName(), &QLineEdit::editingFinished, this, [this, cell] { nameChanged(cell); });
    return row;
}

template <class Cell, class Button>
ZLTableRowView* ZLElementsViewController::makeButtonCell(const std::shared_ptr<ZLElement>& element, const QString& identifier,
                                                         Button* (Cell::*buttonOf)() const,
                                                         void (ZLElementsViewController::*action)(QAbstractButton*))
{
    auto* cell = new Cell;
    cell->setObjectName(identifier);
    ZLTableRowView* row = makeRowView(cell);
    cell->setRepresentedElement(element);
    Button* button = (cell->*buttonOf)();
    connect(button, &QAbstractButton::clicked, this, [this, button, action] { (this->*action)(button); });
    return row;
}

ZLTableRowView* ZLElementsViewController::makeVisibilityCell(const std::shared_ptr<ZLElement>& element)
{
    return makeButtonCell(element, QStringLiteral("ZLVisibilityTableViewCell"), &ZLVisibilityTableViewCell::visibilityButton,
                          qOverload<QAbstractButton*>(&ZLElementsViewController::visibleButtonToggled));
}

ZLTableRowView* ZLElementsViewController::makeLockCell(const std::shared_ptr<ZLElement>& element)
{
    return makeButtonCell(element, QStringLiteral("ZLLockTableCell"), &ZLLockTableCell::lockButton,
                          qOverload<QAbstractButton*>(&ZLElementsViewController::lockButtonToggled));
}

ZLTableRowView* ZLElementsViewController::rowViewAt(const ZLElement* element, int column) const
{
    const QModelIndex index = m_model->indexForElement(element, column);
    return index.isValid() ? qobject_cast<ZLTableRowView*>(m_outline->indexWidget(index)) : nullptr;
}

ElementCellView* ZLElementsViewController::cellForElement(const ZLElement* element) const
{
    ZLTableRowView* row = rowViewAt(element, ZLElementsOutlineModel::NameColumn);
    return row ? row->findChild<ElementCellView*>() : nullptr;
}

ZLVisibilityTableViewCell* ZLElementsViewController::visibilityCellForElement(const ZLElement* element) const
{
    ZLTableRowView* row = rowViewAt(element, ZLElementsOutlineModel::VisibilityColumn);
    return row ? row->findChild<ZLVisibilityTableViewCell*>() : nullptr;
}

ZLLockTableCell* ZLElementsViewController::lockCellForElement(const ZLElement* element) const
{
    ZLTableRowView* row = rowViewAt(element, ZLElementsOutlineModel::LockColumn);
    return row ? row->findChild<ZLLockTableCell*>() : nullptr;
}

void ZLElementsViewController::updateTableRowViews()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (m_tearingDown || !doc || !doc->project())
        return;
    static constexpr int columns[] = {ZLElementsOutlineModel::VisibilityColumn, ZLElementsOutlineModel::LockColumn,
                                      ZLElementsOutlineModel::NameColumn};
    for (const std::shared_ptr<ZLElement>& element : doc->project()->canvas()->elementAndAllDescendants()) {
        const QModelIndex index = m_model->indexForElement(element.get(), 0);
        if (!index.isValid())
            continue;
        const bool selected = m_outline->selectionModel()->isSelected(index);
        for (const int column : columns) {
            if (ZLTableRowView* row = rowViewAt(element.get(), column))
                updateRowView(*row, selected);
        }
        if (ZLVisibilityTableViewCell* visibility = visibilityCellForElement(element.get()))
            visibility->setRepresentedElement(element);
        if (ZLLockTableCell* lock = lockCellForElement(element.get()))
            lock->setRepresentedElement(element);
        if (ElementCellView* name = cellForElement(element.get()))
            updateNameCell(*name);
    }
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
    const bool editing = !cell.layerName()->isReadOnly();
    if (!editing) {
        cell.setRepresentedElement(element);
        setNameEditable(*cell.layerName(), false);
    }
    if (auto* mask = qobject_cast<MaskSelectionButton*>(cell.maskButton())) {
        mask->setSelectionColor(selectionColour());
        const std::shared_ptr<ZLDocument> doc = document();
        const bool maskSelected = doc && element->mask() && doc->selectionManager()->elementIsSelected(element->mask());
        if (const std::optional<int> state = maskState(*element, maskSelected))
            mask->setMaskState(quint64(*state));
    }
}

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
    if (m_applyingExpansion)
        return;
    const std::shared_ptr<ZLElement> element = m_model->elementForIndex(index);
    if (!element)
        return;
    m_applyingExpansion = true;
    element->setExpanded(expanded);
    m_applyingExpansion = false;
    reselectFromModel();
}

// ---- selection ---------------------------------------------------------------------------------------

void ZLElementsViewController::reselectFromModel()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (doc && doc->selectionManager())
        selectItems(doc->selectionManager()->selectedElements());
}

void ZLElementsViewController::selectItems(const std::vector<std::shared_ptr<ZLElement>>& items)
{
    QItemSelection rows;
    for (const std::shared_ptr<ZLElement>& item : items) {
        const QModelIndex index = m_model->indexForElement(item.get(), 0);
        if (!index.isValid())
            continue;
        for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent()) {
            if (!m_outline->isExpanded(parent))
                m_outline->expand(parent);
        }
        rows.select(index, index.siblingAtColumn(ZLElementsOutlineModel::NameColumn));
    }
    m_mirroringSelection = true;
    m_outline->selectionModel()->select(rows, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_mirroringSelection = false;
}

std::vector<std::shared_ptr<ZLElement>> ZLElementsViewController::highlightedElements() const
{
    std::vector<std::shared_ptr<ZLElement>> elements;
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project())
        return elements;
    QModelIndexList rows = m_outline->selectionModel()->selectedRows(0);
    for (const std::shared_ptr<ZLElement>& element : doc->project()->visibleHeirarchyWithRoot(doc->project()->canvas())) {
        const QModelIndex index = m_model->indexForElement(element.get(), 0);
        if (rows.contains(index))
            elements.push_back(element);
    }
    return elements;
}

void ZLElementsViewController::userSelectionChanged()
{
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
    const std::vector<std::shared_ptr<ZLElement>> visible = doc->project()->visibleHeirarchyWithRoot(doc->project()->canvas());
    const auto positionInVisible = [&visible](const std::shared_ptr<ZLElement>& element) {
        const auto found = std::find(visible.begin(), visible.end(), element);
        return found == visible.end() ? std::numeric_limits<std::size_t>::max() : std::size_t(found - visible.begin());
    };

    std::vector<std::shared_ptr<ZLElement>> p;
    for (const std::shared_ptr<ZLElement>& element : proposed) {
        if (element && !element->locked())
            p.push_back(element);
    }
    std::stable_sort(p.begin(), p.end(), [&](const auto& a, const auto& b) { return positionInVisible(a) < positionInVisible(b); });
    const std::vector<std::shared_ptr<ZLElement>> selected = manager->selectedElements();
    std::vector<std::shared_ptr<ZLElement>> deselect;
    for (const std::shared_ptr<ZLElement>& element : selected) {
        if (std::find(p.begin(), p.end(), element) == p.end())
            deselect.push_back(element);
    }
    std::vector<std::shared_ptr<ZLElement>> select;
    for (const std::shared_ptr<ZLElement>& element : p) {
        if (!manager->elementIsSelected(element))
            select.push_back(element);
    }
    const std::size_t a = selected.empty() ? std::numeric_limits<std::size_t>::max() : positionInVisible(selected.front());
    const std::size_t b = select.empty() ? std::numeric_limits<std::size_t>::max() : positionInVisible(select.front());
    if (a > b)
        std::reverse(select.begin(), select.end());

    m_applyingUserSelection = true;
    for (const std::shared_ptr<ZLElement>& element : deselect)
        manager->deselectElement(element);
    for (const std::shared_ptr<ZLElement>& element : select)
        manager->selectElement(element);
    m_applyingUserSelection = false;
}

// ---- row controls --------------------------------------------------------------------------------------

void ZLElementsViewController::visibleButtonToggled(const std::shared_ptr<ZLElement>& element)
{
    element->setHidden(!element->hidden());
    const std::shared_ptr<ZLDocument> doc = document();
    if (doc && doc->project() && doc->project()->canvas()->viewLayer())
        doc->project()->canvas()->viewLayer()->setDirty(true);
    m_outline->viewport()->update();
    reselectFromModel();
}

void ZLElementsViewController::lockButtonToggled(const std::shared_ptr<ZLElement>& element)
{
    element->setLocked(!element->locked());
    const std::shared_ptr<ZLDocument> doc = document();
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
    if (!row.isValid() || !m_outline->selectionModel()->isRowSelected(row.row(), row.parent())) {
        const QModelIndexList rows = m_outline->selectionModel()->selectedRows(0);
        if (rows.isEmpty())
            return;
        row = rows.last();
    }
    ElementCellView* cell = cellForElement(m_model->elementForIndex(row).get());
    if (!cell)
        return;
    setNameEditable(*cell->layerName(), true);
    cell->layerName()->setFocus();
    cell->layerName()->selectAll();
}

void ZLElementsViewController::nameChanged(ElementCellView* cell)
{
    if (m_tearingDown || !cell || cell->layerName()->isReadOnly())
        return;
    const std::shared_ptr<ZLElement> element = cell->representedElement();
    if (!element)
        return;
    setNameEditable(*cell->layerName(), false);
    m_model->setData(m_model->indexForElement(element.get(), ZLElementsOutlineModel::NameColumn), cell->layerName()->text(), Qt::EditRole);
    cell->layerName()->setText(element->name());
}

// ---- drag and drop -------------------------------------------------------------------------------------

void ZLElementsViewController::writeItems(const std::vector<std::shared_ptr<ZLElement>>& items)
{
    m_internalDrag = items;
    if (m_wc)
        m_wc->copyElements(items);
}

namespace {

bool isFromOutline(const QObject* source, const ZLElementsOutlineView* outline)
{
    return source && (source == outline || source == outline->viewport());
}

} // namespace

Qt::DropAction ZLElementsViewController::validateDrop(const QMimeData& data, const QObject* source,
                                                      const std::shared_ptr<ZLElement>& parent, int) const
{
    if (parent && parent->classType() == 1)
        return Qt::IgnoreAction;
    const auto* sourceWidget = qobject_cast<const QWidget*>(source);
    if (sourceWidget && sourceWidget->window() == window() && !isFromOutline(source, m_outline))
        return Qt::IgnoreAction;
    const QStringList files = localFiles(data);
    if (!files.isEmpty())
        return anyReadableImage(files) ? Qt::MoveAction : Qt::IgnoreAction;
    if (!isFromOutline(source, m_outline))
        return ZLDDroppedFiles::carriesElements(data) ? Qt::CopyAction : Qt::IgnoreAction;
    for (const std::shared_ptr<ZLElement>& element : m_internalDrag) {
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
    const uint64_t clamped = std::min<uint64_t>(uint64_t(uint32_t(childIndex)), n);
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
            doc->project()->moveItems(m_internalDrag, parent, sameParent && m > f ? m - 1 : m);
            return true;
        }
        return m_wc && ZLDDroppedFiles::pasteDroppedElements(*m_wc, data);
    }
    if (!anyReadableImage(files) || !m_wc)
        return false;
    QStringList reversed(files.rbegin(), files.rend());
    const QSizeF canvas = doc->project()->canvas()->size();
    m_wc->receivedDroppedImageURLsAtPosition(reversed, QPointF(canvas.width() / 2.0, canvas.height() / 2.0), parent, m);
    return true;
}
