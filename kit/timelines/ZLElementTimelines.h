#pragma once
// The eight property timelines of one element in one animation. The animation holds the
// bundles by element identifier; showing an animation links each element to its bundle
// weakly (applyToElement), through which the element reads values and writes keyframes.
#include <cstdint>
#include <memory>
#include <vector>

class ZLElement;
class ZLKeyedPropertyTimeline;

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
    // project's selected animation.
    void applyToElement(const std::shared_ptr<ZLElement>& element);

    // xPosition, yPosition, xScale, yScale, zRotation, opacity, childrenZPositions, contents;
    // a missing timeline is left out.
    std::vector<TimelinePtr> allTimelines() const;
    // zRotation, opacity, childrenZPositions, contents, xScale, yScale, xPosition, yPosition.
    std::vector<TimelinePtr> allNonNilTimelines() const;
    // Whether `test` holds for any (all) of those timelines, in that order, without copying them:
    // an animation asks this of every element for its duration.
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

    // Calls `visit` with each timeline there is, in the order of allTimelines(), without copying
    // them: showing an animation visits every timeline of every element.
    template <class Visit>
    void forEachTimeline(const Visit& visit) const
    {
        for (const TimelinePtr* timeline : {&m_xPosition, &m_yPosition, &m_xScale, &m_yScale, &m_zRotation, &m_opacity,
                                            &m_childrenZPositions, &m_contents}) {
            if (*timeline)
                visit(*timeline);
        }
    }

    // The longest durationInMS (exportDurationInMS) of the timelines; -1 without timelines.
    int32_t maxDurationInMS() const;
    int32_t maxExportDurationInMS() const;
    // Some timeline repeats forever (with or without autoreverse).
    bool hasLooping() const;
    // No timeline repeats never; true without timelines.
    bool hasOnlyLooping() const;

    const TimelinePtr& xScale() const { return m_xScale; }
    void setXScale(const TimelinePtr& timeline) { m_xScale = timeline; }
    const TimelinePtr& yScale() const { return m_yScale; }
    void setYScale(const TimelinePtr& timeline) { m_yScale = timeline; }
    const TimelinePtr& xPosition() const { return m_xPosition; }
    void setXPosition(const TimelinePtr& timeline) { m_xPosition = timeline; }
    const TimelinePtr& yPosition() const { return m_yPosition; }
    void setYPosition(const TimelinePtr& timeline) { m_yPosition = timeline; }
    const TimelinePtr& zRotation() const { return m_zRotation; }
    void setZRotation(const TimelinePtr& timeline) { m_zRotation = timeline; }
    const TimelinePtr& opacity() const { return m_opacity; }
    void setOpacity(const TimelinePtr& timeline) { m_opacity = timeline; }
    const TimelinePtr& childrenZPositions() const { return m_childrenZPositions; }
    void setChildrenZPositions(const TimelinePtr& timeline) { m_childrenZPositions = timeline; }
    const TimelinePtr& contents() const { return m_contents; }
    void setContents(const TimelinePtr& timeline) { m_contents = timeline; }

private:
    TimelinePtr m_xScale;
    TimelinePtr m_yScale;
    TimelinePtr m_xPosition;
    TimelinePtr m_yPosition;
    TimelinePtr m_zRotation;
    TimelinePtr m_opacity;
    TimelinePtr m_childrenZPositions;
    TimelinePtr m_contents;
};
