/*
 * Checks the ruler's ticks and labels first as plain data and then as pixels. Three of the four
 * tests ask the static layout function for a time manager, a scroll offset and a width, so they
 * need no widget; the last one renders a real view into an image. The zoom given to timeManagerAt
 * is in points per millisecond and fixes the expected positions, with x = zoom * time - scroll.
 */
#include "app/timeline/ZLTimelineTickView.h"

#include "kit/timelines/ZLProjectTimeManager.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

std::shared_ptr<ZLProjectTimeManager> timeManagerAt(float zoom)
{
    auto timeManager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
    timeManager->setZoomInPointsPerMillisecond(zoom);
    return timeManager;
}

} // namespace

TEST(ZLTimelineTickView, LabelsSitRightOfTheirMajorTicks)
{
    struct Case {
        float zoom;
        double scroll;
        std::vector<std::pair<int32_t, const char*>> labels; // segment start, text
    };
    // At scroll 11990 the minute mark lies at 0.2 * 60000 = 12000 points, so its label is expected
    // at 12000 - 11990 + 2 = 12. Halving the zoom to 0.1 doubles the labelled interval to 1000 ms,
    // which keeps labels 100 points apart.
    const Case cases[] = {
        {0.2f, 0, {{0, "0.00"}, {500, "0.50"}, {1000, "1.00"}}}, // at x = 2, 102, 202
        {0.2f, 150, {{500, "0.50"}, {1000, "1.00"}}},            // 0.50 cut off at the left
        {0.2f, 11990, {{60000, "1:00.00"}, {60500, "1:00.50"}}},
        {0.1f, 0, {{0, "0.00"}, {1000, "1.00"}, {2000, "2.00"}}},
    };
    for (const Case& c : cases) {
        const auto layout = ZLTimelineTickView::layoutFor(*timeManagerAt(c.zoom), c.scroll, 300);
        for (const auto& [time, text] : c.labels) {
            const auto found = std::find_if(layout.labels.begin(), layout.labels.end(),
                                            [&](const auto& label) { return label.text == QLatin1String(text); });
            // The next check dereferences found, so a missing label has to end the test here.
            ASSERT_NE(found, layout.labels.end()) << text;
            EXPECT_NEAR(found->x, c.zoom * time - c.scroll + 2, 0.5) << text;
        }
        for (const auto& label : layout.labels)
            EXPECT_LT(label.x - 2, 300); // no segment starting past the right edge
    }
}

TEST(ZLTimelineTickView, MinorTickHeightsPerDivisionCount)
{
    // Entry k - 1 belongs to division k. Division 0 is the full-height major tick and is not
    // listed.
    const std::vector<double> eight{0.25, 0.5, 0.25, 0.75, 0.25, 0.5, 0.25};
    const std::vector<double> ten{0.25, 0.25, 0.25, 0.25, 0.75, 0.25, 0.25, 0.25, 0.25};
    for (const auto& [n, expected] : {std::pair{8, eight}, std::pair{10, ten}})
        for (int k = 1; k < n; ++k)
            EXPECT_EQ(ZLTimelineTickView::minorTickFraction(k, n), expected[size_t(k - 1)]) << n << " " << k;

    const auto layout = ZLTimelineTickView::layoutFor(*timeManagerAt(0.2f), 0, 100);
    // Guards the index 5 below. Ten divisions of a 500 ms segment are 50 ms or 10 points each, so
    // tick 5 is the middle one, at x = 50.
    ASSERT_GE(layout.ticks.size(), 10u);
    EXPECT_EQ(layout.ticks[0].heightFraction, 1.0);
    EXPECT_NEAR(layout.ticks[5].x, 50.0, 0.01);
    EXPECT_EQ(layout.ticks[5].heightFraction, 0.75);
}

TEST(ZLTimelineTickView, ZeroZoomDrawsNoTicksAndReturns)
{
    // At zoom 0 all times share one x, so stepping along the ruler would never reach the right
    // edge.
    const auto layout = ZLTimelineTickView::layoutFor(*timeManagerAt(0.0f), 0, 300);
    EXPECT_TRUE(layout.ticks.empty());
    EXPECT_TRUE(layout.labels.empty());
}

TEST(ZLTimelineTickView, TicksRiseFromTheBottomEdge)
{
    const auto timeManager = timeManagerAt(0.2f);
    ZLTimelineTickView ruler;
    ruler.resize(300, 40);
    ruler.setTimeManager(timeManager);
    ruler.setBackgroundColor(Qt::black);
    QImage image(ruler.size(), QImage::Format_RGB32);
    ruler.render(&image);

    const auto lit = [&](int x, int y) {
        // A 1-point line may fall on either pixel beside its coordinate.
        return qGray(image.pixel(x, y)) > 150 || qGray(image.pixel(x - 1, y)) > 150;
    };
    // Minor tick at x = 10 reaches a quarter of the height, the fifth at x = 50 three quarters.
    EXPECT_TRUE(lit(10, 36));
    // With y counted from the top of a 40-point view, a quarter tick covers y 30 to 40 and a
    // three-quarter tick y 10 to 40.
    EXPECT_FALSE(lit(10, 25));
    EXPECT_TRUE(lit(50, 15));
    EXPECT_FALSE(lit(50, 5));
    // Background stays black between ticks above the baseline.
    EXPECT_EQ(qGray(image.pixel(75, 20)), 0);
}
