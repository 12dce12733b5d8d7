#pragma once
// Mouse events delivered straight to a widget, as a press or release of the left button there,
// or through its window.
#include <QApplication>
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
};

} // namespace uitest
