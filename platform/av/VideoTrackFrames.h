#pragma once
// The pictures of an asset's first video track on the asset's own timeline, each with the span of
// time it is shown for: a file's frames, a composition track's pieces (each piece's frames, cut to
// the piece), and a small black picture for a file-less blank movie and for gaps. Pictures are
// turned upright by the quarter turn or flip of the track's preferred transform. Decodes forward cheaply: pictures asked for
// at rising times cost one frame each. One thread at a time.
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoFrameReader.h"

#include <map>
#include <memory>

namespace platform {

class VideoTrackFrames {
public:
    explicit VideoTrackFrames(std::shared_ptr<const TrackedAsset> asset);
    ~VideoTrackFrames();
    VideoTrackFrames(const VideoTrackFrames&) = delete;
    VideoTrackFrames& operator=(const VideoTrackFrames&) = delete;

    const std::shared_ptr<const TrackedAsset>& asset() const { return m_asset; }
    // The picture shown at `time` (held within the asset), and its span, which holds `time`. A null
    // image when the asset has no video. Throws MediaError when a picture cannot be decoded.
    TimedVideoFrame frameAt(const MediaTime& time);

private:
    TimedVideoFrame fileFrame(const std::shared_ptr<const MediaAsset>& media, const MediaTime& time);
    QImage upright(const QImage& picture) const;

    std::shared_ptr<const TrackedAsset> m_asset;
    std::shared_ptr<AssetTrack> m_track;
    std::map<QString, std::unique_ptr<VideoFrameReader>> m_readers;
};

} // namespace platform
