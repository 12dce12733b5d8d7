/*
 * Draws a round button and turns a press and release into a click. Each paint first picks the fill
 * from the enabled flag, the state and whether the mouse is down, then draws the circle and the
 * icon. A resize rebuilds the circle, which is both the painted shape and the hit area for
 * presses, and refits the icons.
 */
#include "app/ui/controls/ZLToggleIconButton.h"

#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"
#include "kit/utilities/ZLImageUtilities.h"

#include <QMouseEvent>
#include <QPainter>

ZLToggleIconButton::ZLToggleIconButton(QWidget* parent)
    : QAbstractButton(parent)
    , m_onColor(ZLDColor::rgb(92.0 / 255.0, 199.0 / 255.0, 253.0 / 255.0))
    , m_offColor(ZLDColor::grey(178.0 / 255.0))
{
    setMouseTracking(true);
    setOnIcon(ZLDImage::imageNamed(QStringLiteral("image_light_icon")));
}

QImage ZLToggleIconButton::fittedIcon(const QImage& icon) const
{
    // With no width to fit into, the source is returned unscaled. A failed scaling gives a null
    // image, which paintEvent treats as an icon that was not set.
    const double side = iconSideLength();
    if (icon.isNull() || side <= 0)
        return icon;
    return NSImageScaledToFitInSize(icon, QSizeF(side, side)).value_or(QImage());
}

void ZLToggleIconButton::setOnIcon(const QImage& icon)
{
    // The unscaled source is kept so that resizeEvent can refit from it; rescaling the fitted icon
    // would lose detail with each resize.
    m_onIconSource = icon;
    m_onIcon = fittedIcon(icon);
    update();
}

void ZLToggleIconButton::setOffIcon(const QImage& icon)
{
    m_offIconSource = icon;
    m_offIcon = fittedIcon(icon);
    update();
}

void ZLToggleIconButton::setState(int state)
{
    m_state = state;
    update();
}

void ZLToggleIconButton::chooseBackgroundColor()
{
    if (!isEnabled()) {
        m_backgroundColor = ZLDColor::clear();
        return;
    }
    // Mixed, or another value given to setState, keeps the fill stored last.
    if (m_state != On && m_state != Off)
        return;
    const QColor color = m_state == On ? m_onColor : m_offColor;
    m_backgroundColor = m_mouseIsDown ? ZLDColor::shadowed(color, 0.5) : color;
}

void ZLToggleIconButton::paintEvent(QPaintEvent*)
{
    chooseBackgroundColor();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_circlePath, m_backgroundColor);
    // The on icon also serves the other states until an off icon is set.
    const QImage& icon = m_state == On || m_offIcon.isNull() ? m_onIcon : m_offIcon;
    if (icon.isNull())
        return;
    // In a button 40 wide and 30 high the icon square runs from y = -5 to 35, its middle still at
    // 15.
    const float centerX = float(width()) / 2.0f;
    const float centerY = float(height()) / 2.0f;
    const double side = iconSideLength();
    painter.drawImage(QRectF(centerX - side / 2, centerY - side / 2, side, side), icon);
}

void ZLToggleIconButton::mousePressEvent(QMouseEvent* event)
{
    // The base handler is not called here or on release, so a mouse click is emitted once, by
    // mouseReleaseEvent.
    if (!m_circlePath.contains(event->position()))
        return;
    m_mouseIsDown = true;
    update();
}

void ZLToggleIconButton::mouseReleaseEvent(QMouseEvent*)
{
    // The flag is cleared after the signal, so a directly connected receiver still sees
    // mouseIsDown() as true.
    if (m_mouseIsDown && isEnabled())
        emit clicked(false);
    m_mouseIsDown = false;
    update();
}

void ZLToggleIconButton::mouseMoveEvent(QMouseEvent*) { update(); }
void ZLToggleIconButton::enterEvent(QEnterEvent*) { update(); }
void ZLToggleIconButton::leaveEvent(QEvent*) { update(); }

void ZLToggleIconButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    m_circlePath = QPainterPath();
    m_circlePath.addEllipse(QRectF(rect()));
    m_onIcon = fittedIcon(m_onIconSource);
    m_offIcon = fittedIcon(m_offIconSource);
}
