#pragma once
// The timeline's key view. It takes keyboard focus while the pointer is over it and gives it up
// when the pointer leaves, so that the window's zoom and delete commands act on the timeline
// instead of the canvas while the pointer is there. Those commands, and the arrow keys, go to
// its delegate; every other key goes on to the widgets behind it unchanged.
#include "app/timeline/ZLTimelineViewDelegate.h"

#include <QWidget>
#include <functional>

class QKeyEvent;

class ZLTimelineView : public QWidget {
    Q_OBJECT
public:
    explicit ZLTimelineView(QWidget* parent = nullptr);

    ZLTimelineViewDelegate* timelineViewDelegate() const { return m_delegate.get(); }
    void setTimelineViewDelegate(ZLTimelineViewDelegate* delegate)
    {
        m_delegate = ZLDWeakDelegate<ZLTimelineViewDelegate>(delegate);
    }
    // What handles delete after the delegate, when something does (none by default).
    void setNextResponderDelete(std::function<void(ZLTimelineView*)> handler) { m_nextResponderDelete = std::move(handler); }

    // The commands, each passed to the delegate.
    void zoomIn();
    void zoomOut();
    void zoomCenter();
    void moveRight();
    void moveLeft();
    void moveUp();
    void moveDown();
    // Asks the delegate to delete, then passes delete on to the next responder when there is one.
    void performDelete();

    // The command a key press stands for while the view has focus: the window's commands
    // "zoomIn:", "zoomOut:", "zoomCenter:" and "delete:" by their current shortcuts (the usual
    // keys when the window has no such command), and the arrow keys. Empty for any other key.
    QString commandForKeyEvent(const QKeyEvent& event) const;
    // Runs the command named by a selector as above; false for any other name.
    bool performCommand(const QString& selector);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void sharedSetup();

    ZLDWeakDelegate<ZLTimelineViewDelegate> m_delegate;
    std::function<void(ZLTimelineView*)> m_nextResponderDelete;
};
