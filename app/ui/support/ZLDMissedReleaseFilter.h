#pragma once
// Keeps a drag from outliving its button. A release can go elsewhere: to a pop-up that closed
// under the press, to a context menu or popover that opened during the drag and took the mouse,
// or to a window that took the grab. Installed on a widget, the filter lets the widget track the
// mouse while the left button is held on it, and hands it the release it missed where the drag
// was interrupted: at the first move that comes with the button up (that move then reaches the
// widget as an ordinary move), at the press of a second button (before that press reaches the
// widget), or where the pointer last was when a pop-up opens anywhere in the application (once
// the event that opened it has been handled). The drag ends there as its release would have
// ended it.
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
    // False when the release closed the widget (and this filter with it).
    bool deliverMissedRelease(Qt::MouseButtons buttonsAfter);

    QWidget* m_widget;
    PopupWatch* m_popupWatch;
    bool m_held = false;
    bool m_trackingForTheHold = false;
    // Where the pointer was at the last mouse event the widget got.
    QPointF m_position;
    QPointF m_scenePosition;
    QPointF m_globalPosition;
    Qt::KeyboardModifiers m_modifiers;
    const QPointingDevice* m_device = nullptr;
};
