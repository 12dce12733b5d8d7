/*
 * Checks the arithmetic behind the zoom: fitting a duration into a width, and converting between
 * zooms, table indexes and slider values.
 */
#include "app/timeline/ZLTimelineZoomTable.h"

#include <gtest/gtest.h>

TEST(ZLTimelineZoomTable, ZoomToFitPicksTheNextLargerStep)
{
    struct Case {
        double durationInMS;
        double width;
        float zoom;
        int sliderIndex;
    };
    // The fitted zoom is width / duration, as in 500 / 2000 = 0.25. Its index is that of the first
    // entry not below it: 8 for 0.25, but 7 for exactly 0.2.
    const Case cases[] = {
        {2000, 500, 0.25f, 8},  // between 0.2 and 0.3
        {4000, 500, 0.125f, 7}, // playhead past the end
        {1000, 200, 0.2f, 7},   // exactly on an entry
        {100000, 500, 0.005f, 0},
        {100, 500, 5.0f, 17},   // above the table: the slider shows its maximum
    };
    for (const Case& c : cases) {
        const float z = ZLTimelineZoomTable::zoomToFit(c.durationInMS, c.width);
        EXPECT_FLOAT_EQ(z, c.zoom) << c.durationInMS;
        EXPECT_EQ(ZLTimelineZoomTable::insertionIndexForZoom(z), c.sliderIndex) << c.durationInMS;
    }
}

TEST(ZLTimelineZoomTable, NothingToFitGivesNoZoom)
{
    // Zero stands for nothing to fit, also for negative durations.
    EXPECT_EQ(ZLTimelineZoomTable::zoomToFit(0, 500), 0.0f);
    EXPECT_EQ(ZLTimelineZoomTable::zoomToFit(-5, 500), 0.0f);
}

TEST(ZLTimelineZoomTable, SliderValuesRoundAndClamp)
{
    const std::pair<double, int> cases[] = {{7.5, 8}, {6.49, 6}, {-3, 0}, {16.4, 16}, {99, 16}};
    for (const auto& [value, index] : cases) {
        EXPECT_EQ(ZLTimelineZoomTable::indexForSliderValue(value), index) << value;
    }
    EXPECT_FLOAT_EQ(ZLTimelineZoomTable::zoomAtIndex(7), 0.2f);
    // Index 17, which a zoom above the table yields, reads the last entry.
    EXPECT_FLOAT_EQ(ZLTimelineZoomTable::zoomAtIndex(17), 1.1f);
    EXPECT_FLOAT_EQ(ZLTimelineZoomTable::zoomAtIndex(-1), 0.01f);
}
