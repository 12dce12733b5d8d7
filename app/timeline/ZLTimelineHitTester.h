#pragma once
// What lies under a point of the track column: the keyframe within 10 points, the tween bar,
// a live-recorded run and its keyframes, and the keyframes inside a rubber band. Points are in
// the track table's coordinates (x 0 is time 0, rows stacked downward from y 0). Element rows
// hold a null timeline and are never hit.
#include <QPointF>
#include <QRectF>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ZLKeyedPropertyTimeline;
class ZLProjectTimeManager;
class ZLPropertyKeyframe;

class ZLTimelineHitTester {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
    using Rows = std::vector<std::shared_ptr<ZLKeyedPropertyTimeline>>;

    static constexpr double keyframeTolerance = 10.0;
    static constexpr double rubberBandTolerance = 5.625; // half a keyframe mark, in points

    ZLTimelineHitTester(const Rows& rows, double rowHeight, const ZLProjectTimeManager& timeManager);

    // Row index at y, -1 outside the rows.
    int rowAt(double y) const;
    KeyframePtr keyframeAt(QPointF point) const;
    bool liveRecordAt(QPointF point) const;
    std::vector<KeyframePtr> liveRecordedKeyframesAt(QPointF point) const;
    KeyframePtr tweenbarAt(QPointF point) const;
    // Nothing when neither corner row exists.
    std::optional<std::set<KeyframePtr>> keyframesIntersectedByRect(const QRectF& rect) const;
    float offsetFromTopOfRow(QPointF point) const;

    // The end of a live-recorded run; a run still being recorded has no closing keyframe yet
    // and reaches the playhead.
    int32_t liveRunEndInMS(const ZLPropertyKeyframe& keyframe) const;
    int32_t liveRunStartInMS(const ZLPropertyKeyframe& keyframe) const;

private:
    std::shared_ptr<ZLKeyedPropertyTimeline> propertyRowAt(double y) const;
    int32_t timeAtX(double x) const;

    const Rows& m_rows;
    double m_rowHeight;
    const ZLProjectTimeManager& m_timeManager;
};
