/*
 * Fills a fixed-size strip with one stored colour. Registering as a theme watcher brings a theme
 * change to updateInterfaceWithTheme, which stores the new divider colour and schedules the
 * repaint.
 */
#include "app/inspector/ZLDPropertyPaneSeparator.h"

#include "app/ui/theme/ZLDThemeManager.h"

#include <QPainter>
#include <cmath>

ZLDPropertyPaneSeparator::ZLDPropertyPaneSeparator(QWidget* parent)
    : QWidget(parent)
{
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

ZLDPropertyPaneSeparator::ZLDPropertyPaneSeparator(const QSizeF& size, QWidget* parent)
    : ZLDPropertyPaneSeparator(parent)
{
    updateInterfaceWithTheme();
    // Negative sizes count as zero and fractions round to the nearest pixel, so 240.4 by 0.6
    // becomes 240 by 1.
    setFixedSize(int(std::lround(std::max(0.0, size.width()))), int(std::lround(std::max(0.0, size.height()))));
}

void ZLDPropertyPaneSeparator::updateInterfaceWithTheme()
{
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        m_backgroundColor = theme->propertyPaneDividerColor();
    update();
}

void ZLDPropertyPaneSeparator::receiveThemeChangeNotification(const platform::Notification&) { updateInterfaceWithTheme(); }

void ZLDPropertyPaneSeparator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
}
