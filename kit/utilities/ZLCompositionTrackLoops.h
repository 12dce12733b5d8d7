#pragma once
// Filling a stretch of a composition track with a media track played over and over.
#include "platform/av/AssetTrack.h"

// Fills `range` of the composition track `track` with back-to-back copies of the whole of
// `source` from the range's start, then with the beginning of one more copy up to the range's
// end. Throws MediaError when an insertion fails (what was inserted before stays) and when
// `source` belongs to no asset or has no length, in which case nothing is inserted.
void qb_insertLoopsOfTrack(platform::AssetTrack& track, const platform::AssetTrack& source,
                           const platform::MediaTimeRange& range);
