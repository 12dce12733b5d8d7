/*
 * Maps a value from 0 to 1 onto whole slider positions and brackets a left-button drag with two
 * delegate calls.
 */
#include "app/inspector/ZLEventSlider.h"

#include "app/ui/support/ZLDMissedReleaseFilter.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

ZLEventSlider::ZLEventSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, kResolution);
    setTracking(true);
    ZLDMissedReleaseFilter::install(this);
    connect(this, &QSlider::valueChanged, this, [this](int) {
        if (!m_settingValue)
            emit action(this);
    });
}

void ZLEventSlider::setDoubleValue(double value)
{
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    m_settingValue = true;
    // Rounds to the nearest position, so 0.2506 is stored as 251 and read back as 0.251. The flag
    // around the call keeps valueChanged from emitting an action.
    setValue(int(std::lround(clamped * kResolution)));
    m_settingValue = false;
}

void ZLEventSlider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !m_sliding) {
        m_sliding = true;
        if (ZLEventSliderDelegate* delegate = eventDelegate())
            delegate->sliderDidStartSliding(this);
    }
    QSlider::mousePressEvent(event);
}

void ZLEventSlider::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class may still move the slider here, so the end is reported afterwards, just as
    // the start is reported before the press is handled.
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && m_sliding) {
        m_sliding = false;
        if (ZLEventSliderDelegate* delegate = eventDelegate())
            delegate->sliderDidEndSliding(this);
    }
}
