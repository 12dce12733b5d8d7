#pragma once
// Mouse events delivered straight to a widget, as a press or release of the left button there.
#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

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

} // namespace uitest
