/*
 * Builds assets as lists of tracks, and edits that list for compositions. The file factories set
 * the media first and then hand each track to adopt, which links it back to its asset and gives it
 * the file's duration. adopt relies on weak_from_this, so an asset must already be held by a
 * shared_ptr when it takes a track. Edits are gated by isEditable, which turns away files, the
 * empty asset and the read-only copies from immutableCopy.
 */
#include "platform/av/TrackedAsset.h"

#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"
#include "platform/av/VideoDisplayGeometry.h"

#include <algorithm>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace platform {

std::shared_ptr<TrackedAsset> TrackedAsset::makeEmpty()
{
    // The constructor is private and out of reach of std::make_shared, hence the plain new.
    return std::shared_ptr<TrackedAsset>(new TrackedAsset(Kind::Empty));
}

std::shared_ptr<TrackedAsset> TrackedAsset::makeComposition()
{
    return std::shared_ptr<TrackedAsset>(new TrackedAsset(Kind::Composition));
}

std::shared_ptr<TrackedAsset> TrackedAsset::fromMediaAsset(const MediaAsset& media)
{
    std::shared_ptr<TrackedAsset> asset(new TrackedAsset(Kind::File));
    asset->m_media = std::make_shared<const MediaAsset>(media);
    // Numbers go only to tracks that exist: media with sound but no picture gets audio track 1,
    // not 2.
    int32_t next = 1;
    if (media.hasVideo())
        asset->adopt(std::make_shared<AssetTrack>(MediaType::Video, next++, media.naturalSize(), media.displayTransform()));
    if (media.hasAudio())
        asset->adopt(std::make_shared<AssetTrack>(MediaType::Audio, next++));
    return asset;
}

std::shared_ptr<TrackedAsset> TrackedAsset::openFile(const QString& path, const QString& name)
{
    const MediaAsset media = MediaAsset::open(path, name);
    std::shared_ptr<TrackedAsset> asset(new TrackedAsset(Kind::File));
    // Set before the loop, because adopt takes the tracks' file duration from it.
    asset->m_media = std::make_shared<const MediaAsset>(media);
    const OpenMediaInput context = openOwnedMediaStreams(path, media.name());
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        // FFmpeg presents cover art in a music file as a video stream with this flag; it gets no
        // track.
        const bool picture = (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        // Container track numbers where the format has them (.mov, .mp4), else the stream's position.
        const int32_t trackID = stream->id > 0 ? int32_t(stream->id) : int32_t(i) + 1;
        if (type == AVMEDIA_TYPE_VIDEO && !picture) {
            const VideoDisplayGeometry geometry = VideoDisplayGeometry::ofStream(context.get(), stream);
            asset->adopt(std::make_shared<AssetTrack>(MediaType::Video, trackID, QSizeF(geometry.shownSize), geometry.turn));
        } else if (type == AVMEDIA_TYPE_AUDIO) {
            asset->adopt(std::make_shared<AssetTrack>(MediaType::Audio, trackID));
        }
    }
    return asset;
}

void TrackedAsset::adopt(const std::shared_ptr<AssetTrack>& track)
{
    // The asset owns its tracks, so the pointer back is weak: a strong one would make a cycle that
    // keeps both alive.
    track->m_asset = weak_from_this();
    if (m_media && m_media->duration().isNumeric())
        track->m_fileDuration = m_media->duration();
    m_tracks.push_back(track);
}

MediaTime TrackedAsset::duration() const
{
    switch (m_kind) {
    case Kind::Empty:
        return MediaTime::zero();
    case Kind::File:
        return m_media->duration();
    case Kind::Composition:
        break;
    }
    // Starting from zero gives a composition without tracks a zero duration; tracks of 3 s and 5 s
    // give 5 s.
    MediaTime longest = MediaTime::zero();
    for (const std::shared_ptr<AssetTrack>& track : m_tracks)
        longest = std::max(longest, track->timeRange().duration);
    return longest;
}

std::vector<std::shared_ptr<AssetTrack>> TrackedAsset::tracksWithMediaType(MediaType type) const
{
    std::vector<std::shared_ptr<AssetTrack>> result;
    for (const std::shared_ptr<AssetTrack>& track : m_tracks) {
        if (track->mediaType() == type)
            result.push_back(track);
    }
    return result;
}

std::shared_ptr<AssetTrack> TrackedAsset::addMutableTrack(MediaType type, int32_t preferredTrackID)
{
    if (!isEditable() || preferredTrackID < 0)
        return nullptr;
    int32_t highest = 0;
    for (const std::shared_ptr<AssetTrack>& track : m_tracks) {
        if (track->trackID() == preferredTrackID)
            return nullptr;
        highest = std::max(highest, track->trackID());
    }
    if (preferredTrackID == 0 && highest == INT32_MAX)
        return nullptr;
    // Counts on from the highest identifier and fills no gaps: with 1 and 5 in use the next is 6.
    // The check above keeps the addition from overflowing.
    const int32_t trackID = preferredTrackID != 0 ? preferredTrackID : highest + 1;
    auto track = std::make_shared<AssetTrack>(type, trackID);
    track->m_pieces.emplace();
    adopt(track);
    return track;
}

bool TrackedAsset::removeTrack(const std::shared_ptr<AssetTrack>& track)
{
    if (!isEditable() || !track)
        return false;
    const auto position = std::find(m_tracks.begin(), m_tracks.end(), track);
    if (position == m_tracks.end())
        return false;
    (*position)->m_asset.reset();
    // The argument may be a reference into m_tracks itself, so it must not be read after the
    // erase.
    m_tracks.erase(position);
    return true;
}

std::shared_ptr<const TrackedAsset> TrackedAsset::immutableCopy() const
{
    if (m_kind != Kind::Composition)
        return nullptr;
    std::shared_ptr<TrackedAsset> copy(new TrackedAsset(Kind::Composition));
    for (const std::shared_ptr<AssetTrack>& track : m_tracks) {
        auto copied = std::make_shared<AssetTrack>(*track);
        copied->m_readOnly = true;
        // adopt also replaces the back pointer copied from the original track, so the copied track
        // belongs to the new asset.
        copy->adopt(copied);
    }
    copy->m_readOnly = true;
    return copy;
}

} // namespace platform
