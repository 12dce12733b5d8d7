// Smart accessors, stamping, tree walks, media time conversions and script names.
#include "ModelTestSupport.h"

#include "kit/export/GsapNames.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElementConvenience.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace EC = ZLElementConvenience;
using platform::MediaTime;

// A project whose document has a time manager, one element "Box" on the canvas and an
// animation that is not selected yet.
struct ConvenienceFixture {
    // Members are initialised in the order they are declared, and the project is made from the
    // document, so the document has to stay first.
    std::shared_ptr<modeltest::DocumentWithTimeManager> document = std::make_shared<modeltest::DocumentWithTimeManager>();
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(document);
    std::shared_ptr<ZLElement> element = ZLElement::create();
    std::shared_ptr<ZLAnimation> animation = std::make_shared<ZLAnimation>();

    ConvenienceFixture()
    {
        // The project needs the document in order to be created, so the link back can be set only
        // now that both exist.
        document->m_project = project;
        project->undoManager()->setGroupsByEvent(false);
        element->setName(QStringLiteral("Box"));
        project->canvas()->insertSubelement(element, 0);
        // Adding an animation does not select it. Tests therefore start in setup mode, where smart
        // accessors use the element's own values, and switch to keyframes by calling
        // selectAnimation().
        project->animationsManager()->addAnimation(animation);
    }
    void selectAnimation() { project->animationsManager()->setSelectedAnimation(animation); }
    void setPlayhead(int32_t timeInMS) { document->m_timeManager->setPlayheadPositionInMS(timeInMS); }
};

TEST(ZLElementConvenienceTest, SmartOpacityFollowsModeAndPlayhead)
{
    ConvenienceFixture fx;
    fx.element->setOpacity(0.9);
    EXPECT_DOUBLE_EQ(EC::smartOpacity(*fx.element), 0.9);
    // Without a selected animation there is no translation, and the combined accessor falls back
    // to the setup position.
    EXPECT_EQ(EC::smartTranslation(*fx.element), QPointF(0, 0));
    EXPECT_EQ(EC::smartPositionOrTranslation(*fx.element), fx.element->position());

    fx.selectAnimation();
    ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 0.0, 0, false);
    ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 1.0, 1000, false);
    fx.setPlayhead(250);
    // The expected value comes from the timeline and not from a fixed 0.25, so the check does not
    // depend on the easing between the keyframes.
    EXPECT_NEAR(EC::smartOpacity(*fx.element), ZLElementKeyframes::opacityAtTimeInMS(*fx.element, 250), 1e-9);
    const double atQuarter = EC::smartOpacity(*fx.element);
    fx.setPlayhead(1000);
    EXPECT_NEAR(EC::smartOpacity(*fx.element), 1.0, 1e-6); // keyframe values are single precision
    // Guards against an accessor that ignores the playhead, which would return the same value at
    // 250 and 1000 ms.
    EXPECT_NE(atQuarter, EC::smartOpacity(*fx.element));
    EXPECT_DOUBLE_EQ(fx.element->opacity(), 0.9) << "the setup value stays";
}

TEST(ZLElementConvenienceTest, SetSmartOpacityWritesSetupValueOrKeyframeAtPlayhead)
{
    ConvenienceFixture fx;
    EC::setSmartOpacity(*fx.element, 0.4, false);
    EXPECT_DOUBLE_EQ(fx.element->opacity(), 0.4);

    fx.selectAnimation();
    fx.setPlayhead(600);
    EC::setSmartOpacity(*fx.element, 0.7, false);
    // With an animation selected the write goes to the timeline, so the setup value from the first
    // step must still be 0.4.
    EXPECT_DOUBLE_EQ(fx.element->opacity(), 0.4);
    const auto keyframes = fx.element->timelines()->opacity()->keyframesSortedByTime();
    // Exactly one keyframe, at the playhead: the setter does not add another at time 0.
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_EQ(keyframes[0]->timeInMS(), 600);
    EXPECT_NEAR(ZLElementKeyframes::opacityAtTimeInMS(*fx.element, 600), 0.7, 1e-6); // keyframe values are single precision

    // An element outside any project answers and takes setup values.
    auto loose = ZLElement::create();
    // With no project there is no selected animation to ask for, so both calls have to fall back
    // to the setup value.
    EC::setSmartOpacity(*loose, 0.3, false);
    EXPECT_DOUBLE_EQ(EC::smartOpacity(*loose), 0.3);
}

TEST(ZLElementConvenienceTest, StampingPinsTheInterpolatedValueAndNothingInSetupMode)
{
    ConvenienceFixture fx;
    // No animation is selected yet, so stamping must do nothing, not even create the timelines
    // object.
    EC::stampOpacityAtTime(*fx.element, 500);
    EC::stampScaleAtTime(*fx.element, 500);
    EXPECT_FALSE(fx.element->timelines());

    fx.selectAnimation();
    ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 0.2, 0, false);
    ZLElementKeyframes::setOpacityAtTimeInMS(*fx.element, 1.0, 1000, false);
    ZLElementKeyframes::setXTranslationAtTimeInMS(*fx.element, 40, 1000, false);
    const auto opacity = fx.element->timelines()->opacity();
    const auto x = fx.element->timelines()->xPosition();
    // The interpolated values are read before stamping, because afterwards a keyframe sits at 500
    // ms and there is nothing left to compare it with.
    const double before = opacity->floatValueAtTimeInMS(500);
    const double xBefore = x->floatValueAtTimeInMS(500);

    EC::stampOpacityAtTime(*fx.element, 500);
    EC::stampTranslationAtTime(*fx.element, 500);
    // Keyframes at 0 and 1000 ms were there already, so the stamp makes three and sorts to index
    // 1.
    ASSERT_EQ(opacity->keyframesSortedByTime().size(), 3u);
    EXPECT_EQ(opacity->keyframesSortedByTime()[1]->timeInMS(), 500);
    EXPECT_NEAR(opacity->floatValueAtTimeInMS(500), before, 1e-6);
    EXPECT_NEAR(x->floatValueAtTimeInMS(500), xBefore, 1e-6);
    // The x position had a single keyframe at 1000 ms. The stamp at 500 ms makes two and comes
    // first.
    ASSERT_EQ(x->keyframesSortedByTime().size(), 2u);
    EXPECT_EQ(x->keyframesSortedByTime()[0]->timeInMS(), 500);
}

TEST(ZLElementConvenienceTest, StampingChildrenZOrderPinsTheCurrentOrder)
{
    ConvenienceFixture fx;
    auto group = ZLGroupElement::create();
    fx.project->canvas()->insertSubelement(group, 0);
    auto first = ZLElement::create();
    auto second = ZLElement::create();
    group->insertSubelement(first, 0);
    group->insertSubelement(second, 1);
    fx.selectAnimation();
    const auto timeline = group->timelines()->childrenZPositions();
    // The timeline has no keyframes yet, so this is the order of the subelements themselves, as
    // the last check spells out.
    const QStringList order = timeline->arrayValueAtTimeInMS(300);

    EC::stampChildrenZOrderAtTime(*group, 300);
    const auto keyframes = timeline->keyframesSortedByTime();
    // One keyframe shows that the stamp wrote at the requested time and nowhere else.
    ASSERT_EQ(keyframes.size(), 1u);
    EXPECT_EQ(keyframes[0]->timeInMS(), 300);
    EXPECT_EQ(timeline->arrayValueAtTimeInMS(300), order);
    EXPECT_EQ(order, (QStringList{first->identifier(), second->identifier()}));
}

TEST(ZLElementConvenienceTest, TreeWalksStopBelowTheCanvas)
{
    modeltest::ProjectFixture fx;
    auto a = fx.add(ZLGroupElement::create(), QStringLiteral("A"));
    auto b = fx.add(ZLGroupElement::create(), QStringLiteral("B"), a);
    auto e = fx.add(ZLElement::create(), QStringLiteral("E"), b);

    // Ancestors are listed from the outermost inwards, without the canvas and without the element
    // itself.
    EXPECT_EQ(EC::ancestorsToCanvas(*e), (std::vector<std::shared_ptr<ZLElement>>{a, b}));
    EXPECT_TRUE(EC::ancestorsToCanvas(*a).empty());
    EXPECT_TRUE(EC::ancestorsToCanvas(*fx.canvas()).empty());
    EXPECT_EQ(EC::nonLockedElementToHandle(*fx.canvas()), nullptr);
    EXPECT_EQ(EC::nonLockedElementToHandle(*e), e);

    b->setLocked(true); // locks E with it
    ASSERT_TRUE(e->locked());
    // E is locked through B, so the search climbs past both to A, the nearest unlocked ancestor.
    EXPECT_EQ(EC::nonLockedElementToHandle(*e), a);
    a->setLocked(true);
    // Once every ancestor below the canvas is locked the answer is null. The canvas is not offered
    // as a substitute.
    EXPECT_EQ(EC::nonLockedElementToHandle(*e), nullptr);

    // A detached subtree walks up to its own root.
    auto root = ZLGroupElement::create();
    auto child = ZLGroupElement::create();
    auto leaf = ZLElement::create();
    root->insertSubelement(child, 0);
    child->insertSubelement(leaf, 0);
    // There is no canvas to stop at, so the topmost group is included in the list.
    EXPECT_EQ(EC::ancestorsToCanvas(*leaf), (std::vector<std::shared_ptr<ZLElement>>{root, child}));
}

TEST(ZLElementConvenienceTest, MediaTimeConversions)
{
    // A third of a second is 333.33 ms and gives 333. The negative case gives -333 and not -334,
    // so values are not rounded downwards. An invalid time counts as 0. 2^40 seconds is far more
    // milliseconds than an int32_t can hold, so the result is clamped to the maximum instead of
    // wrapping.
    const struct {
        MediaTime time;
        double seconds;
        int32_t ms;
    } cases[] = {
        {MediaTime(1500, 1000), 1.5, 1500},
        {MediaTime(1, 3), 1.0 / 3.0, 333},
        {MediaTime(-1, 3), -1.0 / 3.0, -333},
        {MediaTime::invalid(), 0.0, 0},
        {MediaTime(int64_t(1) << 40, 1), double(int64_t(1) << 40), std::numeric_limits<int32_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(EC::asTimeInterval(c.time), c.seconds);
        EXPECT_EQ(EC::inMS(c.time), c.ms);
    }
    EXPECT_EQ(EC::inMS(MediaTime::positiveInfinity()), std::numeric_limits<int32_t>::max());
}

TEST(ZLElementConvenienceTest, CodeFriendlyNamesAreScriptIdentifiers)
{
    // The web export's identifier rule (tested in full with the web export's values).
    EXPECT_EQ(gsap_codeFriendlyString(QStringLiteral("Walk cycle #2!")), QStringLiteral("walkCycle2"));
    // A name without letters or digits leaves nothing to build from, so callers must be ready for
    // an empty string.
    EXPECT_EQ(gsap_codeFriendlyString(QStringLiteral("--")), QString());
    ZLAnimation animation;
    animation.setName(QStringLiteral("Fade in/out"));
    // The slash separates words just as a space does, and the next word starts with a capital.
    EXPECT_EQ(EC::gsap_codeFriendlyName(animation), QStringLiteral("fadeInOut"));
}

} // namespace
