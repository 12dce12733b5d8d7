#pragma once
// A horizontal slider over 0...1 that tells its event delegate when a mouse drag starts and
// ends; every `action` the user causes with the mouse lies between the two. Setting the value
// from code sends no action.
#include "app/inspector/ZLEventSliderDelegate.h"

#include <QSlider>

class ZLEventSlider : public QSlider {
    Q_OBJECT
public:
    // Positions between 0 and 1.
    static constexpr int kResolution = 1000;

    explicit ZLEventSlider(QWidget* parent = nullptr);

    ZLEventSliderDelegate* eventDelegate() const { return m_eventDelegate.get(); }
    void setEventDelegate(ZLEventSliderDelegate* delegate) { m_eventDelegate = delegate; }

    double doubleValue() const { return double(value()) / kResolution; }
    void setDoubleValue(double value);

signals:
    // The user moved the slider.
    void action(ZLEventSlider* slider);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ZLDWeakDelegate<ZLEventSliderDelegate> m_eventDelegate;
    bool m_settingValue = false;
    bool m_sliding = false;
};
