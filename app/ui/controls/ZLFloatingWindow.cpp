/*
 * Drags a frameless window by hand: a press stores the pointer's distance from the frame's corner,
 * and moves with the left button held keep that distance.
 */
#include "app/ui/controls/ZLFloatingWindow.h"

#include <QMouseEvent>

ZLFloatingWindow::ZLFloatingWindow(QWidget* parent, Qt::WindowFlags)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void ZLFloatingWindow::mousePressEvent(QMouseEvent* event)
{
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void ZLFloatingWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        move(event->globalPosition().toPoint() - m_dragOffset);
}
