/*
 * Draws and tracks a push button whose active area is an ellipse instead of its rectangle. The
 * press and release handlers replace those of the base class and keep the pressed state in
 * m_mouseIsDown, so clicked is emitted here by hand. Painting and hit testing share one cached
 * ellipse, which updatePaths remakes on demand after a resize. The hover state isn't stored:
 * fillColor asks for the cursor position at each paint, so the move, enter and leave handlers need
 * only request a repaint.
 */
#include "app/timeline/ZLKeyframeButton.h"

#include "app/ui/support/ZLDColor.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

ZLKeyframeButton::ZLKeyframeButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_highlightColor(ZLDColor::grey(1.0 / 3.0))
{
    setObjectName(QStringLiteral("keyframeButton"));
    setFocusPolicy(Qt::NoFocus);
    // The hover colour follows the pointer.
    setMouseTracking(true);
}

void ZLKeyframeButton::setHighlightColor(const QColor& color)
{
    m_highlightColor = color;
    update();
}

QPainterPath ZLKeyframeButton::keyframePathInRect(const QRectF& bounds)
{
    const double x = bounds.x();
    const double y = bounds.y();
    const double w = bounds.width();
    const double h = bounds.height();
    // For an 18 by 18 button dx is 4.5 and dy 2.16, so the diamond spans x 4.5 to 13.5 and y 2.16
    // to 15.84.
    const float dx = float(w * 0.25);
    const float dy = float(h * 0.12);
    const double midX = x + w / 2;
    const double midY = y + h / 2;
    QPainterPath path;
    path.moveTo(midX, y + h - dy);
    path.lineTo(x + w - dx, midY);
    path.lineTo(midX, y + dy);
    path.lineTo(x + dx, midY);
    path.closeSubpath();
    return path;
}

void ZLKeyframeButton::updatePaths() const
{
    // The emptiness test makes the first call build the paths, whatever size m_pathSize starts
    // with.
    if (m_pathSize == size() && !m_backgroundPath.isEmpty())
        return;
    m_pathSize = size();
    const QRectF bounds(rect());
    m_backgroundPath = QPainterPath();
    m_backgroundPath.addEllipse(bounds);
    m_keyframePath = keyframePathInRect(bounds);
}

QPainterPath ZLKeyframeButton::backgroundPath() const
{
    updatePaths();
    return m_backgroundPath;
}

QPainterPath ZLKeyframeButton::keyframePath() const
{
    updatePaths();
    return m_keyframePath;
}

bool ZLKeyframeButton::cursorIsInBackground() const
{
    return pointIsInBackground(QPointF(mapFromGlobal(QCursor::pos())));
}

QColor ZLKeyframeButton::fillColor() const
{
    // The pressed colour wins wherever the pointer is, so dragging off the oval keeps it dark
    // until the release.
    if (m_mouseIsDown)
        return ZLDColor::shadowed(m_highlightColor, 0.5);
    if (cursorIsInBackground())
        return m_highlightColor;
    return ZLDThemeManager::currentTheme()->timelineSmallStampKFBackgroundColor();
}

void ZLKeyframeButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.fillPath(backgroundPath(), fillColor());
    painter.fillPath(keyframePath(), ZLDColor::white());
}

void ZLKeyframeButton::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton || !pointIsInBackground(event->position()))
        return;
    m_mouseIsDown = true;
    update();
}

void ZLKeyframeButton::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton)
        return;
    // Read before the flag is cleared, which in turn happens before clicked goes out: a receiver
    // already finds the button up.
    const bool send = m_mouseIsDown && isEnabled();
    m_mouseIsDown = false;
    update();
    if (send)
        emit clicked(false);
}

void ZLKeyframeButton::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
    update();
}

void ZLKeyframeButton::enterEvent(QEnterEvent*) { update(); }
void ZLKeyframeButton::leaveEvent(QEvent*) { update(); }

void ZLKeyframeButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    // A disabled widget gets no release, so a press in progress ends here instead of sticking.
    if (event->type() == QEvent::EnabledChange && !isEnabled() && m_mouseIsDown) {
        m_mouseIsDown = false;
        update();
    }
}
