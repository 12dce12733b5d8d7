/*
 * Maintains one editable composition, holding either the canvas video's picture and sound or a
 * blank picture track, and beside it a copy without sound. A rebuild swaps the tracks, retakes the
 * soundless copy, updates the canvas's size and thumbnail, and then hands the timing player a new
 * item at the old playhead. The live recorder's state later decides which of the two compositions
 * plays. The project is held weakly, so each use locks it again and copes with its absence.
 * Failures to open or insert media end here, leaving a blank or partly filled timeline.
 */
#include "kit/assets/ZLCompositionManager.h"

#include "kit/assets/Asset.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/utilities/ZLCompositionTrackLoops.h"
#include "media/composition/QFAssetHelpers.h"
#include "media/composition/QFFrameworkBundle.h"
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"

using platform::AssetTrack;
using platform::MediaTime;
using platform::MediaTimeRange;
using platform::MediaType;
using platform::TrackedAsset;

namespace {

MediaTime milliseconds(int64_t ms) { return MediaTime::fromMilliseconds(ms); }

// A track of `composition` exactly `durationInMS` long: an empty edit, then one copy of the
// clip's `type` track ending at that length. Without a clip the track is one empty edit.
std::shared_ptr<AssetTrack> addBlankTrack(TrackedAsset& composition, MediaType type, const QString& resource,
                                          const QString& extension, int32_t durationInMS)
{
    const std::shared_ptr<AssetTrack> track = composition.addMutableTrack(type, 0);
    if (!track)
        return nullptr;
    const std::shared_ptr<TrackedAsset> clip = QFFrameworkBundle::qf_frameworkBundle().mediaResource(resource, extension);
    // A missing clip and a clip without a track of the wanted type both end as no source, and so
    // as one empty edit over the full length.
    const std::shared_ptr<AssetTrack> source = !clip ? nullptr
        : type == MediaType::Video                  ? qf_firstVideoTrack(*clip)
                                                    : qf_firstAudioTrack(*clip);
    const MediaTime length = milliseconds(durationInMS);
    try {
        if (!source) {
            track->insertEmptyTimeRange({MediaTime::zero(), length});
            return track;
        }
        // A clip longer than the track is cut to fit; otherwise it ends the track.
        const MediaTime clipDuration = std::min(clip->duration(), length);
        // For a track of 10,000 ms and a clip of 1,000 ms the gap is 9,000, and the clip fills
        // 9,000 to 10,000. A clip of 12,000 ms is cut to 10,000 and the gap is zero.
        const MediaTime gap = platform::subtractTimes(length, clipDuration);
        track->insertEmptyTimeRange({MediaTime::zero(), gap});
        track->insertTimeRange({MediaTime::zero(), clipDuration}, *source, gap);
    } catch (const platform::MediaError&) {
        // The track keeps what the failed insertion left.
    }
    return track;
}

} // namespace

namespace ZLBlankTracks {

std::shared_ptr<TrackedAsset> blankVideoAsset()
{
    return QFFrameworkBundle::qf_frameworkBundle().mediaResource(QStringLiteral("blank"), QStringLiteral("m4v"));
}

std::shared_ptr<AssetTrack> addBlankVideoTrackWithDuration(TrackedAsset& composition, int32_t durationInMS)
{
    return addBlankTrack(composition, MediaType::Video, QStringLiteral("blank"), QStringLiteral("m4v"), durationInMS);
}

std::shared_ptr<AssetTrack> addBlankAudioTrackWithDuration(TrackedAsset& composition, int32_t durationInMS)
{
    return addBlankTrack(composition, MediaType::Audio, QStringLiteral("Silent"), QStringLiteral("m4a"), durationInMS);
}

} // namespace ZLBlankTracks

ZLCompositionManager::ZLCompositionManager(std::shared_ptr<const platform::HostTimeSource> host)
    : m_timingPlayer(std::make_shared<platform::PlayerClock>(std::move(host)))
    , m_composition(TrackedAsset::makeComposition())
{
    // The blank track has to be in place before the copy is taken, as the copy does not follow
    // later edits of the composition.
    m_blankVideoTrack = ZLBlankTracks::addBlankVideoTrackWithDuration(*m_composition, fullCompositionDurationInMS);
    m_muteComposition = m_composition->immutableCopy();
    // The clock runs on the blank composition until a project is set, so that a time manager
    // handed this player before then already has a timeline to play.
    m_timingPlayer->replaceItem(platform::PlayerItem::fromTrackedAsset(m_muteComposition));
    setSoundOutput(platform::AudioOutput::makeDefault());
}

ZLCompositionManager::~ZLCompositionManager() = default;

void ZLCompositionManager::setSoundOutput(std::unique_ptr<platform::AudioOutput> output)
{
    // The old sound is destroyed before its successor is built. Assignment alone would construct
    // the new one first, and for a moment two would be attached to the same player.
    m_sound.reset();
    m_sound = std::make_unique<platform::PlayerSound>(m_timingPlayer, nullptr, std::move(output));
}

// shared_from_this() needs the manager to be owned by a shared_ptr already, so this cannot be
// called from the constructor. A null project clears the reference and leaves the composition and
// the player's item as they were.
void ZLCompositionManager::setProject(const std::shared_ptr<ZLProject>& project)
{
    m_project = project;
    if (!project)
        return;
    if (const std::shared_ptr<ZLAnimationsManager> animations = project->animationsManager())
        animations->addChangeListener(shared_from_this());
    const std::shared_ptr<ZaltroDocument> document = project->document();
    if (const std::shared_ptr<ZLLiveRecorder> recorder = document ? document->liveRecorder() : nullptr)
        recorder->addLiveRecordListener(shared_from_this());
    // With false, a video does not force its size on the canvas merely because the project was
    // set.
    rebuild(false);
}

MediaTime ZLCompositionManager::videoDuration() const
{
    // This is the length of the video itself, not of the padded timeline, and it is zero while the
    // blank track stands in.
    return m_videoAsset ? m_videoAsset->duration() : MediaTime::zero();
}

std::optional<platform::MediaAsset> ZLCompositionManager::videoAsset() const
{
    if (!m_videoAsset || !m_videoAsset->mediaAsset())
        return std::nullopt;
    return *m_videoAsset->mediaAsset();
}

std::optional<QSizeF> ZLCompositionManager::videoSize() const
{
    // A video without a picture track has no size either, so a rebuild then leaves the canvas's
    // size alone.
    if (!m_videoAsset || !qf_firstVideoTrack(*m_videoAsset))
        return std::nullopt;
    return qf_videoSize(*m_videoAsset);
}

std::optional<QImage> ZLCompositionManager::generateVideoThumbnail() const
{
    if (!m_videoAsset)
        return std::nullopt;
    try {
        platform::AssetImageGenerator generator(m_videoAsset);
        // Applies the track's own rotation, so that a video recorded on its side gives an upright
        // thumbnail.
        generator.setAppliesPreferredTrackTransform(true);
        return generator.copyImageAt(MediaTime::zero());
    } catch (const std::exception& error) {
        platform::console::print(QStringLiteral("Error: ") + QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

// A changed video sets the canvas to its size, whereas one that arrives goes through
// takeVideoSizeIfUnsized() instead.
void ZLCompositionManager::canvasVideoDidChange() { rebuild(true); }

void ZLCompositionManager::canvasVideoDidArrive() { rebuild(false); }

void ZLCompositionManager::rebuild(bool canvasTakesVideoSize)
{
    // Both kinds of track go first, whichever is present, so that the new ones do not end up
    // beside the old in the same composition.
    removeVideoTracks();
    removeBlankVideoTrack();

    const std::shared_ptr<ZLProject> owner = m_project.lock();
    const std::shared_ptr<ZLCanvasElement> canvasElement = owner ? owner->canvas() : nullptr;
    if (const std::shared_ptr<TrackedAsset> video = canvasElement ? openCanvasVideo(*canvasElement) : nullptr) {
        m_videoAsset = video;
        m_videoVideoTrack = addVideoTrack(*video, fullCompositionDurationInMS);
        // This copy must be taken between the two additions: the picture is in and the sound is
        // not yet. Moved below the next line, it would carry the video's sound into live
        // recording.
        m_muteComposition = m_composition->immutableCopy();
        m_videoAudioTrack = addAudioTrack(*video);
    } else {
        m_blankVideoTrack = ZLBlankTracks::addBlankVideoTrackWithDuration(*m_composition, fullCompositionDurationInMS);
        m_muteComposition = m_composition->immutableCopy();
    }

    if (canvasElement) {
        if (const std::optional<QSizeF> size = videoSize(); size && canvasTakesVideoSize)
            canvasElement->setSize(*size);
        else if (size)
            canvasElement->takeVideoSizeIfUnsized(*size);
        // Runs without a video too. The canvas is then handed no thumbnail, in place of the one
        // from the previous video.
        canvasElement->setVideoThumbnail(generateVideoThumbnail());
    }
    refreshTimingPlayer(m_composition);
}

void ZLCompositionManager::animationManagerDidSelectAnimation(ZLAnimationsManager&, const AnimationPtr& animation)
{
    // Selecting an animation puts the player at the project's playhead, and clearing the selection
    // sends it back to the start.
    seekExactly(animation ? playheadPositionInMS() : 0);
}

void ZLCompositionManager::liveRecordDidChangeState(ZLLiveRecordState state, ZLLiveRecordState)
{
    // Arming switches to the soundless copy and Off brings the sound back. Other states leave the
    // player's item alone, so a state that follows Armed goes on with the soundless one.
    switch (state) {
    case ZLLiveRecordState::Off:
        refreshTimingPlayer(m_composition);
        break;
    case ZLLiveRecordState::Armed:
        refreshTimingPlayer(m_muteComposition);
        break;
    default:
        break;
    }
}

void ZLCompositionManager::removeVideoTracks()
{
    if (m_videoVideoTrack)
        m_composition->removeTrack(m_videoVideoTrack);
    if (m_videoAudioTrack)
        m_composition->removeTrack(m_videoAudioTrack);
    m_videoVideoTrack.reset();
    m_videoAudioTrack.reset();
    // From here until a new video is set, videoSize() and videoAsset() answer none and
    // videoDuration() answers zero.
    m_videoAsset.reset();
}

void ZLCompositionManager::removeBlankVideoTrack()
{
    if (m_blankVideoTrack)
        m_composition->removeTrack(m_blankVideoTrack);
    m_blankVideoTrack.reset();
}

// Gives null only when the composition makes no track. After a failed insertion the track is still
// returned, so that the caller stores it and removeVideoTracks() can take it out again.
std::shared_ptr<AssetTrack> ZLCompositionManager::addVideoTrack(const TrackedAsset& video, int32_t durationInMS)
{
    const std::shared_ptr<AssetTrack> track = m_composition->addMutableTrack(MediaType::Video, 0);
    const std::shared_ptr<AssetTrack> source = qf_firstVideoTrack(video);
    if (!track)
        return nullptr;
    try {
        // Thrown to the catch just below, so that a video without a picture ends like a failed
        // insertion: a console line, the track as it stands, and no padding.
        if (!source)
            throw platform::MediaError(QStringLiteral("The video has no picture"));
        track->insertTimeRange(qf_durationRange(video), *source, MediaTime::zero());
        track->setPreferredTransform(source->preferredTransform());
    } catch (const platform::MediaError&) {
        platform::console::print(QStringLiteral("error!"));
        return track;
    }
    const MediaTime length = milliseconds(durationInMS);
    // Pads a short video with loops of the blank clip. If the full length were 10,000 ms, a video
    // of 4,000 would get loops from 4,000 to 10,000. A video as long or longer gets none and is
    // not cut. When the padding fails, the picture already inserted stays.
    if (length > video.duration()) {
        try {
            const std::shared_ptr<TrackedAsset> blank = ZLBlankTracks::blankVideoAsset();
            const std::shared_ptr<AssetTrack> blankSource = blank ? qf_firstVideoTrack(*blank) : nullptr;
            if (!blankSource)
                throw platform::MediaError(QStringLiteral("The blank clip is missing"));
            qb_insertLoopsOfTrack(*track, *blankSource, MediaTimeRange::fromStartAndEnd(video.duration(), length));
        } catch (const platform::MediaError&) {
            platform::console::print(QStringLiteral("error!"));
        }
    }
    return track;
}

std::shared_ptr<AssetTrack> ZLCompositionManager::addAudioTrack(const TrackedAsset& video)
{
    const std::shared_ptr<AssetTrack> track = m_composition->addMutableTrack(MediaType::Audio, 0);
    const std::shared_ptr<AssetTrack> source = qf_firstAudioTrack(video);
    // A video without sound leaves an empty audio track in the composition, which the caller keeps
    // and later removes like a filled one. Unlike the picture, sound is not padded to the full
    // length.
    if (!track || !source)
        return track;
    try {
        track->insertTimeRange(qf_durationRange(video), *source, MediaTime::zero());
    } catch (const platform::MediaError&) {
        // Sound that cannot be placed leaves the track as it stands.
    }
    return track;
}

void ZLCompositionManager::refreshTimingPlayer(const std::shared_ptr<const TrackedAsset>& composition)
{
    if (!composition)
        return;
    // The player plays a copy: rebuilding the composition later does not disturb it.
    std::shared_ptr<const TrackedAsset> copy = composition->isEditable() ? composition->immutableCopy() : composition;
    // Read before the new item starts the clock again at zero: while playing, the playhead is
    // the clock's time, and playback goes on from there.
    const int32_t playhead = playheadPositionInMS();
    m_timingPlayer->replaceItem(platform::PlayerItem::fromTrackedAsset(std::move(copy)));
    // Puts the new item where the old one stood, so that a rebuild or a change of recording state
    // does not throw the user back to the start.
    seekExactly(playhead);
    const std::shared_ptr<ZLProject> project = m_project.lock();
    const std::shared_ptr<ZLCanvasElement> canvas = project ? project->canvas() : nullptr;
    // The layer is given the player again with each new item, because the video's size may have
    // changed or, on the blank track, be none.
    if (const std::shared_ptr<ZLCanvasLayer> layer = canvas ? canvas->canvasLayer() : nullptr)
        layer->setPlayer(m_timingPlayer, videoSize());
}

// Opens the file anew on each call. A canvas without an asset, an asset without a media file and a
// file that cannot be opened all give null, which makes the rebuild fall back to the blank track.
std::shared_ptr<TrackedAsset> openCanvasVideo(const ZLCanvasElement& canvas)
{
    const std::shared_ptr<Asset> asset = canvas.asset();
    if (!asset || !asset->avAsset())
        return nullptr;
    try {
        return TrackedAsset::openFile(asset->avAsset()->path(), asset->avAsset()->name());
    } catch (const platform::MediaError&) {
        return nullptr;
    }
}

int32_t ZLCompositionManager::playheadPositionInMS() const
{
    const std::shared_ptr<ZLProject> project = m_project.lock();
    const std::shared_ptr<ZaltroDocument> document = project ? project->document() : nullptr;
    const std::shared_ptr<ZLProjectTimeManager> timeManager = document ? document->timeManager() : nullptr;
    // A project that is gone, or one without a document or time manager, counts as a playhead at
    // zero, so a refresh before setProject() starts at the beginning.
    return timeManager ? timeManager->playheadPositionInMS() : 0;
}

void ZLCompositionManager::seekExactly(int32_t timeInMS)
{
    m_timingPlayer->seek(milliseconds(timeInMS));
}
