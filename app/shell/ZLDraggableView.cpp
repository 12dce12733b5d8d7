/*
 * Turns a left-button drag into vertical steps for the delegate. A press opens the drag, each move
 * reports its distance from the previous one, and the release closes it. The press also sets an
 * application-wide cursor, which the release has to take off again.
 */
#include "app/shell/ZLDraggableView.h"

#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QApplication>
#include <QMouseEvent>

ZLDraggableView::ZLDraggableView(QWidget* parent)
    : QWidget(parent)
{
    setCursor(Qt::SizeVerCursor);
    ZLDMissedReleaseFilter::install(this);
}

void ZLDraggableView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_dragged = false;
    QApplication::setOverrideCursor(Qt::SizeVerCursor);
}

void ZLDraggableView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseMoveEvent(event);
    // Window coordinates grow downwards: moving up gives a positive delta.
    const double y = event->scenePosition().y();
    // The press records no position, so the first move only sets the baseline: moves at y 100, 97
    // and 99 report 0, 3 and -2.
    const float delta = m_dragged ? float(m_lastY - y) : 0.0f;
    m_dragged = true;
    m_lastY = y;
    if (m_delegate)
        m_delegate->draggableViewDidDragVerticallyByDelta(this, delta);
}

void ZLDraggableView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return QWidget::mouseReleaseEvent(event);
    m_pressed = false;
    QApplication::restoreOverrideCursor();
}
