#pragma once
// Pictures of an asset at chosen times. The video picture at a time comes from the asset's first
// video track (a composition track's piece at that time, a file's frame, or black for the
// file-less blank movie and for gaps). With a video composition the picture is drawn at the render
// size with the layer instruction's transform and, when the composition has an animation tool,
// shown in its video layer under the rest of its parent layer's tree, which is drawn with every
// time source reading the picture's time. Requests are synchronous; one thread at a time.
#include "platform/av/MediaTime.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoComposition.h"

#include <QImage>
#include <QSizeF>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace platform {

class VideoFrameReader;

class AssetImageGenerator {
public:
    explicit AssetImageGenerator(std::shared_ptr<const TrackedAsset> asset);
    ~AssetImageGenerator();
    AssetImageGenerator(const AssetImageGenerator&) = delete;
    AssetImageGenerator& operator=(const AssetImageGenerator&) = delete;

    // Without a video composition: whether the picture is turned by its track's preferred transform.
    void setAppliesPreferredTrackTransform(bool applies) { m_appliesPreferredTrackTransform = applies; }
    void setVideoComposition(std::optional<VideoComposition> composition) { m_videoComposition = std::move(composition); }
    // Pictures larger than this are scaled down to fit it, keeping their aspect; none: full size.
    void setMaximumSize(std::optional<QSizeF> size) { m_maximumSize = size; }

    // The picture at exactly `time`. Throws MediaError for a time outside the asset, an asset
    // without video, or a picture that cannot be decoded or drawn.
    QImage copyImageAt(const MediaTime& time);

    // copyImageAt() in two steps, for drawing frames side by side: decodeAt() reads the video
    // picture (in time order, one thread at a time); compose() draws the frame from it and may run
    // on several threads at once while nobody changes the layer tree, when
    // composesConcurrently() says so (otherwise calls are taken one at a time). With a video
    // composition the frame is drawn directly at the maximum size, not drawn large and scaled.
    struct DecodedPicture {
        MediaTime time;
        QImage picture;       // null: black
        QSizeF blankSize;
        QTransform transform;
    };
    DecodedPicture decodeAt(const MediaTime& time);
    QImage compose(const DecodedPicture& decoded) const;
    bool composesConcurrently() const;

private:
    // The decoded picture at `time`; none where the video is blank (black).
    std::optional<QImage> videoPictureAt(const MediaTime& time, const AssetTrack& track);
    std::optional<QImage> sourcePicture(const std::shared_ptr<const MediaAsset>& media, const MediaTime& time);
    // The size of a blank picture at `time`.
    QSizeF blankSizeAt(const MediaTime& time, const AssetTrack& track) const;
    // A null picture stands for a black one of `blankSize`.
    QImage composedPlain(const DecodedPicture& decoded) const;
    QImage composedWithLayers(const DecodedPicture& decoded) const;
    // Draws the video and the tree through the video layer's contents (the tree changes meanwhile).
    QImage composedThroughVideoLayer(const DecodedPicture& decoded) const;
    // The factor that fits the render size into the maximum size (never above 1).
    double outputScale(const QSizeF& size) const;
    QImage fitted(const QImage& image) const;

    std::shared_ptr<const TrackedAsset> m_asset;
    bool m_appliesPreferredTrackTransform = false;
    std::optional<VideoComposition> m_videoComposition;
    std::optional<QSizeF> m_maximumSize;
    std::map<QString, std::unique_ptr<VideoFrameReader>> m_readers;
    mutable std::mutex m_treeMutex;
};

} // namespace platform
