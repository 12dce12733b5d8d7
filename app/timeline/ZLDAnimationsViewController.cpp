/*
 * Keeps the animations list and the document's animations manager in step. User selections go from
 * the table to the manager, and the manager's calls come back through ManagerListener, which
 * either moves the selection or reloads the rows. m_internalTableSelection marks table changes
 * made to follow the manager, so that they are not sent back to it. A row number is an index into
 * the manager's allAnimations(), looked up afresh each time. Setting the window controller
 * attaches the list to a manager; without one the list is empty and its commands do nothing.
 */
#include "app/timeline/ZLDAnimationsViewController.h"

#include "app/timeline/ZLAnimationTableCellView.h"
#include "app/timeline/ZLAnimationsTableView.h"
#include "app/timeline/ZLTimelineWindow.h"
#include "app/ui/controls/ZLHeaderView.h"
#include "app/ui/controls/ZLTableRowView.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"

#include <QMenu>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

// Forwards the animations manager's calls; the manager holds it weakly and the list owns it.
class ZLDAnimationsViewController::ManagerListener : public ZLAnimationsManagerChangeListener {
public:
    // The owner is held by plain reference, so the listener must not be called once the list is
    // gone; the list's destructor unregisters it.
    explicit ManagerListener(ZLDAnimationsViewController& owner) : m_owner(owner) {}
    void animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr& animation) override
    {
        m_owner.animationManagerDidSelectAnimation(animation);
    }
    void animationManagerDidDeleteAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        // Deleting, renaming and adding all lead to a full rebuild, so no row has to be patched in
        // place.
        m_owner.animationManagerDidChangeAnimations();
    }
    void animationManagerDidRenameAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        m_owner.animationManagerDidChangeAnimations();
    }
    void animationManagerDidAddAnimation(ZLAnimationsManager&, const AnimationPtr&) override
    {
        m_owner.animationManagerDidChangeAnimations();
    }

private:
    ZLDAnimationsViewController& m_owner;
};

ZLDAnimationsViewController::ZLDAnimationsViewController(QWidget* parent)
    : QWidget(parent)
    , m_tableView(new ZLAnimationsTableView(this))
    , m_headerView(new ZLHeaderView(this))
    , m_listener(std::make_shared<ManagerListener>(*this))
{
    setObjectName(QStringLiteral("AnimationsVCPopover"));
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_headerView->setFixedHeight(28);
    column->addWidget(m_headerView);
    column->addWidget(m_tableView, 1);
    resize(220, 260);

    buildContextMenu();
    m_headerView->setTitle(QStringLiteral("Animations"));
    m_headerView->setTitleImage(ZLDImage::imageNamed(QStringLiteral("animation_guy")));
    m_headerView->setActionDelegate(this);
    m_headerView->setHeaderActionTooltip(QStringLiteral("Add Animation"));

    m_tableView->setDataSource({
        [this] { return numberOfRowsInTableView(); },
        [this](int row) { return tableViewRowViewForRow(row); },
        [this](int row) { return tableViewViewForRow(row); },
    });
    connect(m_tableView, &ZLAnimationsTableView::selectionDidChange, this, [this] { tableViewSelectionDidChange(); });
    // The first click of the double click has already selected the row, so renaming the selected
    // row renames the one under the pointer.
    connect(m_tableView, &ZLAnimationsTableView::doubleClicked, this, [this] { startRenamingAnimation(); });
}

ZLDAnimationsViewController::~ZLDAnimationsViewController()
{
    // Cells end their edits as they go; nothing of that may reach this half-destroyed list.
    m_tableView->disconnect(this);
    // The search also finds cells in rows that an earlier reload hid but the event loop has not
    // deleted yet; the table's own row list no longer holds those.
    for (ZLAnimationTableCellView* cell : findChildren<ZLAnimationTableCellView*>())
        cell->disconnect(this);
    if (const auto manager = m_manager.lock())
        manager->removeChangeListener(m_listener.get());
}

void ZLDAnimationsViewController::buildContextMenu()
{
    m_contextMenu = new QMenu(QStringLiteral("Contextual Menu"), this);
    m_contextMenu->setObjectName(QStringLiteral("Contextual Menu"));
    // Entries with a null action are connected after the loop: their methods return an animation
    // and so do not fit this table's pointers to void methods.
    const struct {
        const char* title;
        void (ZLDAnimationsViewController::*action)();
    } items[] = {
        {"Delete", &ZLDAnimationsViewController::deleteAnimation},
        {"Rename", &ZLDAnimationsViewController::startRenamingAnimation},
        {"Duplicate", nullptr},
        {"Create Reversed Animation", nullptr},
    };
    for (const auto& item : items) {
        QAction* action = m_contextMenu->addAction(QString::fromUtf8(item.title));
        action->setObjectName(QString::fromUtf8(item.title));
        if (item.action)
            connect(action, &QAction::triggered, this, [this, method = item.action] { (this->*method)(); });
    }
    // The positions 2 and 3 come from the order of the items above, so reordering them means
    // changing these numbers too.
    const QList<QAction*> actions = m_contextMenu->actions();
    connect(actions[2], &QAction::triggered, this, [this] { duplicateAnimation(); });
    connect(actions[3], &QAction::triggered, this, [this] { reverseAnimation(); });
    // The clicked row differs from one opening to the next, so the items are enabled or disabled
    // each time the menu is about to show.
    connect(m_contextMenu, &QMenu::aboutToShow, this, [this] {
        for (QAction* action : m_contextMenu->actions())
            action->setEnabled(validateMenuItem(action));
    });
    m_tableView->setContextMenu(m_contextMenu);
}

// The listener leaves the old manager before m_manager is replaced, since afterwards there would
// be no pointer left to remove it through. A null controller, document or project leaves m_manager
// empty, and the reload then clears the list.
void ZLDAnimationsViewController::setWc(ZLTimelineWindow* wc)
{
    if (const auto old = m_manager.lock())
        old->removeChangeListener(m_listener.get());
    m_wc = wc;
    m_manager.reset();
    const auto document = wc ? wc->document() : nullptr;
    const auto project = document ? document->project() : nullptr;
    if (const auto manager = project ? project->animationsManager() : nullptr) {
        m_manager = manager;
        manager->addChangeListener(m_listener);
    }
    reloadData();
}

std::shared_ptr<ZLAnimationsManager> ZLDAnimationsViewController::animationsManager() const { return m_manager.lock(); }

// Returns null for -1 and for an index past the end, so callers can pass selectedRow() or
// clickedRow() unchecked.
ZLDAnimationsViewController::AnimationPtr ZLDAnimationsViewController::animationAtRow(int row) const
{
    const auto manager = animationsManager();
    if (!manager || row < 0)
        return nullptr;
    const auto all = manager->allAnimations();
    return size_t(row) < all.size() ? all[size_t(row)] : nullptr;
}

// Compares pointers, not names, so two animations with the same name are told apart. The -1 for a
// null or unlisted animation is what the table takes as no selection.
int ZLDAnimationsViewController::rowOfAnimation(const AnimationPtr& animation) const
{
    const auto manager = animationsManager();
    if (!manager || !animation)
        return -1;
    const auto all = manager->allAnimations();
    const auto found = std::find(all.begin(), all.end(), animation);
    return found == all.end() ? -1 : int(found - all.begin());
}

void ZLDAnimationsViewController::selectRowInternally(int row)
{
    // The table emits selectionDidChange inside selectRow, so the flag only has to be up for the
    // length of that call.
    m_internalTableSelection = true;
    m_tableView->selectRow(row);
    m_internalTableSelection = false;
}

void ZLDAnimationsViewController::reloadData()
{
    // The flag covers both calls below. The table's reload keeps the old index, which may now
    // belong to another animation: with row 2 selected and row 0 deleted, the selected animation
    // is now at row 1, and the lookup through the manager moves the selection there.
    m_internalTableSelection = true;
    m_tableView->reloadData();
    const auto manager = animationsManager();
    // No row stands for no selected animation (or one the list does not hold).
    m_tableView->selectRow(manager ? rowOfAnimation(manager->selectedAnimation()) : -1);
    m_internalTableSelection = false;
}

void ZLDAnimationsViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Builds the rows from the manager's present state each time the list is shown.
    reloadData();
}

int ZLDAnimationsViewController::numberOfRowsInTableView() const
{
    const auto manager = animationsManager();
    return manager ? int(manager->allAnimations().size()) : 0;
}

// The row view is made without a parent; the table takes it into its container during the reload.
ZLTableRowView* ZLDAnimationsViewController::tableViewRowViewForRow(int)
{
    auto* row = new ZLTableRowView;
    row->setObjectName(QStringLiteral("ZLDAnimationsViewController"));
    // The theme is read as each row is made, so a later reload picks up a changed theme.
    const auto theme = ZLDThemeManager::currentTheme();
    row->setSelectionColor(theme->animateSelectedColor());
    row->setUnselectionColor(theme->unselectedColor());
    row->setDisclosureOpenImage(theme->disclosureOpen());
    row->setDisclosureOpenImageSelected(theme->disclosureOpenSelected());
    row->setDisclosureClosedImage(theme->disclosureClosed());
    row->setDisclosureClosedImageSelected(theme->disclosureClosedSelected());
    return row;
}

ZLAnimationTableCellView* ZLDAnimationsViewController::tableViewViewForRow(int row)
{
    const AnimationPtr animation = animationAtRow(row);
    // A null cell is allowed: the table then shows the row view alone.
    if (!animation)
        return nullptr;
    auto* cell = new ZLAnimationTableCellView;
    cell->animationNameLabel()->setText(animation->name());
    cell->setEditable(false);
    // The cell keeps a weak pointer to its animation, so a rename is applied to that animation
    // even if its row number has changed, and is dropped if the animation no longer exists.
    cell->setRepresentedAnimation(animation);
    cell->setExportButtonVisible(true);
    connect(cell, &ZLAnimationTableCellView::nameChanged, this, &ZLDAnimationsViewController::nameChanged);
    return cell;
}

// When a click sets the manager's selection and the manager calls back, the table already holds
// that row, so selectRow returns without a signal and the exchange ends.
void ZLDAnimationsViewController::tableViewSelectionDidChange()
{
    if (m_internalTableSelection)
        return;
    const auto manager = animationsManager();
    if (!manager)
        return;
    // -1 is no row: no animation, which is setup mode.
    manager->setSelectedAnimation(animationAtRow(m_tableView->selectedRow()));
}

void ZLDAnimationsViewController::animationManagerDidSelectAnimation(const AnimationPtr& animation)
{
    // Following the model never hands a selection back to it: an animation the list does not
    // show yet (no row) must not turn into setup mode.
    selectRowInternally(rowOfAnimation(animation));
}

void ZLDAnimationsViewController::animationManagerDidChangeAnimations() { reloadData(); }

void ZLDAnimationsViewController::renameSelectedAnimation() { startRenamingAnimation(); }

void ZLDAnimationsViewController::startRenamingAnimation()
{
    // With no row selected, viewAtRow(-1) gives null and nothing happens.
    if (ZLAnimationTableCellView* cell = m_tableView->viewAtRow(m_tableView->selectedRow()))
        cell->beginEditing();
}

void ZLDAnimationsViewController::nameChanged(ZLAnimationTableCellView* cell)
{
    if (!cell)
        return;
    // Locked before anything else: the rename below can reload the table, which hides this cell
    // and takes the focus from its field. An editingFinished signal sent then finds the field
    // read-only and is ignored, so the name is not reported twice.
    cell->setEditable(false);
    const AnimationPtr animation = cell->representedAnimation();
    const auto manager = animationsManager();
    if (!animation || !manager)
        return;
    // Trimming serves only the test for blanks. The name is passed on as typed, so " Walk " keeps
    // its spaces.
    const QString typed = cell->animationNameLabel()->text();
    // A name of nothing but blanks would leave the animation without a usable name: keep the old one.
    if (typed.trimmed().isEmpty()) {
        cell->animationNameLabel()->setText(animation->name());
        return;
    }
    manager->renameAnimation(animation, typed);
}

void ZLDAnimationsViewController::deleteAnimation()
{
    // The menu commands act on the clicked row, which is -1 after a press below the last row; the
    // lookup then gives null and nothing is deleted.
    const auto manager = animationsManager();
    if (const AnimationPtr animation = animationAtRow(m_tableView->clickedRow()); manager && animation)
        manager->deleteAnimation(animation);
}

// Gives null when there is no manager or the last press was not on a row.
ZLDAnimationsViewController::AnimationPtr ZLDAnimationsViewController::duplicateAnimation()
{
    const auto manager = animationsManager();
    const AnimationPtr animation = animationAtRow(m_tableView->clickedRow());
    return manager && animation ? manager->duplicateAnimation(animation) : nullptr;
}

ZLDAnimationsViewController::AnimationPtr ZLDAnimationsViewController::reverseAnimation()
{
    const auto manager = animationsManager();
    const AnimationPtr animation = animationAtRow(m_tableView->clickedRow());
    const auto project = manager ? manager->project() : nullptr;
    if (!animation || !project)
        return nullptr;
    // The project's notifications come back on however the reversal ends.
    struct PausedNotifications {
        explicit PausedNotifications(ZLProject& project) : project(project) { project.pauseNotifications(); }
        ~PausedNotifications() { project.resumeNotifications(); }
        ZLProject& project;
    } paused(*project);
    // Both the reversal and the rename run while the project's notifications are paused; they
    // resume when the guard goes out of scope at the return.
    AnimationPtr reversed = ZLAnimation::animationByReversing(animation, manager);
    // A reversed "Walk" is named "Walk_reversed".
    if (reversed)
        manager->renameAnimation(reversed, QStringLiteral("%1_reversed").arg(animation->name()));
    return reversed;
}

void ZLDAnimationsViewController::headerViewActionClicked(ZLHeaderView*)
{
    const auto manager = animationsManager();
    if (!manager)
        return;
    // Commit a rename in progress in the clicked row first.
    if (ZLAnimationTableCellView* clicked = m_tableView->viewAtRow(m_tableView->clickedRow()); clicked && clicked->isEditable())
        nameChanged(clicked);
    // The previous setting is put back instead of plain true, so notifications that were already
    // off stay off.
    const bool wasEnabled = manager->notificationsEnabled();
    manager->setNotificationsEnabled(false);
    const AnimationPtr added = manager->addNewEmptyAnimation();
    manager->setNotificationsEnabled(wasEnabled);
    // The table needs the new row before it can select it, because selectRow treats an index past
    // its rows as no row.
    reloadData();
    const int row = rowOfAnimation(added);
    if (row < 0)
        return;
    // Selecting the row selects the animation through the selection callback.
    m_tableView->selectRow(row);
    // The row is scrolled into view before its field opens, so the user sees the name being typed.
    scrollRowToMiddle(row);
    if (ZLAnimationTableCellView* cell = m_tableView->viewAtRow(row))
        cell->beginEditing();
}

void ZLDAnimationsViewController::scrollRowToMiddle(int row)
{
    const QRect r = m_tableView->rectOfRow(row);
    const int visibleHeight = m_tableView->viewport()->height();
    // Places the row's middle at the middle of the visible area. With 232 pixels visible, row 20
    // at y = 480 gives 480 + (24 - 232) / 2 = 376; row 2 at y = 48 gives -56, which is raised to
    // 0. At the other end the scroll bar limits the value to its own maximum.
    m_tableView->scrollToOrigin(QPoint(r.x(), std::max(0, r.y() + (r.height() - visibleHeight) / 2)));
}

// The same test serves all the items, since none of them is offered without a clicked row. The
// table records that row before it opens the menu.
bool ZLDAnimationsViewController::validateMenuItem(QAction*) const { return m_tableView->clickedRow() >= 0; }

void ZLDAnimationsViewController::receiveThemeChangeNotification(const platform::Notification&)
{
    // The palette goes to the top-level window that holds the list, so the surroundings of the
    // list change with it.
    if (QWidget* popoverWindow = window())
        popoverWindow->setPalette(ZLDTheme::paletteForAppearance(ZLDThemeManager::currentTheme()->windowAppearance()));
}
