/*
 * Answers for a track's geometry and time range, and fills composition tracks. Whether m_pieces is
 * set separates the two kinds: with it, duration and pieces come from the composition track, and
 * without it from the file's duration and an empty list. Both insert methods first check that the
 * track may be edited.
 */
#include "platform/av/AssetTrack.h"

#include "platform/av/MediaError.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoDisplayGeometry.h"

namespace platform {

QSizeF AssetTrack::uprightSize() const
{
    return nearestQuarterTurnOrFlip(m_preferredTransform).mapRect(QRectF(QPointF(0, 0), m_naturalSize)).size();
}

AssetTrack::AssetTrack(MediaType type, int32_t trackID, const QSizeF& naturalSize, const QTransform& preferredTransform)
    : m_mediaType(type)
    , m_trackID(trackID)
    , m_naturalSize(naturalSize)
    , m_preferredTransform(preferredTransform)
{
}

MediaTimeRange AssetTrack::timeRange() const
{
    if (m_pieces)
        return MediaTimeRange{MediaTime::zero(), m_pieces->duration()};
    return MediaTimeRange{MediaTime::zero(), m_fileDuration};
}

const std::vector<MediaCompositionSegment>& AssetTrack::pieces() const
{
    // Shared and static, so the returned reference stays valid for tracks without pieces.
    static const std::vector<MediaCompositionSegment> none;
    return m_pieces ? m_pieces->segments() : none;
}

void AssetTrack::insertTimeRange(const MediaTimeRange& sourceRange, const AssetTrack& source, const MediaTime& at)
{
    throwUnlessMutable();
    if (source.mediaType() != m_mediaType)
        throw MediaError(QStringLiteral("Can't insert a track of another media type"));
    // A track holds its asset only weakly, so the source's asset must still be alive here.
    const std::shared_ptr<const TrackedAsset> owner = source.asset();
    const std::shared_ptr<const MediaAsset> media = owner ? owner->mediaAsset() : nullptr;
    if (!media)
        throw MediaError(QStringLiteral("Can only insert tracks of media files"));
    // Read before inserting, since only the first piece sets the size. An insertion that throws
    // leaves the size as it was.
    const bool wasEmpty = m_pieces->segments().empty();
    m_pieces->insertTimeRange(sourceRange, media, at);
    if (wasEmpty && !m_pieces->segments().empty())
        m_naturalSize = source.naturalSize();
}

void AssetTrack::insertEmptyTimeRange(const MediaTimeRange& range)
{
    throwUnlessMutable();
    m_pieces->insertEmptyTimeRange(range);
}

void AssetTrack::throwUnlessMutable() const
{
    if (!isMutable())
        throw MediaError(QStringLiteral("Only a track of an editable composition can be filled"));
}

} // namespace platform
