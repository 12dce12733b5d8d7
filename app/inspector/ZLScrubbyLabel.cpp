/*
 * Turns sideways drags on a label into single up or down calls to its delegate. A left press sets
 * m_scrubbing, without which moves and releases go to QLabel, and the release clears it. The
 * distance is not passed on, so the number of steps follows the number of move events.
 */
#include "app/inspector/ZLScrubbyLabel.h"

#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QMouseEvent>

ZLScrubbyLabel::ZLScrubbyLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
    ZLDMissedReleaseFilter::install(this);
}

void ZLScrubbyLabel::enterEvent(QEnterEvent* event)
{
    setCursor(Qt::SizeHorCursor);
    QLabel::enterEvent(event);
}

void ZLScrubbyLabel::leaveEvent(QEvent* event)
{
    setCursor(Qt::ArrowCursor);
    QLabel::leaveEvent(event);
}

void ZLScrubbyLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QLabel::mousePressEvent(event);
    m_scrubbing = true;
    m_lastX = event->position().x();
    if (ZLScrubbyLabelDelegate* delegate = scrubbyDelegate())
        delegate->scrubbyLabelDidStartScrubbing(this);
    event->accept();
}

void ZLScrubbyLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_scrubbing)
        return QLabel::mouseMoveEvent(event);
    // Set again because leaveEvent puts the arrow back, while a drag can go on outside the label.
    setCursor(Qt::SizeHorCursor);
    const double deltaX = event->position().x() - m_lastX;
    // Updated whether or not a delegate is there, so a delta spans one event: x at 10, 14, 13
    // increments, then decrements.
    m_lastX = event->position().x();
    if (ZLScrubbyLabelDelegate* delegate = scrubbyDelegate()) {
        if (deltaX > 0)
            delegate->scrubbyLabelShouldIncrement(this);
        else if (deltaX < 0)
            delegate->scrubbyLabelShouldDecrement(this);
    }
    event->accept();
}

void ZLScrubbyLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_scrubbing || event->button() != Qt::LeftButton)
        return QLabel::mouseReleaseEvent(event);
    m_scrubbing = false;
    if (ZLScrubbyLabelDelegate* delegate = scrubbyDelegate())
        delegate->scrubbyLabelDidEndScrubbing(this);
    event->accept();
}
