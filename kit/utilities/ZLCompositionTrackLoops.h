#pragma once
// Filling a stretch of a composition track with a media track played over and over.
#include "platform/av/MediaComposition.h"

#include <memory>

// Fills `range` of `track` with back-to-back copies of the whole of `source` from the range's
// start, then with the beginning of one more copy up to the range's end. Throws MediaError when
// an insertion fails (what was inserted before stays) and when `source` is missing or has no
// length, in which case nothing is inserted.
void qb_insertLoopsOfTrack(platform::MediaCompositionTrack& track,
                           const std::shared_ptr<const platform::MediaAsset>& source,
                           const platform::MediaTimeRange& range);
