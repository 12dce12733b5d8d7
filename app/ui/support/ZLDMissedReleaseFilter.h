#pragma once
// Keeps a drag from outliving its button. A release can go elsewhere: to a pop-up that closed
// under the press, to a context menu or popover that opened during the drag and took the mouse,
// or to a window that took the grab. Installed on a widget, the filter lets the widget track the
// mouse while the left button is held on it, and hands it the release it missed where the drag
// was interrupted: at the first move that comes with the button up (that move then reaches the
// widget as an ordinary move), at the press of a second button (before that press reaches the
// widget), where the pointer last was when a pop-up opens anywhere in the application (once
// the event that opened it has been handled), or once a window handled a release of the left
// button that did not reach the widget. The drag ends there as its release would have ended it.
#include <QObject>
#include <QPointF>

class QMouseEvent;
class QPointingDevice;
class QWidget;

class ZLDMissedReleaseFilter : public QObject {
public:
    // Installs a filter owned by the widget.
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class PopupWatch;

    explicit ZLDMissedReleaseFilter(QWidget* widget);
    void notePointer(const QMouseEvent& event);
    void pressed();
    void released();
    void popupOpened();
    void windowReleased(Qt::MouseButtons buttonsAfter);
    // False when the release closed the widget (and this filter with it).
    bool deliverMissedRelease(Qt::MouseButtons buttonsAfter);

    QWidget* m_widget;
    PopupWatch* m_popupWatch;
    bool m_held = false;
    bool m_trackingForTheHold = false;
    // Counts the holds, so that a release seen for one hold never ends a later one.
    unsigned m_hold = 0;
    // Where the pointer was at the last mouse event the widget got.
    QPointF m_position;
    QPointF m_scenePosition;
    QPointF m_globalPosition;
    Qt::KeyboardModifiers m_modifiers;
    const QPointingDevice* m_device = nullptr;
};
