#pragma once
// The list of the project's animations shown in the timeline's popover, in the animations
// manager's (name) order. Its selected row follows the selected animation and picking a row
// selects that animation. The header's add button adds an animation and opens its name for
// editing; the context menu deletes, renames, duplicates and makes a reversed copy of the row it
// was opened on. Every change goes through the project's animations manager, which makes names
// unique, registers undo and tells its listeners.
#include "app/timeline/ZLTimelineWindow.h"
#include "app/ui/controls/ZLHeaderViewActionDelegate.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>

class QAction;
class QMenu;
class ZLAnimation;
class ZLAnimationTableCellView;
class ZLAnimationsManager;
class ZLAnimationsTableView;
class ZLHeaderView;
class ZLTableRowView;

class ZLDAnimationsViewController : public QWidget, public ZLHeaderViewActionDelegate, public ZLDThemeWatcher {
    Q_OBJECT
public:
    using AnimationPtr = std::shared_ptr<ZLAnimation>;

    explicit ZLDAnimationsViewController(QWidget* parent = nullptr);
    ~ZLDAnimationsViewController() override;

    // Connects the list to the window's document and listens to its animations manager.
    void setWc(ZLTimelineWindow* wc);
    ZLTimelineWindow* wc() const { return m_wc.get(); }

    ZLAnimationsTableView* tableView() const { return m_tableView; }
    ZLHeaderView* headerView() const { return m_headerView; }
    QMenu* contextMenu() const { return m_contextMenu; }
    bool internalTableSelection() const { return m_internalTableSelection; }

    // Reloads the rows and selects the selected animation's row without telling the manager.
    void reloadData();

    // Starts editing the name of the selected row (the timeline's rename command).
    void renameSelectedAnimation();
    // Context menu and double-click actions. The menu's commands act on the clicked row and do
    // nothing without one; renaming acts on the selected row.
    void startRenamingAnimation();
    void nameChanged(ZLAnimationTableCellView* cell);
    void deleteAnimation();
    AnimationPtr duplicateAnimation();
    AnimationPtr reverseAnimation();
    void headerViewActionClicked(ZLHeaderView* headerView) override;
    // Every context-menu item is enabled exactly when the menu was opened on a row.
    bool validateMenuItem(QAction* item) const;

    // Table data source and delegate.
    int numberOfRowsInTableView() const;
    ZLTableRowView* tableViewRowViewForRow(int row);
    ZLAnimationTableCellView* tableViewViewForRow(int row);
    void tableViewSelectionDidChange();

    // Following the manager.
    void animationManagerDidSelectAnimation(const AnimationPtr& animation);
    void animationManagerDidChangeAnimations();

    void receiveThemeChangeNotification(const platform::Notification& notification) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class ManagerListener;
    std::shared_ptr<ZLAnimationsManager> animationsManager() const;
    AnimationPtr animationAtRow(int row) const;
    int rowOfAnimation(const AnimationPtr& animation) const;
    void selectRowInternally(int row);
    void buildContextMenu();
    void scrollRowToMiddle(int row);

    bool m_internalTableSelection = false;
    ZLDWeakDelegate<ZLTimelineWindow> m_wc;
    std::weak_ptr<ZLAnimationsManager> m_manager;
    ZLAnimationsTableView* m_tableView;
    ZLHeaderView* m_headerView;
    QMenu* m_contextMenu = nullptr;
    std::shared_ptr<ManagerListener> m_listener;
};
