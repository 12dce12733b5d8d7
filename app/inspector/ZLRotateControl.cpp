/*
 * Paints a dial and turns left-button drags into changes of its angle. A press records the
 * starting point, each move measures the turn about discCentre since the last point and offers it
 * to the delegate, and the release ends the drag. Accepted steps go through setRadians, which also
 * schedules the repaint and does not wrap the angle to one turn.
 */
#include "app/inspector/ZLRotateControl.h"

#include "app/ui/support/ZLDMissedReleaseFilter.h"
#include "kit/model/ZLPropertyCalculators.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

ZLRotateControl::ZLRotateControl(QWidget* parent)
    : QWidget(parent)
{
    setBackgroundColor(Qt::white);
    setHandleColor(QColor::fromRgbF(0.7f, 0.7f, 0.7f, 1.0f));
    ZLDMissedReleaseFilter::install(this);
}

void ZLRotateControl::setRadians(double radians)
{
    // A NaN would survive every step added later, and the handle would have no end point.
    m_radians = std::isnan(radians) ? 0.0 : radians;
    update();
}

void ZLRotateControl::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void ZLRotateControl::setHandleColor(const QColor& color)
{
    m_handleColor = color;
    update();
}

QPointF ZLRotateControl::discCentre() const
{
    const QRectF bounds(rect());
    return QPointF(float(bounds.x()) + float(bounds.width()) / 2.0f, float(bounds.y()) + float(bounds.height()) / 2.0f);
}

double ZLRotateControl::discRadius() const { return std::min(float(width()) / 2.0f, float(height()) / 2.0f); }

QPointF ZLRotateControl::handleEnd() const
{
    const double r = discRadius();
    // In a 44 by 44 widget an angle of pi/2 gives (22, 44), the bottom of the disc.
    return discCentre() + QPointF(r * std::cos(m_radians), r * std::sin(m_radians));
}

void ZLRotateControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = discCentre();
    const double r = discRadius();
    painter.translate(centre);
    QPainterPath disc;
    disc.addEllipse(QPointF(0, 0), r, r);
    // The fill below covers the whole widget; this clip makes it round and trims the end of the
    // thick handle line to the rim.
    painter.setClipPath(disc);
    painter.fillRect(QRectF(-width() / 2.0, -height() / 2.0, width(), height()), m_backgroundColor);
    painter.setPen(QPen(m_handleColor, 3));
    painter.drawLine(QPointF(0, 0), QPointF(r * std::cos(m_radians), r * std::sin(m_radians)));
}

void ZLRotateControl::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_tracking)
        return QWidget::mousePressEvent(event);
    m_tracking = true;
    m_previousPoint = event->position();
    if (ZLRotateControlDelegate* target = delegate())
        target->rotateControlDidStartChanging(this);
    event->accept();
}

void ZLRotateControl::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_tracking)
        return QWidget::mouseMoveEvent(event);
    const QPointF point = event->position();
    const double step = ZLRotationCalculator::radiansBetweenStartPoint(m_previousPoint, point, discCentre());
    // Stored in radians before the delegate is asked in degrees, so the delegate can replace it
    // through setLastChangeDelta, to snap the angle for example. A step of 0.1 is offered as about
    // 5.73.
    m_lastChangeDelta = step;
    bool accepted = true;
    if (ZLRotateControlDelegate* target = delegate())
        accepted = target->rotateControlShouldChangeBy(this, float(step * 180.0 / std::numbers::pi));
    // Read after the delegate returns: a delegate that set the angle gets the step added to it.
    if (accepted)
        setRadians(m_radians + m_lastChangeDelta);
    m_previousPoint = point;
    event->accept();
}

void ZLRotateControl::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_tracking)
        return QWidget::mouseReleaseEvent(event);
    m_tracking = false;
    if (ZLRotateControlDelegate* target = delegate())
        target->rotateControlDidEndChanging(this);
    event->accept();
}
