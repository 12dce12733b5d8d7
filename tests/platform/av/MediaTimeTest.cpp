/*
 * Pins down how MediaTime orders, converts and rescales its values, through tables of cases run in
 * loops. A time is a value over a timescale, or one of two special times, positive infinity and
 * invalid, and the tables cover both sorts. Comparison has to be exact whatever the timescales,
 * whereas going to milliseconds truncates and going to another timescale or from seconds rounds to
 * nearest. Values at the ends of the 64-bit range show where plain integer arithmetic would
 * overflow.
 */
#include "platform/av/MediaTime.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::MediaTime;

namespace {
constexpr int64_t maxValue = std::numeric_limits<int64_t>::max();
constexpr int64_t minValue = std::numeric_limits<int64_t>::min();
} // namespace

TEST(MediaTimeTest, OrderIsExactAcrossTimescales)
{
    struct Case {
        MediaTime left;
        MediaTime right;
        std::strong_ordering expected;
    };
    // Comparing amounts to cross-multiplying: 1/3 against 334/1000 is 1000 against 1002, so less,
    // and against 333/1000 it is 1000 against 999, so greater. Rounding both to milliseconds would
    // call the second pair equal.
    const Case cases[] = {
        {MediaTime(1, 2), MediaTime(500, 1000), std::strong_ordering::equal},
        {MediaTime(1, 3), MediaTime(334, 1000), std::strong_ordering::less},
        {MediaTime(1, 3), MediaTime(333, 1000), std::strong_ordering::greater},
        {MediaTime(-1, 3), MediaTime(-333, 1000), std::strong_ordering::less},
        // Cross products beyond 64 bits must not wrap.
        {MediaTime(maxValue, 1), MediaTime(maxValue, 2), std::strong_ordering::greater},
        {MediaTime(maxValue - 1, 1'000'000'000), MediaTime(maxValue, 1'000'000'000), std::strong_ordering::less},
        {MediaTime(minValue, 7), MediaTime(maxValue, 7), std::strong_ordering::less},
        {MediaTime(0, 1), MediaTime(0, 90000), std::strong_ordering::equal},
        // Numeric < positive infinity < invalid; the special times equal themselves.
        {MediaTime(maxValue, 1), MediaTime::positiveInfinity(), std::strong_ordering::less},
        {MediaTime::positiveInfinity(), MediaTime::invalid(), std::strong_ordering::less},
        {MediaTime::invalid(), MediaTime(minValue, 1), std::strong_ordering::greater},
        {MediaTime::invalid(), MediaTime(7, 0), std::strong_ordering::equal},
        {MediaTime::positiveInfinity(), MediaTime::positiveInfinity(), std::strong_ordering::equal},
    };
    for (const Case& c : cases) {
        // These rows have no names, so the two times themselves identify a failing one.
        SCOPED_TRACE(c.left.debugDescription().toStdString() + " vs " + c.right.debugDescription().toStdString());
        EXPECT_EQ(c.left <=> c.right, c.expected);
        // Swapping the operands must turn less into greater and leave equal alone, so every row
        // tests both directions.
        const std::strong_ordering mirrored = c.expected == std::strong_ordering::less
                                                  ? std::strong_ordering::greater
                                                  : (c.expected == std::strong_ordering::greater ? std::strong_ordering::less
                                                                                                 : std::strong_ordering::equal);
        EXPECT_EQ(c.right <=> c.left, mirrored);
        // Equality has to agree with the ordering, so 1/2 equals 500/1000 although the stored
        // numbers differ.
        EXPECT_EQ(c.left == c.right, c.expected == std::strong_ordering::equal);
    }
}

TEST(MediaTimeTest, Conversions)
{
    struct Case {
        const char* name;
        MediaTime time;
        double seconds;
        int64_t milliseconds;
    };
    // Milliseconds drop the fraction toward zero: -1/3 s is -333, not -334. Invalid and infinite
    // times both give 0, so a caller who must tell them from a real zero has to ask isNumeric()
    // first. In the nanosecond row, multiplying the value by 1000 before dividing would overflow
    // 64 bits.
    const Case cases[] = {
        {"three halves", MediaTime(3, 2), 1.5, 1500},
        {"milliseconds", MediaTime::fromMilliseconds(1234), 1.234, 1234},
        {"a third truncates", MediaTime(1, 3), 1.0 / 3.0, 333},
        {"a negative third truncates toward zero", MediaTime(-1, 3), -1.0 / 3.0, -333},
        {"nanoseconds near the top of the range", MediaTime(maxValue, 1'000'000'000), double(maxValue) / 1e9,
         maxValue / 1'000'000},
        {"a timescale that is not positive is invalid", MediaTime(5, -1), NAN, 0},
        {"invalid", MediaTime::invalid(), NAN, 0},
        {"positive infinity", MediaTime::positiveInfinity(), INFINITY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // NaN is unequal even to itself, so it needs its own check; infinity passes the ordinary
        // comparison.
        if (std::isnan(c.seconds))
            EXPECT_TRUE(std::isnan(c.time.seconds()));
        else
            EXPECT_DOUBLE_EQ(c.time.seconds(), c.seconds);
        EXPECT_EQ(c.time.milliseconds(), c.milliseconds);
    }
    EXPECT_EQ(MediaTime::fromMilliseconds(1234), MediaTime(1234, 1000));
    EXPECT_FALSE(MediaTime(5, 0).isValid());
    // Infinity counts as valid but not as numeric, so isValid() alone does not promise a usable
    // number.
    EXPECT_TRUE(MediaTime::positiveInfinity().isValid());
    EXPECT_FALSE(MediaTime::positiveInfinity().isNumeric());
}

TEST(MediaTimeTest, RescalingAndSecondsRoundToNearest)
{
    struct Case {
        const char* name;
        MediaTime actual;
        MediaTime expected;
    };
    // Worked out: 2/3 s is 666.67 ms and becomes 667, -1/2000 s is -0.5 ms and becomes -1, and
    // 0.0016 s is 1.6 ms and becomes 2. Results too large for 64 bits become positive infinity,
    // while NaN becomes invalid.
    const Case cases[] = {
        {"a third in ms rounds down", MediaTime(1, 3).convertedToTimescale(1000), MediaTime(333, 1000)},
        {"two thirds in ms rounds up", MediaTime(2, 3).convertedToTimescale(1000), MediaTime(667, 1000)},
        {"negative halves round away from zero", MediaTime(-1, 2000).convertedToTimescale(1000), MediaTime(-1, 1000)},
        {"too large for 64 bits", MediaTime(maxValue, 1).convertedToTimescale(1000), MediaTime::positiveInfinity()},
        {"special times stay", MediaTime::invalid().convertedToTimescale(600), MediaTime::invalid()},
        {"seconds on a timescale", MediaTime::fromSeconds(1.5, 600), MediaTime(900, 600)},
        {"seconds round to the nearest unit", MediaTime::fromSeconds(0.0016, 1000), MediaTime(2, 1000)},
        {"NaN seconds", MediaTime::fromSeconds(NAN, 600), MediaTime::invalid()},
        {"infinite seconds", MediaTime::fromSeconds(INFINITY, 600), MediaTime::positiveInfinity()},
        {"seconds beyond the range", MediaTime::fromSeconds(1e300, 600), MediaTime::positiveInfinity()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, c.expected) << c.actual.debugDescription().toStdString();
        // Equality ignores the timescale, so 666/2000 would pass for 333/1000; the timescale is
        // therefore checked separately. Special times are left out, as only numeric results
        // promise one here.
        if (c.expected.isNumeric()) {
            EXPECT_EQ(c.actual.timescale(), c.expected.timescale());
        }
    }
}
