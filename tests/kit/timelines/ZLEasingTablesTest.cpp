// The six easing tables: the checked-in data against an independent solve of the rule, the
// generator's output against the checked-in file, and the entries that characterise each curve.
#include "kit/timelines/ZLEasingTables.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// One cubic Bézier curve from (0, 0) to (1, 1) with control points (x1, y1) and (x2, y2), next to
// the table of 1000 entries sampled from it.
struct Curve {
    const char* name;
    ZLPropertyKeyframeEasingMode mode;
    const double* table;
    double x1, y1, x2, y2;
};

// The x values stay within 0 to 1, so x rises along each curve and every time has one solution.
// The y values of -0.3 and 1.3 are what carry a curve below 0 or above 1.
const Curve kCurves[] = {
    { "easeIn", ZLPropertyKeyframeEasingMode::EaseIn, zlTimingFunctionDataEaseIn, 0.42, 0.0, 1.0, 1.0 },
    { "easeOut", ZLPropertyKeyframeEasingMode::EaseOut, zlTimingFunctionDataEaseOut, 0.0, 0.0, 0.58, 1.0 },
    { "easeInOut", ZLPropertyKeyframeEasingMode::EaseInOut, zlTimingFunctionDataEaseInOut, 0.42, 0.0, 0.58, 1.0 },
    { "anticipate", ZLPropertyKeyframeEasingMode::Anticipate, zlTimingFunctionDataAnticipate, 0.42, -0.3, 1.0, 1.0 },
    { "overshoot", ZLPropertyKeyframeEasingMode::Overshoot, zlTimingFunctionDataOvershoot, 0.0, 0.0, 0.58, 1.3 },
    { "anticOver", ZLPropertyKeyframeEasingMode::AnticOver, zlTimingFunctionDataAnticOver, 0.42, -0.3, 0.58, 1.3 },
};

// One coordinate of the curve at parameter s, with the end points fixed at 0 and 1. It serves for
// x with x1, x2 and for y with y1, y2. For example, s = 0.5 with p1 = 0 and p2 = 1 gives 0.375 +
// 0.125 = 0.5.
double cubic(double s, double p1, double p2)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * s * p1 + 3.0 * u * s * s * p2 + s * s * s;
}

// Derivative of cubic() with respect to s, needed for the Newton step on x.
double cubicSlope(double s, double p1, double p2)
{
    const double u = 1.0 - s;
    return 3.0 * u * u * p1 + 6.0 * u * s * (p2 - p1) + 3.0 * s * s * (1.0 - p2);
}

// The table rule, written independently of the generator: tolerant Newton, then bisection,
// snap near 0 and 1, four decimals.
double ruleEntry(const Curve& c, int i)
{
    // Entry 500 is the half-way time and entry 999 is time 0.999; time 1 itself has no entry.
    const double x = i / 1000.0;
    double s = x;
    bool solved = false;
    // The error is tested before each step, so the result of the eighth step goes untested: solved
    // stays false and bisection starts over from x.
    for (int step = 0; step < 8; ++step) {
        const double error = cubic(s, c.x1, c.x2) - x;
        if (std::fabs(error) < 0.00001) {
            solved = true;
            break;
        }
        const double slope = cubicSlope(s, c.x1, c.x2);
        // Dividing by a slope this small would throw s far outside 0 to 1, so bisection takes
        // over.
        if (std::fabs(slope) < 0.000001)
            break;
        s -= error / slope;
    }
    if (!solved) {
        double lo = 0.0;
        double hi = 1.0;
        s = x;
        // Because x rises with s, a value below x means the solution lies above s and lo moves up;
        // otherwise hi comes down. Then s becomes the middle of what is left.
        while (lo < hi) {
            const double value = cubic(s, c.x1, c.x2);
            if (std::fabs(value - x) < 0.00001)
                break;
            (x > value ? lo : hi) = s;
            s = lo + (hi - lo) / 2.0;
        }
    }
    double y = cubic(s, c.y1, c.y2);
    // Snapping comes before rounding and decides entries near the ends: 0.00099 would round to
    // 0.001 but is stored as 0. No entry other than 0 is therefore smaller than 0.001 in
    // magnitude.
    if (std::fabs(y) < 0.001)
        y = 0.0;
    else if (std::fabs(y - 1.0) < 0.001)
        y = 1.0;
    // Rounding the magnitude and putting the sign back treats dips and overshoots alike, with
    // halves going away from zero: -0.04487 gives 449 and so -0.0449.
    const double magnitude = std::floor(std::fabs(y) * 10000.0 + 0.5) / 10000.0;
    return y < 0 ? -magnitude : magnitude;
}

TEST(ZLEasingTables, EveryEntryFollowsTheRule)
{
    for (const Curve& curve : kCurves) {
        for (int i = 0; i < 1000; ++i) {
            // An assertion rather than an expectation, so a wrong table stops at its first bad
            // entry instead of reporting up to a thousand.
            ASSERT_DOUBLE_EQ(curve.table[i], ruleEntry(curve, i)) << curve.name << " entry " << i;
        }
    }
}

TEST(ZLEasingTables, TableForModeCoversTheEasedModesOnly)
{
    for (const Curve& curve : kCurves) {
        EXPECT_EQ(zlTimingFunctionDataForEasingMode(curve.mode), curve.table) << curve.name;
    }
    // Instant, Linear and values without a curve here yield null, so a caller has to test the
    // result before indexing it.
    for (const auto mode : { ZLPropertyKeyframeEasingMode::Instant, ZLPropertyKeyframeEasingMode::Linear,
                             ZLPropertyKeyframeEasingMode(7), ZLPropertyKeyframeEasingMode(-2) })
        EXPECT_EQ(zlTimingFunctionDataForEasingMode(mode), nullptr);
}

// Entries first to last, both included, that share one value; a single entry has first equal to
// last.
struct Range {
    const double* table;
    int first;
    int last;
    double value;
};

// The characteristic entries of each curve. The extremes of anticipate, overshoot and anticOver
// span more entries than a rounded-exact reading suggests: the four-decimal value holds over
// the flat part of the curve.
TEST(ZLEasingTables, TellingEntries)
{
    // The rows mirror each other, which helps when one has to change. Anticipate's low at 129 to
    // 141 matches overshoot's high at 859 to 871 (1000 minus the index), and easeIn's 0.3154 at
    // 500 matches easeOut's 0.6846. The 1.0 at 712 to 715 in overshoot is where the curve first
    // crosses 1, widened by the snap.
    const Range ranges[] = {
        { zlTimingFunctionDataEaseIn, 0, 23, 0.0 },
        { zlTimingFunctionDataEaseIn, 24, 24, 0.0011 },
        { zlTimingFunctionDataEaseIn, 500, 500, 0.3154 },
        { zlTimingFunctionDataEaseIn, 999, 999, 0.9983 },
        { zlTimingFunctionDataEaseOut, 0, 0, 0.0 },
        { zlTimingFunctionDataEaseOut, 1, 1, 0.0017 },
        { zlTimingFunctionDataEaseOut, 500, 500, 0.6846 },
        { zlTimingFunctionDataEaseOut, 977, 999, 1.0 },
        { zlTimingFunctionDataEaseInOut, 0, 22, 0.0 },
        { zlTimingFunctionDataEaseInOut, 23, 23, 0.001 },
        { zlTimingFunctionDataEaseInOut, 500, 500, 0.5 },
        { zlTimingFunctionDataEaseInOut, 978, 999, 1.0 },
        { zlTimingFunctionDataAnticipate, 0, 1, 0.0 },
        { zlTimingFunctionDataAnticipate, 2, 2, -0.0014 },
        { zlTimingFunctionDataAnticipate, 129, 141, -0.0449 },
        { zlTimingFunctionDataAnticipate, 250, 250, -0.0183 },
        { zlTimingFunctionDataAnticipate, 285, 288, 0.0 },
        { zlTimingFunctionDataAnticipate, 500, 500, 0.1835 },
        { zlTimingFunctionDataAnticipate, 999, 999, 0.9978 },
        { zlTimingFunctionDataOvershoot, 1, 1, 0.0022 },
        { zlTimingFunctionDataOvershoot, 712, 715, 1.0 },
        { zlTimingFunctionDataOvershoot, 859, 871, 1.0449 },
        { zlTimingFunctionDataOvershoot, 999, 999, 1.0 },
        { zlTimingFunctionDataAnticOver, 0, 1, 0.0 },
        { zlTimingFunctionDataAnticOver, 102, 105, -0.0377 },
        { zlTimingFunctionDataAnticOver, 500, 500, 0.5 },
        { zlTimingFunctionDataAnticOver, 895, 898, 1.0377 },
        { zlTimingFunctionDataAnticOver, 999, 999, 1.0 },
    };
    for (const Range& range : ranges) {
        for (int i = range.first; i <= range.last; ++i) {
            EXPECT_DOUBLE_EQ(range.table[i], range.value) << "entry " << i;
        }
    }
    // The extremes are the extremes of their tables.
    EXPECT_DOUBLE_EQ(*std::min_element(zlTimingFunctionDataAnticipate, zlTimingFunctionDataAnticipate + 1000), -0.0449);
    EXPECT_DOUBLE_EQ(*std::max_element(zlTimingFunctionDataOvershoot, zlTimingFunctionDataOvershoot + 1000), 1.0449);
    EXPECT_DOUBLE_EQ(*std::min_element(zlTimingFunctionDataAnticOver, zlTimingFunctionDataAnticOver + 1000), -0.0377);
    EXPECT_DOUBLE_EQ(*std::max_element(zlTimingFunctionDataAnticOver, zlTimingFunctionDataAnticOver + 1000), 1.0377);
}

// The checked-in tables are what the generator writes today.
TEST(ZLEasingTables, CheckedInFileMatchesTheGenerator)
{
    // The generator writes into a directory that is deleted with this object, so the checked-in
    // file is not touched.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString output = dir.filePath(QStringLiteral("tables.inc"));
    QProcess generator;
    generator.start(QStringLiteral("python3"),
                    { testsupport::sourcePath(QStringLiteral("scripts/gen_easing_tables.py")), output });
    // A machine without python3 skips the test; once the script has started, a timeout or a
    // non-zero exit code is a failure.
    if (!generator.waitForStarted(10000)) {
        GTEST_SKIP() << "python3 is not available";
    }
    ASSERT_TRUE(generator.waitForFinished(60000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    QFile generated(output);
    QFile checkedIn(testsupport::sourcePath(QStringLiteral("kit/timelines/ZLEasingTables.inc")));
    ASSERT_TRUE(generated.open(QIODevice::ReadOnly));
    ASSERT_TRUE(checkedIn.open(QIODevice::ReadOnly));
    // Both files are opened without text translation, so line endings must match as well as the
    // numbers.
    EXPECT_EQ(generated.readAll(), checkedIn.readAll());
}

} // namespace
