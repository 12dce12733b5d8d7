// The property calculators in setup and animate mode: setters in setup mode, keyframes at the
// playhead time in animate mode, aspect ratios of locked scales and drag angles.
#include "tests/kit/model/ModelTestSupport.h"

#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace modeltest;

namespace {

using EK = ZLElementKeyframes;
// The playhead time given to each calculator call. The setup rows pass it too, though their
// results land in the setup values.
constexpr int32_t kTime = 500;

// Two elements inside a group that is rotated and scaled on the canvas.
struct CalculatorFixture : ProjectFixture {
    // The group is the parent of both elements, which are configured alike so that one expected
    // value fits both.
    std::shared_ptr<ZLElement> group, first, second;

    CalculatorFixture()
    {
        group = add(ZLGroupElement::create(), QStringLiteral("G"));
        group->setSize(QSizeF(100, 80));
        group->setPosition(QPointF(200, 150));
        // With a rotation of 0.5 radians and a scale of 2, group space and canvas space differ in
        // direction and length. A calculator that skipped the conversion would fail the canvas
        // delta test.
        group->setZRotation(0.5);
        group->setScale(QPointF(2, 2));
        first = add(ZLElement::create(), QStringLiteral("First"), group);
        second = add(ZLElement::create(), QStringLiteral("Second"), group);
        for (const auto& element : {first, second}) {
            element->setSize(QSizeF(20, 10));
            element->setPosition(QPointF(30, 40));
            // The x to y ratio of 2 is what the locked-scale rows rely on; equal scales could not
            // show whether the ratio is kept.
            element->setScale(QPointF(2, 1));
            element->setOpacity(0.5);
            element->setZRotation(1.0);
        }
        // Drops the undo steps made by this setup, so a test starts with an empty history.
        undo().removeAllActions();
    }

    // A null entry among the selection is skipped.
    ZLCalculatorElements both() const { return {first, nullptr, second}; }

    // Call this after the setup values are in place. The assertion is fatal for this helper alone:
    // a failure returns from here, and the calling test carries on.
    void enterAnimateMode()
    {
        auto animation = std::make_shared<ZLAnimation>();
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        ASSERT_FALSE(project->isSetupMode());
    }
};

// Compares with an absolute tolerance of 1e-5 per coordinate, because rotating, scaling and
// reading values from keyframes need not give exact doubles.
void expectPoint(const QPointF& actual, const QPointF& expected, const std::string& what)
{
    EXPECT_NEAR(actual.x(), expected.x(), 1e-5) << what;
    EXPECT_NEAR(actual.y(), expected.y(), 1e-5) << what;
}

TEST(ZLPropertyCalculatorsTest, DragAnglesStayWithinHalfATurn)
{
    struct Row {
        QPointF start, end, centre;
        double expected;
    };
    // The third and fourth rows cross the negative x axis, where the polar angle jumps between pi
    // and -pi. Going from about pi - 0.001 to -pi + 0.001 gives a raw difference of -2 pi + 0.002,
    // which must be wrapped to 0.002. The fifth row repeats the first around another centre, and
    // equal points give 0.
    const Row rows[] = {
        {{1, 0}, {0, 1}, {0, 0}, std::numbers::pi / 2},
        {{0, 1}, {1, 0}, {0, 0}, -std::numbers::pi / 2},
        {{-1, 0.001}, {-1, -0.001}, {0, 0}, 0.002},
        {{-1, -0.001}, {-1, 0.001}, {0, 0}, -0.002},
        {{11, 5}, {10, 6}, {10, 5}, std::numbers::pi / 2},
        {{1, 0}, {1, 0}, {0, 0}, 0.0},
    };
    for (const Row& row : rows) {
        const double angle = ZLRotationCalculator::radiansBetweenStartPoint(row.start, row.end, row.centre);
        EXPECT_NEAR(angle, row.expected, 1e-6);
        EXPECT_LE(std::abs(angle), std::numbers::pi);
    }
}

// Each operation in setup mode changes setup values through the setters (one undo step each
// here) and answers no keyframes.
TEST(ZLPropertyCalculatorsTest, SetupModeChangesSetupValues)
{
    struct Row {
        const char* what;
        // Operations without a return value hand back an empty set here, so that all rows share
        // one signature.
        std::function<ZLCalculatorKeyframes(CalculatorFixture&)> run;
        std::function<void(const ZLElement&, const std::string&)> check;
    };
    // Elements start with opacity 0.5, rotation 1.0 and scale (2, 1). A rotation delta is
    // subtracted, so 0.1 gives 0.9, while an opacity delta is added. An unlocked scale delta uses
    // just the component with the larger magnitude: (0.1, 0.05) changes x to 2.1 and leaves y at
    // 1, and a tie in magnitude goes to x.
    const Row rows[] = {
        {"opacity value", [](CalculatorFixture& fx) { return ZLOpacityCalculator::updateElementsWithValue(fx.both(), 0.25, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { EXPECT_DOUBLE_EQ(e.opacity(), 0.25) << w; }},
        {"opacity delta", [](CalculatorFixture& fx) { return ZLOpacityCalculator::updateElementsWithDelta(fx.both(), -0.2, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(e.opacity(), 0.3, 1e-12) << w; }},
        {"rotation delta", [](CalculatorFixture& fx) { return ZLRotationCalculator::updateElementsWithDelta(fx.both(), 0.1, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(e.zRotation(), 0.9, 1e-12) << w; }},
        {"rotation value", [](CalculatorFixture& fx) { ZLRotationCalculator::setRotation(0.7, fx.both(), true, kTime); return ZLCalculatorKeyframes(); },
         [](const ZLElement& e, const std::string& w) { EXPECT_DOUBLE_EQ(e.zRotation(), 0.7) << w; }},
        {"x position", [](CalculatorFixture& fx) { ZLPositionCalculator::setXPosition(12.5f, fx.both(), true, kTime, false); return ZLCalculatorKeyframes(); },
         [](const ZLElement& e, const std::string& w) { EXPECT_EQ(e.position(), QPointF(12.5, 40)) << w; }},
        {"y position", [](CalculatorFixture& fx) { ZLPositionCalculator::setYPosition(-3.0f, fx.both(), true, kTime, false); return ZLCalculatorKeyframes(); },
         [](const ZLElement& e, const std::string& w) { EXPECT_EQ(e.position(), QPointF(30, -3)) << w; }},
        {"scale x delta, unlocked", [](CalculatorFixture& fx) { return ZLScaleCalculator::updateElementsWithDelta(fx.both(), {0.1, 0.05}, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {2.1, 1}, w); }},
        {"scale y delta, unlocked", [](CalculatorFixture& fx) { return ZLScaleCalculator::updateElementsWithDelta(fx.both(), {0.05, 0.1}, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {2, 1.1}, w); }},
        {"scale tie changes x", [](CalculatorFixture& fx) { return ZLScaleCalculator::updateElementsWithDelta(fx.both(), {-0.1, 0.1}, true, kTime, false); },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {1.9, 1}, w); }},
        {"scale x delta, locked",
         [](CalculatorFixture& fx) {
             // Locked scales keep the ratio 2 / 1 = 2. Dragging x by 0.2 gives 2.2, and y follows
             // as 2.2 / 2 = 1.1.
             fx.first->setScalesLocked(true);
             fx.second->setScalesLocked(true);
             return ZLScaleCalculator::updateElementsWithDelta(fx.both(), {0.2, 0}, true, kTime, false);
         },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {2.2, 1.1}, w); }},
        {"set y scale, locked",
         [](CalculatorFixture& fx) {
             // Here y leads, so the ratio is applied the other way: x becomes 3 * 2 = 6.
             fx.first->setScalesLocked(true);
             fx.second->setScalesLocked(true);
             ZLScaleCalculator::setYScale(3, fx.both(), true, kTime);
             return ZLCalculatorKeyframes();
         },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {6, 3}, w); }},
        {"set x scale, unlocked", [](CalculatorFixture& fx) { ZLScaleCalculator::setXScale(4, fx.both(), true, kTime); return ZLCalculatorKeyframes(); },
         [](const ZLElement& e, const std::string& w) { expectPoint(e.scale(), {4, 1}, w); }},
    };
    for (const Row& row : rows) {
        // A new fixture per row keeps deltas from adding up across rows.
        CalculatorFixture fx;
        EXPECT_TRUE(row.run(fx).empty()) << row.what;
        row.check(*fx.first, row.what);
        // The second element comes after the null entry in the selection, so this also shows that
        // the loop goes on past it.
        row.check(*fx.second, row.what);
    }
}

// A canvas-space delta moves the element by exactly that delta on the canvas, whatever its
// parent's rotation and scale; in animate mode through translation keyframes at the time.
TEST(ZLPropertyCalculatorsTest, PositionDeltasAreInCanvasSpace)
{
    for (const bool setupMode : {true, false}) {
        CalculatorFixture fx;
        if (!setupMode)
            fx.enterAnimateMode();
        const QPointF delta(7, -4);
        // Reads the element's place on the canvas in the way that fits the mode. In animate mode
        // the position at the time is in group space and is converted with the group's own
        // transform at that same time, since the setup position would not show the keyframes.
        auto canvasPosition = [&] {
            return setupMode ? fx.first->canvasPosition()
                             : fx.group->convertToCanvas(EK::positionAtTimeInMS(*fx.first, kTime), kTime);
        };
        const QPointF before = canvasPosition();
        // The canvas delta has a length of about 8.06, so inside the group, which is scaled by 2,
        // the element moves about 4.03. The live-recording flag is true in both modes, yet in
        // setup mode a position change still returns no keyframes, unlike a rotation.
        const auto keyframes = ZLPositionCalculator::updateElementsWithDelta(fx.both(), delta, setupMode, kTime, true);
        const QPointF after = canvasPosition();
        expectPoint(after, before + delta, setupMode ? "setup" : "animate");
        if (setupMode) {
            EXPECT_TRUE(keyframes.empty());
        } else {
            // Two elements with one translation keyframe per axis make four.
            EXPECT_EQ(keyframes.size(), 4u);
            EXPECT_EQ(fx.first->position(), QPointF(30, 40)) << "setup value untouched";
            for (const auto& keyframe : keyframes) {
                EXPECT_EQ(keyframe->timeInMS(), kTime);
                // The flag passed to the update must reach the keyframes it returns.
                EXPECT_TRUE(keyframe->liveRecorded());
            }
        }
    }
}

TEST(ZLPropertyCalculatorsTest, AnimateModeWritesKeyframesAtTheTime)
{
    struct Row {
        const char* what;
        std::function<ZLCalculatorKeyframes(CalculatorFixture&)> run;
        // Counts the keyframes the call hands back, not those it writes. The rows that set an x
        // position or an x scale return nothing and so expect 0, although their checks read a
        // changed value at the time.
        std::size_t keyframesPerElement;
        std::function<void(const ZLElement&, const std::string&)> check;
    };
    // The same start values apply, now read at the playhead time: opacity 0.5 plus 0.2 gives 0.7,
    // and rotation 1.0 minus 0.1 gives 0.9. A delta of 0 leaves the value as it is and must not
    // create a keyframe.
    const Row rows[] = {
        {"opacity value", [](CalculatorFixture& fx) { return ZLOpacityCalculator::updateElementsWithValue(fx.both(), 0.25, false, kTime, true); }, 1,
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(EK::opacityAtTimeInMS(e, kTime), 0.25, 1e-6) << w; }},
        {"opacity delta", [](CalculatorFixture& fx) { return ZLOpacityCalculator::updateElementsWithDelta(fx.both(), 0.2, false, kTime, false); }, 1,
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(EK::opacityAtTimeInMS(e, kTime), 0.7, 1e-6) << w; }},
        {"opacity unchanged writes nothing", [](CalculatorFixture& fx) { return ZLOpacityCalculator::updateElementsWithDelta(fx.both(), 0.0, false, kTime, false); }, 0,
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(EK::opacityAtTimeInMS(e, kTime), 0.5, 1e-6) << w; }},
        {"rotation delta", [](CalculatorFixture& fx) { return ZLRotationCalculator::updateElementsWithDelta(fx.both(), 0.1, false, kTime, false); }, 1,
         [](const ZLElement& e, const std::string& w) { EXPECT_NEAR(EK::zRotationAtTimeInMS(e, kTime), 0.9, 1e-6) << w; }},
        {"x position is a translation", [](CalculatorFixture& fx) { ZLPositionCalculator::setXPosition(30.0f, fx.both(), false, kTime, false); return ZLCalculatorKeyframes(); }, 0,
         [](const ZLElement& e, const std::string& w) {
             // The given 30 becomes the translation itself, not the distance from the setup x,
             // which is also 30; a difference would have given 0.
             expectPoint(EK::translationAtTimeInMS(e, kTime), {30, 0}, w);
             EXPECT_EQ(e.position(), QPointF(30, 40)) << w;
         }},
        {"scale delta writes both axes", [](CalculatorFixture& fx) { return ZLScaleCalculator::updateElementsWithDelta(fx.both(), {0.5, 0}, false, kTime, false); }, 1,
         [](const ZLElement& e, const std::string& w) { expectPoint(EK::scaleAtTimeInMS(e, kTime), {2.5, 1}, w); }},
        {"set x scale, locked",
         [](CalculatorFixture& fx) {
             fx.first->setScalesLocked(true);
             fx.second->setScalesLocked(true);
             ZLScaleCalculator::setXScale(4, fx.both(), false, kTime);
             return ZLCalculatorKeyframes();
         }, 0,
         [](const ZLElement& e, const std::string& w) {
             // The ratio of 2 comes from the setup scale (2, 1), so x at 4 brings y to 2. The
             // setup scale must stay as it was.
             expectPoint(EK::scaleAtTimeInMS(e, kTime), {4, 2}, w);
             EXPECT_EQ(e.scale(), QPointF(2, 1)) << w;
         }},
    };
    for (const Row& row : rows) {
        CalculatorFixture fx;
        fx.enterAnimateMode();
        const auto keyframes = row.run(fx);
        // The null entry in the selection must not turn into a null keyframe in the result.
        EXPECT_EQ(keyframes.count(nullptr), 0u) << row.what;
        EXPECT_EQ(keyframes.size(), 2 * row.keyframesPerElement) << row.what;
        row.check(*fx.first, row.what);
        row.check(*fx.second, row.what);
    }
}

// A live-recorded rotation writes a keyframe even when the caller says setup mode.
TEST(ZLPropertyCalculatorsTest, LiveRecordedRotationAlwaysWritesKeyframes)
{
    CalculatorFixture fx;
    fx.enterAnimateMode();
    // The first true claims setup mode and the second marks the change as live-recorded; the
    // second wins. The rotation at the time becomes 1.0 - 0.25 = 0.75, while the setup rotation
    // stays 1.0.
    const auto keyframes = ZLRotationCalculator::updateElementsWithDelta({fx.first}, 0.25, true, kTime, true);
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_TRUE((*keyframes.begin())->liveRecorded());
    EXPECT_DOUBLE_EQ(fx.first->zRotation(), 1.0);
    EXPECT_NEAR(EK::zRotationAtTimeInMS(*fx.first, kTime), 0.75, 1e-6);
}

// Locked scales with a y scale of 0 use a ratio of 1 and never store a value that is not finite.
TEST(ZLPropertyCalculatorsTest, LockedScalesWithZeroYScaleUseRatioOne)
{
    struct Row {
        const char* what;
        QPointF scale;
        // Takes the mode as an argument, so each row runs once in setup mode and once in animate
        // mode.
        std::function<void(ZLCalculatorElements, bool)> run;
        QPointF expected;
    };
    // Dividing by a y scale of 0 would give infinity for (2, 0) and not a number for (0, 0), so
    // the ratio falls back to 1 and both axes end up equal. Dragging y by 0.5 from (2, 0)
    // therefore gives (0.5, 0.5), and the old x of 2 is lost.
    const Row rows[] = {
        {"x drag", {2, 0}, [](ZLCalculatorElements e, bool setup) { ZLScaleCalculator::updateElementsWithDelta(e, {0.2, 0}, setup, kTime, false); }, {2.2, 2.2}},
        {"y drag", {2, 0}, [](ZLCalculatorElements e, bool setup) { ZLScaleCalculator::updateElementsWithDelta(e, {0, 0.5}, setup, kTime, false); }, {0.5, 0.5}},
        {"x drag from zero", {0, 0}, [](ZLCalculatorElements e, bool setup) { ZLScaleCalculator::updateElementsWithDelta(e, {0.3, 0}, setup, kTime, false); }, {0.3, 0.3}},
        {"set x", {2, 0}, [](ZLCalculatorElements e, bool setup) { ZLScaleCalculator::setXScale(3, e, setup, kTime); }, {3, 3}},
        {"set y", {2, 0}, [](ZLCalculatorElements e, bool setup) { ZLScaleCalculator::setYScale(3, e, setup, kTime); }, {3, 3}},
    };
    for (const bool setupMode : {true, false}) {
        for (const Row& row : rows) {
            CalculatorFixture fx;
            // Set before the animation is selected, so this is the setup value from which the
            // animate-mode drags start.
            fx.first->setScale(row.scale);
            fx.first->setScalesLocked(true);
            if (!setupMode)
                fx.enterAnimateMode();
            row.run({fx.first}, setupMode);
            const QPointF scale = setupMode ? fx.first->scale() : EK::scaleAtTimeInMS(*fx.first, kTime);
            const std::string what = std::string(row.what) + (setupMode ? " (setup)" : " (animate)");
            // Checked apart from the expected values, so that an infinite or undefined scale is
            // reported as such.
            EXPECT_TRUE(std::isfinite(scale.x()) && std::isfinite(scale.y())) << what;
            expectPoint(scale, row.expected, what);
        }
    }
}

} // namespace
