/*
 * Turns an asset into a movie file on a background thread and reports the outcome through a
 * status, a progress fraction, an error text and a completion call. The run claims a partial name
 * beside the output, has the movie written there and renames it into place; a failure or stop on
 * the way removes the partial file. The run's own thread decodes pictures in frame order, a
 * private pool draws them, and the same thread feeds them in order to the writer with the matching
 * stretch of sound. Stops are polled: writing just returns, and the run then asks again whether
 * one was requested.
 */
#include "platform/av/AssetExportSession.h"

#include "platform/foundation/Processes.h"

#include "platform/av/AssetExportHold.h"
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"
#include "platform/av/MovieWriter.h"
#include "platform/av/SoundMixer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/ThreadHandOver.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QThread>
#include <QThreadPool>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

#include <signal.h>

namespace platform {

namespace {

// Answers -1 for an unknown preset; create() refuses those, so writeMovie can use the result
// unchecked.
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
    // NaN and infinity also end here, before the cast to int. Otherwise 1081.4 rounds to 1081 and
    // drops to 1080, and anything above 16384 is held there.
    if (!std::isfinite(side) || side < 2.0)
        return 2;
    const int whole = int(std::min(std::round(side), 16384.0));
    return whole - whole % 2;
}

// The first video track alone decides the size; writeMovie uses it when there is no video
// composition.
QSizeF displayedVideoSize(const TrackedAsset& asset)
{
    for (const std::shared_ptr<AssetTrack>& track : asset.tracks()) {
        if (track->mediaType() != MediaType::Video)
            continue;
        return track->uprightSize();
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

const QString kPartialSuffix = QStringLiteral(".partial");

// How often a wait for a drawn frame looks for a cancel.
constexpr std::chrono::milliseconds kCancelPollInterval{20};

// The partial files this process is writing now.
std::mutex& claimsMutex()
{
    static std::mutex mutex;
    return mutex;
}
// Touch the set only with claimsMutex() held; exports running side by side in this process share
// it.
std::set<QString>& claimedPartialFiles()
{
    static std::set<QString> claims;
    return claims;
}

// Whether the process that named a partial file may still be writing it.
bool isPartialFileInUse(const QString& path, qint64 pid)
{
    // This process is running by definition, so its own files are judged by the claims instead: a
    // file it left behind earlier has none and may go.
    if (pid == QCoreApplication::applicationPid()) {
        std::lock_guard lock(claimsMutex());
        return claimedPartialFiles().count(path) > 0;
    }
    return isProcessRunning(pid);
}

// Marks a partial file as being written by this process for the claim's life.
class PartialFileClaim {
public:
    // The path must be spelled as removeStalePartialFiles builds it, folder path plus name, since
    // claims are compared as plain strings.
    explicit PartialFileClaim(QString path) : m_path(std::move(path))
    {
        std::lock_guard lock(claimsMutex());
        claimedPartialFiles().insert(m_path);
    }
    ~PartialFileClaim()
    {
        std::lock_guard lock(claimsMutex());
        claimedPartialFiles().erase(m_path);
    }
    PartialFileClaim(const PartialFileClaim&) = delete;
    PartialFileClaim& operator=(const PartialFileClaim&) = delete;

private:
    QString m_path;
};

} // namespace

std::shared_ptr<AssetExportSession> AssetExportSession::create(std::shared_ptr<const TrackedAsset> asset,
                                                               const QString& preset)
{
    if (!asset || qualityOfPreset(preset) < 0)
        return nullptr;
    // The constructor is private, which rules out make_shared here.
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
    // The exchange lets exactly one caller through, even when two threads start the export
    // together.
    if (m_started.exchange(true))
        return;
    m_completion = std::move(completion);
    m_status.store(AssetExportStatus::Waiting);
    // Keeps the session alive until run() returns, even if the caller drops its last reference
    // meanwhile.
    std::shared_ptr<AssetExportSession> self = shared_from_this();
    // The run waits for its own drawing pool: it must not hold a thread of the shared pool.
    dispatch::jobAsync([self] { self->run(); });
}

bool AssetExportSession::stopped() const
{
    // A job stopped with the application's background work ends as at its own cancel.
    return m_cancel.requested() || dispatch::stopRequested();
}

void AssetExportSession::cancelExport()
{
    m_cancel.request();
}

void AssetExportSession::end(AssetExportStatus status, const QString& error)
{
    {
        // The text is stored before the status, so a reader that sees Failed already finds the
        // reason.
        std::lock_guard lock(m_errorMutex);
        m_error = error;
    }
    m_status.store(status);
    if (status == AssetExportStatus::Completed)
        m_progress.store(1.0f);
    // Moved out first, so the session no longer holds whatever the completion captured; a
    // completion that captures the session would otherwise keep it alive for good.
    std::function<void()> completion = std::move(m_completion);
    m_completion = nullptr;
    if (completion)
        completion();
}

void AssetExportSession::run()
{
    if (stopped()) {
        end(AssetExportStatus::Cancelled);
        return;
    }
    m_status.store(AssetExportStatus::Exporting);
    if (m_outputPath.isEmpty()) {
        end(AssetExportStatus::Failed, QStringLiteral("The export has no output file"));
        return;
    }
    const QFileInfo output(m_outputPath);
    const QDir folder = output.absoluteDir();
    removeStalePartialFiles(folder.absolutePath());
    const QString temporaryPath = folder.filePath(partialFileName(output.fileName()));
    // Claimed before the file exists and held until run() returns, so that another export of this
    // process into the same folder doesn't take the file for a stale one.
    PartialFileClaim claim(temporaryPath);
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
    // writeMovie returns normally when stopped, so only this test tells an unfinished movie from a
    // whole one. A stop that arrives after the last frame also discards the movie.
    if (stopped()) {
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Cancelled);
        return;
    }
    // rename(2) replaces whatever lies at the output path in one step; until then it is untouched.
    if (std::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(output.absoluteFilePath()).constData()) != 0) {
        // Read errno before removing the file, which may overwrite it.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(temporaryPath);
        end(AssetExportStatus::Failed, QStringLiteral("Can't move the movie to %1: %2").arg(m_outputPath, reason));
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
    // The writer takes a whole number of frames per second, so the timescale must be a multiple of
    // the value: 1/25 gives 25, while 1001/30000 leaves a remainder and falls back to 1/30.
    if (!frameDuration.isNumeric() || frameDuration.value() <= 0 || frameDuration.timescale() % frameDuration.value() != 0)
        frameDuration = MediaTime(1, 30);
    const int fps = int(frameDuration.timescale() / frameDuration.value());
    // Rounded up so that the tail gets a frame: 2.01 seconds at 30 frames per second is 60.3,
    // hence 61 frames.
    const double frames = std::ceil(range.duration.seconds() * fps);
    // Written as a negated range so that NaN fails too; the upper limit keeps the cast to int64_t
    // in range.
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
    // Only valid creation dates reach the file, converted to UTC; other items are passed over.
    for (const MetadataItem& item : m_metadata) {
        if (item.identifier == kMetadataIdentifierCreationDate && item.dateValue.isValid())
            settings.metadata.emplace_back(QStringLiteral("creation_time"),
                                           item.dateValue.toUTC().toString(Qt::ISODateWithMs));
    }

    AssetImageGenerator generator(m_asset);
    generator.setAppliesPreferredTrackTransform(true);
    generator.setVideoComposition(m_videoComposition);
    MovieWriter writer(settings);
    std::unique_ptr<SoundMixer> sound = settings.hasAudio ? std::make_unique<SoundMixer>(m_asset, m_audioMix, range.start) : nullptr;
    const int64_t totalSamples = sampleIndex(range.duration.seconds());
    int64_t samplesWritten = 0;
    std::vector<float> soundChunk;

    // Frames are drawn side by side on a pool, one frame per task, and handed to the encoder in
    // order as they come back; at most `window` frames are under way at once.
    QThreadPool pool;
    const int threads = std::max(1, QThread::idealThreadCount());
    pool.setMaxThreadCount(threads);
    // With 8 threads up to 16 frames are decoded, drawn or waiting to be written, which bounds the
    // memory they take. A generator that can't compose concurrently gets 1, so each frame is
    // written before the next is decoded.
    const int64_t window = generator.composesConcurrently() ? int64_t(threads) * 2 : 1;
    struct Done {
        PreparedVideoFrame frame;
        QString error;
    };
    std::mutex mutex;
    std::condition_variable ready;
    // Keyed by frame number because tasks finish in any order; guarded by `mutex`.
    std::map<int64_t, Done> done;
    // The pool's tasks use the generator and the writer: they finish before either goes. An
    // export that ends early (cancelled, failed) begins none of the frames still waiting, and
    // those being drawn stop with the cancel.
    struct WaitForTasks {
        // Declared after everything the tasks capture by reference, so it is destroyed first and
        // waits while those locals still exist. Moving it above `mutex` or `done` would let a late
        // task use dead objects.
        QThreadPool& pool;
        ~WaitForTasks()
        {
            // Drops the tasks not yet begun; waitForDone then waits only for those already
            // running.
            pool.clear();
            pool.waitForDone();
            handover::takeOver<handover::Queue::helpers>();
        }
    } waitForTasks{pool};

    int64_t submitted = 0;
    for (int64_t written = 0; written < frameCount; ++written) {
        if (!assetexporthold::waitUntilWritable(written, [this] { return stopped(); }))
            return;
        while (submitted < frameCount && submitted - written < window) {
            if (stopped())
                return;
            // Worked out from the frame number, not by adding up durations, so no error builds up:
            // at 1/30, frame 45 lies 45/30 = 1.5 seconds after the start of the range.
            const MediaTime offset(submitted * frameDuration.value(), frameDuration.timescale());
            // Decoding happens here, on the run's thread and in frame order; only the drawing goes
            // to the pool. The task's copy of the pointer keeps the picture alive after this pass
            // of the loop.
            auto decoded = std::make_shared<AssetImageGenerator::DecodedPicture>(generator.decodeAt(addTimes(range.start, offset)));
            // Captured by value, since `submitted` has moved on by the time the task runs.
            const int64_t index = submitted++;
            pool.start(dispatch::helperOfThisWork([&, decoded, index] {
                if (stopped())
                    return;
                Done result;
                // An exception can't cross from the pool to the run's thread, so its text travels
                // in the result and is thrown again when that frame's turn to be written comes.
                try {
                    const QImage picture = generator.compose(*decoded);
                    // A drawing the cancel stopped midway is neither whole nor wanted.
                    if (stopped())
                        return;
                    result.frame = writer.prepareVideoFrame(picture);
                } catch (const MediaError& error) {
                    result.error = error.message();
                } catch (const std::exception& error) {
                    result.error = QString::fromUtf8(error.what());
                }
                std::lock_guard lock(mutex);
                done.emplace(index, std::move(result));
                ready.notify_all();
            }, m_cancel));
        }
        if (stopped())
            return;
        Done next;
        {
            std::unique_lock lock(mutex);
            // A stopped task leaves without adding an entry or notifying, so a wait without a time
            // limit could last forever.
            while (!ready.wait_for(lock, kCancelPollInterval, [&] { return done.count(written) > 0; }))
                if (stopped())
                    return;
            next = std::move(done.at(written));
            done.erase(written);
        }
        // A frame whose drawing the cancel stopped is not whole.
        if (stopped())
            return;
        if (!next.error.isEmpty())
            throw MediaError(next.error);
        writer.appendPreparedVideoFrame(next.frame);
        // Sound goes in alongside the pictures, mixed as it goes, so that the file interleaves well.
        if (sound) {
            // The end is computed from the frame number, so rounding never adds up. With 44100
            // samples and 24 frames per second, say, the ends are 1838 and 3675, giving chunks of
            // 1838 and 1837. The last frame takes all that remains, so the sound ends with the
            // range and not with the rounded-up frame count.
            const int64_t upTo = written + 1 == frameCount
                ? totalSamples
                : std::min(totalSamples, int64_t(std::llround(double(written + 1) * AudioDecoder::kSampleRate / fps)));
            if (upTo > samplesWritten) {
                // The buffer holds kChannels floats per sample, while read and append count
                // samples.
                soundChunk.resize(size_t(upTo - samplesWritten) * AudioDecoder::kChannels);
                sound->read(soundChunk.data(), size_t(upTo - samplesWritten));
                writer.appendAudioSamples(soundChunk.data(), size_t(upTo - samplesWritten));
                samplesWritten = upTo;
            }
        }
        // Reaches 1 at the last frame, before the file is finished and moved; only the status
        // tells that the export is complete.
        m_progress.store(float(written + 1) / float(frameCount));
    }
    // Reached only with all frames written; a stop or an error leaves earlier and the writer goes
    // unfinished.
    writer.finish();
}

QString AssetExportSession::partialFileName(const QString& outputName)
{
    // The process id lets a later export tell whether the writer still runs, and the fresh UUID
    // keeps two exports to the same output apart. Any change here must be matched in the pattern
    // of removeStalePartialFiles.
    return QStringLiteral(".%1.%2.%3%4")
        .arg(outputName)
        .arg(QCoreApplication::applicationPid())
        .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), kPartialSuffix);
}

void AssetExportSession::removeStalePartialFiles(const QString& folder)
{
    // The output name may itself hold dots and digits; the UUID after the id settles which number
    // counts. In ".clip.12.mov.4242." followed by a UUID and the suffix, 4242 is captured, not 12.
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.(\\d+)\\.[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")
                                         + QRegularExpression::escape(kPartialSuffix) + QStringLiteral("$"));
    // Only the user's own partial files go: the folder may be one other users write in too.
    removeOwnEntries(folder, [&](const QString& name) {
        const QRegularExpressionMatch match = ours.match(name);
        if (!match.hasMatch())
            return false;
        bool ok = false;
        const qint64 pid = match.captured(1).toLongLong(&ok);
        const QFileInfo entry(QDir(folder).filePath(name));
        // An id too large for qint64 leaves ok false and the file stays, as do folders and
        // symbolic links with a matching name.
        return ok && entry.isFile() && !entry.isSymLink() && !isPartialFileInUse(entry.filePath(), pid);
    });
}

} // namespace platform
