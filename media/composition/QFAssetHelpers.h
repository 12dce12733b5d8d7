#pragma once
// Operations of the media framework on assets, composition tracks and video compositions: blank
// videos of any length (the framework's blank movie looped), first tracks, duration ranges, the
// displayed size of a video, and the pass-through video composition that draws an overlay over a
// video.
#include "platform/av/AssetTrack.h"
#include "platform/av/MediaComposition.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoComposition.h"

#include <QSizeF>
#include <functional>
#include <memory>

namespace platform {
class AssetExportSession;
class Layer;
}

// The blank movie looped to `duration`: a composition with one video track and no sound, exactly
// that long. A duration of zero gives a composition whose video track is empty. Never throws: when
// the blank movie is missing or cannot be looped (a negative or endless duration among others) the
// result is a new empty asset (no tracks, zero duration).
std::shared_ptr<platform::TrackedAsset> qf_blankVideoAssetWithDuration(const platform::MediaTime& duration);

// `video` made to last at least `duration`: when it is shorter, a composition of its first video
// track (with that track's preferred transform) followed by the blank movie looped up to
// `duration`, and its first sound track once. A video at least that long, or one that cannot be
// filled up (no picture, no blank movie, a failed insertion), is returned as it is.
std::shared_ptr<platform::TrackedAsset> qf_videoAssetLastingAtLeast(const std::shared_ptr<platform::TrackedAsset>& video,
                                                                    const platform::MediaTime& duration);

// The first track of that media type in the asset's track order; null when it has none.
std::shared_ptr<platform::AssetTrack> qf_firstVideoTrack(const platform::TrackedAsset& asset);
std::shared_ptr<platform::AssetTrack> qf_firstAudioTrack(const platform::TrackedAsset& asset);

// Starts at zero and lasts the asset's duration.
platform::MediaTimeRange qf_durationRange(const platform::TrackedAsset& asset);

// The size the first video track is shown at: its natural size (widened by its pixel aspect)
// turned by its preferred transform; 0 by 0 without a video track.
QSizeF qf_videoSize(const platform::TrackedAsset& asset);

// Fills `range` of the composition track with copies of the whole source asset's length of
// `source`, laid end to end from the range's start, the last one cut short at the range's end.
// Nothing is inserted when the source belongs to no asset. Throws MediaError for a source asset
// without a positive length or an invalid range (nothing inserted) and for the first failed
// insertion (the pieces inserted before it stay).
void qf_insertLoopsOfTrack(platform::AssetTrack& compositionTrack, const platform::AssetTrack& source,
                           const platform::MediaTimeRange& range);

// A video composition of 1/30 s frames at `renderSize` with one instruction over the asset's
// duration that shows its first video track turned upright and stretched over the render size
// (qf_videoTransformOnCanvas; no layer instruction when the asset has no video). With an
// animated layer, the layer is centred in the render size (position only) and put over a video
// layer in a new parent layer of the render size, which carries the flip flag.
platform::VideoComposition qf_passThroughVideoCompositionWithVideoAsset(const platform::TrackedAsset& asset,
                                                                        const QSizeF& renderSize,
                                                                        const std::shared_ptr<platform::Layer>& animatedLayer,
                                                                        bool filpGeometry);

// Writes "videoname.mp4" (MPEG-4) in the user's own folder "reencoded-<user id>" of the temporary
// folder (closed to others; a fresh one where anything else has that name): a copy of the asset's first video and
// sound tracks whose picture is drawn upright with the video track's preferred transform, at the
// asset's displayed video size. A failed insertion prints "error: " and its description and ends
// the insertions; what was inserted is exported. Returns at once; `completionHandler` runs with
// the session when the export has ended (completed, failed or cancelled), on the export's own
// thread, and reads the outcome from the session's status and error.
void qf_reencodeOrientation(const std::shared_ptr<const platform::TrackedAsset>& asset,
                            std::function<void(std::shared_ptr<platform::AssetExportSession>)> completionHandler);
