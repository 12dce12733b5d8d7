#include "platform/av/AssetExportSession.h"

#include "platform/av/AssetImageGenerator.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"
#include "platform/av/MovieWriter.h"
#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

int qualityOfPreset(const QString& preset)
{
    if (preset == kAssetExportPresetHighestQuality)
        return 18;
    if (preset == kAssetExportPresetMediumQuality)
        return 23;
    if (preset == kAssetExportPresetLowQuality)
        return 28;
    return -1;
}

// Rounds a side down to an even whole number of at least 2 pixels (H.264 in 4:2:0 needs that).
int evenSide(double side)
{
    if (!std::isfinite(side) || side < 2.0)
        return 2;
    const int whole = int(std::min(std::round(side), 16384.0));
    return whole - whole % 2;
}

QSizeF displayedVideoSize(const TrackedAsset& asset)
{
    for (const std::shared_ptr<AssetTrack>& track : asset.tracks()) {
        if (track->mediaType() != MediaType::Video)
            continue;
        const QTransform& t = track->preferredTransform();
        const QSizeF n = track->naturalSize();
        return QSizeF(std::abs(t.m11() * n.width() + t.m21() * n.height()),
                      std::abs(t.m12() * n.width() + t.m22() * n.height()));
    }
    return QSizeF(0, 0);
}

bool hasVideo(const TrackedAsset& asset)
{
    return !asset.tracksWithMediaType(MediaType::Video).empty();
}

// An audio track that holds sound: a file's track, or a composition track with pieces.
bool hasSound(const TrackedAsset& asset)
{
    for (const std::shared_ptr<AssetTrack>& track : asset.tracksWithMediaType(MediaType::Audio)) {
        if (!track->isMutable() || !track->pieces().empty())
            return true;
    }
    return false;
}

int64_t sampleIndex(double seconds)
{
    return int64_t(std::llround(seconds * AudioDecoder::kSampleRate));
}

} // namespace

std::shared_ptr<AssetExportSession> AssetExportSession::create(std::shared_ptr<const TrackedAsset> asset,
                                                               const QString& preset)
{
    if (!asset || qualityOfPreset(preset) < 0)
        return nullptr;
    return std::shared_ptr<AssetExportSession>(new AssetExportSession(std::move(asset), preset));
}

AssetExportSession::AssetExportSession(std::shared_ptr<const TrackedAsset> asset, QString preset)
    : m_asset(std::move(asset))
    , m_preset(std::move(preset))
{
}

QString AssetExportSession::errorText() const
{
    std::lock_guard lock(m_errorMutex);
    return m_error;
}

void AssetExportSession::exportAsynchronously(std::function<void()> completion)
{
    if (m_started.exchange(true))
        return;
    m_completion = std::move(completion);
    m_status.store(AssetExportStatus::Waiting);
    std::shared_ptr<AssetExportSession> self = shared_from_this();
    dispatch::globalAsync([self] { self->run(); });
}

void AssetExportSession::cancelExport()
{
    m_cancelRequested.store(true);
}

void AssetExportSession::end(AssetExportStatus status, const QString& error)
{
    {
        std::lock_guard lock(m_errorMutex);
        m_error = error;
    }
    m_status.store(status);
    if (status == AssetExportStatus::Completed)
        m_progress.store(1.0f);
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion();
}

void AssetExportSession::run()
{
    if (m_cancelRequested.load()) {
        end(AssetExportStatus::Cancelled);
        return;
    }
    m_status.store(AssetExportStatus::Exporting);
    if (m_outputPath.isEmpty()) {
        end(AssetExportStatus::Failed, QStringLiteral("The export has no output file"));
        return;
    }
    const QFileInfo output(m_outputPath);
    const QString temporaryPath = output.absoluteDir().filePath(
        QStringLiteral(".%1.%2.partial").arg(output.fileName(), QUuid::createUuid().toString(QUuid::WithoutBraces)));
    try {
        writeMovie(temporaryPath);
    } catch (const MediaError& error) {
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Failed, error.message());
        return;
    } catch (const std::exception& error) {
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Failed, QString::fromUtf8(error.what()));
        return;
    }
    if (m_cancelRequested.load()) {
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Cancelled);
        return;
    }
    // rename(2) replaces whatever lies at the output path in one step.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(output.absoluteFilePath()).constData()) != 0) {
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Failed, QStringLiteral("Can't move the movie to %1").arg(m_outputPath));
        return;
    }
    end(AssetExportStatus::Completed);
}

void AssetExportSession::writeMovie(const QString& temporaryPath)
{
    if (!hasVideo(*m_asset))
        throw MediaError(QStringLiteral("The asset has no video to export"));
    const MediaTimeRange range = m_timeRange.value_or(MediaTimeRange{MediaTime::zero(), m_asset->duration()});
    if (!range.isValid() || !(range.duration > MediaTime::zero()) || !range.duration.isNumeric())
        throw MediaError(QStringLiteral("The asset has no length to export"));

    MediaTime frameDuration = m_videoComposition ? m_videoComposition->frameDuration : MediaTime(1, 30);
    if (!frameDuration.isNumeric() || frameDuration.value() <= 0 || frameDuration.timescale() % frameDuration.value() != 0)
        frameDuration = MediaTime(1, 30);
    const int fps = int(frameDuration.timescale() / frameDuration.value());
    const double frames = std::ceil(range.duration.seconds() * fps);
    if (!(frames >= 1.0 && frames < 1e9))
        throw MediaError(QStringLiteral("The asset's length can't be exported"));
    const int64_t frameCount = int64_t(frames);

    const QSizeF renderSize = m_videoComposition ? m_videoComposition->renderSize : displayedVideoSize(*m_asset);
    MovieWriterSettings settings;
    settings.path = temporaryPath;
    settings.container = m_fileType == AssetExportFileType::MPEG4 ? MovieWriterSettings::Container::MPEG4
                                                                   : MovieWriterSettings::Container::QuickTimeMovie;
    settings.videoSize = QSize(evenSide(renderSize.width()), evenSide(renderSize.height()));
    settings.framesPerSecond = fps;
    settings.quality = qualityOfPreset(m_preset);
    settings.hasAudio = hasSound(*m_asset);
    for (const MetadataItem& item : m_metadata) {
        if (item.identifier == kMetadataIdentifierCreationDate && item.dateValue.isValid())
            settings.metadata.emplace_back(QStringLiteral("creation_time"),
                                           item.dateValue.toUTC().toString(Qt::ISODateWithMs));
    }

    std::vector<float> sound;
    if (settings.hasAudio)
        sound = mixedSound(range);

    AssetImageGenerator generator(m_asset);
    generator.setAppliesPreferredTrackTransform(true);
    generator.setVideoComposition(m_videoComposition);
    MovieWriter writer(settings);
    const int64_t samplesPerFrame = AudioDecoder::kSampleRate / fps;
    const int64_t totalSamples = int64_t(sound.size() / AudioDecoder::kChannels);
    int64_t samplesWritten = 0;
    for (int64_t i = 0; i < frameCount; ++i) {
        if (m_cancelRequested.load())
            return;
        const MediaTime offset(i * frameDuration.value(), frameDuration.timescale());
        writer.appendVideoFrame(generator.copyImageAt(addTimes(range.start, offset)));
        // Sound goes in alongside the pictures so that the file interleaves well.
        const int64_t upTo = i + 1 == frameCount ? totalSamples : std::min(totalSamples, (i + 1) * samplesPerFrame);
        if (upTo > samplesWritten) {
            writer.appendAudioSamples(sound.data() + samplesWritten * AudioDecoder::kChannels, size_t(upTo - samplesWritten));
            samplesWritten = upTo;
        }
        m_progress.store(float(i + 1) / float(frameCount));
    }
    writer.finish();
}

std::vector<float> AssetExportSession::mixedSound(const MediaTimeRange& range) const
{
    const int64_t total = sampleIndex(range.duration.seconds());
    std::vector<float> mix(size_t(std::max<int64_t>(total, 0)) * AudioDecoder::kChannels, 0.0f);
    for (const std::shared_ptr<AssetTrack>& track : m_asset->tracksWithMediaType(MediaType::Audio)) {
        float volume = 1.0f;
        int64_t volumeFromSample = 0;
        if (m_audioMix) {
            for (const AudioMixInputParameters& parameters : m_audioMix->inputParameters) {
                if (parameters.trackID != track->trackID())
                    continue;
                volume = parameters.volume;
                volumeFromSample = sampleIndex(subtractTimes(parameters.volumeFrom, range.start).seconds());
            }
        }
        std::vector<MediaCompositionSegment> pieces = track->pieces();
        if (!track->isMutable()) {
            const std::shared_ptr<const TrackedAsset> owner = track->asset();
            if (owner && owner->mediaAsset())
                pieces.push_back(MediaCompositionSegment{owner->mediaAsset(), MediaTimeRange{MediaTime::zero(), owner->duration()},
                                                         MediaTime::zero()});
        }
        for (const MediaCompositionSegment& piece : pieces) {
            if (!piece.asset || piece.asset->path().isEmpty() || !piece.asset->hasAudio())
                continue;
            const std::vector<float> samples = AudioDecoder::decode(piece.asset->path(), piece.source.start.seconds(),
                                                                    piece.source.duration.seconds());
            const int64_t at = sampleIndex(subtractTimes(piece.destinationStart, range.start).seconds());
            const int64_t count = int64_t(samples.size() / AudioDecoder::kChannels);
            for (int64_t s = std::max<int64_t>(0, -at); s < count && at + s < total; ++s) {
                const float gain = at + s >= volumeFromSample ? volume : 1.0f;
                for (int c = 0; c < AudioDecoder::kChannels; ++c)
                    mix[size_t((at + s) * AudioDecoder::kChannels + c)] += gain * samples[size_t(s * AudioDecoder::kChannels + c)];
            }
        }
    }
    return mix;
}

} // namespace platform
