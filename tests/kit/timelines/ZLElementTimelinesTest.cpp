// The bundle of an element's eight timelines: orderings, durations, looping flags, attaching.
#include "TimelineFixture.h"

#include "kit/model/ZLElementKeyframes.h"

namespace {

using namespace timelinetest;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using Type = ZLKeyedPropertyType;

// Reduces timelines to their property types, so that a whole ordering can be compared in one
// expectation.
std::vector<Type> typesOf(const std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>& timelines)
{
    std::vector<Type> types;
    for (const auto& timeline : timelines)
        types.push_back(timeline->propertyType());
    return types;
}

TEST(ZLElementTimelines, NewBundle)
{
    const auto bundle = ZLElementTimelines::create();
    // Two different fixed orders of the same eight timelines: this one starts with the position,
    // the other with the rotation. Code that goes by index has to know which list it holds.
    EXPECT_EQ(typesOf(bundle->allTimelines()),
              (std::vector<Type> { Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation,
                                   Type::Opacity, Type::ChildrenZPositions, Type::ImageContents }));
    EXPECT_EQ(typesOf(bundle->allNonNilTimelines()),
              (std::vector<Type> { Type::Rotation, Type::Opacity, Type::ChildrenZPositions, Type::ImageContents,
                                   Type::XScale, Type::YScale, Type::XPosition, Type::YPosition }));
    // Links to element, project and animation come from attaching the bundle, so a new one has
    // none of them.
    for (const auto& timeline : bundle->allTimelines()) {
        EXPECT_TRUE(timeline->isEmpty());
        EXPECT_EQ(timeline->element(), nullptr);
        EXPECT_EQ(timeline->project(), nullptr);
        EXPECT_EQ(timeline->zlanimation(), nullptr);
    }
    // 0 is the duration of timelines without keyframes; a bundle with no timelines at all reports
    // -1, as the next test shows.
    EXPECT_EQ(bundle->maxDurationInMS(), 0);
    EXPECT_FALSE(bundle->hasLooping());
    EXPECT_FALSE(bundle->hasOnlyLooping());
}

TEST(ZLElementTimelines, DurationsAndLooping)
{
    const auto bundle = ZLElementTimelines::create();
    // One repeating timeline is enough for hasLooping(), even without keyframes, while
    // hasOnlyLooping() fails on the other seven.
    bundle->zRotation()->setRepeatBehavior(Repeat::Forever);
    EXPECT_TRUE(bundle->hasLooping());
    EXPECT_FALSE(bundle->hasOnlyLooping());

    bundle->xPosition()->setFloatPropertyValueAtTimeInMS(1, 1200);
    // Playing forward and back takes twice the 1200, so the export duration is 2400 and passes
    // opacity's 2000. The plain maximum ignores repeating and stays at 2000.
    bundle->xPosition()->setRepeatBehavior(Repeat::ForeverAutoreverse);
    bundle->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 2000);
    EXPECT_EQ(bundle->maxDurationInMS(), 2000);
    EXPECT_EQ(bundle->maxExportDurationInMS(), 2400);

    for (const auto& timeline : bundle->allTimelines())
        timeline->setRepeatBehavior(Repeat::Forever);
    EXPECT_TRUE(bundle->hasOnlyLooping());

    const auto empty = ZLElementTimelines::create();
    // Setting each of the eight timelines to null leaves a bundle that has none, a different case
    // from eight empty ones.
    for (auto setter : { &ZLElementTimelines::setXScale, &ZLElementTimelines::setYScale, &ZLElementTimelines::setXPosition,
                         &ZLElementTimelines::setYPosition, &ZLElementTimelines::setZRotation, &ZLElementTimelines::setOpacity,
                         &ZLElementTimelines::setChildrenZPositions, &ZLElementTimelines::setContents })
        (empty.get()->*setter)(nullptr);
    EXPECT_TRUE(empty->allTimelines().empty());
    EXPECT_EQ(empty->maxDurationInMS(), -1);
    EXPECT_FALSE(empty->hasLooping());
    // True because no timeline contradicts it, although hasLooping() is false. Being "only
    // looping" therefore does not imply that something loops.
    EXPECT_TRUE(empty->hasOnlyLooping());
}

class ZLElementTimelinesApplyTest : public TimelineFixture {};

TEST_F(ZLElementTimelinesApplyTest, AttachingLinksElementProjectAndShownAnimation)
{
    EXPECT_EQ(element->timelines(), bundle);
    for (const auto& timeline : bundle->allTimelines()) {
        EXPECT_EQ(timeline->element(), element);
        EXPECT_EQ(timeline->project(), project);
        EXPECT_EQ(timeline->zlanimation(), animation);
    }
    // The children-z-positions keyframes follow the children through the project.
    auto child = ZLElement::create();
    element->insertSubelement(child, 0);
    // "gone" is the identifier of no child. The update through the project drops it from the
    // keyframe and adds the child that is really there.
    bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "gone" }, 100);
    project->updateChildrenZPositionsForElement(element);
    EXPECT_EQ(bundle->childrenZPositions()->arrayValueAtTimeInMS(100), QStringList { child->identifier() });
}

// Showing an animation gives every element a bundle; of its timelines only the stacking order is
// made then. Each other one is made when first asked for, empty and linked as the stacking order
// is, and until then counts as the empty timeline it would be: no duration beyond 0, no looping,
// nothing among the timelines with keyframes, nothing written.
TEST_F(ZLElementTimelinesApplyTest, TimelinesAreMadeWhenFirstAskedForAndCountAsEmptyUntilThen)
{
    using Getter = const std::shared_ptr<ZLKeyedPropertyTimeline>& (ZLElementTimelines::*)() const;
    // The stacking order is missing from the rows because it already exists once the bundle is
    // attached, which the assertion after the table checks.
    const struct {
        Type type;
        Getter getter;
    } cases[] = {
        {Type::XPosition, &ZLElementTimelines::xPosition}, {Type::YPosition, &ZLElementTimelines::yPosition},
        {Type::XScale, &ZLElementTimelines::xScale},       {Type::YScale, &ZLElementTimelines::yScale},
        {Type::Rotation, &ZLElementTimelines::zRotation},  {Type::Opacity, &ZLElementTimelines::opacity},
        {Type::ImageContents, &ZLElementTimelines::contents},
    };
    ASSERT_NE(bundle->madeTimeline(Type::ChildrenZPositions), nullptr);
    // Each row writes one keyframe, 1000 later than the row before, so the time alone tells what
    // to expect. In the third row it is 3000: the longest duration so far is 2000 and two
    // timelines have keyframes.
    int32_t time = 1000;
    for (const auto& c : cases) {
        const std::string label = std::to_string(int(c.type));
        // madeTimeline() looks without making anything, whereas the getter makes the timeline.
        // This check has to come before the getter is called.
        ASSERT_EQ(bundle->madeTimeline(c.type), nullptr) << label;
        EXPECT_FALSE(bundle->hasOnlyLooping()) << label;
        EXPECT_EQ(bundle->maxDurationInMS(), time - 1000) << label;

        const auto timeline = (bundle.get()->*c.getter)();
        ASSERT_NE(timeline, nullptr) << label;
        EXPECT_EQ(bundle->madeTimeline(c.type), timeline) << label;
        // Asking again returns the same object. A second timeline would lose keyframes written to
        // the first.
        EXPECT_EQ((bundle.get()->*c.getter)(), timeline) << label;
        EXPECT_EQ(timeline->propertyType(), c.type) << label;
        EXPECT_TRUE(timeline->isEmpty()) << label;
        EXPECT_EQ(timeline->element(), element) << label;
        EXPECT_EQ(timeline->project(), project) << label;
        EXPECT_EQ(timeline->zlanimation(), animation) << label;
        // The timeline just made is still empty and must not be counted: 2 in the third row, not
        // 3.
        EXPECT_EQ(ZLElementKeyframes::nonEmptyTimelines(*element).size(), std::size_t(time - 1000) / 1000) << label;

        if (c.type == Type::ImageContents)
            timeline->setStringPropertyValueAtTimeInMS(QStringLiteral("picture"), time);
        else
            timeline->setFloatPropertyValueAtTimeInMS(0.5, time);
        EXPECT_EQ(bundle->maxDurationInMS(), time) << label;
        time += 1000;
    }
    // Seven rows wrote a keyframe each; the stacking order, the eighth timeline, is still empty.
    EXPECT_EQ(ZLElementKeyframes::nonEmptyTimelines(*element).size(), std::size_t(7));
    EXPECT_EQ(typesOf(bundle->allTimelines()).size(), std::size_t(8));
}

// Showing an animation on a canvas of many elements makes one timeline per element, the
// stacking order, and the animation written is the same as before it was shown.
TEST_F(ZLElementTimelinesApplyTest, ShowingAnAnimationMakesOnlyTheStackingOrders)
{
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (int i = 0; i < 50; ++i) {
        elements.push_back(ZLElement::create());
        project->canvas()->insertSubelement(elements.back(), 0);
    }
    // Taken before the animation is shown again, to be compared byte for byte at the end.
    const QByteArray written = animation->jsonData();
    // Deselecting first makes the next call a real change of selection, with all 50 new elements
    // already on the canvas.
    project->animationsManager()->setSelectedAnimation(nullptr);
    project->animationsManager()->setSelectedAnimation(animation);
    for (const auto& shown : elements) {
        const auto timelines = shown->timelines();
        ASSERT_NE(timelines, nullptr);
        int made = 0;
        // Counted with madeTimeline(), because the getters would make the very timelines whose
        // absence is being checked.
        for (const Type type : {Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation, Type::Opacity,
                                Type::ChildrenZPositions, Type::ImageContents})
            made += timelines->madeTimeline(type) ? 1 : 0;
        EXPECT_EQ(made, 1);
    }
    // The stacking orders made by showing the animation hold no keyframes, so the animation still
    // counts as having none.
    EXPECT_FALSE(animation->hasKeyframes());
    EXPECT_EQ(animation->jsonData(), written);
}

} // namespace
