/*
 * Paints one easing mode's icon over a rounded fill and keeps that icon in step with the theme.
 * The constructor registers with the theme manager and then runs the notification handler once by
 * hand, so the first icon is loaded the same way as later ones. A new style and a new theme both
 * end in updateInterfaceWithTheme, which caches the image that paintEvent draws.
 */
#include "app/timeline/ZLEasingStyleButton.h"

#include "app/ui/theme/ZLDThemeManager.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

ZLEasingStyleButton::ZLEasingStyleButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
    receiveThemeChangeNotification(platform::Notification{});
}

void ZLEasingStyleButton::setSelected(bool selected)
{
    m_selected = selected;
    update();
}

void ZLEasingStyleButton::setStyle(int64_t style)
{
    m_style = style;
    updateInterfaceWithTheme();
}

void ZLEasingStyleButton::setSelectionColor(const QColor& color)
{
    m_selectionColor = color;
    update();
}

void ZLEasingStyleButton::receiveThemeChangeNotification(const platform::Notification&) { updateInterfaceWithTheme(); }

void ZLEasingStyleButton::updateInterfaceWithTheme()
{
    m_image = ZLDThemeManager::currentTheme()->easeIMGForMode(m_style);
    update();
}

QColor ZLEasingStyleButton::fillColor() const
{
    // Looked up at each paint, so unlike the cached icon the background colour needs no reload.
    return m_selected ? m_selectionColor : ZLDThemeManager::currentTheme()->easingButtonBackgroundColor();
}

void ZLEasingStyleButton::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(event->rect());
    QPainterPath rounded;
    rounded.addRoundedRect(area, 5, 5);
    painter.fillPath(rounded, fillColor());
    if (!m_image.isNull())
        painter.drawImage(area.adjusted(5, 5, -5, -5), m_image);
}
