// Values at a time: effective time under the repeat behaviours, the eased interpolation in
// its stated precision, relative values read back, and the sampling cursor.
#include "kit/timelines/ZLEasingTables.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using Type = ZLKeyedPropertyType;

// A keyframe in its stored form, which depends on the property: a factor on the setup value for
// scale and opacity, an offset from it for rotation, the plain number for a translation.
struct KeyframeSpec {
    int32_t time;
    double stored;
    Mode easing;
};

// A timeline with no element, project or animation: writes post nothing and register nothing.
std::shared_ptr<ZLKeyedPropertyTimeline> makeTimeline(Type type, std::initializer_list<KeyframeSpec> keyframes,
                                                      Repeat repeat = Repeat::Never)
{
    auto timeline = ZLKeyedPropertyTimeline::create(nullptr, type, nullptr);
    for (const KeyframeSpec& spec : keyframes) {
        auto keyframe = timeline->retrieveOrCreateKeyframeAtTimeInMS(spec.time);
        // Writes the stored number as it is, without the conversion from an absolute value that
        // setFloatPropertyValueAtTimeInMS does. Expected values therefore apply the setup value
        // themselves: a stored 2.0 on a setup opacity of 0.8 means 1.6.
        keyframe->setFloatPropertyValue(spec.stored);
        keyframe->setEasingMode(spec.easing);
    }
    timeline->setRepeatBehavior(repeat);
    return timeline;
}

struct EffectiveTimeCase {
    Repeat repeat;
    int32_t time;
    int32_t expected;
};

TEST(ZLEffectiveTime, RepeatBehavioursAtAndAroundPeriodBoundaries)
{
    // All rows use a period of 1000. Forever keeps 1000 itself, so the last keyframe is shown
    // once, but later multiples of the period wrap to 0. Autoreverse mirrors the odd legs: 1200
    // gives 2000 - 1200 = 800, and 3000 is the far end again. In the last row 2147483647 / 1000 is
    // 2147483, an odd leg, and the remainder 647 mirrors to 353.
    const EffectiveTimeCase cases[] = {
        { Repeat::Never, 0, 0 },
        { Repeat::Never, 999, 999 },
        { Repeat::Never, 1000, 1000 },
        { Repeat::Never, 1001, 1001 },
        { Repeat::Never, 5000, 5000 },
        { Repeat::Never, -20, -20 },
        { Repeat::Forever, 999, 999 },
        { Repeat::Forever, 1000, 1000 },
        { Repeat::Forever, 1001, 1 },
        { Repeat::Forever, 1999, 999 },
        { Repeat::Forever, 2000, 0 },
        { Repeat::Forever, 2500, 500 },
        { Repeat::Forever, -20, -20 },
        { Repeat::ForeverAutoreverse, 800, 800 },
        { Repeat::ForeverAutoreverse, 1000, 1000 },
        { Repeat::ForeverAutoreverse, 1001, 999 },
        { Repeat::ForeverAutoreverse, 1200, 800 },
        { Repeat::ForeverAutoreverse, 1500, 500 },
        { Repeat::ForeverAutoreverse, 1999, 1 },
        { Repeat::ForeverAutoreverse, 2000, 0 },
        { Repeat::ForeverAutoreverse, 2001, 1 },
        { Repeat::ForeverAutoreverse, 2300, 300 },
        { Repeat::ForeverAutoreverse, 3000, 1000 },
        { Repeat::ForeverAutoreverse, 3001, 999 },
        { Repeat::ForeverAutoreverse, 2147483647, 2147483647 % 1000 == 0 ? 0 : 1000 - 2147483647 % 1000 },
    };
    for (const EffectiveTimeCase& c : cases) {
        const auto timeline = makeTimeline(Type::XPosition, { { 0, 0.0, Mode::Linear }, { 1000, 10.0, Mode::Linear } }, c.repeat);
        EXPECT_EQ(timeline->effectiveTimeForTimeInMS(c.time), c.expected)
            << "repeat " << int(c.repeat) << " at " << c.time;
    }
}

TEST(ZLEffectiveTime, TimelinesWithoutSpan)
{
    // With no keyframe, or one only at 0, the period is 0 and there is nothing to take a remainder
    // by, so a repeating timeline has to answer 0 before any division.
    const auto empty = makeTimeline(Type::XPosition, {}, Repeat::Forever);
    EXPECT_EQ(empty->effectiveTimeForTimeInMS(0), 0);
    EXPECT_EQ(empty->effectiveTimeForTimeInMS(1234), 0);
    const auto atZero = makeTimeline(Type::XPosition, { { 0, 5.0, Mode::Linear } }, Repeat::ForeverAutoreverse);
    EXPECT_EQ(atZero->effectiveTimeForTimeInMS(777), 0);
}

// setup is the unpushed setup value handed to floatValueAtTimeInMS. The keyframe list refers to a
// backing array that lives as long as the cases array because each row is brace-initialised in
// place; a row copied out of a temporary would be left with a dangling list.
struct InterpolationCase {
    const char* what;
    Type type;
    double setup;
    std::initializer_list<KeyframeSpec> keyframes;
    Repeat repeat;
    int32_t time;
    double expected;
};

// Rounds to single precision and widens again, to mirror the places where a result is narrowed to
// float before it is returned as a double.
double f(double value) { return double(float(value)); }

TEST(ZLFloatValue, CasesInTheirStatedPrecision)
{
    // With a setup opacity of 0 the segment starts at the plain 0, but the stored 10 is multiplied
    // by the pushed 0.05, so the end is 0.5 and the middle 0.25. While easing, an opacity end
    // above 1 is clamped first: 0.8 * 2 = 1.6 becomes 1 and halfway gives 0.9, where clamping the
    // result would give 1. At the keyframe itself 1.6 comes back unclamped and without the
    // rounding to float.
    const InterpolationCase cases[] = {
        { "ease-in scale, middle", Type::XScale, 1.0, { { 1000, 2.0, Mode::EaseIn } }, Repeat::Never, 500,
          f(1.0 + (2.0 - 1.0) * f(0.3154)) },
        { "ease-in scale, at the keyframe", Type::XScale, 1.0, { { 1000, 2.0, Mode::EaseIn } }, Repeat::Never, 1000, 2.0 },
        { "ease-in scale, after the end", Type::XScale, 1.0, { { 1000, 2.0, Mode::EaseIn } }, Repeat::Never, 5000, 2.0 },
        { "linear scale at 999", Type::XScale, 1.0, { { 1000, 2.0, Mode::Linear } }, Repeat::Never, 999,
          f(1.0 + 1.0 * double(0.999f)) },
        { "fraction 0.9996 is the end", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 10000, 7.0, Mode::Linear } },
          Repeat::Never, 9996, 7.0 },
        { "instant holds", Type::XPosition, 0.0, { { 0, 1.0, Mode::Linear }, { 1000, 3.0, Mode::Instant } },
          Repeat::Never, 999, 1.0 },
        { "instant jumps", Type::XPosition, 0.0, { { 0, 1.0, Mode::Linear }, { 1000, 3.0, Mode::Instant } },
          Repeat::Never, 1000, 3.0 },
        { "instant first keyframe holds the setup value", Type::Opacity, 0.5, { { 1000, 1.5, Mode::Instant } },
          Repeat::Never, 400, 0.5 },
        { "from the unpushed setup value", Type::Opacity, 0.0, { { 1000, 10.0, Mode::Linear } }, Repeat::Never, 0, 0.0 },
        { "towards the pushed end value", Type::Opacity, 0.0, { { 1000, 10.0, Mode::Linear } }, Repeat::Never, 500,
          f(0.5 * double(10.0f * 0.05f)) },
        { "at the keyframe in double precision", Type::Opacity, 0.0, { { 1000, 10.0, Mode::Linear } }, Repeat::Never,
          1000, double(0.05f) * 10.0 },
        { "opacity clamps while easing", Type::Opacity, 0.8, { { 0, 1.0, Mode::Linear }, { 1000, 2.0, Mode::Linear } },
          Repeat::Never, 500, f(0.8f + (1.0 - double(0.8f)) * 0.5) },
        { "opacity does not clamp at a keyframe", Type::Opacity, 0.8,
          { { 0, 1.0, Mode::Linear }, { 1000, 2.0, Mode::Linear } }, Repeat::Never, 1000, double(0.8f) * 2.0 },
        { "anticipate dips", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 1000, 100.0, Mode::Anticipate } },
          Repeat::Never, 250, f(100.0 * f(-0.0183)) },
        { "rotation offsets from the pushed setup", Type::Rotation, 0.0, { { 1000, 0.25, Mode::Linear } }, Repeat::Never,
          1000, double(0.05f) + 0.25 },
        { "forever shows the last keyframe at the end", Type::XPosition, 0.0,
          { { 0, 0.0, Mode::Linear }, { 1000, 1000.0, Mode::Linear } }, Repeat::Forever, 1000, 1000.0 },
        { "forever starts over", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 1000, 1000.0, Mode::Linear } },
          Repeat::Forever, 1001, 1.0 },
        { "forever at two periods", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 1000, 1000.0, Mode::Linear } },
          Repeat::Forever, 2000, 0.0 },
        { "autoreverse plays back", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 1000, 1000.0, Mode::Linear } },
          Repeat::ForeverAutoreverse, 1500, 500.0 },
        { "autoreverse at three periods", Type::XPosition, 0.0,
          { { 0, 0.0, Mode::Linear }, { 1000, 1000.0, Mode::Linear } }, Repeat::ForeverAutoreverse, 3000, 1000.0 },
        { "empty timeline", Type::YScale, 1.25, {}, Repeat::Forever, 700, 1.25 },
        { "unknown easing gives the end", Type::XPosition, 0.0, { { 0, 0.0, Mode::Linear }, { 1000, 9.0, Mode(12) } },
          Repeat::Never, 10, 9.0 },
        { "time before zero shows the segment start", Type::XPosition, 0.0, { { 1000, 9.0, Mode::EaseIn } },
          Repeat::Never, -500, 0.0 },
        { "time before zero, linear", Type::XPosition, 0.0, { { 1000, 9.0, Mode::Linear } }, Repeat::Never, -500, 0.0 },
    };
    for (const InterpolationCase& c : cases) {
        const auto timeline = makeTimeline(c.type, c.keyframes, c.repeat);
        // The tolerance is four units in the last place of a double, far finer than float spacing,
        // so a missing or extra rounding to float fails wherever the value is not exact in single
        // precision.
        EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(c.time, c.setup), c.expected) << c.what;
    }
}

// Each mode at the start, middle and end of a segment from 0 to 100.
TEST(ZLFloatValue, EachEasingModeAtItsEndsAndMiddle)
{
    struct ModeCase {
        Mode mode;
        double middle;
    };
    // For the eased modes the middle is table entry 500 applied to the span 0 to 100: 0.3154 gives
    // 31.54 for EaseIn and its mirror 0.6846 gives 68.46 for EaseOut. Instant still shows the
    // start, as it changes only on reaching the keyframe.
    const ModeCase cases[] = {
        { Mode::Instant, 0.0 },
        { Mode::Linear, 50.0 },
        { Mode::EaseIn, f(100.0 * f(0.3154)) },
        { Mode::EaseOut, f(100.0 * f(0.6846)) },
        { Mode::EaseInOut, 50.0 },
        { Mode::Anticipate, f(100.0 * f(0.1835)) },
        { Mode::Overshoot, f(100.0 * f(zlTimingFunctionDataOvershoot[500])) },
        { Mode::AnticOver, 50.0 },
    };
    for (const ModeCase& c : cases) {
        // A keyframe's easing shapes the segment that arrives at it, so the mode under test goes
        // on the second keyframe.
        const auto timeline = makeTimeline(Type::XPosition, { { 0, 0.0, Mode::Linear }, { 1000, 100.0, c.mode } });
        const auto name = ZLPropertyKeyframe::stringFromEasingMode(c.mode).toStdString();
        EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(0, 0.0), 0.0) << name;
        EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(500, 0.0), c.middle) << name;
        EXPECT_DOUBLE_EQ(timeline->floatValueAtTimeInMS(1000, 0.0), 100.0) << name;
    }
}

TEST(ZLInterpolate, ArithmeticOfTheClassMethod)
{
    // Fraction in single precision, index rounded half up, end value from 0.9995 on.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         9994, 0, 0.0, 10000, 1.0, Type::XPosition, Mode::EaseIn),
                     double(float(zlTimingFunctionDataEaseIn[999])));
    // 9995 / 10000 scales to 999.5 and rounds up to index 1000, where the end value is returned
    // instead of a table entry; 9994 above scales to 999.4 and reads entry 999.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         9995, 0, 0.0, 10000, 1.0, Type::XPosition, Mode::EaseIn), 1.0);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         2, 0, 10.0, 1000, 20.0, Type::XPosition, Mode::Linear), (20.0 - 10.0) * double(2.0f / 1000.0f) + 10.0);
    // An empty or backwards segment has fraction 0.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         5, 10, 3.0, 10, 4.0, Type::XPosition, Mode::Linear), 3.0);
    // Here the end 0 lies before the start 10. Dividing anyway would give -5 / -10 = 0.5, a
    // plausible but wrong middle, so guarding against a zero divisor alone is not enough.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         5, 10, 3.0, 0, 4.0, Type::XPosition, Mode::Overshoot), 3.0);
    // Instant and unknown modes give the end value.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                         1, 0, 3.0, 1000, 4.0, Type::XPosition, Mode::Instant), 4.0);
    // Times before the start never index the table below its first entry.
    for (const int32_t time : { -1, -499, -1000000, std::numeric_limits<int32_t>::min() }) {
        EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(
                             time, 0, 3.0, 1000, 4.0, Type::XPosition, Mode::Anticipate), 3.0) << time;
    }
}

TEST(ZLFloatValue, RelativeValuesReadBack)
{
    const auto opacity = makeTimeline(Type::Opacity, { { 100, 0.5, Mode::Linear } });
    // There is no element to supply a setup opacity, and the value reads back as for a setup of 0:
    // pushed to 0.05, times the stored 0.5, is 0.025.
    EXPECT_FLOAT_EQ(opacity->valueOfKeyframe(*opacity->existingKeyframeAtTimeInMS(100)).toFloat(), 0.5f * 0.05f);
    // Magnitudes under 0.05 are pushed out to 0.05 with their sign kept, and 0 counts as positive;
    // anything from 0.05 outwards is returned unchanged. This keeps the divisor of relative values
    // away from 0.
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(0.0), 0.05);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(0.049), 0.05);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(0.05), 0.05);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(-0.02), -0.05);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(-0.05), -0.05);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(-0.07), -0.07);
    EXPECT_DOUBLE_EQ(ZLKeyedPropertyTimeline::floatParsedByThreshold(2.0), 2.0);
}

// Sampling with a cursor, in order, backwards and at random, answers what a fresh search does.
TEST(ZLFloatValue, CursorAnswersWhatASearchAnswers)
{
    auto timeline = ZLKeyedPropertyTimeline::create(nullptr, Type::XScale, nullptr);
    std::mt19937 random(7);
    for (int i = 0; i < 1200; ++i) {
        // Times step by 37 with a jitter of 0 to 19, so they rise strictly and 1200 separate
        // keyframes result. The fixed seed makes a failure repeatable.
        auto keyframe = timeline->retrieveOrCreateKeyframeAtTimeInMS(i * 37 + int32_t(random() % 20));
        keyframe->setFloatPropertyValue(double(random() % 1000) / 100.0);
        keyframe->setEasingMode(Mode(int(random() % 8) - 1));
    }
    timeline->setRepeatBehavior(Repeat::ForeverAutoreverse);
    ZLTimelineCursor cursor;
    const int32_t end = timeline->durationInMS() * 3;
    for (int32_t t = -50; t < end; t += 7) {
        // Exact equality is meant: the cursor may only shorten the search for the segment, and the
        // arithmetic after it has to be the same.
        ASSERT_EQ(timeline->floatValueAtTimeInMS(t, 1.5, &cursor), timeline->floatValueAtTimeInMS(t, 1.5)) << t;
    }
    for (int i = 0; i < 5000; ++i) {
        const auto t = int32_t(random() % uint32_t(end));
        ASSERT_EQ(timeline->floatValueAtTimeInMS(t, 1.5, &cursor), timeline->floatValueAtTimeInMS(t, 1.5)) << t;
    }
    // A cursor from another timeline is only a hint.
    const auto other = makeTimeline(Type::XScale, { { 10, 2.0, Mode::Linear } });
    // The cursor was last used among 1200 keyframes and this timeline has one, so a remembered
    // place has to be checked against the timeline before it is used.
    EXPECT_EQ(other->floatValueAtTimeInMS(5, 1.0, &cursor), other->floatValueAtTimeInMS(5, 1.0));
}

TEST(ZLStepValues, ImageAndZOrderStepFromKeyframeToKeyframe)
{
    auto contents = ZLKeyedPropertyTimeline::create(nullptr, Type::ImageContents, nullptr);
    contents->setStringPropertyValueAtTimeInMS(QStringLiteral("A"), 100);
    contents->setStringPropertyValueAtTimeInMS(QStringLiteral("B"), 300)->setEasingMode(Mode::EaseIn);
    contents->setRepeatBehavior(Repeat::Forever);
    // The period is 300. At 301 the time wraps to 1, before the first keyframe, so the image is
    // empty again and not a held B; 450 wraps to 150 and shows A.
    const std::pair<int32_t, QString> images[] = {
        { 0, QString() }, { 99, QString() }, { 100, "A" }, { 299, "A" }, { 300, "B" }, { 301, QString() }, { 450, "A" },
        { 600, QString() }, { 700, "A" },
    };
    for (const auto& [time, expected] : images) {
        EXPECT_EQ(contents->stringValueAtTimeInMS(time), expected) << time;
    }

    auto order = ZLKeyedPropertyTimeline::create(nullptr, Type::ChildrenZPositions, nullptr);
    order->setArrayPropertyValueAtTimeInMS({ "X", "Y" }, 0);
    order->setArrayPropertyValueAtTimeInMS({ "Y", "X" }, 500);
    EXPECT_EQ(order->arrayValueAtTimeInMS(499), QStringList({ "X", "Y" }));
    EXPECT_EQ(order->arrayValueAtTimeInMS(500), QStringList({ "Y", "X" }));
    EXPECT_EQ(order->arrayValueAtTimeInMS(9000), QStringList({ "Y", "X" }));
    EXPECT_EQ(order->valueAtTimeInMS(9000).toStringList(), QStringList({ "Y", "X" }));
}

} // namespace
