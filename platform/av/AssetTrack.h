#pragma once
// One track of a TrackedAsset: its kind, identifier, picture geometry and time range. A track of a
// composition also holds the pieces of other assets' tracks that fill its timeline.
#include "platform/av/MediaComposition.h"
#include "platform/av/MediaTime.h"

#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {

class TrackedAsset;

enum class MediaType { Video, Audio };

class AssetTrack {
public:
    AssetTrack(MediaType type, int32_t trackID, const QSizeF& naturalSize = QSizeF(0, 0),
               const QTransform& preferredTransform = QTransform());

    MediaType mediaType() const { return m_mediaType; }
    int32_t trackID() const { return m_trackID; }
    // Size of the picture before its turn: the stored pixel size widened by the pixel aspect (as
    // VideoFrameReader gives the pictures); 0 by 0 for sound and for an empty composition track.
    // A composition track takes the size of the first piece inserted into it.
    QSizeF naturalSize() const { return m_naturalSize; }
    // How the stored picture is turned for display (the container's track matrix), in y-down
    // coordinates and the row-vector convention of QTransform; a quarter turn clockwise of a w by h
    // picture is (0, 1, -1, 0, h, 0), which puts the turned picture at (0, 0).
    QTransform preferredTransform() const { return m_preferredTransform; }
    void setPreferredTransform(const QTransform& transform) { m_preferredTransform = transform; }
    // The size the picture is shown at: the natural size turned by the quarter turn or flip
    // nearest to the preferred transform (files give no other; see VideoDisplayGeometry).
    QSizeF uprightSize() const;

    // The asset that holds the track; null for a track that belongs to none, or once it is gone.
    std::shared_ptr<const TrackedAsset> asset() const { return m_asset.lock(); }

    // Starts at zero: a file's tracks last as long as the file, a composition track up to the end
    // of its last piece.
    MediaTimeRange timeRange() const;

    // True for the tracks of an editable composition, which can be filled with insertTimeRange.
    bool isMutable() const { return m_pieces.has_value() && !m_readOnly; }
    // Inserts `sourceRange` of `source` at `at` (later pieces move back). The source must be a
    // track of the same media type that belongs to a file asset (or a file-less blank movie).
    // Throws MediaError when this track cannot be filled, the source does not fit, or the range
    // or time is not valid; the track is then unchanged.
    void insertTimeRange(const MediaTimeRange& sourceRange, const AssetTrack& source, const MediaTime& at);
    // Moves whatever lies at or after the range's start back by its duration, leaving nothing
    // there; the track lasts at least to the range's end. Throws MediaError as insertTimeRange.
    void insertEmptyTimeRange(const MediaTimeRange& range);
    // The pieces of a composition track in timeline order; empty for other tracks.
    const std::vector<MediaCompositionSegment>& pieces() const;

private:
    friend class TrackedAsset;
    void throwUnlessMutable() const;

    MediaType m_mediaType;
    int32_t m_trackID;
    QSizeF m_naturalSize;
    QTransform m_preferredTransform;
    std::weak_ptr<const TrackedAsset> m_asset;
    MediaTime m_fileDuration = MediaTime::zero();
    std::optional<MediaCompositionTrack> m_pieces;
    bool m_readOnly = false;   // a track of an immutable copy
};

} // namespace platform
