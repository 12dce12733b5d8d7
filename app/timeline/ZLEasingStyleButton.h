#pragma once
// A button that shows one easing mode's icon from the current theme on a rounded fill: the
// selection colour while selected, else the theme's easing-button background.
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QAbstractButton>
#include <QColor>
#include <cstdint>
#include <memory>

class ZLPropertyKeyframe;

class ZLEasingStyleButton : public QAbstractButton, public ZLDThemeWatcher {
    Q_OBJECT
public:
    explicit ZLEasingStyleButton(QWidget* parent = nullptr);

    bool selected() const { return m_selected; }
    void setSelected(bool selected);
    // The easing mode shown, -1 instant to 6 anticOver.
    int64_t style() const { return m_style; }
    void setStyle(int64_t style);
    // Kept for the button's owner; the button does not read it.
    std::shared_ptr<ZLPropertyKeyframe> keyframe() const { return m_keyframe; }
    void setKeyframe(std::shared_ptr<ZLPropertyKeyframe> keyframe) { m_keyframe = std::move(keyframe); }
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor& color);

    QImage image() const { return m_image; }
    // The fill drawn behind the icon now.
    QColor fillColor() const;

    void updateInterfaceWithTheme();
    void receiveThemeChangeNotification(const platform::Notification& notification) override;

    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    int64_t m_style = 0;
    std::shared_ptr<ZLPropertyKeyframe> m_keyframe;
    QColor m_selectionColor;
    QImage m_image;
};
