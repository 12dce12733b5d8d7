// Keyframes given to a timeline in bulk, as a file read does: the list takes them without
// copies, and the timeline sorts only what is out of order and keeps the first of each time.
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyframeList.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "tests/kit/timelines/TimelineFixture.h"

#include <gtest/gtest.h>

#include <vector>

using timelinetest::keyframeAt;

namespace {

using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

TEST(ZLKeyframeListAssign, TakesTheKeyframesAndLeavesTheVectorEmpty)
{
    for (const int count : { 0, 1, 128, 129, 1000 }) {
        SCOPED_TRACE(count);
        std::vector<KeyframePtr> model;
        for (int i = 0; i < count; ++i)
            model.push_back(keyframeAt(i * 3));
        std::vector<KeyframePtr> given = model;
        ZLKeyframeList list;
        list.insert(0, keyframeAt(-5), -5);   // replaced by the assignment
        list.assign(std::move(given));
        EXPECT_TRUE(given.empty());
        ASSERT_EQ(list.toVector(), model);
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(model[size_t(i)].use_count(), 2) << i;   // the model and the list
            ASSERT_EQ(list.lowerBound(i * 3), i);
            ASSERT_EQ(list.upperBound(i * 3), i + 1);
        }
    }
}

// Each case: the times in the order given (-1 for a missing keyframe), then the indices into
// that order of the keyframes kept, in time order.
TEST(ZLKeyframeListAssign, TimelineKeepsTheFirstKeyframeOfEachTimeInTimeOrder)
{
    struct Case {
        const char* what;
        std::vector<int32_t> times;
        std::vector<size_t> kept;
        int warnings;
    };
    const Case cases[] = {
        { "none", {}, {}, 0 },
        { "one", { 5 }, { 0 }, 0 },
        { "in order", { 1, 2, 3 }, { 0, 1, 2 }, 0 },
        { "in order with repeats", { 100, 100, 200, 300, 300, 300 }, { 0, 2, 3 }, 3 },
        { "out of order with repeats", { 3, 1, 2, 1, 3 }, { 1, 2, 0 }, 2 },
        { "missing keyframes skipped", { -1, 7, -1, 4 }, { 3, 1 }, 0 },
        { "negative times", { 0, -2000000000, 2000000000 }, { 1, 0, 2 }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto timeline = ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::Opacity, nullptr);
        std::vector<KeyframePtr> given;
        for (const int32_t time : c.times)
            given.push_back(time == -1 ? nullptr : keyframeAt(time));
        const std::vector<KeyframePtr> earlier { keyframeAt(50) };
        timeline->setKeyframes(earlier);
        platform::console::Capture console;
        timeline->setKeyframes(given);
        EXPECT_EQ(int(console.lines().size()), c.warnings);
        EXPECT_EQ(earlier[0]->index(), ZLKeyedPropertyTimeline::NotFound);
        ASSERT_EQ(timeline->keyframesCount(), int64_t(c.kept.size()));
        for (size_t i = 0; i < c.kept.size(); ++i) {
            const KeyframePtr& keyframe = given[c.kept[i]];
            EXPECT_EQ(timeline->existingKeyframeAtKeyframeIndex(int64_t(i)), keyframe) << i;
            EXPECT_EQ(keyframe->index(), int64_t(i));
            EXPECT_EQ(keyframe->timeline(), timeline);
        }
        EXPECT_TRUE(timeline->validateTimeForKeyframesAreSorted());
    }
}

} // namespace
