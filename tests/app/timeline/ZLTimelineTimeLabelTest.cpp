/*
 * Checks the time text as a function of milliseconds, then as a label that skips the write when
 * its time is unchanged.
 */
#include "app/timeline/ZLTimelineTimeLabel.h"

#include <gtest/gtest.h>

TEST(ZLTimelineTimeLabel, FormatsMinutesSecondsAndHundredths)
{
    // Hundredths are cut, not rounded (999 ms reads 00.99), minutes run past 59, and negative
    // times read zero.
    const std::pair<int32_t, const char*> cases[] = {
        {61234, "01:01.23"}, {999, "00:00.99"}, {0, "00:00.00"}, {60000, "01:00.00"},
        {3599990, "59:59.99"}, {6000000, "100:00.00"}, {-20, "00:00.00"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(ZLTimelineTimeLabel::textForTimeInMS(time), QLatin1String(text)) << time;
    }
}

TEST(ZLTimelineTimeLabel, EachLabelKeepsItsOwnLastTime)
{
    ZLTimelineTimeLabel first;
    ZLTimelineTimeLabel second;
    first.updateTimeLabelForTime(1500);
    EXPECT_EQ(first.text(), QLatin1String("00:01.50"));
    // A second window's label still shows its own time, not a shared one.
    EXPECT_EQ(second.text(), QLatin1String("00:00.00"));
    // Repeats the first label's time: a last time shared between labels would make this call skip
    // its write.
    second.updateTimeLabelForTime(1500);
    EXPECT_EQ(second.text(), QLatin1String("00:01.50"));
    first.setText(QStringLiteral("edited"));
    first.updateTimeLabelForTime(1500);
    EXPECT_EQ(first.text(), QLatin1String("edited")); // the same time writes nothing
}
