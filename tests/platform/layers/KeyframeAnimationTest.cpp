#include "platform/layers/KeyframeAnimation.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using platform::AnimationValue;
using platform::CalculationMode;
using platform::FillMode;
using platform::KeyframeAnimation;
using platform::TimingFunction;

namespace {

KeyframeAnimation numbers(std::vector<double> values, std::vector<double> keyTimes, double duration)
{
    KeyframeAnimation animation("opacity");
    std::vector<AnimationValue> boxed;
    for (double v : values)
        boxed.emplace_back(v);
    animation.setValues(std::move(boxed));
    animation.setKeyTimes(std::move(keyTimes));
    animation.setDuration(duration);
    animation.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    return animation;
}

// The number at `t`, or NaN when the animation has no effect then.
double numberAt(const KeyframeAnimation& animation, double t)
{
    const std::optional<AnimationValue> value = animation.valueAt(t);
    if (!value || !std::holds_alternative<double>(*value))
        return std::nan("");
    return std::get<double>(*value);
}

KeyframeAnimation holding(KeyframeAnimation animation)
{
    animation.setFillMode(FillMode::Both);
    animation.setRemovedOnCompletion(false);
    return animation;
}

} // namespace

TEST(KeyframeAnimation, InterpolatesBetweenKeyTimesWithEachSegmentsTimingFunction)
{
    KeyframeAnimation animation = holding(numbers({0, 10, 30}, {0, 0.25, 1}, 2.0));
    struct Case {
        double time, value;
    };
    const Case linear[] = {{0, 0}, {0.25, 5}, {0.5, 10}, {1.25, 20}, {1.999999, 30}, {2.0, 30}, {7.0, 30}};
    for (const Case& c : linear) {
        EXPECT_NEAR(numberAt(animation, c.time), c.value, 1e-4) << "t=" << c.time;
    }

    // The function of segment i governs the segment from value i to value i + 1.
    const TimingFunction easeIn = TimingFunction::named(TimingFunction::Name::EaseIn);
    animation.setTimingFunctions({TimingFunction(), easeIn});
    EXPECT_NEAR(numberAt(animation, 0.25), 5, 1e-9);
    EXPECT_NEAR(numberAt(animation, 1.25), 10 + 20 * easeIn.evaluate(0.5), 1e-9);
}

TEST(KeyframeAnimation, ReproducesTheModelsOpacityTimelines)
{
    // Keyframes at 500 ms (0.5, ease in) and 1000 ms (1.0, linear) after a setup opacity of 1.
    const TimingFunction easeIn = TimingFunction::named(TimingFunction::Name::EaseIn);
    KeyframeAnimation eased = holding(numbers({1, 0.5, 1.0}, {0, 0.5, 1.0}, 1.0));
    eased.setTimingFunctions({easeIn, TimingFunction()});
    EXPECT_NEAR(numberAt(eased, 0.25), 1 - 0.5 * easeIn.evaluate(0.5), 1e-9);
    EXPECT_NEAR(numberAt(eased, 0.5), 0.5, 1e-9);
    EXPECT_NEAR(numberAt(eased, 0.75), 0.75, 1e-9);

    // The same with the 500 ms keyframe instant: the value holds until half a millisecond before.
    KeyframeAnimation instant = holding(numbers({1, 1, 0.5, 1.0}, {0, 0.4995, 0.5, 1.0}, 1.0));
    instant.setTimingFunctions({TimingFunction(), TimingFunction(), TimingFunction()});
    EXPECT_NEAR(numberAt(instant, 0.49), 1.0, 1e-9);
    EXPECT_NEAR(numberAt(instant, 0.4999), 0.6, 1e-6);
    EXPECT_NEAR(numberAt(instant, 0.5), 0.5, 1e-9);

    // A single keyframe at 0: two equal values over a zero duration hold for ever.
    const KeyframeAnimation single = holding(numbers({0.3, 0.3}, {0, 1.0}, 0.0));
    for (double t : {0.0, 0.1, 1.0, 100.0}) {
        EXPECT_NEAR(numberAt(single, t), 0.3, 1e-12) << t;
    }
}

TEST(KeyframeAnimation, RepeatsAndAutoreversesPassByPass)
{
    KeyframeAnimation animation = numbers({0, 10}, {}, 1.0);
    animation.setRepeatCount(2);
    struct Case {
        double time, value;
    };
    for (const Case& c : {Case{0.5, 5}, Case{1.0, 0}, Case{1.5, 5}, Case{1.99, 9.9}}) {
        EXPECT_NEAR(numberAt(animation, c.time), c.value, 1e-9) << "t=" << c.time;
    }
    EXPECT_TRUE(std::isnan(numberAt(animation, 2.0))); // removed at the end

    animation.setRepeatCount(KeyframeAnimation::kRepeatForever);
    EXPECT_NEAR(numberAt(animation, 1000.25), 2.5, 1e-6);
    EXPECT_TRUE(std::isinf(animation.activeDuration()));

    // Autoreverse: each cycle runs forward and then backward, a duration each.
    KeyframeAnimation reversing = holding(numbers({0, 10}, {}, 1.0));
    reversing.setAutoreverses(true);
    for (const Case& c : {Case{0.5, 5}, Case{1.0, 10}, Case{1.5, 5}, Case{1.75, 2.5}, Case{2.0, 0}, Case{5.0, 0}}) {
        EXPECT_NEAR(numberAt(reversing, c.time), c.value, 1e-9) << "t=" << c.time;
    }
    reversing.setRepeatCount(KeyframeAnimation::kRepeatForever);
    EXPECT_NEAR(numberAt(reversing, 2.25), 2.5, 1e-9);
    EXPECT_NEAR(numberAt(reversing, 3.25), 7.5, 1e-9);
    // A fractional count ends part-way through its last cycle and holds there.
    reversing.setRepeatCount(1.25f);
    EXPECT_DOUBLE_EQ(reversing.activeDuration(), 2.5);
    EXPECT_NEAR(numberAt(reversing, 10.0), 5, 1e-9);
}

TEST(KeyframeAnimation, FillModesDecideWhatHoldsOutsideTheActiveTime)
{
    struct Case {
        FillMode fill;
        bool removedOnCompletion;
        bool before, after;
    };
    const Case cases[] = {
        {FillMode::Removed, false, false, false},  {FillMode::Forwards, false, false, true},
        {FillMode::Backwards, false, true, false}, {FillMode::Both, false, true, true},
        {FillMode::Both, true, true, false},       {FillMode::Forwards, true, false, false},
    };
    for (const Case& c : cases) {
        KeyframeAnimation animation = numbers({2, 4}, {}, 1.0);
        animation.setBeginTime(5.0);
        animation.setFillMode(c.fill);
        animation.setRemovedOnCompletion(c.removedOnCompletion);
        EXPECT_EQ(!std::isnan(numberAt(animation, 4.0)), c.before) << int(c.fill) << c.removedOnCompletion;
        EXPECT_EQ(!std::isnan(numberAt(animation, 6.5)), c.after) << int(c.fill) << c.removedOnCompletion;
        if (c.before) {
            EXPECT_EQ(numberAt(animation, 4.0), 2);
        }
        if (c.after) {
            EXPECT_EQ(numberAt(animation, 6.5), 4);
        }
        EXPECT_NEAR(numberAt(animation, 5.5), 3, 1e-9);
    }
}

TEST(KeyframeAnimation, BadSettingsGiveDefinedResults)
{
    // Durations that are zero, negative or not numbers play the default quarter second.
    for (double d : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
        const KeyframeAnimation animation = numbers({0, 10}, {}, d);
        EXPECT_EQ(animation.effectiveDuration(), KeyframeAnimation::kDefaultDuration);
        EXPECT_NEAR(numberAt(animation, 0.125), 5, 1e-9);
    }
    // Negative and NaN repeat counts play once.
    KeyframeAnimation once = numbers({0, 10}, {}, 1.0);
    once.setRepeatCount(-3);
    EXPECT_EQ(once.activeDuration(), 1.0);
    once.setRepeatCount(std::nanf(""));
    EXPECT_EQ(once.activeDuration(), 1.0);

    // Key times that do not fit (wrong count, out of order, out of range) are replaced by even spacing.
    for (std::vector<double> keyTimes : {std::vector<double>{0, 1}, {0, 0.8, 0.2}, {0, 0.5, 1.5}, {0, NAN, 1}}) {
        const KeyframeAnimation animation = numbers({0, 10, 20}, keyTimes, 1.0);
        EXPECT_NEAR(numberAt(animation, 0.25), 5, 1e-9);
        EXPECT_NEAR(numberAt(animation, 0.75), 15, 1e-9);
    }
    // No values, or values that do not suit the key path: no effect.
    EXPECT_FALSE(numbers({}, {}, 1.0).valueAt(0.5).has_value());
    KeyframeAnimation wrongType("opacity");
    wrongType.setValues({QPointF(1, 2), QPointF(3, 4)});
    EXPECT_FALSE(wrongType.valueAt(0.1).has_value());
    KeyframeAnimation unknown("shadowOpacity");
    unknown.setValues({1.0, 0.0});
    EXPECT_FALSE(unknown.valueAt(0.1).has_value());
    // A NaN time never has an effect.
    EXPECT_FALSE(holding(numbers({0, 1}, {}, 1.0)).valueAt(std::nan("")).has_value());
}

TEST(KeyframeAnimation, DiscreteValuesAndBitmapsHoldFromTheirKeyTimes)
{
    KeyframeAnimation discrete = numbers({1, 2, 3}, {}, 3.0);
    discrete.setCalculationMode(CalculationMode::Discrete);
    for (auto [t, v] : {std::pair{0.5, 1.0}, {1.0, 2.0}, {2.9, 3.0}}) {
        EXPECT_EQ(numberAt(discrete, t), v) << t;
    }

    const QImage first(4, 4, QImage::Format_RGB32);
    const QImage second(8, 8, QImage::Format_RGB32);
    KeyframeAnimation images("contents");
    images.setValues({first, first, second});
    images.setKeyTimes({0.0, 0.4995, 0.5});
    images.setDuration(1.0);
    images.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    images.setFillMode(FillMode::Both);
    images.setRemovedOnCompletion(false);
    auto sizeAt = [&](double t) { return std::get<QImage>(*images.valueAt(t)).size(); };
    EXPECT_EQ(sizeAt(0.0), QSize(4, 4));
    EXPECT_EQ(sizeAt(0.4999), QSize(4, 4)); // no blending between bitmaps
    EXPECT_EQ(sizeAt(0.5), QSize(8, 8));
    EXPECT_EQ(sizeAt(3.0), QSize(8, 8));
    // Stored bitmaps are premultiplied once, when the animation is prepared.
    EXPECT_EQ(std::get<QImage>(*images.valueAt(0.0)).format(), QImage::Format_ARGB32_Premultiplied);
}

TEST(KeyframeAnimation, PointsAndRectanglesInterpolateComponentWise)
{
    KeyframeAnimation position("position");
    position.setValues({QPointF(0, 0), QPointF(100, 50)});
    position.setDuration(2.0);
    position.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    EXPECT_EQ(std::get<QPointF>(*position.valueAt(0.5)), QPointF(25, 12.5));

    KeyframeAnimation bounds("bounds");
    bounds.setValues({QRectF(0, 0, 10, 10), QRectF(10, 20, 30, 50)});
    bounds.setDuration(1.0);
    bounds.setBeginTime(KeyframeAnimation::kBeginTimeAtZero);
    EXPECT_EQ(std::get<QRectF>(*bounds.valueAt(0.5)), QRectF(5, 10, 20, 30));
}
