/*
 * Draws a round button whose picture depends on whether it is enabled, hovered or pressed, and
 * emits its own clicks. Mouse and hover handlers only update the press flag and ask for a repaint;
 * paintEvent then gets the circle colour and picture from appearanceWithPointerAt. One circle path
 * serves as both the painted disc and the hit area, so it is rebuilt whenever the size changes.
 */
#include "app/inspector/ZLPropertyIconButton.h"

#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace {
const QSizeF kIconSize(25, 25);
const QSizeF kBadgeSize(20, 20);

// The origin of the outer rectangle is not added, so pass one that starts at 0,0, as rect() does.
// In a 32 by 32 button the 25-wide icon starts at 3.5 and the 20-wide badge at 6.
QRectF centredRect(const QRectF& in, const QSizeF& size)
{
    const float centreX = float(in.width()) / 2.0f;
    const float centreY = float(in.height()) / 2.0f;
    return QRectF(centreX - size.width() / 2, centreY - size.height() / 2, size.width(), size.height());
}
} // namespace

ZLPropertyIconButton::ZLPropertyIconButton(QWidget* parent)
    : QAbstractButton(parent)
{
    // Moves must arrive without a button held, because the hover look changes at the circle's
    // edge, inside the widget, where no enter or leave event occurs.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setIcon(ZLDImage::imageNamed(QStringLiteral("image_light_icon")));
    setFixedSize(32, 32);
    // The resize event may come only when the widget is first shown, so the path is built now.
    updateCirclePath();
}

void ZLPropertyIconButton::updateCirclePath()
{
    m_circlePath = QPainterPath();
    m_circlePath.addEllipse(QRectF(rect()));
}

void ZLPropertyIconButton::setIcon(const QImage& image)
{
    if (image.isNull()) {
        m_icon = image;
    } else {
        // The icon is scaled in device pixels to stay sharp: a ratio of 2 gives up to 50 by 50
        // pixels, still drawn as 25 by 25.
        const qreal ratio = image.devicePixelRatio();
        m_icon = image.scaled((kIconSize * ratio).toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        m_icon.setDevicePixelRatio(ratio);
    }
    update();
}

void ZLPropertyIconButton::setBackgroundColor(const QColor& color)
{
    m_backgroundColor = color;
    update();
}

void ZLPropertyIconButton::setHighlightColor(const QColor& color)
{
    m_highlightColor = color;
    update();
}

// The order of the tests sets the priority: disabled wins over everything, and a press keeps the
// keyframe look even when the pointer has left the circle.
ZLPropertyIconButton::Appearance ZLPropertyIconButton::appearanceWithPointerAt(const QPointF& pointer)
{
    if (!isEnabled())
        return {Qt::transparent, QStringLiteral("icon")};
    const bool pressed = m_mouseIsDown;
    if (!pressed && !m_circlePath.contains(pointer))
        return {m_backgroundColor, QStringLiteral("icon")};
    ZLPropertyIconButtonDataSource* source = dataSource();
    Q_ASSERT_X(source, "ZLPropertyIconButton", "[ZLPropertyIconButton dataSource] must be set");
    const bool instant = source && source->propertyIconButtonIsInstantKeyframe(this);
    const QColor colour = pressed ? ZLDColor::shadowed(m_highlightColor, 0.5) : m_highlightColor;
    return {colour, instant ? QStringLiteral("instant_keyframe") : QStringLiteral("keyframe")};
}

void ZLPropertyIconButton::paintEvent(QPaintEvent*)
{
    // A paint event carries no pointer position, so the current cursor position is asked for.
    const Appearance appearance = appearanceWithPointerAt(mapFromGlobal(QCursor::pos()));
    m_currentColor = appearance.circleColor;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(m_circlePath, m_currentColor);
    const QRectF area(rect());
    // The name "icon" stands for the image set by setIcon; other names are looked up as images.
    if (appearance.drawn == QStringLiteral("icon")) {
        if (!m_icon.isNull())
            ZLDImage::drawInRectAtSize(painter, m_icon, centredRect(area, kIconSize), kIconSize);
        return;
    }
    const QImage badge = ZLDImage::imageNamed(appearance.drawn);
    if (!badge.isNull())
        painter.drawImage(centredRect(area, kBadgeSize), badge);
}

void ZLPropertyIconButton::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    updateCirclePath();
}

void ZLPropertyIconButton::enterEvent(QEnterEvent* event)
{
    update();
    QAbstractButton::enterEvent(event);
}

void ZLPropertyIconButton::leaveEvent(QEvent* event)
{
    update();
    QAbstractButton::leaveEvent(event);
}

void ZLPropertyIconButton::mouseMoveEvent(QMouseEvent* event)
{
    update();
    event->accept();
}

void ZLPropertyIconButton::mousePressEvent(QMouseEvent* event)
{
    // A press in a corner, such as at 1,1, lies outside the circle and does not arm the button,
    // yet it is accepted and so does not reach the parent.
    if (event->button() == Qt::LeftButton && m_circlePath.contains(event->position())) {
        m_mouseIsDown = true;
        update();
    }
    event->accept();
}

void ZLPropertyIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    // Read before the flag is cleared on the next line.
    const bool fire = m_mouseIsDown && isEnabled();
    m_mouseIsDown = false;
    update();
    event->accept();
    // Emitted last, so a slot finds the button already released and no member is touched after it
    // returns.
    if (fire)
        emit clicked(false);
}
