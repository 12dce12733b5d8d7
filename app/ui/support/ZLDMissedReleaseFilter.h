#pragma once
// Keeps a drag from outliving its button. A release can go elsewhere: to a pop-up that closed
// under the press, or to a window that took the grab. Installed on a widget, the filter lets the
// widget track the mouse while the left button is held on it, and hands it the release it missed,
// at the place of the first move that comes with the button up: the drag ends there as its
// release would have ended it, and that move then reaches the widget as an ordinary move.
#include <QObject>

class QMouseEvent;
class QWidget;

class ZLDMissedReleaseFilter : public QObject {
public:
    // Installs a filter owned by the widget.
    static void install(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ZLDMissedReleaseFilter(QWidget* widget);
    void pressed();
    void released();
    void deliverMissedRelease(const QMouseEvent& move);

    QWidget* m_widget;
    bool m_held = false;
    bool m_trackingForTheHold = false;
};
