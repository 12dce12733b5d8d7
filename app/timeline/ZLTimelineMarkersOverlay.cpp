#include "app/timeline/ZLTimelineMarkersOverlay.h"

#include "kit/timelines/ZLProjectTimeManager.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>

ZLTimelineMarkersOverlay::ZLTimelineMarkersOverlay(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLTimelineMarkersOverlay"));
    setMouseTracking(true);
    m_autoscrollTimer.setInterval(autoscrollIntervalMs);
    connect(&m_autoscrollTimer, &QTimer::timeout, this, &ZLTimelineMarkersOverlay::autoscrollStep);
}

void ZLTimelineMarkersOverlay::setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager)
{
    m_timeManager = timeManager;
    update();
}

double ZLTimelineMarkersOverlay::scrollOffsetInPts() const
{
    return m_trackScrollView ? m_trackScrollView->horizontalScrollBar()->value() : 0.0;
}

int32_t ZLTimelineMarkersOverlay::timeAtOverlayX(double x) const
{
    const auto timeManager = m_timeManager.lock();
    return timeManager ? timeManager->msFromPointValue(x + scrollOffsetInPts()) : 0;
}

double ZLTimelineMarkersOverlay::documentWidth() const
{
    return m_trackScrollView && m_trackScrollView->widget() ? m_trackScrollView->widget()->width() : 0.0;
}

void ZLTimelineMarkersOverlay::scrollTo(double x)
{
    if (m_trackScrollView)
        m_trackScrollView->horizontalScrollBar()->setValue(int(x));
}

void ZLTimelineMarkersOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->position().y() < rulerBandHeight)
        beginPlayheadDrag(event->position().x());
    event->accept();
}

void ZLTimelineMarkersOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (m_draggingPlayhead)
        dragPlayheadTo(event->position().x());
    event->accept();
}

void ZLTimelineMarkersOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_draggingPlayhead && event->button() == Qt::LeftButton)
        endPlayheadDrag();
    event->accept();
}

// The overlay lies over the tracks; the wheel still scrolls them.
void ZLTimelineMarkersOverlay::wheelEvent(QWheelEvent* event)
{
    if (m_trackScrollView)
        QApplication::sendEvent(m_trackScrollView->viewport(), event);
}

void ZLTimelineMarkersOverlay::beginPlayheadDrag(double x)
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    timeManager->setUsingSkimbar(false);
    m_draggingPlayhead = true;
    m_lastX = x;
    m_autoscrollTimer.start();
    timeManager->setPlayheadPositionInMS(std::max(0, timeAtOverlayX(x)));
}

void ZLTimelineMarkersOverlay::dragPlayheadTo(double x)
{
    const auto timeManager = m_timeManager.lock();
    m_lastX = x;
    if (!timeManager || x < 0.0 || x > width())
        return; // beyond an edge the timer scrolls instead
    const double p = std::min(std::max(0.0, x + scrollOffsetInPts()), documentWidth());
    timeManager->setPlayheadPositionInMS(std::max(0, timeManager->msFromPointValue(p - 1.0)));
}

void ZLTimelineMarkersOverlay::autoscrollStep()
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager || !m_draggingPlayhead)
        return;
    const double offset = scrollOffsetInPts();
    if (m_lastX < 0.0) {
        const double n = std::max(0.0, offset + m_lastX);
        scrollTo(n);
        timeManager->setPlayheadPositionInMS(timeManager->msFromPointValue(n));
    } else if (m_lastX > width()) {
        const double n = std::max(0.0, std::min(offset + (m_lastX - width()), documentWidth() - width()));
        scrollTo(n);
        timeManager->setPlayheadPositionInMS(std::max(0, timeManager->msFromPointValue(n + width() - 1.0)));
    }
}

void ZLTimelineMarkersOverlay::endPlayheadDrag()
{
    m_autoscrollTimer.stop();
    m_draggingPlayhead = false;
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    const int32_t snapped = timeManager->zoomSpecificTickClosestToTimeInMS(timeManager->playheadPositionInMS());
    timeManager->setPlayheadPositionInMS(snapped);
    timeManager->setSkimPositionInMS(snapped);
    if (playheadDragEnded)
        playheadDragEnded(snapped);
}

void ZLTimelineMarkersOverlay::paintEvent(QPaintEvent*)
{
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    QPainter painter(this);
    const double x = timeManager->pointValueFromMS(timeManager->playheadPositionInMS()) - scrollOffsetInPts();
    painter.setPen(QPen(QColor(255, 59, 48), 1.0));
    painter.drawLine(QPointF(x + 0.5, 0), QPointF(x + 0.5, height()));
}
