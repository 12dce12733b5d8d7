/*
 * Builds a track's timeline as a list of segments ordered by destination start, without touching
 * any media data. Both inserts check their arguments, then call openGap to split and push back
 * what lies at or after the insertion point; only then does a new segment go into the hole, while
 * an empty range just raises m_emptyEnd. Gaps are not stored as segments: they are the space left
 * between them, and m_emptyEnd keeps a trailing one in the track's duration. Sums and differences
 * go through combined, which gives the invalid time instead of wrapping round.
 */
#include "platform/av/MediaComposition.h"

#include "platform/av/MediaError.h"

#include <algorithm>
#include <numeric>

namespace platform {

namespace {

// Both times on one timescale: the least common multiple when it fits, else the finer one
// (rounded). Answers false when either time is not numeric or a value no longer fits.
bool onCommonTimescale(const MediaTime& a, const MediaTime& b, MediaTime& outA, MediaTime& outB)
{
    if (!a.isNumeric() || !b.isNumeric())
        return false;
    const int64_t lcm = std::lcm(int64_t(a.timescale()), int64_t(b.timescale()));
    // The common multiple keeps both values exact: 1/600 and 1/1000 become 5/3000 and 3/3000. Two
    // large timescales can have a multiple beyond 32 bits; the time on the coarser one is then
    // rounded.
    const int32_t timescale = lcm <= INT32_MAX ? int32_t(lcm) : std::max(a.timescale(), b.timescale());
    outA = a.convertedToTimescale(timescale);
    outB = b.convertedToTimescale(timescale);
    return outA.isNumeric() && outB.isNumeric();
}

MediaTime combined(const MediaTime& a, const MediaTime& b, bool subtract)
{
    MediaTime x;
    MediaTime y;
    if (!onCommonTimescale(a, b, x, y))
        return MediaTime::invalid();
    int64_t value = 0;
    const bool overflow = subtract ? __builtin_sub_overflow(x.value(), y.value(), &value)
                                   : __builtin_add_overflow(x.value(), y.value(), &value);
    return overflow ? MediaTime::invalid() : MediaTime(value, x.timescale());
}

} // namespace

MediaTime addTimes(const MediaTime& a, const MediaTime& b)
{
    return combined(a, b, false);
}

MediaTime subtractTimes(const MediaTime& a, const MediaTime& b)
{
    return combined(a, b, true);
}

bool MediaTimeRange::isValid() const
{
    // The end is tested too, since two numeric times can add up to one that no longer fits.
    return start.isNumeric() && duration.isNumeric() && start >= MediaTime::zero()
        && duration >= MediaTime::zero() && end().isNumeric();
}

void MediaCompositionTrack::insertTimeRange(const MediaTimeRange& sourceRange,
                                            const std::shared_ptr<const MediaAsset>& asset, const MediaTime& at)
{
    if (!asset)
        throw MediaError(QStringLiteral("Can't insert a time range without an asset"));
    if (!sourceRange.isValid())
        throw MediaError(QStringLiteral("Can't insert the invalid time range %1 + %2")
                             .arg(sourceRange.start.debugDescription(), sourceRange.duration.debugDescription()));
    if (!at.isNumeric() || at < MediaTime::zero())
        throw MediaError(QStringLiteral("Can't insert at the time %1").arg(at.debugDescription()));
    const MediaTime assetDuration = asset->duration();
    // Invalid sorts above every numeric time, so the comparison alone would accept an asset whose
    // duration is unknown.
    if (!assetDuration.isNumeric() || sourceRange.end() > assetDuration)
        throw MediaError(QStringLiteral("The time range ends at %1, after the end of %2")
                             .arg(sourceRange.end().debugDescription(), asset->path()));
    if (sourceRange.duration == MediaTime::zero())
        return;

    openGap(at, sourceRange.duration);
    // openGap has already moved the segments that started at `at`, so this position lies between
    // the earlier part and the moved ones, and the order holds.
    const auto position = std::upper_bound(m_segments.begin(), m_segments.end(), at,
                                           [](const MediaTime& time, const MediaCompositionSegment& segment) {
                                               return time < segment.destinationStart;
                                           });
    m_segments.insert(position, {asset, sourceRange, at});
}

void MediaCompositionTrack::insertEmptyTimeRange(const MediaTimeRange& range)
{
    if (!range.isValid())
        throw MediaError(QStringLiteral("Can't insert the invalid empty range %1 + %2")
                             .arg(range.start.debugDescription(), range.duration.debugDescription()));
    if (range.duration == MediaTime::zero())
        return;
    openGap(range.start, range.duration);
    m_emptyEnd = std::max(m_emptyEnd, range.end());
}

void MediaCompositionTrack::openGap(const MediaTime& at, const MediaTime& duration)
{
    std::vector<MediaCompositionSegment> result;
    result.reserve(m_segments.size() + 1);
    for (const MediaCompositionSegment& segment : m_segments) {
        const MediaTime end = segment.destinationEnd();
        if (end <= at) {
            result.push_back(segment);
            continue;
        }
        MediaCompositionSegment later = segment;
        if (segment.destinationStart < at) {
            // Split: the part before `at` stays, the rest moves back with everything later.
            const MediaTime before = subtractTimes(at, segment.destinationStart);
            // Inserting 2 s at 1 s into a segment that plays source 10 to 14 s from 0 s leaves
            // source 10 to 11 s at 0 s; the rest, 11 to 14 s, starts at 3 s.
            result.push_back({segment.asset, {segment.source.start, before}, segment.destinationStart});
            later.source = {addTimes(segment.source.start, before), subtractTimes(segment.source.duration, before)};
            later.destinationStart = at;
        }
        later.destinationStart = addTimes(later.destinationStart, duration);
        if (!later.destinationStart.isNumeric())
            throw MediaError(QStringLiteral("The track grows beyond the longest time it can hold"));
        result.push_back(later);
    }
    // An empty stretch that reaches past `at` grows like the segments: with its end at 5 s, 2 s
    // inserted at 3 s move it to 7 s.
    if (m_emptyEnd > at) {
        const MediaTime movedEnd = addTimes(m_emptyEnd, duration);
        if (!movedEnd.isNumeric())
            throw MediaError(QStringLiteral("The track grows beyond the longest time it can hold"));
        m_emptyEnd = movedEnd;
    }
    // Both overflow errors are thrown before a member changes, so they leave the track as it was.
    m_segments = std::move(result);
}

MediaTime MediaCompositionTrack::duration() const
{
    const MediaTime segmentsEnd = m_segments.empty() ? MediaTime::zero() : m_segments.back().destinationEnd();
    return std::max(segmentsEnd, m_emptyEnd);
}

} // namespace platform
