#pragma once
// The time display of one timeline pane: minutes, seconds and hundredths of the playhead.
// Each label remembers the last time it wrote, so repeated playhead updates cost nothing.
#include <QLabel>
#include <cstdint>

class ZLTimelineTimeLabel : public QLabel {
    Q_OBJECT
public:
    explicit ZLTimelineTimeLabel(QWidget* parent = nullptr);

    // "MM:SS.hh"; negative times read as 0.
    static QString textForTimeInMS(int32_t timeInMS);
    void updateTimeLabelForTime(int32_t timeInMS);
    int32_t lastWrittenTime() const { return m_lastWrittenTime; }

private:
    int32_t m_lastWrittenTime = -1;
};
