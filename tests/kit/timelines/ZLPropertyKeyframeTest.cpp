// Keyframes on their own: the easing vocabulary, live-record flags and runs, value equality
// and the debug text. The timelines here have no project, so nothing posts or registers undo.
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

namespace {

using Mode = ZLPropertyKeyframeEasingMode;
using Type = ZLKeyedPropertyType;

// Inverses come in pairs or map to themselves, so inverting twice gives the mode back. Instant has
// no curve of its own and shares the linear one.
TEST(ZLPropertyKeyframeEasing, NamesInversesAndTimingFunctions)
{
    struct Row {
        Mode mode;
        const char* name;
        Mode inverse;
        // Compared as a pointer, so the lookup has to return the shared constant itself and not an
        // equal copy.
        const ZLAnimationTimingFunction* function;
    };
    const Row rows[] = {
        { Mode::Instant, "instant", Mode::Instant, kZLAnimationTimingFunctionLinear },
        { Mode::Linear, "linear", Mode::Linear, kZLAnimationTimingFunctionLinear },
        { Mode::EaseIn, "easeIn", Mode::EaseOut, kZLAnimationTimingFunctionEaseIn },
        { Mode::EaseOut, "easeOut", Mode::EaseIn, kZLAnimationTimingFunctionEaseOut },
        { Mode::EaseInOut, "easeInOut", Mode::EaseInOut, kZLAnimationTimingFunctionEaseInOut },
        { Mode::Anticipate, "anticipate", Mode::Overshoot, kZLAnimationTimingFunctionAnticipate },
        { Mode::Overshoot, "overshoot", Mode::Anticipate, kZLAnimationTimingFunctionOvershoot },
        { Mode::AnticOver, "anticOver", Mode::AnticOver, kZLAnimationTimingFunctionAnticOver },
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ZLPropertyKeyframe::stringFromEasingMode(row.mode), QLatin1String(row.name));
        EXPECT_EQ(ZLPropertyKeyframe::inverseOfEasingMode(row.mode), row.inverse) << row.name;
        EXPECT_EQ(ZLPropertyKeyframe::timingFunctionForEasingMode(row.mode), row.function) << row.name;
        // Linear is also the answer for unknown text, so its name is checked together with the
        // unknown ones below.
        if (row.mode != Mode::Linear) {
            EXPECT_EQ(ZLPropertyKeyframe::easingModeFromString(QLatin1String(row.name)), row.mode) << row.name;
        }
    }
    // A value outside the enum reads as "linear" but has no timing function, so a caller that may
    // hold such a value must expect null.
    EXPECT_EQ(ZLPropertyKeyframe::stringFromEasingMode(Mode(7)), "linear");
    EXPECT_EQ(ZLPropertyKeyframe::stringFromEasingMode(Mode(-2)), "linear");
    EXPECT_EQ(ZLPropertyKeyframe::timingFunctionForEasingMode(Mode(7)), nullptr);
    // The match is exact: a capital letter or a trailing space is enough to turn a known name into
    // Linear.
    for (const char* text : { "linear", "Linear", "EaseIn", "", "bounce", "instant " }) {
        EXPECT_EQ(ZLPropertyKeyframe::easingModeFromString(QLatin1String(text)), Mode::Linear) << text;
    }
}

// Heights below 0 and above 1 let the curve dip under its start and shoot past its end. AnticOver
// joins the first control point of Anticipate with the second one of Overshoot.
TEST(ZLPropertyKeyframeEasing, ControlPointsOfTheCustomCurves)
{
    const ZLAnimationTimingFunction* anticOver = kZLAnimationTimingFunctionAnticOver;
    EXPECT_FLOAT_EQ(anticOver->c1x, 0.42f);
    EXPECT_FLOAT_EQ(anticOver->c1y, -0.3f);
    EXPECT_FLOAT_EQ(anticOver->c2x, 0.58f);
    EXPECT_FLOAT_EQ(anticOver->c2y, 1.3f);
    EXPECT_EQ(kZLAnimationTimingAnticipateControlPoint1, QPointF(0.42, -0.3));
    EXPECT_EQ(kZLAnimationTimingOvershootControlPoint2, QPointF(0.58, 1.3));
    // The function's name differs from the mode's text, which is "easeInOut", so one cannot be
    // used to look up the other.
    EXPECT_STREQ(kZLAnimationTimingFunctionEaseInOut->name, "easeInEaseOut");
}

TEST(ZLPropertyKeyframeEasing, KeyPaths)
{
    // Two types share "zPosition", so a key path does not lead back to a single property type.
    const std::pair<Type, const char*> rows[] = {
        { Type::ImageContents, "contents" },
        { Type::Opacity, "opacity" },
        { Type::Rotation, "transform.rotation.z" },
        { Type::ChildrenZPositions, "zPosition" },
        { Type::XScale, "transform.scale.x" },
        { Type::YScale, "transform.scale.y" },
        { Type::XPosition, "transform.translation.x" },
        { Type::YPosition, "transform.translation.y" },
        { Type::ZPosition, "zPosition" },
    };
    for (const auto& [type, path] : rows) {
        EXPECT_EQ(ZLPropertyKeyframe::keyPathForPropertyType(type), QLatin1String(path));
    }
    // These answers are null strings, not just empty ones, for the type that stands for no single
    // property and for a value outside the enum.
    EXPECT_TRUE(ZLPropertyKeyframe::keyPathForPropertyType(Type::KeyAll).isNull());
    EXPECT_TRUE(ZLPropertyKeyframe::keyPathForPropertyType(Type(10)).isNull());
}

TEST(ZLPropertyKeyframe, NewKeyframeOfATimeline)
{
    auto timeline = ZLKeyedPropertyTimeline::create(nullptr, Type::ChildrenZPositions, nullptr);
    const auto keyframe = ZLPropertyKeyframe::create(timeline);
    EXPECT_EQ(keyframe->timeline(), timeline);
    // The keyframe takes its value type from the timeline's property, here a list for
    // ChildrenZPositions.
    EXPECT_EQ(keyframe->valueType(), ZLValueType::Array);
    EXPECT_EQ(keyframe->identifier().size(), 36);
    EXPECT_EQ(keyframe->timeInMS(), 0);
    EXPECT_EQ(keyframe->easingMode(), Mode::Linear);
    EXPECT_FALSE(keyframe->liveRecorded() || keyframe->liveRecordedStart() || keyframe->liveRecordedEnd());
    EXPECT_NE(ZLPropertyKeyframe::create(timeline)->identifier(), keyframe->identifier());

    // A keyframe without a timeline must still answer these questions, with an empty identifier
    // and NotFound as its index.
    const ZLPropertyKeyframe probe;
    EXPECT_TRUE(probe.identifier().isEmpty());
    EXPECT_EQ(probe.timeline(), nullptr);
    EXPECT_EQ(probe.index(), ZLKeyedPropertyTimeline::NotFound);
}

class LiveRecordingTest : public ::testing::Test {
protected:
    // The keyframe joins the timeline before the flag is set, because setting the flag looks at
    // the keyframe before it. The setter runs for false as well.
    std::shared_ptr<ZLPropertyKeyframe> keyframeAt(int32_t time, bool liveRecorded = false)
    {
        auto keyframe = m_timeline->retrieveOrCreateKeyframeAtTimeInMS(time);
        keyframe->setLiveRecorded(liveRecorded);
        return keyframe;
    }
    std::shared_ptr<ZLKeyedPropertyTimeline> m_timeline = ZLKeyedPropertyTimeline::create(nullptr, Type::XPosition, nullptr);
};

// Setting the live flag rewrites the easing: Instant when the previous keyframe is live and at
// least 250 ms earlier, otherwise Linear. From 1000 to 1250 is 250 and jumps, while from 1001 it
// is 249 and does not. A previous keyframe that is not live gives Linear however far back it is.
TEST_F(LiveRecordingTest, GapOf250msMakesTheLaterSampleJump)
{
    struct Case {
        int32_t previousTime;
        bool previousLive;
        Mode expected;
    };
    const Case cases[] = {
        { 1000, true, Mode::Instant },
        { 1001, true, Mode::Linear },
        { 1249, true, Mode::Linear },
        { 0, false, Mode::Linear },
    };
    for (const Case& c : cases) {
        // A fresh timeline for each case, so that keyframes of the case before cannot become the
        // previous keyframe.
        m_timeline = ZLKeyedPropertyTimeline::create(nullptr, Type::XPosition, nullptr);
        keyframeAt(c.previousTime, c.previousLive);
        auto keyframe = keyframeAt(1250);
        // EaseIn is neither of the expected results, so the check shows that the flag replaced it.
        keyframe->setEasingMode(Mode::EaseIn);
        keyframe->setLiveRecorded(true);
        EXPECT_EQ(keyframe->easingMode(), c.expected) << c.previousTime;
    }
    auto instant = keyframeAt(5000);
    instant->setEasingMode(Mode::Instant);
    // Clearing the flag leaves the easing as it was.
    instant->setLiveRecorded(false);
    EXPECT_EQ(instant->easingMode(), Mode::Instant);
}

// Setting either flag forces Instant, while clearing one leaves the easing alone, as EaseOut at 30
// shows.
TEST_F(LiveRecordingTest, StartAndEndFlagsMakeTheEasingInstant)
{
    auto start = keyframeAt(10);
    start->setLiveRecordedStart(true);
    EXPECT_EQ(start->easingMode(), Mode::Instant);
    auto end = keyframeAt(20);
    end->setLiveRecordedEnd(true);
    EXPECT_EQ(end->easingMode(), Mode::Instant);
    auto cleared = keyframeAt(30);
    cleared->setEasingMode(Mode::EaseOut);
    cleared->setLiveRecordedEnd(false);
    EXPECT_EQ(cleared->easingMode(), Mode::EaseOut);
}

// A run goes from a start flag to an end flag, both included. The timeline holds a plain keyframe
// at 0, a closed run from 100 to 300 and a run from 400 that has no end.
TEST_F(LiveRecordingTest, RunsAndNeighbours)
{
    auto before = keyframeAt(0);
    auto open = keyframeAt(100, true);
    open->setLiveRecordedStart(true);
    auto middle = keyframeAt(200, true);
    auto close = keyframeAt(300, true);
    close->setLiveRecordedEnd(true);
    auto nextRunOpen = keyframeAt(400, true);
    nextRunOpen->setLiveRecordedStart(true);
    auto unfinished = keyframeAt(500, true);

    EXPECT_EQ(before->prevKeyframe(), nullptr);
    EXPECT_EQ(unfinished->nextKeyframe(), nullptr);
    EXPECT_EQ(middle->prevKeyframe(), open);
    EXPECT_EQ(middle->nextKeyframe(), close);
    // Indexes count from 0 in order of time: 0, 100, 200, 300.
    EXPECT_EQ(close->index(), 3);

    EXPECT_EQ(before->liveRecordedFirstKF(), nullptr);
    EXPECT_EQ(middle->liveRecordedFirstKF(), open);
    // The closing keyframe finds the opening one, so the backward search does not stop at the end
    // flag of its own run.
    EXPECT_EQ(close->liveRecordedFirstKF(), open);
    EXPECT_EQ(middle->liveRecordedLastKF(), close);
    EXPECT_EQ(open->liveRecordedLastKF(), close);
    EXPECT_EQ(unfinished->liveRecordedFirstKF(), nextRunOpen);
    // The keyframes run out before an end flag turns up, so the answer is null and not the last
    // live keyframe.
    EXPECT_EQ(unfinished->liveRecordedLastKF(), nullptr);

    // A recorded keyframe whose next keyframe opens another run has no closing keyframe.
    auto stray = keyframeAt(350, true);
    // The keyframe at 350 lies between the end at 300 and the start at 400. The forward search
    // must stop at that start flag, or it would go on into a run that is not its own.
    EXPECT_EQ(stray->liveRecordedLastKF(), nullptr);
}

// A recursive search would need a stack frame for each of the 100001 keyframes and could overflow
// the stack, so the searches have to be loops.
TEST_F(LiveRecordingTest, LongRunsAreWalkedWithoutRecursion)
{
    auto open = keyframeAt(0, true);
    open->setLiveRecordedStart(true);
    for (int32_t t = 1; t < 100000; ++t)
        keyframeAt(t, true);
    auto close = keyframeAt(100000, true);
    close->setLiveRecordedEnd(true);
    EXPECT_EQ(close->liveRecordedFirstKF(), open);
    EXPECT_EQ(open->liveRecordedLastKF(), close);
}

TEST(ZLPropertyKeyframeValues, EqualityComparesStoredValuesOfOneProperty)
{
    auto scale = ZLKeyedPropertyTimeline::create(nullptr, Type::XScale, nullptr);
    auto otherScale = ZLKeyedPropertyTimeline::create(nullptr, Type::XScale, nullptr);
    auto opacity = ZLKeyedPropertyTimeline::create(nullptr, Type::Opacity, nullptr);
    auto keyAll = ZLKeyedPropertyTimeline::create(nullptr, Type::KeyAll, nullptr);
    auto images = ZLKeyedPropertyTimeline::create(nullptr, Type::ImageContents, nullptr);
    auto order = ZLKeyedPropertyTimeline::create(nullptr, Type::ChildrenZPositions, nullptr);

    // Fills in all three kinds of value alike, so the outcome depends on the property type and not
    // on a forgotten value. Calls on one timeline use different times, since the same time would
    // return the same keyframe.
    auto make = [](const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline, int32_t time) {
        auto keyframe = timeline->retrieveOrCreateKeyframeAtTimeInMS(time);
        keyframe->setFloatPropertyValue(2.0);
        keyframe->setStringPropertyValue(QStringLiteral("A"));
        keyframe->setArrayPropertyValue({ "A", "B" });
        return keyframe;
    };
    // Neither the time nor the timeline counts, as long as the property and the value agree.
    EXPECT_TRUE(make(scale, 0)->valueIsEqualToKeyframeValue(*make(otherScale, 5)));
    EXPECT_FALSE(make(scale, 1)->valueIsEqualToKeyframeValue(*make(opacity, 1)));
    // KeyAll keyframes are unequal even with the same values stored.
    EXPECT_FALSE(make(keyAll, 0)->valueIsEqualToKeyframeValue(*make(keyAll, 1)));
    EXPECT_TRUE(make(images, 0)->valueIsEqualToKeyframeValue(*make(images, 1)));
    EXPECT_TRUE(make(order, 0)->valueIsEqualToKeyframeValue(*make(order, 1)));
    auto changed = make(scale, 2);
    // The comparison has no tolerance: a difference of 0.0000001 is enough.
    changed->setFloatPropertyValue(2.0000001);
    EXPECT_FALSE(changed->valueIsEqualToKeyframeValue(*make(otherScale, 6)));
    // Without a timeline there is no property to compare, so even two untouched keyframes are
    // unequal.
    EXPECT_FALSE(ZLPropertyKeyframe().valueIsEqualToKeyframeValue(ZLPropertyKeyframe()));
}

TEST(ZLPropertyKeyframeValues, PropertyValueAndDebugText)
{
    auto scale = ZLKeyedPropertyTimeline::create(nullptr, Type::XScale, nullptr);
    auto keyframe = scale->retrieveOrCreateKeyframeAtTimeInMS(1500);
    keyframe->setFloatPropertyValue(0.75);
    EXPECT_EQ(keyframe->propertyValue(), QVariant(0.75));
    // Linear easing is left out of the text, so a plain keyframe shows just its time and value.
    EXPECT_EQ(keyframe->debugDescription(), "<1500|0.75>");
    keyframe->setEasingMode(Mode::AnticOver);
    keyframe->setLiveRecorded(true);
    // Set a second time because the live flag above rewrites the easing mode.
    keyframe->setEasingMode(Mode::AnticOver);
    EXPECT_EQ(keyframe->description(), "<LIVE_1500(anticOver)|0.75>");
    keyframe->setLiveRecordedStart(true);
    keyframe->setLiveRecordedEnd(true);
    // S and E mark the start and end flags. Setting them also forced the easing, so the text now
    // says instant instead of anticOver.
    EXPECT_EQ(keyframe->description(), "<LIVE[SE]_1500(instant)|0.75>");

    auto order = ZLKeyedPropertyTimeline::create(nullptr, Type::ChildrenZPositions, nullptr);
    auto zKeyframe = order->retrieveOrCreateKeyframeAtTimeInMS(0);
    // One entry with a space and one without, because the text below puts only the first kind in
    // quotes.
    zKeyframe->setArrayPropertyValue({ "A1", "with space" });
    EXPECT_EQ(zKeyframe->propertyValue().toStringList(), QStringList({ "A1", "with space" }));
    EXPECT_EQ(zKeyframe->debugDescription(), "<0|(\n    A1,\n    \"with space\"\n)>");
}

} // namespace
