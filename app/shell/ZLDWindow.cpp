#include "app/shell/ZLDWindow.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>

ZLDWindow::ZLDWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
}

bool ZLDWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && deactivateHandler)
        deactivateHandler();
    return QMainWindow::event(event);
}

void ZLDWindow::keyPressEvent(QKeyEvent* event)
{
    // Keys the window controller does not handle are dropped without passing them on.
    if (keyDownHandler)
        keyDownHandler(event);
    event->accept();
}

void ZLDWindow::keyReleaseEvent(QKeyEvent* event)
{
    if (keyUpHandler)
        keyUpHandler(event);
    event->accept();
}

void ZLDWindow::closeEvent(QCloseEvent* event)
{
    if (shouldCloseHandler && !shouldCloseHandler()) {
        event->ignore();
        return;
    }
    event->accept();
}

void ZLDWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    if (resizeHandler)
        resizeHandler();
}

void ZLDWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (layout())
        layout()->activate();
    if (firstShowHandler)
        firstShowHandler();
}
