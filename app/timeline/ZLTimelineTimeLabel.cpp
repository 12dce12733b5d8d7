/*
 * Formats a playhead time given in milliseconds as label text and rewrites the label only when the
 * time differs from the last one written.
 */
#include "app/timeline/ZLTimelineTimeLabel.h"

ZLTimelineTimeLabel::ZLTimelineTimeLabel(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("timeLabel"));
    updateTimeLabelForTime(0);
}

QString ZLTimelineTimeLabel::textForTimeInMS(int32_t timeInMS)
{
    const int32_t t = timeInMS < 0 ? 0 : timeInMS;
    const int32_t minutes = t / 60000;
    const int32_t seconds = (t % 60000) / 1000;
    // Cut off, not rounded: 61239 ms reads 01:01.23.
    const int32_t hundredths = int32_t(double(t % 1000) / 1000.0 * 100.0);
    return QString::asprintf("%02d:%02d.%02d", minutes, seconds, hundredths);
}

void ZLTimelineTimeLabel::updateTimeLabelForTime(int32_t timeInMS)
{
    if (timeInMS == m_lastWrittenTime)
        return;
    m_lastWrittenTime = timeInMS;
    setText(textForTimeInMS(timeInMS));
}
