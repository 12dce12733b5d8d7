/*
 * Answers hit tests on the track column by turning y into a row and x into a time, then asking
 * that row's timeline for the keyframes around that time. The point queries go through
 * propertyRowAt, so a point outside the rows and a row without a timeline lead to the same empty
 * answer. The band query walks the rows itself and widens its time span separately for each of
 * them. The object holds only references to the rows and the time manager, so both must outlive
 * it.
 */
#include "app/timeline/ZLTimelineHitTester.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <algorithm>
#include <cmath>

ZLTimelineHitTester::ZLTimelineHitTester(const Rows& rows, double rowHeight,
                                         const ZLProjectTimeManager& timeManager)
    : m_rows(rows), m_rowHeight(rowHeight), m_timeManager(timeManager)
{
}

int ZLTimelineHitTester::rowAt(double y) const
{
    // Written as negated comparisons so that a NaN height or y is rejected too.
    if (!(m_rowHeight > 0.0) || !(y >= 0.0))
        return -1;
    // With rows 20 points high, y 45 floors to row 2. The bound is checked as a double before the
    // cast, so a huge y can't overflow the int.
    const double row = std::floor(y / m_rowHeight);
    return row < double(m_rows.size()) ? int(row) : -1;
}

std::shared_ptr<ZLKeyedPropertyTimeline> ZLTimelineHitTester::propertyRowAt(double y) const
{
    const int row = rowAt(y);
    return row < 0 ? nullptr : m_rows[size_t(row)];
}

int32_t ZLTimelineHitTester::timeAtX(double x) const
{
    return m_timeManager.msFromPointValue(x);
}

ZLTimelineHitTester::KeyframePtr ZLTimelineHitTester::keyframeAt(QPointF point) const
{
    const auto timeline = propertyRowAt(point.y());
    if (!timeline)
        return nullptr;
    KeyframePtr keyframe = timeline->keyframeClosestToTimeInMS(timeAtX(point.x()));
    if (!keyframe)
        return nullptr;
    // The mark's position is cut to a whole point first: a keyframe at 120.8 is hit from x 110 to
    // 130, both ends included.
    const double p = std::trunc(m_timeManager.pointValueFromMS(keyframe->timeInMS()));
    const bool near = p - keyframeTolerance <= point.x() && point.x() <= p + keyframeTolerance;
    return near ? keyframe : nullptr;
}

bool ZLTimelineHitTester::liveRecordAt(QPointF point) const
{
    const auto timeline = propertyRowAt(point.y());
    if (!timeline)
        return false;
    const int32_t t = timeAtX(point.x());
    const KeyframePtr before = timeline->keyframeAtOrBeforeTimeInMS(t);
    const KeyframePtr after = timeline->keyframeAtOrAfterTimeInMS(t);
    return before && after && before->liveRecorded() && after->liveRecorded();
}

int32_t ZLTimelineHitTester::liveRunStartInMS(const ZLPropertyKeyframe& keyframe) const
{
    const KeyframePtr first = keyframe.liveRecordedFirstKF();
    return first ? first->timeInMS() : keyframe.timeInMS();
}

int32_t ZLTimelineHitTester::liveRunEndInMS(const ZLPropertyKeyframe& keyframe) const
{
    if (const KeyframePtr last = keyframe.liveRecordedLastKF())
        return last->timeInMS();
    // The keyframe's own time is the floor, so a playhead to its left can't put the end before it.
    return std::max(keyframe.timeInMS(), m_timeManager.playheadPositionInMS());
}

std::vector<ZLTimelineHitTester::KeyframePtr> ZLTimelineHitTester::liveRecordedKeyframesAt(QPointF point) const
{
    if (!liveRecordAt(point))
        return {};
    const auto timeline = propertyRowAt(point.y());
    // liveRecordAt has already proved that the row has a timeline and a keyframe at or before this
    // time, hence no null checks.
    const KeyframePtr k = timeline->keyframeAtOrBeforeTimeInMS(timeAtX(point.x()));
    return timeline->keyframesBetweenStartTime(liveRunStartInMS(*k), liveRunEndInMS(*k));
}

ZLTimelineHitTester::KeyframePtr ZLTimelineHitTester::tweenbarAt(QPointF point) const
{
    const auto timeline = propertyRowAt(point.y());
    if (!timeline)
        return nullptr;
    // A tween bar belongs to the keyframe at its right end, so the search goes forward in time. An
    // Instant keyframe has no bar.
    KeyframePtr keyframe = timeline->keyframeAtOrAfterTimeInMS(timeAtX(point.x()));
    if (!keyframe || keyframe->easingMode() == ZLPropertyKeyframeEasingMode::Instant)
        return nullptr;
    return keyframe;
}

std::optional<std::set<ZLTimelineHitTester::KeyframePtr>>
ZLTimelineHitTester::keyframesIntersectedByRect(const QRectF& rect) const
{
    int top = rowAt(rect.top());
    int bottom = rowAt(rect.top() + rect.height());
    if (top < 0 && bottom < 0)
        return std::nullopt;
    // Here just one edge missed the rows, so the band is clipped to the first or last row.
    if (top < 0)
        top = 0;
    if (bottom < 0)
        bottom = int(m_rows.size()) - 1;
    const int32_t tolerance = m_timeManager.msFromPointValue(rubberBandTolerance);
    const int32_t s = timeAtX(rect.left());
    const int32_t e = timeAtX(rect.right());
    std::set<KeyframePtr> result;
    for (int row = top; row <= bottom; ++row) {
        const auto& timeline = m_rows[size_t(row)];
        if (!timeline)
            continue;
        KeyframePtr a = timeline->keyframeAtOrAfterTimeInMS(s);
        if (a && a->timeInMS() > e)
            a = nullptr;
        KeyframePtr b = timeline->keyframeAtOrBeforeTimeInMS(e);
        if (b && b->timeInMS() < s)
            b = nullptr;
        const KeyframePtr c = timeline->keyframeAtOrBeforeTimeInMS(s);
        const KeyframePtr d = timeline->keyframeAtOrAfterTimeInMS(e);
        // Kept in 64 bits because widening a time near the int32 limits would overflow; clamp32
        // brings the result back into range.
        int64_t lo = s;
        int64_t hi = e;
        // The tolerance catches marks that the band only partly covers: with 30 ms, a span of 500
        // to 800 becomes 470 to 830. A side whose neighbour is live recorded gets none.
        if (c && !c->liveRecorded())
            lo -= tolerance;
        if (d && !d->liveRecorded())
            hi += tolerance;
        // A recorded keyframe inside the band brings in the rest of its run: the first one
        // stretches the end of the span, the last one stretches its start.
        if (a && a->liveRecorded())
            hi = std::max<int64_t>(hi, liveRunEndInMS(*a));
        if (b && b->liveRecorded())
            lo = std::min<int64_t>(lo, liveRunStartInMS(*b));
        const auto clamp32 = [](int64_t v) {
            return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
        };
        for (const KeyframePtr& keyframe : timeline->keyframesBetweenStartTime(clamp32(lo), clamp32(hi)))
            result.insert(keyframe);
    }
    return result;
}

float ZLTimelineHitTester::offsetFromTopOfRow(QPointF point) const
{
    const int row = rowAt(point.y());
    if (row < 0)
        return 0.0f;
    return float(point.y() - row * m_rowHeight);
}
