/*
 * Keeps a list of one element's children in step with the model, and turns a row dropped into a
 * gap into an order stored at the playhead. Model, playhead and theme notifications lead to
 * refreshInterface, which picks the element, sizes the container and has reloadTable rebuild the
 * rows if their names changed. The table view decides nothing about the model: it passes the mime
 * data, the source and a gap index to the pane. Orders run back-most first while rows run
 * front-most first, so indexes are mirrored between the two. There is no document, and nothing to
 * show, until setWc supplies a window.
 */
#include "app/inspector/ZLPropertyZPositionViewController.h"

#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneRow.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QStyledItemDelegate>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

// ---- the table ---------------------------------------------------------------------------------------

namespace {

// Draws rows as the standard delegate does, each kRowHeight tall.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        // Must stay the height that refreshInterface multiplies by the child count: the scroll
        // bars are off, so a taller row would push the last rows out of reach.
        return QSize(0, int(ZLPropertyZPositionViewController::kRowHeight));
    }
};

} // namespace

ZLZPositionTableView::ZLZPositionTableView(ZLPropertyZPositionViewController* pane, QWidget* parent)
    : QListWidget(parent)
    , m_pane(pane)
{
    // With nothing selected the base startDrag would find no rows to carry, which is why startDrag
    // is overridden.
    setSelectionMode(QAbstractItemView::NoSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    // Every row has the same height, given by the delegate rather than written into each row: the
    // view lays the rows out from one size instead of asking each row.
    setItemDelegate(new RowHeightDelegate(this));
    setUniformItemSizes(true);
}

int ZLZPositionTableView::gapForPosition(const QPoint& position) const
{
    const QModelIndex index = indexAt(position);
    if (!index.isValid())
        return position.y() < 0 ? 0 : count();
    // With rows 19 high and no scrolling, row 2 covers y 38 to 56 and its centre is 47: y 46 gives
    // gap 2, y 47 gives gap 3.
    const QRect rect = visualRect(index);
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void ZLZPositionTableView::startDrag(Qt::DropActions)
{
    // Rows are never selected: the row under the press travels.
    const QPoint pressed = viewport()->mapFromGlobal(QCursor::pos());
    QListWidgetItem* row = itemAt(pressed);
    // The cursor is read when the drag begins, not at the press, so it may already be off the
    // rows; the current item then stands in.
    if (!row)
        row = currentItem();
    if (!row)
        return;
    auto* data = new QMimeData;
    data->setText(row->text());
    // Passing this table makes it the source() of the drag's events, which validateDrop compares
    // with m_tableView. The drag takes ownership of the mime data.
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The result is not used and no row is removed here: acceptDrop has the rows rebuilt from the
    // stored order.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
}

// Qt sends move and drop events only to a widget that accepted the enter event, so entering runs
// the same test as moving.
void ZLZPositionTableView::dragEnterEvent(QDragEnterEvent* event) { dragMoveEvent(event); }

void ZLZPositionTableView::dragMoveEvent(QDragMoveEvent* event)
{
    if (m_pane->validateDrop(*event->mimeData(), event->source())) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZLZPositionTableView::dropEvent(QDropEvent* event)
{
    const int gap = gapForPosition(event->position().toPoint());
    // The base dropEvent is not called, because it would change the list's items by itself; the
    // rows may only follow the order the pane stores.
    if (m_pane->acceptDrop(*event->mimeData(), event->source(), gap)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// ---- the pane ----------------------------------------------------------------------------------------

ZLPropertyZPositionViewController::ZLPropertyZPositionViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLPropertyZPositionViewController"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    // m_iconButton is null until this call receives it, and the lines below use it without a
    // check, so the header row has to be made first.
    layout->addLayout(ZLPaneRow::makeHeaderRow(this, QStringLiteral("Order"), m_iconButton));
    m_tableViewContainer = new QWidget(this);
    auto* containerLayout = new QVBoxLayout(m_tableViewContainer);
    containerLayout->setContentsMargins(0, 0, 0, 0);
    m_tableView = new ZLZPositionTableView(this, m_tableViewContainer);
    containerLayout->addWidget(m_tableView);
    // Agrees with the empty m_currentSubelements: refreshInterface sets a height only when the
    // children differ from that list, so an element without children relies on this 0.
    m_tableViewContainer->setFixedHeight(0);
    layout->addWidget(m_tableViewContainer);
    m_iconButton->setDataSource(this);
    m_iconButton->setToolTip(QStringLiteral("Create Keyframe"));
    connect(m_iconButton, &QAbstractButton::clicked, this, &ZLPropertyZPositionViewController::iconButtonPressed);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    // Comes last because it uses both the button and the table.
    applyTheme();
}

std::shared_ptr<ZLDocument> ZLPropertyZPositionViewController::document() const { return m_wc ? m_wc->document() : nullptr; }

int32_t ZLPropertyZPositionViewController::playhead() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    return doc && doc->timeManager() ? doc->timeManager()->playheadPositionInMS() : 0;
}

void ZLPropertyZPositionViewController::setWc(ZLInspectorWindow* wc)
{
    // Stored before the registration and the refresh, since document() reads the window from here.
    m_wc = wc;
    m_registration.attach(this, this, document(),
                          ZLPaneModelRegistration::Animations | ZLPaneModelRegistration::Project | ZLPaneModelRegistration::Selection
                              | ZLPaneModelRegistration::Playhead);
    refreshInterface();
}

void ZLPropertyZPositionViewController::applyTheme()
{
    ZLPaneRow::applyTheme(m_iconButton, ZLDThemeManager::currentTheme() ? ZLDThemeManager::currentTheme()->propZPositionIMG() : QImage());
    m_iconButton->setHighlightColor(ZaltroStyle::zPositionColor().toQColor());
    // Without a theme the button gets a null image and the table keeps its colours. The palette is
    // copied and set back so that its other roles stay as they were.
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme()) {
        QPalette palette = m_tableView->palette();
        palette.setColor(QPalette::Base, theme->zPositionTableCellBackgroundColor());
        m_tableView->setPalette(palette);
    }
}

bool ZLPropertyZPositionViewController::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    // refreshInterface uses the document, project and selection manager unchecked once this method
    // has answered true, so these tests must stay.
    if (!doc || !doc->project() || doc->project()->isSetupMode() || !doc->selectionManager())
        return false;
    // No selection stands for the canvas and one element for itself; two or more have no single
    // list of children to show.
    return doc->selectionManager()->selectedElementsCount() < 2;
}

void ZLPropertyZPositionViewController::refreshInterface()
{
    applyTheme();
    // The theme is already applied at this point, so a pane that is not displayed still follows
    // it. The last element and its rows are kept.
    if (!shouldDisplayPropertyPane())
        return;
    const std::shared_ptr<ZLDocument> doc = document();
    const auto& selected = doc->selectionManager()->selectedElements();
    const std::shared_ptr<ZLElement> element =
        selected.size() == 1 ? selected.front() : std::static_pointer_cast<ZLElement>(doc->project()->canvas());
    // Set before reloadTable, which reads the element back through selectedElement(). The
    // reference is weak, so a deleted element reads as null later on.
    m_selectedElement = element;
    m_iconButton->setEnabled(true);
    const std::vector<std::shared_ptr<ZLElement>> children = element ? element->subelements() : std::vector<std::shared_ptr<ZLElement>>();
    // Compares the child pointers and their order. Five children give a height of 95.
    if (children != m_currentSubelements) {
        m_currentSubelements = children;
        m_tableViewContainer->setFixedHeight(int(float(children.size()) * kRowHeight));
    }
    // Runs even when the children are the same, because a moved playhead or a renamed child can
    // change the rows.
    reloadTable();
}

QStringList ZLPropertyZPositionViewController::orderAtPlayhead() const
{
    const std::shared_ptr<ZLElement> element = selectedElement();
    if (!element)
        return {};
    QStringList children;
    children.reserve(qsizetype(element->subelementCount()));
    for (std::size_t i = 0; i < element->subelementCount(); ++i)
        children.append(element->subelementAt(i)->identifier());
    // Without a keyframe at or before the playhead the order is the model's own.
    const std::optional<QStringList> stored = ZLElementKeyframes::keyedChildrenZPositionsAtTimeInMS(*element, playhead());
    if (!stored)
        return children;
    // Children the stored order lacks come first, then the stored order of the present ones.
    const QSet<QString> storedSet(stored->begin(), stored->end());
    // Identifiers leave this set as they are placed, so a repeated one is added once and a stored
    // one without a child is dropped. Children A, B, C, D with the stored order C, X, A give B, D,
    // C, A, which the table shows as A, C, D, B.
    QSet<QString> present(children.begin(), children.end());
    QStringList order;
    for (const QString& identifier : children)
        if (!storedSet.contains(identifier) && present.remove(identifier))
            order.append(identifier);
    for (const QString& identifier : *stored)
        if (present.remove(identifier))
            order.append(identifier);
    return order;
}

void ZLPropertyZPositionViewController::reloadTable()
{
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLAnimationsManager> animations = doc && doc->project() ? doc->project()->animationsManager() : nullptr;
    if (!animations || !animations->selectedAnimation()) {
        m_tableView->clear();
        // Has to be emptied along with the rows: otherwise the next reload with the same names
        // would return early and leave the table blank.
        m_shownNames.clear();
        return;
    }
    const QStringList names = namesFrontFirst();
    // Rows that show this order already stay: a switch of mode or animation refreshes the pane more
    // than once, and a canvas of 100,000 elements would make and free all its rows each time.
    if (names == m_shownNames)
        return;
    m_tableView->clear();
    m_shownNames = names;
    // One insertion of every row (inserted one by one, a canvas of 100,000 elements took seconds);
    // the table's delegate gives each its height.
    m_tableView->addItems(names);
}

QStringList ZLPropertyZPositionViewController::namesFrontFirst() const
{
    const std::shared_ptr<ZLElement> element = selectedElement();
    if (!element)
        return {};
    QStringList names;
    names.reserve(qsizetype(element->subelementCount()));
    // Without a keyframe the rows follow the model's order: the names are read from the children
    // themselves, with no identifier looked up.
    if (!ZLElementKeyframes::keyedChildrenZPositionsAtTimeInMS(*element, playhead())) {
        // The test comes before the decrement, so three children are visited as 2, 1, 0, and with
        // none the unsigned index never wraps into the loop.
        for (std::size_t i = element->subelementCount(); i-- > 0;)
            names.append(element->subelementAt(i)->name());
        return names;
    }
    const QStringList order = orderAtPlayhead();
    const std::shared_ptr<ZLDocument> doc = document();
    const std::shared_ptr<ZLProject> project = doc ? doc->project() : nullptr;
    for (qsizetype row = order.size() - 1; row >= 0; --row) {
        const std::shared_ptr<ZLElement> child = project ? project->elementForIdentifier(order[row]) : nullptr;
        // An identifier that finds no element still gets a row, with an empty name, so that row
        // numbers keep matching positions in the order; acceptDrop counts on that.
        names.append(child ? child->name() : QString());
    }
    return names;
}

QStringList ZLPropertyZPositionViewController::rowNames() const
{
    QStringList names;
    for (int row = 0; row < m_tableView->count(); ++row)
        names.append(m_tableView->item(row)->text());
    return names;
}

std::shared_ptr<ZLElement> ZLPropertyZPositionViewController::elementForName(const QString& name) const
{
    const std::shared_ptr<ZLElement> element = selectedElement();
    if (!element)
        return nullptr;
    for (const std::shared_ptr<ZLElement>& child : element->subelements())
        if (child->name() == name)
            return child;
    return nullptr;
}

bool ZLPropertyZPositionViewController::validateDrop(const QMimeData& data, const QObject* source) const
{
    // A drag from another application has a null source().
    return source && source == m_tableView && data.hasText() && elementForName(data.text());
}

bool ZLPropertyZPositionViewController::acceptDrop(const QMimeData& data, const QObject* source, int row)
{
    const std::shared_ptr<ZLElement> element = selectedElement();
    const std::shared_ptr<ZLElement> child = validateDrop(data, source) ? elementForName(data.text()) : nullptr;
    bool written = false;
    if (element && child) {
        // Starts from the complete order, so the stored keyframe lists every present child and not
        // just the moved one.
        QStringList order = orderAtPlayhead();
        const qsizetype n = order.size();
        const qsizetype from = order.indexOf(child->identifier());
        if (from >= 0) {
            // Mirrors the gap into a back-most first index, then allows for the removal. With A,
            // B, C, D the rows read D, C, B, A; dropping A into gap 1 gives 3, which becomes 2
            // once A is taken out from index 0, so the result is B, C, A, D and the rows read D,
            // A, C, B.
            qsizetype to = n - std::clamp<qsizetype>(row, 0, n);
            order.removeAt(from);
            if (from < to)
                --to;
            order.insert(to, child->identifier());
            written = ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(*element, order, playhead()) != nullptr;
        }
    }
    // Runs after a refused drop too, so the rows always end up matching the model.
    reloadTable();
    return written;
}

void ZLPropertyZPositionViewController::iconButtonPressed()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->selectionManager())
        return;
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        // Only the time is passed on, not an order: the rows play no part here, unlike in
        // acceptDrop.
        const std::shared_ptr<ZLElementTimelines> timelines = element->timelines();
        if (timelines && timelines->childrenZPositions())
            timelines->childrenZPositions()->setExistingValueAtTimeInMS(playhead());
    }
}

void ZLPropertyZPositionViewController::keyframeChanged(const TimelinePtr& timeline)
{
    // The timeline's owner is not checked. A change to another element's order costs one refresh,
    // in which reloadTable keeps the rows if the names are the same.
    if (timeline && timeline->propertyType() == ZLKeyedPropertyType::ChildrenZPositions)
        refreshInterface();
}

// Ungroup and Delete in animate mode change the shown element's children after the selection
// has emptied: the rows follow the children, not the last selection change.
void ZLPropertyZPositionViewController::childrenChanged(const ElementPtr& parent)
{
    if (m_childrenRefreshScheduled || !parent || parent != selectedElement())
        return;
    m_childrenRefreshScheduled = true;
    // Giving this pane as the context cancels the call if the pane is destroyed before the event
    // loop gets to it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh, so a change arriving during it can schedule another.
        m_childrenRefreshScheduled = false;
        refreshInterface();
    });
}

void ZLPropertyZPositionViewController::animationSelected(const std::shared_ptr<ZLAnimation>&)
{
    const std::shared_ptr<ZLDocument> doc = document();
    // In setup mode refreshInterface would do no more than apply the theme again, so the call is
    // spared.
    if (doc && doc->project() && !doc->project()->isSetupMode())
        refreshInterface();
}
