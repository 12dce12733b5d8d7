// The bundle of an element's eight timelines: orderings, durations, looping flags, attaching.
#include "TimelineFixture.h"

namespace {

using namespace timelinetest;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using Type = ZLKeyedPropertyType;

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
    EXPECT_EQ(typesOf(bundle->allTimelines()),
              (std::vector<Type> { Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation,
                                   Type::Opacity, Type::ChildrenZPositions, Type::ImageContents }));
    EXPECT_EQ(typesOf(bundle->allNonNilTimelines()),
              (std::vector<Type> { Type::Rotation, Type::Opacity, Type::ChildrenZPositions, Type::ImageContents,
                                   Type::XScale, Type::YScale, Type::XPosition, Type::YPosition }));
    for (const auto& timeline : bundle->allTimelines()) {
        EXPECT_TRUE(timeline->isEmpty());
        EXPECT_EQ(timeline->element(), nullptr);
        EXPECT_EQ(timeline->project(), nullptr);
        EXPECT_EQ(timeline->zlanimation(), nullptr);
    }
    EXPECT_EQ(bundle->maxDurationInMS(), 0);
    EXPECT_FALSE(bundle->hasLooping());
    EXPECT_FALSE(bundle->hasOnlyLooping());
}

TEST(ZLElementTimelines, DurationsAndLooping)
{
    const auto bundle = ZLElementTimelines::create();
    bundle->zRotation()->setRepeatBehavior(Repeat::Forever);
    EXPECT_TRUE(bundle->hasLooping());
    EXPECT_FALSE(bundle->hasOnlyLooping());

    bundle->xPosition()->setFloatPropertyValueAtTimeInMS(1, 1200);
    bundle->xPosition()->setRepeatBehavior(Repeat::ForeverAutoreverse);
    bundle->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 2000);
    EXPECT_EQ(bundle->maxDurationInMS(), 2000);
    EXPECT_EQ(bundle->maxExportDurationInMS(), 2400);

    for (const auto& timeline : bundle->allTimelines())
        timeline->setRepeatBehavior(Repeat::Forever);
    EXPECT_TRUE(bundle->hasOnlyLooping());

    const auto empty = ZLElementTimelines::create();
    for (auto setter : { &ZLElementTimelines::setXScale, &ZLElementTimelines::setYScale, &ZLElementTimelines::setXPosition,
                         &ZLElementTimelines::setYPosition, &ZLElementTimelines::setZRotation, &ZLElementTimelines::setOpacity,
                         &ZLElementTimelines::setChildrenZPositions, &ZLElementTimelines::setContents })
        (empty.get()->*setter)(nullptr);
    EXPECT_TRUE(empty->allTimelines().empty());
    EXPECT_EQ(empty->maxDurationInMS(), -1);
    EXPECT_FALSE(empty->hasLooping());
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
    bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "gone" }, 100);
    project->updateChildrenZPositionsForElement(element);
    EXPECT_EQ(bundle->childrenZPositions()->arrayValueAtTimeInMS(100), QStringList { child->identifier() });
}

} // namespace
