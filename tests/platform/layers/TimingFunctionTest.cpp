/*
 * Checks that a cubic timing curve maps input progress x to output progress y, with its ends fixed
 * at (0,0) and (1,1). The tests go from the stored control points, to values along the curve, to
 * inputs outside the normal range. Expected values come from a direct polynomial in the curve
 * parameter s, so the solver under test is never compared with itself.
 */
#include "platform/layers/TimingFunction.h"

#include <gtest/gtest.h>
#include <cmath>

using platform::TimingFunction;

namespace {

// The curve point at parameter s, computed from the Bernstein form independently of the solver.
QPointF bezierAt(const TimingFunction& f, double s)
{
    const QPointF p1 = f.controlPoint(1);
    const QPointF p2 = f.controlPoint(2);
    const double u = 1.0 - s;
    // The first control point is (0,0), so its u³ term adds nothing and is left out; the last is
    // (1,1), weighted by s³.
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s * QPointF(1, 1);
}

} // namespace

TEST(TimingFunction, NamedPresetsHaveThePlatformsControlPoints)
{
    struct Case {
        TimingFunction::Name name;
        QPointF c1, c2;
    };
    const Case cases[] = {
        {TimingFunction::Name::Linear, {0, 0}, {1, 1}},
        {TimingFunction::Name::EaseIn, {0.42f, 0}, {1, 1}},
        {TimingFunction::Name::EaseOut, {0, 0}, {0.58f, 1}},
        {TimingFunction::Name::EaseInEaseOut, {0.42f, 0}, {0.58f, 1}},
        {TimingFunction::Name::Default, {0.25f, 0.1f}, {0.25f, 1}},
    };
    for (const Case& c : cases) {
        const TimingFunction f = TimingFunction::named(c.name);
        EXPECT_EQ(f.controlPoint(0), QPointF(0, 0));
        EXPECT_EQ(f.controlPoint(1), c.c1);
        EXPECT_EQ(f.controlPoint(2), c.c2);
        EXPECT_EQ(f.controlPoint(3), QPointF(1, 1));
    }
    // Control points are single precision, as the model hands them over.
    EXPECT_EQ(TimingFunction(0.42f, -0.3f, 1.0f, 1.0f).controlPoint(1), QPointF(double(0.42f), double(-0.3f)));
}

TEST(TimingFunction, EvaluatesPointsOfTheCubicCurve)
{
    const TimingFunction curves[] = {
        TimingFunction::named(TimingFunction::Name::EaseIn),
        TimingFunction::named(TimingFunction::Name::EaseOut),
        TimingFunction::named(TimingFunction::Name::EaseInEaseOut),
        TimingFunction::named(TimingFunction::Name::Default),
        TimingFunction(0.42f, -0.3f, 1.0f, 1.0f), // anticipate
        TimingFunction(0.0f, 0.0f, 0.58f, 1.3f),  // overshoot
        TimingFunction(0.42f, -0.3f, 0.58f, 1.3f),
    };
    for (const TimingFunction& f : curves) {
        for (double s = 0.0; s <= 1.0; s += 0.05) {
            const QPointF point = bezierAt(f, s);
            // evaluate() takes x, not s, so it has to find the parameter itself. For EaseIn at s =
            // 0.5 the point is about (0.6575, 0.5), so evaluate(0.6575) must give about 0.5.
            EXPECT_NEAR(f.evaluate(point.x()), point.y(), 1e-6) << "s=" << s;
        }
        // Checked apart from the loop, whose summed steps of 0.05 may miss 1 by a rounding error;
        // the ends must be exact.
        EXPECT_EQ(f.evaluate(0.0), 0.0);
        EXPECT_EQ(f.evaluate(1.0), 1.0);
    }
    const TimingFunction linear;
    EXPECT_DOUBLE_EQ(linear.evaluate(0.3), 0.3);
    // Anticipation dips below 0, overshoot rises above 1.
    EXPECT_LT(TimingFunction(0.42f, -0.3f, 1.0f, 1.0f).evaluate(0.2), 0.0);
    EXPECT_GT(TimingFunction(0.0f, 0.0f, 0.58f, 1.3f).evaluate(0.8), 1.0);
    // Ease in-out is symmetric (up to the single precision of its control points).
    const TimingFunction inOut = TimingFunction::named(TimingFunction::Name::EaseInEaseOut);
    EXPECT_NEAR(inOut.evaluate(0.5), 0.5, 1e-7);
    // Swapping s for 1 - s turns a point (x, y) of this curve into (1 - x, 1 - y), so the two
    // outputs sum to 1.
    EXPECT_NEAR(inOut.evaluate(0.2) + inOut.evaluate(0.8), 1.0, 1e-7);
}

TEST(TimingFunction, BadInputsStayInRange)
{
    const TimingFunction easeIn = TimingFunction::named(TimingFunction::Name::EaseIn);
    EXPECT_EQ(easeIn.evaluate(-1.0), 0.0);
    EXPECT_EQ(easeIn.evaluate(2.0), 1.0);
    EXPECT_EQ(easeIn.evaluate(std::nan("")), 0.0);
    // x control coordinates are limited to 0..1; non-finite points give the linear curve.
    EXPECT_EQ(TimingFunction(-1.0f, 0.0f, 2.0f, 1.0f).controlPoint(1).x(), 0.0);
    EXPECT_EQ(TimingFunction(-1.0f, 0.0f, 2.0f, 1.0f).controlPoint(2).x(), 1.0);
    // One non-finite coordinate discards all four values, not just its own.
    EXPECT_EQ(TimingFunction(NAN, 0.0f, 1.0f, 1.0f), TimingFunction());
    // Here x = 1 - (1 - s)³ and y = s³, so x = 0.875 gives y = 0.125. At s = 1 the slope of x over
    // s is zero, where a solver dividing by it could overflow.
    const TimingFunction steep(1.0f, 0.0f, 1.0f, 0.0f);
    for (double x = 0.0; x <= 1.0; x += 0.1) {
        const double y = steep.evaluate(x);
        EXPECT_TRUE(std::isfinite(y));
        EXPECT_GE(y, 0.0);
        EXPECT_LE(y, 1.0);
    }
}
