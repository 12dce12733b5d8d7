// An element's values at a time and its keyframe writers in animate and setup mode.
#include "TimelineFixture.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace timelinetest;
using EK = ZLElementKeyframes;
using Mode = ZLPropertyKeyframeEasingMode;

class ZLElementKeyframesTest : public TimelineFixture {};

using FloatWriter = std::shared_ptr<ZLPropertyKeyframe> (*)(ZLElement&, double, int32_t, bool);

// Pairs a keyframe writer with the timeline it has to write to, so that one loop can check every
// float property. The lambdas capture nothing and can therefore be plain function pointers.
struct WriterRow {
    const char* what;
    FloatWriter write;
    std::shared_ptr<ZLKeyedPropertyTimeline> (*timeline)(ZLElementTimelines&);
};

const WriterRow kWriters[] = {
    { "x scale", &EK::setXScaleAtTimeInMS, [](ZLElementTimelines& b) { return b.xScale(); } },
    { "y scale", &EK::setYScaleAtTimeInMS, [](ZLElementTimelines& b) { return b.yScale(); } },
    { "x translation", &EK::setXTranslationAtTimeInMS, [](ZLElementTimelines& b) { return b.xPosition(); } },
    { "y translation", &EK::setYTranslationAtTimeInMS, [](ZLElementTimelines& b) { return b.yPosition(); } },
    { "rotation", &EK::setZRotationAtTimeInMS, [](ZLElementTimelines& b) { return b.zRotation(); } },
    { "opacity", &EK::setOpacityAtTimeInMS, [](ZLElementTimelines& b) { return b.opacity(); } },
};

// Values that are not finite, or within 0.0001 of the current value, write nothing and leave
// nothing to undo; others write and can be undone.
TEST_F(ZLElementKeyframesTest, FloatWritersRefuseUnchangedAndNonFiniteValues)
{
    // Opacity 0.5 leaves room for the target 0.25 lower down in this test; a target below 0 would
    // be clamped and read back differently.
    element->setOpacity(0.5);
    element->setScale(QPointF(1.5, 1.5));
    element->setZRotation(0.2);
    // The three setters above may have left undo steps. They are dropped so that canUndo() below
    // speaks for the writers alone.
    undo().removeAllActions();
    for (const WriterRow& row : kWriters) {
        const auto timeline = row.timeline(*bundle);
        const double current = timeline->floatValueAtTimeInMS(700);
        // Infinity is far from the current value and comparisons with nan are false, so a plain
        // "difference below 0.0001" check would let both through.
        for (const double value : { current, current + 0.00005, current - 0.00009, std::nan(""),
                                    std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity() }) {
            EXPECT_EQ(row.write(*element, value, 700, false), nullptr) << row.what << " " << value;
        }
        EXPECT_TRUE(timeline->isEmpty()) << row.what;
        EXPECT_FALSE(undo().canUndo()) << row.what;

        const double target = current - 0.25;
        // Runs the write as one undoable step, which the single undo below takes back whole. The
        // true passed here is read back as the keyframe's liveRecorded().
        const auto keyframe = step([&] { return row.write(*element, target, 700, true); });
        ASSERT_TRUE(keyframe) << row.what;
        EXPECT_TRUE(keyframe->liveRecorded()) << row.what;
        EXPECT_NEAR(timeline->floatValueAtTimeInMS(700), target, 1e-6) << row.what;
        undo().undo();
        EXPECT_TRUE(timeline->isEmpty()) << row.what;
    }
}

TEST_F(ZLElementKeyframesTest, OpacityIsClampedAfterTheThresholdTest)
{
    EXPECT_DOUBLE_EQ(EK::opacityAtTimeInMS(*element, 0), 1.0);
    // The raw 1.5 is compared with the current 1.0, and the difference of 0.5 gets the keyframe
    // written; then 1.0 is stored. Clamped first, the value would count as unchanged and no
    // keyframe would come back.
    const auto keyframe = EK::setOpacityAtTimeInMS(*element, 1.5, 300, false);
    ASSERT_TRUE(keyframe);
    EXPECT_DOUBLE_EQ(EK::opacityAtTimeInMS(*element, 300), 1.0);
    EXPECT_TRUE(EK::setOpacityAtTimeInMS(*element, -0.5, 600, false));
    EXPECT_DOUBLE_EQ(EK::opacityAtTimeInMS(*element, 600), 0.0);
}

TEST_F(ZLElementKeyframesTest, ValuesAtATime)
{
    element->setPosition(QPointF(10, 20));
    element->setScale(QPointF(2, 3));
    EK::setXTranslationAtTimeInMS(*element, 30, 1000, false);
    // The keyed translation is added to the setup position: 10 + 30 = 40 in x. The y timeline has
    // no keyframes and adds 0.
    EXPECT_EQ(EK::positionAtTimeInMS(*element, 1000), QPointF(40, 20));
    EXPECT_EQ(EK::translationAtTimeInMS(*element, 1000), QPointF(30, 0));
    EXPECT_EQ(EK::scaleAtTimeInMS(*element, 1000), QPointF(2, 3));
    // With timelines attached there is a list, though an empty one. Without timelines the same
    // call returns no value at all, as the setup mode test shows.
    EXPECT_EQ(EK::childrenZPositionsAtTimeInMS(*element, 0), QStringList());
    EXPECT_EQ(EK::imageContentsAtTimeInMS(*element, 0), QString(""));

    const auto order = EK::setChildrenZPositionsAtTimeInMS(*element, { "B", "A" }, 500);
    ASSERT_TRUE(order);
    // A stacking order has nothing between two lists to blend, so it jumps at its keyframe and
    // holds: the list set at 500 is still there at 800.
    EXPECT_EQ(order->easingMode(), Mode::Instant);
    EXPECT_EQ(EK::childrenZPositionsAtTimeInMS(*element, 800), QStringList({ "B", "A" }));
    ASSERT_TRUE(EK::setImageContentsAtTimeInMS(*element, "SET", 200));
    // One millisecond before the keyframe its value must not show yet; at exactly 200 it does.
    EXPECT_EQ(EK::imageContentsAtTimeInMS(*element, 199), QString(""));
    EXPECT_EQ(EK::imageContentsAtTimeInMS(*element, 200), QString("SET"));
}

TEST_F(ZLElementKeyframesTest, SetupModeWritesNothing)
{
    // Setup mode here means an element without timelines. The fixture still holds the detached
    // bundle, so the end of the test can check that no writer reached it.
    EK::removeAllTimelines(*element);
    element->setPosition(QPointF(7, 8));
    for (const WriterRow& row : kWriters) {
        EXPECT_EQ(row.write(*element, 0.7, 100, false), nullptr) << row.what;
    }
    EXPECT_EQ(EK::setImageContentsAtTimeInMS(*element, "A", 100), nullptr);
    EXPECT_EQ(EK::setChildrenZPositionsAtTimeInMS(*element, { "A" }, 100), nullptr);
    // Without timelines scale and opacity read as 0, while the position falls back to the setup
    // position.
    EXPECT_EQ(EK::scaleAtTimeInMS(*element, 100), QPointF(0, 0));
    EXPECT_EQ(EK::opacityAtTimeInMS(*element, 100), 0.0);
    EXPECT_EQ(EK::positionAtTimeInMS(*element, 100), QPointF(7, 8));
    EXPECT_FALSE(EK::childrenZPositionsAtTimeInMS(*element, 100).has_value());
    EXPECT_FALSE(EK::imageContentsAtTimeInMS(*element, 100).has_value());
    EXPECT_TRUE(EK::nonEmptyTimelines(*element).empty());
    for (const auto& timeline : bundle->allTimelines()) {
        EXPECT_TRUE(timeline->isEmpty());
    }
}

// The element stays where it was on the canvas at the time: 100 × 50 at (200, 200), scaled
// to 2 in x at 1000 ms, anchor moved from the centre to the corner.
TEST_F(ZLElementKeyframesTest, AnchorAtATimeKeepsTheElementInPlace)
{
    element->setSize(QSizeF(100, 50));
    element->setPosition(QPointF(200, 200));
    EK::setXScaleAtTimeInMS(*element, 2.0, 1000, false);
    step([&] { EK::setAnchorPointAtTimeInMS(*element, QPointF(0, 0), 1000); });
    EXPECT_EQ(element->anchorPoint(), QPointF(0, 0));
    // The setup position moves by half the unscaled size: 200 - 50 = 150 and 200 - 25 = 175.
    EXPECT_EQ(element->position(), QPointF(150, 175));
    // At 1000 ms the width is doubled, so the corner is at 200 - 100 = 100. The difference to the
    // setup position, -50, becomes an x keyframe; y needs no correction and its timeline stays
    // empty.
    EXPECT_EQ(EK::positionAtTimeInMS(*element, 1000), QPointF(100, 175));
    EXPECT_TRUE(bundle->yPosition()->isEmpty());
    // Anchor, setup position and x keyframe were changed in one step, so one undo restores all
    // three.
    undo().undo();
    EXPECT_EQ(element->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(element->position(), QPointF(200, 200));
    EXPECT_TRUE(bundle->xPosition()->isEmpty());
}

// Scaled by (2, 1) and turned a quarter: the corner that becomes the anchor stays where it was,
// whether the transform is the setup one or keyed at the time.
TEST_F(ZLElementKeyframesTest, AnchorChangeScalesBeforeRotatingLikeTheSetupSetter)
{
    element->setSize(QSizeF(100, 100));
    element->setPosition(QPointF(200, 200));
    // From the centre the corner is at (-50, -50). Scaling gives (-100, -50) and the quarter turn
    // (50, -100), hence (250, 100). Turning before scaling would end at (300, 150) instead.
    const QPointF corner(250, 100);

    EK::setXScaleAtTimeInMS(*element, 2.0, 1000, false);
    EK::setZRotationAtTimeInMS(*element, M_PI / 2, 1000, false);
    EK::setAnchorPointAtTimeInMS(*element, QPointF(0, 0), 1000);
    const QPointF keyed = EK::positionAtTimeInMS(*element, 1000);
    EXPECT_NEAR(keyed.x(), corner.x(), 1e-3);
    EXPECT_NEAR(keyed.y(), corner.y(), 1e-3);

    // The same geometry without any timelines, so the setup setter has to arrive at the same
    // corner by itself.
    auto setup = ZLImageElement::create();
    setup->setSize(QSizeF(100, 100));
    setup->setPosition(QPointF(200, 200));
    setup->setScale(QPointF(2, 1));
    setup->setZRotation(M_PI / 2);
    setup->setAnchorPoint(QPointF(0, 0));
    EXPECT_NEAR(setup->position().x(), corner.x(), 1e-9);
    EXPECT_NEAR(setup->position().y(), corner.y(), 1e-9);
}

TEST_F(ZLElementKeyframesTest, RemovingTimelinesUnlinksElementAndMask)
{
    auto mask = ZLImageElement::create();
    element->setMask(mask);
    auto maskBundle = ZLElementTimelines::create();
    // The mask has a bundle of its own, attached separately; removing the element's timelines must
    // reach it too.
    maskBundle->applyToElement(mask);
    element->viewLayer()->setDirty(false);
    EK::removeAllTimelines(*element);
    EXPECT_EQ(element->timelines(), nullptr);
    EXPECT_EQ(mask->timelines(), nullptr);
}

// The layer is synced again after its timelines go when it showed more than its setup values: an
// animation on it or on one of its parts, or its element selected (shown at a time of its own); a
// layer that showed its setup values shows them still and is left as it is.
TEST_F(ZLElementKeyframesTest, RemovingTimelinesSyncsAgainOnlyLayersThatShowedMoreThanTheirSetup)
{
    // The function shown brings the layer into a state before the removal; dirty is the flag
    // expected after it.
    struct Case {
        const char* name;
        std::function<void(ZLLayer&)> shown;
        bool dirty;
    };
    const std::vector<Case> cases = {
        {"an animation on the layer", [](ZLLayer& layer) { layer.addAnimation(platform::KeyframeAnimation(QStringLiteral("opacity")), QStringLiteral("a")); }, true},
        {"an animation without a key", [](ZLLayer& layer) { layer.addAnimation(platform::KeyframeAnimation(QStringLiteral("opacity")), QString()); }, true},
        {"an animation on one of its parts", [](ZLLayer& layer) {
             // Needs a layer with at least one part, since the animations go on the parts and not
             // on the layer itself.
             for (const auto& part : layer.sublayers())
                 part->addAnimation(platform::KeyframeAnimation(QStringLiteral("opacity")), QStringLiteral("c"));
         }, true},
        {"its element selected", [](ZLLayer& layer) { layer.setSelected(true); }, true},
        {"its setup values", [](ZLLayer&) {}, false},
    };
    for (const Case& c : cases) {
        // The previous row ended without timelines, so each row attaches a new bundle for the
        // removal to work on.
        ZLElementTimelines::create()->applyToElement(element);
        ZLLayer& layer = *element->viewLayer();
        c.shown(layer);
        // Cleared after shown() has run, so that a flag seen below was raised by the removal and
        // not by the preparation.
        layer.setDirty(false);
        EK::removeAllTimelines(*element);
        EXPECT_EQ(layer.dirty(), c.dirty) << c.name;
        EXPECT_FALSE(layer.playsAnimations()) << c.name << ": every animation is off";
        // The layer is shared by all rows. A selection left over would make the last row, which
        // expects a clean layer, fail.
        layer.setSelected(false);
    }
}

TEST_F(ZLElementKeyframesTest, NonEmptyTimelinesInTheirOrder)
{
    // Written in the reverse of the expected order, so the result can only come from the fixed
    // order of the properties and not from the order of writing. Timelines without keyframes are
    // left out.
    EK::setChildrenZPositionsAtTimeInMS(*element, { "A" }, 10);
    EK::setImageContentsAtTimeInMS(*element, "I", 10);
    EK::setOpacityAtTimeInMS(*element, 0.5, 10, false);
    EK::setYTranslationAtTimeInMS(*element, 4, 10, false);
    EK::setXScaleAtTimeInMS(*element, 4, 10, false);
    const auto timelines = EK::nonEmptyTimelines(*element);
    std::vector<ZLKeyedPropertyType> types;
    for (const auto& timeline : timelines)
        types.push_back(timeline->propertyType());
    EXPECT_EQ(types, (std::vector<ZLKeyedPropertyType> { ZLKeyedPropertyType::YPosition, ZLKeyedPropertyType::XScale,
                                                         ZLKeyedPropertyType::Opacity, ZLKeyedPropertyType::ImageContents,
                                                         ZLKeyedPropertyType::ChildrenZPositions }));
}

} // namespace
