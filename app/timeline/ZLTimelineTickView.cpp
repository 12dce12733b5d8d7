/*
 * Paints a horizontal time ruler: labelled major ticks with shorter ticks between them. The
 * setters only store a value and request a repaint; each paint then computes the layout afresh
 * from the time manager's current zoom and the scroll offset. The manager is held weakly, and once
 * it is gone only the background is painted.
 */
#include "app/timeline/ZLTimelineTickView.h"

#include "kit/timelines/ZLProjectTimeManager.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ZLTimelineTickView::ZLTimelineTickView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZLTimelineTickView"));
}

// Multiplies instead of dividing so that rounding marks no false quarter: with n = 4 the fractions
// are 0.5, 0.75, 0.5, while with n = 10 only k = 5 stands out.
double ZLTimelineTickView::minorTickFraction(int k, int n)
{
    if (k * 2 == n)
        return 0.75;
    if (k * 4 == n || k * 4 == 3 * n)
        return 0.5;
    return 0.25;
}

ZLTimelineTickView::Layout ZLTimelineTickView::layoutFor(const ZLProjectTimeManager& timeManager,
                                                         double scrollOffsetInPts, double width)
{
    Layout layout;
    const float zoom = timeManager.zoomInPointsPerMillisecond();
    const float segmentWidth = timeManager.segmentWidthInPoints();
    // A zero step would never reach the right edge.
    if (!(zoom > 0.0f) || !(segmentWidth > 0.0f))
        return layout;
    const int32_t t0 = timeManager.msFromPointValue(scrollOffsetInPts);
    // Starts at or before the left edge so that a partly scrolled-out segment still shows its
    // ticks: at 0.1 points per ms, t0 = 2300 and a segment start of 2000 give x = -30.
    int64_t s = timeManager.segmentStartInMSNotAfterTimeInMS(t0);
    float x = zoom * float(s - t0);
    const int n = timeManager.numberOfSubsegments();
    const float dx = timeManager.subsegmentWidthInPoints();
    while (x < width) {
        // Segments before time zero draw nothing, but x and s still advance together below,
        // keeping later labels at their places.
        if (s >= 0) {
            layout.labels.push_back({x + 2.0f, ZLProjectTimeManager::displayStringForTimeInMS(int32_t(s))});
            layout.ticks.push_back({x, 1.0});
            float xk = x;
            for (int k = 1; k < n; ++k) {
                xk += dx;
                layout.ticks.push_back({xk, minorTickFraction(k, n)});
            }
        }
        x += segmentWidth;
        s += timeManager.segmentWidthInMS();
    }
    return layout;
}

void ZLTimelineTickView::setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& timeManager)
{
    m_timeManager = timeManager;
    update();
}

void ZLTimelineTickView::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void ZLTimelineTickView::setScrollOffsetInPts(double offset)
{
    m_scrollOffsetInPts = offset;
    update();
}

void ZLTimelineTickView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.fillRect(event->rect(), m_backgroundColor);
    const auto timeManager = m_timeManager.lock();
    if (!timeManager)
        return;
    const double h = height();
    const Layout layout = layoutFor(*timeManager, m_scrollOffsetInPts, width());
    // y-up layout drawn in a y-down widget: a height fraction f ends at h - f*h.
    QPainterPath ticks;
    for (const Tick& tick : layout.ticks) {
        ticks.moveTo(tick.x, h);
        ticks.lineTo(tick.x, h - tick.heightFraction * h);
    }
    const QColor tickColor = QColor::fromRgbF(0.8f, 0.8f, 0.8f, 1.0f);
    painter.setPen(QPen(tickColor, 1.0));
    painter.drawPath(ticks);
    // The half-pixel offset centres the baseline on the bottom pixel row.
    painter.drawLine(QPointF(0, h - 0.5), QPointF(width(), h - 0.5));
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    painter.setPen(Qt::white);
    for (const Label& label : layout.labels)
        painter.drawText(QPointF(label.x, 11.0), label.text);
}

void ZLTimelineTickView::mousePressEvent(QMouseEvent* event)
{
    // Accepting the event stops Qt from passing it on to the parent widget.
    event->accept();
}

void ZLTimelineTickView::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}
