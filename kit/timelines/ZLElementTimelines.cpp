#include "kit/timelines/ZLElementTimelines.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLTimelineModelAccess.h"
#include "kit/utilities/ZLBlockPool.h"

#include <algorithm>

namespace {

std::shared_ptr<ZLKeyedPropertyTimeline> unattachedTimeline(ZLKeyedPropertyType type)
{
    return ZLKeyedPropertyTimeline::create(nullptr, type, nullptr);
}

} // namespace

ZLElementTimelines::ZLElementTimelines()
    : m_xScale(unattachedTimeline(ZLKeyedPropertyType::XScale))
    , m_yScale(unattachedTimeline(ZLKeyedPropertyType::YScale))
    , m_xPosition(unattachedTimeline(ZLKeyedPropertyType::XPosition))
    , m_yPosition(unattachedTimeline(ZLKeyedPropertyType::YPosition))
    , m_zRotation(unattachedTimeline(ZLKeyedPropertyType::Rotation))
    , m_opacity(unattachedTimeline(ZLKeyedPropertyType::Opacity))
    , m_childrenZPositions(unattachedTimeline(ZLKeyedPropertyType::ChildrenZPositions))
    , m_contents(unattachedTimeline(ZLKeyedPropertyType::ImageContents))
{
}

ZLElementTimelines::~ZLElementTimelines() = default;

std::shared_ptr<ZLElementTimelines> ZLElementTimelines::create()
{
    return makePooledShared<ZLElementTimelines>();
}

void ZLElementTimelines::applyToElement(const std::shared_ptr<ZLElement>& element)
{
    if (!element)
        return;
    ZLTimelineModelAccess::linkElementToTimelines(*element, shared_from_this());
    const auto project = ZLTimelineModelAccess::projectOfElement(*element);
    const auto animation = project ? ZLTimelineModelAccess::selectedAnimation(*project) : nullptr;
    forEachTimeline([&](const TimelinePtr& timeline) {
        timeline->setElement(element);
        timeline->setProject(project);
        timeline->setZlanimation(animation);
    });
}

std::vector<ZLElementTimelines::TimelinePtr> ZLElementTimelines::allTimelines() const
{
    std::vector<TimelinePtr> timelines;
    timelines.reserve(8);
    forEachTimeline([&](const TimelinePtr& timeline) { timelines.push_back(timeline); });
    return timelines;
}

std::vector<ZLElementTimelines::TimelinePtr> ZLElementTimelines::allNonNilTimelines() const
{
    std::vector<TimelinePtr> timelines;
    anyTimeline([&](const TimelinePtr& timeline) {
        timelines.push_back(timeline);
        return false;
    });
    return timelines;
}

int32_t ZLElementTimelines::maxDurationInMS() const
{
    int32_t duration = -1;
    anyTimeline([&](const TimelinePtr& timeline) {
        duration = std::max(duration, timeline->durationInMS());
        return false;
    });
    return duration;
}

int32_t ZLElementTimelines::maxExportDurationInMS() const
{
    int32_t duration = -1;
    anyTimeline([&](const TimelinePtr& timeline) {
        duration = std::max(duration, timeline->exportDurationInMS());
        return false;
    });
    return duration;
}

bool ZLElementTimelines::hasLooping() const
{
    return anyTimeline([](const TimelinePtr& timeline) { return timeline->repeats(); });
}

bool ZLElementTimelines::hasOnlyLooping() const
{
    return !anyTimeline([](const TimelinePtr& timeline) {
        return timeline->repeatBehavior() == ZLKeyedPropertyTimelineRepeatBehavior::Never;
    });
}
