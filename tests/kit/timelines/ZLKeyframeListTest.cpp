// The blocked keyframe list against a plain sorted vector, through many inserts and erases.
#include "kit/timelines/ZLKeyframeList.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "tests/kit/timelines/TimelineFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using timelinetest::keyframeAt;

namespace {

// Runs the list and a plain sorted vector through the same inserts and erases, and takes the
// vector's answers as the expected ones. Searches are compared after each step and the full
// contents at the end. A second test fills the list in one go and walks it position by position.
// This helper compares the order in full through toVector, and indexed access at each 97th
// element.
void expectSame(const ZLKeyframeList& list, const std::vector<std::shared_ptr<ZLPropertyKeyframe>>& model)
{
    ASSERT_EQ(list.size(), int64_t(model.size()));
    ASSERT_EQ(list.toVector(), model);
    for (size_t i = 0; i < model.size(); i += 97) {
        ASSERT_EQ(list.at(int64_t(i)), model[i]) << i;
    }
}

TEST(ZLKeyframeList, MatchesASortedVector)
{
    ZLKeyframeList list;
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> model;
    std::mt19937 random(11);
    // Gives the index of the first model keyframe at or after t. It searches the live model, so it
    // must run again after each change.
    auto lowerBound = [&](int32_t t) {
        return int64_t(std::lower_bound(model.begin(), model.end(), t,
                                        [](const auto& k, int32_t time) { return k->timeInMS() < time; })
                       - model.begin());
    };
    for (int round = 0; round < 6000; ++round) {
        const auto time = int32_t(random() % 5000);
        if (random() % 4 == 0 && !model.empty()) {
            const auto index = int64_t(random() % model.size());
            list.erase(index);
            model.erase(model.begin() + index);
        } else {
            // Inserting at the lower bound puts a keyframe of a repeated time before the earlier
            // ones and keeps both sides sorted.
            const int64_t index = lowerBound(time);
            auto keyframe = keyframeAt(time);
            list.insert(index, keyframe, time);
            model.insert(model.begin() + index, keyframe);
        }
        ASSERT_EQ(list.lowerBound(time), lowerBound(time)) << round;
        // Times are whole milliseconds, so the first keyframe after time is also the first at or
        // after time + 1.
        ASSERT_EQ(list.upperBound(time), lowerBound(time + 1)) << round;
        const auto before = list.lastAtOrBefore(time);
        // Becomes -1 when no keyframe lies at or before time; the list must then return an invalid
        // position.
        const int64_t expected = lowerBound(time + 1) - 1;
        if (expected < 0) {
            ASSERT_FALSE(before.isValid());
        } else {
            ASSERT_EQ(list.indexOf(before), expected);
        }
    }
    expectSame(list, model);
    while (!model.empty()) {
        list.erase(0);
        model.erase(model.begin());
    }
    EXPECT_TRUE(list.empty());
    // Erasing from an empty list must be harmless.
    list.erase(0);
    EXPECT_FALSE(list.lastAtOrBefore(100).isValid());
}

TEST(ZLKeyframeList, PositionsWalkAcrossBlocks)
{
    ZLKeyframeList list;
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> model;
    for (int32_t t = 0; t < 2000; ++t)
        model.push_back(keyframeAt(t));
    list.assign(model);
    expectSame(list, model);
    int64_t count = 0;
    for (auto p = list.lastAtOrBefore(0); p.isValid(); p = list.next(p)) {
        ASSERT_EQ(list.at(p)->timeInMS(), count++);
    }
    EXPECT_EQ(count, 2000);
    EXPECT_FALSE(list.contains(ZLKeyframeList::Position { 999, 0 }));
    EXPECT_FALSE(list.next(ZLKeyframeList::Position { 999, 0 }).isValid());
}

} // namespace
