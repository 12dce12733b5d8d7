/*
 * Turns a left-button drag on the image into a move of its top-level window. A press records its
 * global position, later moves are measured against it, and past the drag distance the window
 * handle goes to the mover function. The mover is shared by all instances and can be replaced.
 */
#include "app/ui/controls/DraggableImageView.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {

bool startSystemMove(QWindow* window)
{
    return window && window->startSystemMove();
}

DraggableImageView::WindowMover& windowMover()
{
    static DraggableImageView::WindowMover mover = startSystemMove;
    return mover;
}

} // namespace

void DraggableImageView::setWindowMover(WindowMover mover)
{
    // An empty function would throw when called, so it is swapped for the standard mover.
    windowMover() = mover ? std::move(mover) : WindowMover(startSystemMove);
}

DraggableImageView::DraggableImageView(QWidget* parent)
    : QLabel(parent)
{
    setAlignment(Qt::AlignCenter);
}

void DraggableImageView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QLabel::mousePressEvent(event);
        return;
    }
    // Accepting the press keeps the following moves coming here.
    m_pressed = true;
    m_pressPosition = event->globalPosition();
    event->accept();
}

void DraggableImageView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)) {
        QLabel::mouseMoveEvent(event);
        return;
    }
    const QPointF moved = event->globalPosition() - m_pressPosition;
    // The press stays armed, so slow small steps add up from the same starting point.
    if (moved.manhattanLength() < QApplication::startDragDistance())
        return;
    // The window system runs the move from here to the release.
    m_pressed = false;
    QWidget* top = window();
    windowMover()(top ? top->windowHandle() : nullptr);
    event->accept();
}

void DraggableImageView::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
}
