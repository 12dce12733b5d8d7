#pragma once
// The eight property timelines of one element in one animation. The animation holds the
// bundles by element identifier; showing an animation links each element to its bundle
// weakly (applyToElement), through which the element reads values and writes keyframes.
//
// A bundle is made for every element the first time an animation is shown, so its timelines are
// made when first asked for: the stacking order at once (a child plays its parent's order), the
// seven others by their getters. A timeline not made yet is an empty one that nobody asked for;
// the visitors below pass it by, which is what they would do with an empty timeline.
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ZLAnimation;
class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProject;

class ZLElementTimelines : public std::enable_shared_from_this<ZLElementTimelines> {
public:
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

    // All eight timelines, empty, with no element, animation or project.
    ZLElementTimelines();
    ~ZLElementTimelines();
    static std::shared_ptr<ZLElementTimelines> create();

    ZLElementTimelines(const ZLElementTimelines&) = delete;
    ZLElementTimelines& operator=(const ZLElementTimelines&) = delete;

    // Links the element to this bundle and each timeline to the element, its project and the
    // project's selected animation (those made later too).
    void applyToElement(const std::shared_ptr<ZLElement>& element);
    // Gives every timeline, made or still to be made, the animation.
    void setAnimationOfTimelines(const std::shared_ptr<ZLAnimation>& animation);

    // xPosition, yPosition, xScale, yScale, zRotation, opacity, childrenZPositions, contents;
    // a missing timeline is left out.
    std::vector<TimelinePtr> allTimelines() const;
    // zRotation, opacity, childrenZPositions, contents, xScale, yScale, xPosition, yPosition.
    std::vector<TimelinePtr> allNonNilTimelines() const;
    // Whether `test` holds for any of the timelines made, in that order, without copying them:
    // an animation asks this of every element for its duration. `test` must not hold for an
    // empty timeline, which a timeline not made yet is.
    template <class Test>
    bool anyTimeline(const Test& test) const
    {
        for (const TimelinePtr* timeline : {&m_zRotation, &m_opacity, &m_childrenZPositions, &m_contents, &m_xScale,
                                            &m_yScale, &m_xPosition, &m_yPosition}) {
            if (*timeline && test(*timeline))
                return true;
        }
        return false;
    }
    // Calls `visit` with each timeline made, in the order of allTimelines(), without copying
    // them or making the others: showing an animation visits every timeline of every element,
    // and one not made yet has no keyframes to play.
    template <class Visit>
    void forEachTimeline(const Visit& visit) const
    {
        for (const TimelinePtr* timeline : {&m_xPosition, &m_yPosition, &m_xScale, &m_yScale, &m_zRotation, &m_opacity,
                                            &m_childrenZPositions, &m_contents}) {
            if (*timeline)
                visit(*timeline);
        }
    }
    // The timeline of the type if it was made or set (nullptr otherwise), without making it.
    const TimelinePtr& madeTimeline(ZLKeyedPropertyType type) const;
    // Whether the type has a timeline, made or still to be made: only one set to none has not.
    bool hasTimeline(ZLKeyedPropertyType type) const { return !isDecided(type) || slot(type); }
    // The value at the time of the float timeline of the type, read without making it (one not
    // made yet is empty: it shows the element's setup value); nullopt where the type was set to
    // no timeline. Showing a selected element still at a time reads six of these.
    std::optional<double> floatValueAtTimeInMS(ZLKeyedPropertyType type, int32_t timeInMS) const;

    // The longest durationInMS (exportDurationInMS) of the timelines; -1 without timelines.
    int32_t maxDurationInMS() const;
    int32_t maxExportDurationInMS() const;
    // Some timeline repeats forever (with or without autoreverse).
    bool hasLooping() const;
    // No timeline repeats never; true without timelines.
    bool hasOnlyLooping() const;

    const TimelinePtr& xScale() const { return timeline(ZLKeyedPropertyType::XScale); }
    void setXScale(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::XScale, timeline); }
    const TimelinePtr& yScale() const { return timeline(ZLKeyedPropertyType::YScale); }
    void setYScale(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::YScale, timeline); }
    const TimelinePtr& xPosition() const { return timeline(ZLKeyedPropertyType::XPosition); }
    void setXPosition(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::XPosition, timeline); }
    const TimelinePtr& yPosition() const { return timeline(ZLKeyedPropertyType::YPosition); }
    void setYPosition(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::YPosition, timeline); }
    const TimelinePtr& zRotation() const { return timeline(ZLKeyedPropertyType::Rotation); }
    void setZRotation(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::Rotation, timeline); }
    const TimelinePtr& opacity() const { return timeline(ZLKeyedPropertyType::Opacity); }
    void setOpacity(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::Opacity, timeline); }
    const TimelinePtr& childrenZPositions() const { return timeline(ZLKeyedPropertyType::ChildrenZPositions); }
    void setChildrenZPositions(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::ChildrenZPositions, timeline); }
    const TimelinePtr& contents() const { return timeline(ZLKeyedPropertyType::ImageContents); }
    void setContents(const TimelinePtr& timeline) { set(ZLKeyedPropertyType::ImageContents, timeline); }

private:
    // The slot of a type, and whether it was made or set (then it holds what it holds, also null).
    TimelinePtr& slot(ZLKeyedPropertyType type) const;
    bool isDecided(ZLKeyedPropertyType type) const { return m_decided & bit(type); }
    // Every timeline was made or set.
    bool allMade() const;
    static unsigned bit(ZLKeyedPropertyType type) { return 1u << unsigned(type); }
    // The timeline of the type, made now, empty and linked as applyToElement linked the others, if
    // it was neither made nor set before.
    const TimelinePtr& timeline(ZLKeyedPropertyType type) const;
    void set(ZLKeyedPropertyType type, const TimelinePtr& timeline);

    mutable TimelinePtr m_xScale;
    mutable TimelinePtr m_yScale;
    mutable TimelinePtr m_xPosition;
    mutable TimelinePtr m_yPosition;
    mutable TimelinePtr m_zRotation;
    mutable TimelinePtr m_opacity;
    mutable TimelinePtr m_childrenZPositions;
    mutable TimelinePtr m_contents;
    mutable unsigned m_decided = 0;
    // What the timelines made later are linked to.
    std::weak_ptr<ZLElement> m_element;
    std::weak_ptr<ZLProject> m_project;
    std::weak_ptr<ZLAnimation> m_animation;
};
