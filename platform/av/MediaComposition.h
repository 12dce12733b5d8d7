#pragma once
// A composition track assembled from pieces of media assets: each segment plays a source range
// of an asset from a start on the track's timeline. Only the timeline is kept; nothing is
// decoded here.
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"

#include <memory>
#include <vector>

namespace platform {

// Exact sum and difference of numeric times (on a common timescale); invalid when either is
// not numeric or the result does not fit.
MediaTime addTimes(const MediaTime& a, const MediaTime& b);
MediaTime subtractTimes(const MediaTime& a, const MediaTime& b);

struct MediaTimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::zero();

    static MediaTimeRange fromStartAndEnd(const MediaTime& start, const MediaTime& end)
    {
        return MediaTimeRange{start, subtractTimes(end, start)};
    }
    MediaTime end() const { return addTimes(start, duration); }
    // Numeric start and duration, neither negative.
    bool isValid() const;
};

struct MediaCompositionSegment {
    std::shared_ptr<const MediaAsset> asset;
    MediaTimeRange source;          // the piece of the asset
    MediaTime destinationStart;     // where it starts on the track
    MediaTime destinationEnd() const { return addTimes(destinationStart, source.duration); }
};

class MediaCompositionTrack {
public:
    // Inserts `sourceRange` of `asset` at `at`: whatever lay at or after `at` moves back by the
    // range's duration (a segment that spans `at` is split). Inserting past the end leaves an
    // empty gap; an empty range inserts nothing. Throws MediaError for a missing asset, an
    // invalid range or time, or a range that leaves the asset.
    void insertTimeRange(const MediaTimeRange& sourceRange, const std::shared_ptr<const MediaAsset>& asset,
                         const MediaTime& at);

    // Inserts nothing for `range`'s duration at its start: whatever lay at or after the start
    // moves back (a segment that spans it is split), and the track lasts at least to the
    // range's end. Throws MediaError for an invalid range.
    void insertEmptyTimeRange(const MediaTimeRange& range);
    // In order of their destination start.
    const std::vector<MediaCompositionSegment>& segments() const { return m_segments; }
    // The end of the last segment or empty range; zero when empty.
    MediaTime duration() const;

private:
    // Moves everything at or after `at` back by `duration`, splitting a segment that spans `at`.
    void openGap(const MediaTime& at, const MediaTime& duration);

    std::vector<MediaCompositionSegment> m_segments;
    MediaTime m_emptyEnd = MediaTime::zero();   // the end of the latest empty range
};

} // namespace platform
