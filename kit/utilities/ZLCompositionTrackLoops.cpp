/*
 * Refuses a source without an asset before the track is touched, then leaves the filling of the
 * range to qf_insertLoopsOfTrack.
 */
#include "kit/utilities/ZLCompositionTrackLoops.h"

#include "media/composition/QFAssetHelpers.h"
#include "platform/av/MediaError.h"

void qb_insertLoopsOfTrack(platform::AssetTrack& track, const platform::AssetTrack& source,
                           const platform::MediaTimeRange& range)
{
    if (!source.asset())
        throw platform::MediaError(QStringLiteral("Can't loop a track that belongs to no asset"));
    qf_insertLoopsOfTrack(track, source, range);
}
