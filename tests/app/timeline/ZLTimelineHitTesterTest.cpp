/*
 * Checks how a point or a rectangle over the timeline's rows is turned into keyframes, tween bars
 * and live-recorded runs. The fixture stacks one element row on one property row, and time in
 * milliseconds times the zoom gives x, so 1000 ms at a zoom of 0.2 lies at x = 200. A test first
 * sets the zoom, keyframes and playhead it needs, then queries a tester that is built afresh from
 * that state.
 */
#include "app/timeline/ZLTimelineHitTester.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

namespace {

constexpr double kHitTesterRowHeight = 20;
constexpr double propertyRowY = 30; // row 1; row 0 is an element row

class HitTesting : public ::testing::Test {
protected:
    std::shared_ptr<ZLPropertyKeyframe> keyframeAt(int32_t time, bool live = false)
    {
        auto keyframe = timeline->retrieveOrCreateKeyframeAtTimeInMS(time);
        keyframe->setLiveRecorded(live);
        return keyframe;
    }
    void zoom(float z) { timeManager->setZoomInPointsPerMillisecond(z); }
    ZLTimelineHitTester tester() const { return ZLTimelineHitTester(rows, kHitTesterRowHeight, *timeManager); }
    // The default band, y 25 to 35, lies inside row 1, which spans 20 to 40. A missing result and
    // a result without keyframes both come out as an empty set.
    std::set<int32_t> timesInBand(double x0, double x1, double y0 = 25, double y1 = 35) const
    {
        std::set<int32_t> times;
        const auto hit = tester().keyframesIntersectedByRect(QRectF(QPointF(x0, y0), QPointF(x1, y1)));
        if (hit)
            for (const auto& keyframe : *hit)
                times.insert(keyframe->timeInMS());
        return times;
    }

    std::shared_ptr<ZLProjectTimeManager> timeManager =
        ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
    std::shared_ptr<ZLKeyedPropertyTimeline> timeline =
        ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::XPosition, nullptr);
    // Has to stay below timeline, because members are initialised in declaration order and this
    // one reads that pointer. The null entry makes row 0 an element row.
    ZLTimelineHitTester::Rows rows{nullptr, timeline};
};

} // namespace

TEST_F(HitTesting, KeyframeWithinTenPoints)
{
    zoom(0.2f);
    const auto keyframe = keyframeAt(1000);
    // The mark is at x = 200 and the reach of ten points is inclusive on both sides, hence 190 and
    // 210 hit while 189 and 211 miss.
    const std::pair<double, bool> cases[] = {{190, true}, {200, true}, {210, true}, {211, false}, {189, false}};
    for (const auto& [x, hit] : cases) {
        EXPECT_EQ(tester().keyframeAt({x, propertyRowY}) == keyframe, hit) << x;
    }
    EXPECT_EQ(tester().keyframeAt({200, 10}), nullptr); // element row
    EXPECT_EQ(tester().keyframeAt({200, 45}), nullptr); // below the rows
}

TEST_F(HitTesting, CloserOfTwoNearKeyframes)
{
    zoom(0.2f);
    const auto first = keyframeAt(1000);
    const auto second = keyframeAt(1030);
    // The marks are at 200 and 206, both within reach of either probe, so distance decides: 201 is
    // 1 from the first and 5 from the second, and 205 is the reverse.
    EXPECT_EQ(tester().keyframeAt({201, propertyRowY}), first);
    EXPECT_EQ(tester().keyframeAt({205, propertyRowY}), second);
}

TEST_F(HitTesting, TweenBarIsNamedByItsEndingKeyframe)
{
    zoom(0.2f);
    keyframeAt(0);
    const auto end = keyframeAt(1000);
    EXPECT_EQ(tester().tweenbarAt({100, propertyRowY}), end);
    EXPECT_EQ(tester().tweenbarAt({300, propertyRowY}), nullptr); // after the last keyframe
    end->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
    EXPECT_EQ(tester().tweenbarAt({100, propertyRowY}), nullptr);
}

TEST_F(HitTesting, RubberBandTouchesMarksWithinHalfTheirWidth)
{
    zoom(1.0f);
    keyframeAt(390);
    keyframeAt(500);
    keyframeAt(610);
    // The outer marks lie 10 points outside this band and are missed; the next band ends 4 points
    // short of them and takes them.
    EXPECT_EQ(timesInBand(400, 600), (std::set<int32_t>{500}));
    EXPECT_EQ(timesInBand(394, 606), (std::set<int32_t>{390, 500, 610}));
    // Below the last row reaches through the last row; above the first starts at row 0.
    EXPECT_EQ(timesInBand(400, 600, 25, 500), (std::set<int32_t>{500}));
    EXPECT_EQ(timesInBand(400, 600, -50, 25), (std::set<int32_t>{500}));
    EXPECT_FALSE(tester().keyframesIntersectedByRect(QRectF(400, 100, 200, 50)));
}

TEST_F(HitTesting, LiveRecordedRunIsTakenWhole)
{
    zoom(1.0f);
    keyframeAt(0);
    const auto start = keyframeAt(1000, true);
    start->setLiveRecordedStart(true);
    keyframeAt(1100, true);
    keyframeAt(1200, true)->setLiveRecordedEnd(true);
    keyframeAt(2000);
    // The band touches the mark at 1100 alone, yet the run's start and end come with it.
    EXPECT_EQ(timesInBand(1090, 1110), (std::set<int32_t>{1000, 1100, 1200}));
    EXPECT_TRUE(tester().liveRecordAt({1150, propertyRowY}));
    EXPECT_FALSE(tester().liveRecordAt({1500, propertyRowY}));
    EXPECT_EQ(tester().liveRecordedKeyframesAt({1150, propertyRowY}).size(), 3u);
    EXPECT_TRUE(tester().liveRecordedKeyframesAt({500, propertyRowY}).empty());
}

TEST_F(HitTesting, OpenLiveRunReachesThePlayhead)
{
    zoom(1.0f);
    keyframeAt(1000, true)->setLiveRecordedStart(true);
    keyframeAt(1100, true);
    keyframeAt(1200, true); // still recording: no closing keyframe yet
    // With no end keyframe, the playhead bounds the run.
    timeManager->setPlayheadPositionInMS(1200);
    EXPECT_EQ(tester().liveRecordedKeyframesAt({1050, propertyRowY}).size(), 3u);
    EXPECT_EQ(timesInBand(1090, 1110), (std::set<int32_t>{1000, 1100, 1200}));
}

TEST_F(HitTesting, OffsetWithinTheRow)
{
    // Row 1 starts at 20, so 27 gives 7; 70 is past the last row and gives 0.
    EXPECT_FLOAT_EQ(tester().offsetFromTopOfRow({0, 27}), 7.0f);
    EXPECT_FLOAT_EQ(tester().offsetFromTopOfRow({0, 70}), 0.0f);
}
