#pragma once
// The divider line the inspector puts above every pane: a view of fixed size filled with the
// current theme's divider colour, which follows theme changes.
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QColor>
#include <QSize>
#include <QWidget>

class ZLDPropertyPaneSeparator : public QWidget, public ZLDThemeWatcher {
    Q_OBJECT
public:
    explicit ZLDPropertyPaneSeparator(QWidget* parent = nullptr);
    // Fixed to `size` (width, then the theme's divider height as the caller gives it).
    explicit ZLDPropertyPaneSeparator(const QSizeF& size, QWidget* parent = nullptr);

    QColor backgroundColor() const { return m_backgroundColor; }
    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification& notification) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_backgroundColor;
};
