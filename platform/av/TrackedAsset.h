#pragma once
// A media asset seen as its list of tracks: a file read with FFmpeg, a file-less blank movie, a
// composition whose tracks are filled with pieces of other assets, or the empty asset (no tracks,
// zero duration). Assets are shared objects: their tracks point back at them.
#include "platform/av/AssetTrack.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaTime.h"

#include <memory>
#include <vector>

namespace platform {

class TrackedAsset : public std::enable_shared_from_this<TrackedAsset> {
public:
    enum class Kind { Empty, File, Composition };

    static std::shared_ptr<TrackedAsset> makeEmpty();
    // Reads the file's video and audio tracks (identifiers, sizes, display matrices). Throws
    // MediaError when the file cannot be read as media. Messages call the file `name` (see
    // MediaAsset::open), else `path`.
    static std::shared_ptr<TrackedAsset> openFile(const QString& path, const QString& name = {});
    // An asset over an already read (or file-less) media asset: one video track when it has video
    // (with the media's display turn as its preferred transform), then one audio track when it
    // has sound, numbered from 1.
    static std::shared_ptr<TrackedAsset> fromMediaAsset(const MediaAsset& media);
    // A composition without tracks.
    static std::shared_ptr<TrackedAsset> makeComposition();

    TrackedAsset(const TrackedAsset&) = delete;
    TrackedAsset& operator=(const TrackedAsset&) = delete;

    Kind kind() const { return m_kind; }
    // A file's duration; for a composition the end of its longest track; zero when empty.
    MediaTime duration() const;
    // In the asset's track order.
    const std::vector<std::shared_ptr<AssetTrack>>& tracks() const { return m_tracks; }
    std::vector<std::shared_ptr<AssetTrack>> tracksWithMediaType(MediaType type) const;
    // The media of a file asset (also of a file-less blank movie); null for the other kinds.
    std::shared_ptr<const MediaAsset> mediaAsset() const { return m_media; }

    // Composition only: adds an empty track. A preferred identifier of 0 picks the next free one;
    // an identifier already in use, a negative one, or an asset that is not a composition gives null.
    std::shared_ptr<AssetTrack> addMutableTrack(MediaType type, int32_t preferredTrackID);
    // Composition only: removes the track (compared by identity); false when it is not one of
    // this asset's tracks or the asset cannot be edited.
    bool removeTrack(const std::shared_ptr<AssetTrack>& track);
    // A composition that cannot be edited, holding copies of this one's tracks as they are now;
    // later edits of this composition do not reach it. Null for the other kinds.
    std::shared_ptr<const TrackedAsset> immutableCopy() const;
    bool isEditable() const { return m_kind == Kind::Composition && !m_readOnly; }

private:
    explicit TrackedAsset(Kind kind) : m_kind(kind) {}
    void adopt(const std::shared_ptr<AssetTrack>& track);

    Kind m_kind;
    std::shared_ptr<const MediaAsset> m_media;
    std::vector<std::shared_ptr<AssetTrack>> m_tracks;
    bool m_readOnly = false;
};

} // namespace platform
