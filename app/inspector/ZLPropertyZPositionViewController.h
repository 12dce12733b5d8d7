#pragma once
// The stacking order of one element's children (the canvas's when nothing is selected) in the
// selected animation, front-most child on top. Dragging a row to another gap writes the new
// order as a keyframe at the playhead. Only drags that start in this table are taken, and only
// for a child that is still there.
#include "app/inspector/ZLInspectorWindow.h"
#include "app/inspector/ZLPaneModelObserver.h"
#include "app/inspector/ZLPropertyIconButtonDataSource.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QListWidget>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <vector>

class QMimeData;
class ZLDocument;
class ZLElement;
class ZLPropertyIconButton;
class ZLPropertyZPositionViewController;

// The list of children: rows drag out as the child's name and drop into the gaps between rows.
class ZLZPositionTableView : public QListWidget {
    Q_OBJECT
public:
    explicit ZLZPositionTableView(ZLPropertyZPositionViewController* pane, QWidget* parent = nullptr);
    // The gap a point falls into: 0 above the first row, count() below the last.
    int gapForPosition(const QPoint& position) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ZLPropertyZPositionViewController* m_pane;
};

class ZLPropertyZPositionViewController : public QWidget,
                                          public ZLPropertyPane,
                                          public ZLPaneModelObserver,
                                          public ZLPropertyIconButtonDataSource,
                                          public ZLDThemeWatcher {
    Q_OBJECT
public:
    static constexpr float kRowHeight = 19.0f;

    explicit ZLPropertyZPositionViewController(QWidget* parent = nullptr);

    ZLInspectorWindow* wc() const { return m_wc.get(); }
    void setWc(ZLInspectorWindow* wc);

    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    ZLZPositionTableView* tableView() const { return m_tableView; }
    QWidget* tableViewContainer() const { return m_tableViewContainer; }
    std::shared_ptr<ZLElement> selectedElement() const { return m_selectedElement.lock(); }
    // The names the rows show, top row first.
    QStringList rowNames() const;

    // The children's identifiers at the playhead, back-most first: the stored order, kept to
    // the children that are there, with children it lacks placed back-most.
    QStringList orderAtPlayhead() const;
    std::shared_ptr<ZLElement> elementForName(const QString& name) const;
    // A drop is taken only from this pane's own table and only as text naming a child.
    bool validateDrop(const QMimeData& data, const QObject* source) const;
    // Moves the named child into the gap `row`; answers whether anything was written.
    bool acceptDrop(const QMimeData& data, const QObject* source, int row);
    void iconButtonPressed();
    void refreshInterface();

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }
    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*) override { return true; }

    void keyframeChanged(const TimelinePtr& timeline) override;
    void childrenChanged(const ElementPtr& parent) override;
    void selectionChanged() override { refreshInterface(); }
    void playheadMoved() override { refreshInterface(); }
    void animationSelected(const std::shared_ptr<ZLAnimation>&) override;
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }

private:
    std::shared_ptr<ZLDocument> document() const;
    int32_t playhead() const;
    void reloadTable();
    // The names of the rows the order at the playhead gives, front-most first.
    QStringList namesFrontFirst() const;
    void applyTheme();

    ZLDWeakDelegate<ZLInspectorWindow> m_wc;
    ZLPropertyIconButton* m_iconButton = nullptr;
    ZLZPositionTableView* m_tableView = nullptr;
    QWidget* m_tableViewContainer = nullptr;
    std::weak_ptr<ZLElement> m_selectedElement;
    // A refresh for a change of the shown element's children waits for the event loop, so that
    // the thousands of insertions of one edit refresh the rows once.
    bool m_childrenRefreshScheduled = false;
    std::vector<std::shared_ptr<ZLElement>> m_currentSubelements;
    QStringList m_shownNames; // what the rows show, top row first
    ZLPaneModelRegistration m_registration;
};
