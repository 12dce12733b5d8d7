#pragma once
// Mouse events delivered straight to a widget, as a press or release of the left button there,
// or through its window.
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace uitest {

inline void sendMouse(QWidget* widget, QEvent::Type type, QPoint at)
{
    const QPointF local(at);
    const QPointF global(widget->mapToGlobal(at));
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void mousePress(QWidget* widget, QPoint at) { sendMouse(widget, QEvent::MouseButtonPress, at); }
inline void mouseRelease(QWidget* widget, QPoint at) { sendMouse(widget, QEvent::MouseButtonRelease, at); }
inline void mouseClick(QWidget* widget, QPoint at)
{
    mousePress(widget, at);
    mouseRelease(widget, at);
}

// How a drag ends: by its release, or by what takes the release from it.
enum class DragEnd { Released, ReleaseLost, RightPress, PopUp };

inline const char* nameOf(DragEnd end)
{
    switch (end) {
    case DragEnd::Released:
        return "released";
    case DragEnd::ReleaseLost:
        return "release lost";
    case DragEnd::RightPress:
        return "right button pressed";
    case DragEnd::PopUp:
        return "menu popped up";
    }
    return "";
}

// Closes every pop-up on show (context menus, popovers, menus), the last opened first.
inline void closePopups()
{
    for (int i = 0; i < 10 && QApplication::activePopupWidget(); ++i)
        QApplication::activePopupWidget()->close();
}

// The left button pressed, moved and released at points of a widget, sent to its window as the
// window system sends them, so they take the window's own way to the widget (the widget that took
// the press gets the moves and the release, wherever they are).
struct WindowMouse {
    QWidget* widget;

    QWindow* window() const { return widget->window()->windowHandle(); }
    QPoint inWindow(QPoint at) const { return widget->mapTo(widget->window(), at); }
    void press(QPoint at, Qt::KeyboardModifiers modifiers = {}) const { QTest::mousePress(window(), Qt::LeftButton, modifiers, inWindow(at)); }
    void move(QPoint at) const { QTest::mouseMove(window(), inWindow(at)); }
    void release(QPoint at) const { QTest::mouseRelease(window(), Qt::LeftButton, {}, inWindow(at)); }
    // A move with no button held: the release that should have come first went elsewhere.
    void moveWithTheButtonUp(QPoint at) const
    {
        const QPointF local(inWindow(at));
        const QPointF global(widget->mapToGlobal(QPointF(at)));
        QMouseEvent event(QEvent::MouseMove, local, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window(), &event);
    }
    // The right button pressed or let go while the left one may be held.
    void pressRight(QPoint at) const { QTest::mousePress(window(), Qt::RightButton, {}, inWindow(at)); }
    void releaseRight(QPoint at) const { QTest::mouseRelease(window(), Qt::RightButton, {}, inWindow(at)); }
    // A menu of one item popped up at a point of the widget, as a key or a timer can open one
    // while a button is held; it takes the mouse. It goes away when closed.
    QMenu* popUpMenu(QPoint at) const
    {
        auto* menu = new QMenu(widget);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Item"));
        menu->popup(widget->mapToGlobal(at));
        return menu;
    }
    // Ends a drag held at `last`: a release, a release lost (the pointer then moves on with the
    // button up after either), a press of the right button or a menu popping up, the left button
    // still held. The event loop then runs one turn.
    void endDrag(DragEnd end, QPoint last) const
    {
        switch (end) {
        case DragEnd::Released:
            release(last);
            moveWithTheButtonUp(last + QPoint(0, 1));
            break;
        case DragEnd::ReleaseLost:
            moveWithTheButtonUp(last + QPoint(0, 1));
            break;
        case DragEnd::RightPress:
            pressRight(last);
            break;
        case DragEnd::PopUp:
            popUpMenu(last);
            break;
        }
        QCoreApplication::processEvents();
    }
    // Lets go of what endDrag left held and closes the pop-ups it opened.
    void letGo(DragEnd end, QPoint last) const
    {
        if (end == DragEnd::RightPress)
            releaseRight(last);
        closePopups();
        if (end != DragEnd::Released)
            release(last + QPoint(0, 1));
    }
};

} // namespace uitest
