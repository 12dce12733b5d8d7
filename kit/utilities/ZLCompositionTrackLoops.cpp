#include "kit/utilities/ZLCompositionTrackLoops.h"

#include "platform/av/MediaError.h"

void qb_insertLoopsOfTrack(platform::MediaCompositionTrack& track,
                           const std::shared_ptr<const platform::MediaAsset>& source,
                           const platform::MediaTimeRange& range)
{
    using platform::MediaTime;
    const MediaTime copyDuration = source ? source->duration() : MediaTime::zero();
    // A copy of no length would never move the cursor on.
    if (!copyDuration.isNumeric() || copyDuration <= MediaTime::zero())
        throw platform::MediaError(QStringLiteral("Can't loop a track that has no length"));
    if (!range.isValid())
        throw platform::MediaError(QStringLiteral("Can't fill the invalid time range %1 + %2")
                                       .arg(range.start.debugDescription(), range.duration.debugDescription()));

    const platform::MediaTimeRange copy{MediaTime::zero(), copyDuration};
    const MediaTime end = range.end();
    MediaTime cursor = range.start;
    while (platform::addTimes(cursor, copyDuration) <= end) {
        track.insertTimeRange(copy, source, cursor);
        cursor = platform::addTimes(cursor, copyDuration);
    }
    track.insertTimeRange(platform::MediaTimeRange::fromStartAndEnd(MediaTime::zero(), platform::subtractTimes(end, cursor)),
                          source, cursor);
}
