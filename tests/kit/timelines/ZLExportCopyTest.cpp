// The export helpers are reachable only for timelines of an export copy of a project.
#include "TimelineFixture.h"

#include "kit/timelines/ZLExportCopy.h"

#include <stdexcept>

// Stands in for the project's deep copy, which is the only maker of export copies.
class ZLExportCopyTesting {
public:
    static ZLExportCopy copyOf(const std::shared_ptr<ZLProject>& project) { return ZLExportCopy(project); }
};

namespace {

using namespace timelinetest;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;

class ZLExportCopyTest : public TimelineFixture {};

TEST_F(ZLExportCopyTest, TimelinesOfAnotherProjectAreRefused)
{
    const auto otherProject = ZLProject::newProjectForDocument(nullptr);
    const ZLExportCopy copy = ZLExportCopyTesting::copyOf(otherProject);
    EXPECT_FALSE(copy.ownsTimeline(*bundle->xScale()));
    EXPECT_THROW(copy.timeline(bundle->xScale()), std::invalid_argument);
    // A timeline linked to nothing cannot be shown to belong to the copy either.
    EXPECT_THROW(copy.timeline(ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::Opacity, nullptr)),
                 std::invalid_argument);
    EXPECT_THROW(copy.timeline(nullptr), std::invalid_argument);
    // Linked to the copy through its project but to the user's project through its element.
    auto mixed = ZLKeyedPropertyTimeline::create(element, ZLKeyedPropertyType::Opacity, nullptr);
    mixed->setProject(otherProject);
    EXPECT_FALSE(copy.ownsTimeline(*mixed));
}

TEST_F(ZLExportCopyTest, HelpersOnTimelinesOfTheCopy)
{
    const ZLExportCopy copy = ZLExportCopyTesting::copyOf(project);
    element->setScale(QPointF(1.5, 1.5));
    const auto scale = copy.timeline(bundle->xScale());
    EXPECT_TRUE(scale.EXPORT_isNonChanging());
    bundle->xScale()->setFloatPropertyValueAtTimeInMS(3.0, 1000);
    EXPECT_FALSE(scale.EXPORT_isNonChanging());
    EXPECT_EQ(scale.EXPORT_propertyTypeAsString(), "CGFloat");
    EXPECT_EQ(scale.EXPORT_propertyValueAsStringAtTimeInMS(1000), "3.000");

    const auto position = copy.timeline(bundle->xPosition());
    bundle->xPosition()->setFloatPropertyValueAtTimeInMS(0.0, 400);
    EXPECT_TRUE(position.EXPORT_isNonChanging());
    EXPECT_TRUE(position.EXPORT_allKeyframeValuesEqualFloat(0.0));
    EXPECT_FALSE(position.EXPORT_allKeyframeValuesEqualFloat(0.001));

    // Extending to a duration writes the value at the time; repeating timelines stay as they are.
    scale.EXPORT_setDurationInTimeInMS(2500);
    EXPECT_EQ(bundle->xScale()->durationInMS(), 2500);
    EXPECT_DOUBLE_EQ(bundle->xScale()->floatValueAtTimeInMS(2500), 3.0);
    bundle->xPosition()->setRepeatBehavior(Repeat::Forever);
    position.EXPORT_setDurationInTimeInMS(2500);
    EXPECT_EQ(bundle->xPosition()->durationInMS(), 400);

    const auto order = copy.timeline(bundle->childrenZPositions());
    bundle->childrenZPositions()->setArrayPropertyValueAtTimeInMS({ "B", "A" }, 10);
    order.EXPORT_setDurationInTimeInMS(2500);
    EXPECT_EQ(bundle->childrenZPositions()->durationInMS(), 10);
    EXPECT_EQ(order.EXPORT_propertyTypeAsString(), "NSArray *");
    EXPECT_EQ(order.EXPORT_propertyValueAsStringAtTimeInMS(10), "(\n    B,\n    A\n)");
    EXPECT_FALSE(order.EXPORT_isNonChanging());

    const auto contents = copy.timeline(bundle->contents());
    bundle->contents()->setStringPropertyValueAtTimeInMS("IMG", 10);
    EXPECT_EQ(contents.EXPORT_propertyTypeAsString(), "NSString *");
    EXPECT_TRUE(contents.EXPORT_allKeyframeValuesEqualString("IMG"));
    contents.EXPORT_setDurationInTimeInMS(2500);
    EXPECT_EQ(bundle->contents()->stringValueAtTimeInMS(2500), "IMG");
    EXPECT_EQ(bundle->contents()->durationInMS(), 2500);
}

} // namespace
