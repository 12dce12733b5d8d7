/*
 * Keeps one element's eight property timelines and makes them on demand. A bit per type in
 * m_decided tells a type nobody asked for from one already made or set, because a decided slot may
 * hold null. The getters run through timeline(), which creates and links what is missing, while
 * the duration and loop queries look just at filled slots and treat undecided types as empty.
 * applyToElement stores weak links to element, project and animation, and timeline() uses them for
 * timelines made later. Const getters change the mutable slots without a lock, so reading through
 * them counts as writing.
 */
#include "kit/timelines/ZLElementTimelines.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyframeList.h"
#include "kit/timelines/ZLTimelineModelAccess.h"
#include "kit/utilities/ZLBlockPool.h"

#include <algorithm>

namespace {

constexpr ZLKeyedPropertyType kTypes[] = {ZLKeyedPropertyType::XPosition, ZLKeyedPropertyType::YPosition,
                                          ZLKeyedPropertyType::XScale,    ZLKeyedPropertyType::YScale,
                                          ZLKeyedPropertyType::Rotation,  ZLKeyedPropertyType::Opacity,
                                          ZLKeyedPropertyType::ChildrenZPositions, ZLKeyedPropertyType::ImageContents};

unsigned allTypesBits()
{
    unsigned bits = 0;
    for (const ZLKeyedPropertyType type : kTypes)
        bits |= 1u << unsigned(type);
    return bits;
}

} // namespace

ZLElementTimelines::ZLElementTimelines()
{
    // A child plays its parent's stacking order through its own timeline of it: made at once, so
    // that the visitors never pass by a timeline that plays something.
    (void)childrenZPositions();
}

ZLElementTimelines::~ZLElementTimelines() = default;

// Shared ownership matters here: applyToElement calls shared_from_this(), which throws for a
// bundle that no shared_ptr owns.
std::shared_ptr<ZLElementTimelines> ZLElementTimelines::create()
{
    return makePooledShared<ZLElementTimelines>();
}

ZLElementTimelines::TimelinePtr& ZLElementTimelines::slot(ZLKeyedPropertyType type) const
{
    switch (type) {
    case ZLKeyedPropertyType::XScale:
        return m_xScale;
    case ZLKeyedPropertyType::YScale:
        return m_yScale;
    case ZLKeyedPropertyType::XPosition:
        return m_xPosition;
    case ZLKeyedPropertyType::YPosition:
        return m_yPosition;
    case ZLKeyedPropertyType::Rotation:
        return m_zRotation;
    case ZLKeyedPropertyType::Opacity:
        return m_opacity;
    case ZLKeyedPropertyType::ChildrenZPositions:
        return m_childrenZPositions;
    case ZLKeyedPropertyType::ImageContents:
    // A type other than the eight in kTypes lands on the contents slot too, so callers must pass
    // one of the eight.
    default:
        return m_contents;
    }
}

bool ZLElementTimelines::allMade() const
{
    static const unsigned all = allTypesBits();
    return (m_decided & all) == all;
}

const ZLElementTimelines::TimelinePtr& ZLElementTimelines::madeTimeline(ZLKeyedPropertyType type) const
{
    return slot(type);
}

std::optional<double> ZLElementTimelines::floatValueAtTimeInMS(ZLKeyedPropertyType type, int32_t timeInMS) const
{
    // Gives the number an empty timeline would give, without creating one. The locked temporary
    // lives until the end of the full expression, so the raw element pointer stays valid during
    // the call.
    if (!isDecided(type))
        return ZLKeyedPropertyTimeline::floatValueWithoutKeyframes(m_element.lock().get(), type);
    const TimelinePtr& made = slot(type);
    if (!made)
        return std::nullopt;
    return made->floatValueAtTimeInMS(timeInMS);
}

const ZLElementTimelines::TimelinePtr& ZLElementTimelines::timeline(ZLKeyedPropertyType type) const
{
    TimelinePtr& timeline = slot(type);
    if (!isDecided(type)) {
        m_decided |= bit(type);
        // Before applyToElement has run, these weak links lock to null and the timeline is made
        // unlinked, as happens in the constructor. It is linked later, when applyToElement visits
        // the filled slots.
        const std::shared_ptr<ZLElement> element = m_element.lock();
        timeline = ZLKeyedPropertyTimeline::create(element, type, m_animation.lock());
        timeline->setProject(m_project.lock());
    }
    return timeline;
}

void ZLElementTimelines::set(ZLKeyedPropertyType type, const TimelinePtr& timeline)
{
    // Setting null is a decision as well: the getter then returns null instead of making a
    // timeline, and hasTimeline() answers false.
    m_decided |= bit(type);
    slot(type) = timeline;
    ZLKeyframeList::noteChange();
}

void ZLElementTimelines::applyToElement(const std::shared_ptr<ZLElement>& element)
{
    if (!element)
        return;
    ZLTimelineModelAccess::linkElementToTimelines(*element, shared_from_this());
    // An element without a project gives null for project and animation, and both nulls are passed
    // on to the timelines already made.
    const auto project = ZLTimelineModelAccess::projectOfElement(*element);
    const auto animation = project ? ZLTimelineModelAccess::selectedAnimation(*project) : nullptr;
    m_element = element;
    m_project = project;
    m_animation = animation;
    forEachTimeline([&](const TimelinePtr& timeline) {
        timeline->setElement(element);
        timeline->setProject(project);
        timeline->setZlanimation(animation);
    });
}

void ZLElementTimelines::setAnimationOfTimelines(const std::shared_ptr<ZLAnimation>& animation)
{
    m_animation = animation;
    forEachTimeline([&](const TimelinePtr& timeline) { timeline->setZlanimation(animation); });
}

std::vector<ZLElementTimelines::TimelinePtr> ZLElementTimelines::allTimelines() const
{
    std::vector<TimelinePtr> timelines;
    timelines.reserve(8);
    for (const ZLKeyedPropertyType type : kTypes) {
        if (const TimelinePtr& made = timeline(type))
            timelines.push_back(made);
    }
    return timelines;
}

std::vector<ZLElementTimelines::TimelinePtr> ZLElementTimelines::allNonNilTimelines() const
{
    // anyTimeline passes over empty slots, so the missing timelines are made first. The callback
    // below returns false to keep the walk going to the last slot.
    for (const ZLKeyedPropertyType type : kTypes)
        (void)timeline(type);
    std::vector<TimelinePtr> timelines;
    anyTimeline([&](const TimelinePtr& timeline) {
        timelines.push_back(timeline);
        return false;
    });
    return timelines;
}

int32_t ZLElementTimelines::maxDurationInMS() const
{
    // A timeline not made yet is empty: it lasts 0 ms.
    int32_t duration = allMade() ? -1 : 0;
    // With timelines of 0 and 1200 ms the answer is 1200. If the eight types were all set to null,
    // nothing raises the start value and -1 remains.
    anyTimeline([&](const TimelinePtr& timeline) {
        duration = std::max(duration, timeline->durationInMS());
        return false;
    });
    return duration;
}

int32_t ZLElementTimelines::maxExportDurationInMS() const
{
    // A timeline not made yet is empty: it lasts 0 ms.
    int32_t duration = allMade() ? -1 : 0;
    // Differs from maxDurationInMS in that an autoreversing timeline counts there and back: a span
    // of 1000 ms enters as 2000.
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
    // A timeline not made yet is empty, and an empty timeline repeats never.
    return allMade() && !anyTimeline([](const TimelinePtr& timeline) {
        return timeline->repeatBehavior() == ZLKeyedPropertyTimelineRepeatBehavior::Never;
    });
}
