/*
 * Builds new assets by inserting source tracks into mutable compositions, and describes how their
 * pictures are placed and exported. Both functions that need filler take the framework's blank
 * movie and pass it to qf_insertLoopsOfTrack(), which lays copies end to end and reports trouble
 * by throwing MediaError. Its callers here catch that error and return a fallback asset, so a
 * half-filled composition doesn't get out. The re-encoding function instead prints an insertion
 * error, exports what it has and hands the result over asynchronously.
 */
#include "media/composition/QFAssetHelpers.h"

#include "media/composition/QFFrameworkBundle.h"
#include "media/composition/QFVideoPlacement.h"
#include "media/utilities/QFFileManager.h"
#include "platform/av/AssetExportSession.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/layers/Layer.h"

#include <QDir>
#include <cmath>
#include <unistd.h>

using platform::AssetTrack;
using platform::MediaTime;
using platform::MediaTimeRange;
using platform::MediaType;
using platform::TrackedAsset;

namespace {

std::shared_ptr<AssetTrack> firstTrack(const TrackedAsset& asset, MediaType type)
{
    for (const std::shared_ptr<AssetTrack>& track : asset.tracks()) {
        if (track->mediaType() == type)
            return track;
    }
    return nullptr;
}

} // namespace

std::shared_ptr<TrackedAsset> qf_blankVideoAssetWithDuration(const MediaTime& duration)
{
    std::shared_ptr<TrackedAsset> composition = TrackedAsset::makeComposition();
    const std::shared_ptr<AssetTrack> videoTrack = composition->addMutableTrack(MediaType::Video, 0);
    const std::shared_ptr<TrackedAsset> blank =
        QFFrameworkBundle::qf_frameworkBundle().mediaResource(QStringLiteral("blank"), QStringLiteral("m4v"));
    if (!blank)
        return TrackedAsset::makeEmpty();
    const std::shared_ptr<AssetTrack> source = qf_firstVideoTrack(*blank);
    if (!source)
        return TrackedAsset::makeEmpty(); // a blank movie without video cannot be looped
    // Without a video track the filling is skipped and the composition is returned as it stands.
    if (videoTrack) {
        try {
            qf_insertLoopsOfTrack(*videoTrack, *source, MediaTimeRange{MediaTime::zero(), duration});
        } catch (const platform::MediaError&) {
            // A new empty asset is returned and not `composition`, which may already hold the
            // pieces inserted before the failure.
            return TrackedAsset::makeEmpty();
        }
    }
    return composition;
}

std::shared_ptr<TrackedAsset> qf_videoAssetLastingAtLeast(const std::shared_ptr<TrackedAsset>& video, const MediaTime& duration)
{
    // Durations that are not numeric can't be compared or filled up to, so the video comes back
    // unchanged; a null video comes back as null.
    if (!video || !video->duration().isNumeric() || !duration.isNumeric() || video->duration() >= duration)
        return video;
    const std::shared_ptr<AssetTrack> picture = qf_firstVideoTrack(*video);
    const std::shared_ptr<TrackedAsset> blank =
        QFFrameworkBundle::qf_frameworkBundle().mediaResource(QStringLiteral("blank"), QStringLiteral("m4v"));
    const std::shared_ptr<AssetTrack> blankPicture = blank ? qf_firstVideoTrack(*blank) : nullptr;
    if (!picture || !blankPicture)
        return video;
    std::shared_ptr<TrackedAsset> composition = TrackedAsset::makeComposition();
    const std::shared_ptr<AssetTrack> videoTrack = composition->addMutableTrack(MediaType::Video, 0);
    if (!videoTrack)
        return video;
    try {
        // The video goes in first, at zero, and the blank pieces start where it ends: a 4 s video
        // with a wanted 10 s gets blank picture from 4 s to 10 s.
        videoTrack->insertTimeRange(qf_durationRange(*video), *picture, MediaTime::zero());
        // The transform belongs to the whole composition track, so it applies to the blank pieces
        // too.
        videoTrack->setPreferredTransform(picture->preferredTransform());
        qf_insertLoopsOfTrack(*videoTrack, *blankPicture, MediaTimeRange::fromStartAndEnd(video->duration(), duration));
        // The sound is inserted once with nothing after it, so the added stretch is silent. A
        // video without sound gets no audio track, but a failed sound insertion gives up the whole
        // composition, like a failed picture insertion.
        if (const std::shared_ptr<AssetTrack> sound = qf_firstAudioTrack(*video)) {
            if (const std::shared_ptr<AssetTrack> soundTrack = composition->addMutableTrack(MediaType::Audio, 0))
                soundTrack->insertTimeRange(qf_durationRange(*video), *sound, MediaTime::zero());
        }
    } catch (const platform::MediaError&) {
        // The source video was only read from, so it can be returned intact while the partly built
        // composition is dropped.
        return video;
    }
    return composition;
}

std::shared_ptr<AssetTrack> qf_firstVideoTrack(const TrackedAsset& asset) { return firstTrack(asset, MediaType::Video); }

std::shared_ptr<AssetTrack> qf_firstAudioTrack(const TrackedAsset& asset) { return firstTrack(asset, MediaType::Audio); }

MediaTimeRange qf_durationRange(const TrackedAsset& asset) { return MediaTimeRange{MediaTime::zero(), asset.duration()}; }

QSizeF qf_videoSize(const TrackedAsset& asset)
{
    const std::shared_ptr<AssetTrack> track = qf_firstVideoTrack(asset);
    if (!track)
        return QSizeF(0, 0);
    return track->uprightSize();
}

void qf_insertLoopsOfTrack(AssetTrack& compositionTrack, const AssetTrack& source, const MediaTimeRange& range)
{
    const std::shared_ptr<const TrackedAsset> sourceAsset = source.asset();
    if (!sourceAsset)
        return;
    const MediaTime pieceDuration = sourceAsset->duration();
    // A piece of no length would never move the cursor on.
    if (!pieceDuration.isNumeric() || pieceDuration <= MediaTime::zero())
        throw platform::MediaError(QStringLiteral("Can't loop a track that has no length"));
    // Checked before the first insertion, so that a bad range leaves the composition track
    // untouched.
    if (!range.isValid())
        throw platform::MediaError(QStringLiteral("Can't fill the invalid time range %1 + %2")
                                       .arg(range.start.debugDescription(), range.duration.debugDescription()));

    const MediaTimeRange wholePiece{MediaTime::zero(), pieceDuration};
    const MediaTime end = range.end();
    // The cursor is the place on the composition track where the next piece goes. With a 4 s piece
    // and a range from 4 s to 10 s, one whole piece goes in at 4 s and the cursor moves to 8 s;
    // the next would end at 12 s, past the range, so the loop stops.
    MediaTime cursor = range.start;
    // An invalid sum (one that no longer fits) compares after every end, which ends the loop.
    while (platform::addTimes(cursor, pieceDuration) <= end) {
        compositionTrack.insertTimeRange(wholePiece, source, cursor);
        cursor = platform::addTimes(cursor, pieceDuration);
    }
    // What is left is filled from the beginning of the source: 2 s in the example above. A range
    // shorter than one piece skips the loop and is filled here alone; one that is an exact
    // multiple leaves zero, and nothing more is inserted.
    const MediaTimeRange rest{MediaTime::zero(), platform::subtractTimes(end, cursor)};
    if (rest.isValid() && rest.duration > MediaTime::zero())
        compositionTrack.insertTimeRange(rest, source, cursor);
}

platform::VideoComposition qf_passThroughVideoCompositionWithVideoAsset(const TrackedAsset& asset, const QSizeF& renderSize,
                                                                        const std::shared_ptr<platform::Layer>& animatedLayer,
                                                                        bool filpGeometry)
{
    platform::VideoComposition composition;
    composition.frameDuration = MediaTime(1, 30);
    composition.renderSize = renderSize;

    platform::VideoCompositionInstruction instruction;
    instruction.timeRange = qf_durationRange(asset);
    // The instruction is added even for an asset without video; it then covers the duration with
    // an empty list of layer instructions.
    if (const std::shared_ptr<AssetTrack> track = qf_firstVideoTrack(asset)) {
        const QTransform placed = qf_videoTransformOnCanvas(track->naturalSize(), track->preferredTransform(), renderSize);
        instruction.layerInstructions.push_back({track->trackID(), placed, std::nullopt});
    }
    composition.instructions.push_back(instruction);

    if (animatedLayer) {
        const QRectF frame(QPointF(0, 0), renderSize);
        auto parentLayer = std::make_shared<platform::Layer>();
        auto videoLayer = std::make_shared<platform::Layer>();
        parentLayer->setFrame(frame);
        videoLayer->setFrame(frame);
        // This changes the caller's own layer, as does adding it to the new parent below. Its size
        // is left alone, so a layer smaller or larger than the render size is not scaled to fit.
        animatedLayer->setPosition(QPointF(renderSize.width() / 2.0, renderSize.height() / 2.0));
        parentLayer->addSublayer(videoLayer);
        parentLayer->addSublayer(animatedLayer); // over the video; leaves any tree it was in
        // The tool gets both new layers: the one for the video and the parent that holds it
        // together with the overlay.
        composition.animationTool = platform::VideoCompositionAnimationTool{videoLayer, parentLayer, filpGeometry};
    }
    return composition;
}

// Works in three steps: copy the tracks into a composition, describe the upright picture, then
// export to a private folder. The early returns, for a null asset, no session or no usable folder,
// start no export and don't call the handler.
void qf_reencodeOrientation(const std::shared_ptr<const TrackedAsset>& asset,
                            std::function<void(std::shared_ptr<platform::AssetExportSession>)> completionHandler)
{
    if (!asset)
        return;
    const std::shared_ptr<TrackedAsset> composition = TrackedAsset::makeComposition();
    const std::shared_ptr<AssetTrack> videoTrack = composition->addMutableTrack(MediaType::Video, 0);
    const std::shared_ptr<AssetTrack> audioTrack = composition->addMutableTrack(MediaType::Audio, 0);
    const std::shared_ptr<AssetTrack> videoSource = qf_firstVideoTrack(*asset);
    const std::shared_ptr<AssetTrack> audioSource = qf_firstAudioTrack(*asset);
    const MediaTimeRange sourceRange = qf_durationRange(*asset);

    // The first failed insertion ends the insertions; a missing track has nothing to insert.
    const std::pair<std::shared_ptr<AssetTrack>, std::shared_ptr<AssetTrack>> insertions[] = {{videoTrack, videoSource},
                                                                                            {audioTrack, audioSource}};
    // Video comes first, so its failure also leaves the sound out, whereas a failure of the sound
    // keeps the video already inserted.
    for (const auto& [target, source] : insertions) {
        if (!target || !source)
            continue;
        try {
            target->insertTimeRange(sourceRange, *source, MediaTime::zero());
        } catch (const platform::MediaError& error) {
            platform::console::print(QStringLiteral("error: ") + error.message());
            break;
        }
    }

    platform::VideoCompositionLayerInstruction layerInstruction;
    // The instruction must name the track of the new composition, which is what gets exported, and
    // not the track of the source asset.
    layerInstruction.trackID = videoTrack ? videoTrack->trackID() : 0;
    // The new track is not given the source's preferred transform, so the turn is made here, in
    // the drawing. A 1920 by 1080 picture with a quarter turn is thus drawn on a canvas of 1080 by
    // 1920, the size also set as render size below.
    layerInstruction.transform = videoSource ? qf_videoTransformOnCanvas(videoSource->naturalSize(), videoSource->preferredTransform(),
                                                                         qf_videoSize(*asset))
                                             : QTransform();
    // Pairs opacity 0 with the asset's duration, the moment at which the instruction's time range
    // ends.
    layerInstruction.opacityAt = std::make_pair(0.0f, asset->duration());
    platform::VideoComposition videoComposition;
    videoComposition.frameDuration = MediaTime(1, 30);
    videoComposition.renderSize = qf_videoSize(*asset);
    videoComposition.instructions.push_back(platform::VideoCompositionInstruction{sourceRange, {layerInstruction}});

    const std::shared_ptr<platform::AssetExportSession> session =
        platform::AssetExportSession::create(composition, platform::kAssetExportPresetHighestQuality);
    if (!session)
        return;
    const QString temporary = qf_temporaryDirectoryURL();
    // An unusable TMPDIR gives an empty path; nothing is written then rather than into the
    // working directory.
    if (QDir::isRelativePath(temporary))
        return;
    // The copy has a fixed name, so it goes in a folder of the user's own, never straight into a
    // folder other users can write.
    const QString folder = platform::processPrivateFolder(temporary, QStringLiteral("reencoded-%1").arg(::geteuid()),
                                                          QStringLiteral("re-encoded videos"));
    // An empty name means that no private folder could be had; the export is given up and not sent
    // elsewhere.
    if (folder.isEmpty())
        return;
    session->setOutputPath(QDir(folder).filePath(QStringLiteral("videoname.mp4")));
    session->setOutputFileType(platform::AssetExportFileType::MPEG4);
    session->setVideoComposition(videoComposition);
    session->setShouldOptimizeForNetworkUse(false);
    session->setTimeRange(sourceRange);
    // The export goes on after this function has returned, so the callback holds its own
    // references to the session and the handler. An empty handler is allowed: the file is still
    // written, but nobody is told.
    session->exportAsynchronously([session, completionHandler] {
        if (completionHandler)
            completionHandler(session);
    });
}
