/*
 * Writes a composition to a movie file through an export session, or draws it as a run of still
 * frames through an image generator. Both paths combine the video with the animated overlay on the
 * main thread. startExport() prepares the session, goes on in main thread work, polls for progress
 * and ends in finishExport(); renderFrames() holds the calling thread until it is done and posts
 * its states to the main thread. They share the cancel flag, which a run clears at its start, and
 * a mutex that guards the session pointer and the stop handle for frames.
 */
#include "media/render/QFAVCompositionExporter.h"

#include "media/composition/QFAssetHelpers.h"
#include "media/utilities/QFDelay.h"
#include "media/utilities/QFFileManager.h"
#include "media/utilities/QFOrderedWork.h"
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace dispatch = platform::dispatch;

namespace {

// ceil(fps * seconds); 0 for a count that is not positive or cannot be counted.
int64_t frameCount(int32_t fps, const platform::MediaTime& duration)
{
    if (!duration.isNumeric())
        return 0;
    // Rounding up counts a last frame that is only partly covered: 30 fps over 1.01 s is 30.3, so
    // 31 frames, the last one at 1.0 s.
    const double frames = std::ceil(double(fps) * (double(duration.value()) / double(duration.timescale())));
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(frames) || frames <= 0.0 || frames >= int64Limit)
        return 0;
    return int64_t(frames);
}

} // namespace

QFAVCompositionExporter::QFAVCompositionExporter() = default;

QFAVCompositionExporter::~QFAVCompositionExporter()
{
    if (std::shared_ptr<platform::AssetExportSession> session = exportSession())
        session->cancelExport();
}

std::shared_ptr<QFAVCompositionExporter> QFAVCompositionExporter::keepAlive()
{
    // Null when no shared_ptr owns the exporter. Delayed work therefore captures this result and a
    // weak m_lifetime too: the first keeps a shared exporter alive, the second tells the work that
    // an exporter owned in another way has gone.
    return weak_from_this().lock();
}

std::shared_ptr<platform::AssetExportSession> QFAVCompositionExporter::exportSession() const
{
    // The lock covers only the copying of the pointer, so callers use the session without holding
    // the mutex, even if another run replaces it meanwhile.
    std::lock_guard lock(m_sessionMutex);
    return m_exportSession;
}

platform::AssetExportStatus QFAVCompositionExporter::status() const
{
    const std::shared_ptr<platform::AssetExportSession> session = exportSession();
    return session ? session->status() : platform::AssetExportStatus::Unknown;
}

void QFAVCompositionExporter::cancelExport()
{
    if (std::shared_ptr<platform::AssetExportSession> session = exportSession())
        session->cancelExport();
    // The flag is raised before the stop request, so renderFrames() sees it set when a frame's
    // drawing was cut short. The request needs the lock because a new run replaces m_frameRunStop
    // under it.
    m_cancelled.store(true);
    std::lock_guard lock(m_sessionMutex);
    m_frameRunStop.request();
}

std::vector<platform::MetadataItem> QFAVCompositionExporter::metadataWithCreationDate(
    const std::vector<platform::MetadataItem>& items, const QDateTime& now)
{
    std::vector<platform::MetadataItem> result;
    // Other items keep their order and the new date goes last, so the result holds exactly one
    // creation date however many came in.
    for (const platform::MetadataItem& item : items) {
        if (item.identifier != platform::kMetadataIdentifierCreationDate)
            result.push_back(item);
    }
    result.push_back(platform::MetadataItem{platform::kMetadataKeySpaceCommon, platform::kMetadataIdentifierCreationDate, now});
    return result;
}

platform::AudioMix QFAVCompositionExporter::mutingAudioMix(const platform::TrackedAsset& asset)
{
    platform::AudioMix mix;
    // Volume 0 from time zero on silences a track without removing it; each audio track needs an
    // entry of its own.
    for (const std::shared_ptr<platform::AssetTrack>& track : asset.tracksWithMediaType(platform::MediaType::Audio))
        mix.inputParameters.push_back(platform::AudioMixInputParameters{track->trackID(), 0.0f, platform::MediaTime::zero()});
    return mix;
}

void QFAVCompositionExporter::startExport(QFRenderBlock<QUrl> renderBlock)
{
    const std::shared_ptr<QFAVComposition> composition = m_compositionToExport;
    if (!composition || !composition->asset())
        return;
    m_cancelled.store(false);
    m_renderBlock = std::move(renderBlock);
    if (!m_outputFileDirectory)
        m_outputFileDirectory = qf_temporaryDirectoryURL();
    if (!m_outputFileBaseName)
        m_outputFileBaseName = QStringLiteral("myMovie");
    if (QDir::isRelativePath(*m_outputFileDirectory)) {
        // The temporary folder is an empty path when TMPDIR names no usable folder; a relative
        // path would put the movie wherever the working directory happens to be.
        const QString reason = QStringLiteral("Can't write the movie file: no usable folder to write it into");
        platform::console::print(QStringLiteral("The movie export failed: ") + reason);
        // The member is emptied before the call, so the ending state is given once and a receiver
        // can start another export from inside its block without losing the new one.
        if (QFRenderBlock<QUrl> block = std::exchange(m_renderBlock, nullptr))
            block(QFRenderState<QUrl>::failed(reason));
        return;
    }
    const QString outputPath = QDir(*m_outputFileDirectory).filePath(*m_outputFileBaseName + QLatin1Char('.') + m_outputFileExtension);
    m_outputFilePath = outputPath;
    // Whatever lies at the output path stays until the new movie is complete and replaces it.

    const std::shared_ptr<const platform::TrackedAsset> asset = composition->asset();
    std::shared_ptr<platform::AssetExportSession> session = platform::AssetExportSession::create(asset, m_exportQualityPreset);
    {
        // The session is published before it is configured, so a cancelExport() during the wait
        // for the main thread below already finds it.
        std::lock_guard lock(m_sessionMutex);
        m_exportSession = session;
    }
    if (session) {
        session->setOutputPath(outputPath);
        session->setOutputFileType(platform::AssetExportFileType::QuickTimeMovie);
        // Layer trees change on the main thread only.
        // A cancel while waiting for the main thread leaves the session without its overlay; the
        // session is cancelled too, so nothing is written.
        std::optional<platform::VideoComposition> videoComposition;
        dispatch::performOnMainUnlessCancelled([&] {
            videoComposition = qf_passThroughVideoCompositionWithVideoAsset(*asset, composition->frameSize(),
                                                                            composition->animatedOverlay(), true);
        }, [this] { return m_cancelled.load(); });
        session->setVideoComposition(std::move(videoComposition));
        if (m_muteAudio)
            session->setAudioMix(std::make_shared<platform::AudioMix>(mutingAudioMix(*asset)));
        else
            session->setAudioMix(composition->audioMix());
        // The asset carries no metadata items of its own here.
        session->setMetadata(metadataWithCreationDate({}, QDateTime::currentDateTime()));
    } else {
        platform::console::print(QStringLiteral("Can't export a movie with the preset ") + m_exportQualityPreset);
    }

    // Given before this function returns, also when no session could be made; the failure then
    // follows from beginExportOnMain().
    if (m_renderBlock)
        m_renderBlock(QFRenderState<QUrl>::progress(0.0f));

    std::shared_ptr<QFAVCompositionExporter> self = keepAlive();
    std::weak_ptr<int> lifetime = m_lifetime;
    dispatch::mainAsync([this, self, lifetime, session] {
        if (!lifetime.expired())
            beginExportOnMain(session);
    });
}

void QFAVCompositionExporter::beginExportOnMain(std::shared_ptr<platform::AssetExportSession> session)
{
    if (!session) {
        // Nothing can be written: end the run instead of leaving the receiver waiting.
        if (QFRenderBlock<QUrl> block = std::exchange(m_renderBlock, nullptr))
            block(QFRenderState<QUrl>::failed(QStringLiteral("Can't export a movie with the preset ") + m_exportQualityPreset));
        return;
    }
    std::shared_ptr<QFAVCompositionExporter> self = keepAlive();
    std::weak_ptr<int> lifetime = m_lifetime;
    // The completion handler moves to the main thread before it touches the exporter, so
    // finishExport() runs on the same thread as beginExportOnMain().
    session->exportAsynchronously([this, self, lifetime] {
        dispatch::mainAsync([this, self, lifetime] {
            if (!lifetime.expired())
                finishExport();
        });
    });
    scheduleProgressPoll();
}

// Sets off a single poll after the interval. pollProgress() calls this again, so the chain goes on
// until finishExport() cancels the last token.
void QFAVCompositionExporter::scheduleProgressPoll()
{
    std::shared_ptr<QFAVCompositionExporter> self = keepAlive();
    std::weak_ptr<int> lifetime = m_lifetime;
    m_lastToken = QFDelay::qf_runAfterDelay(m_progressReportInterval, [this, self, lifetime] {
        if (!lifetime.expired())
            pollProgress();
    });
}

void QFAVCompositionExporter::pollProgress()
{
    const std::shared_ptr<platform::AssetExportSession> session = exportSession();
    if (!session)
        return;
    if (m_renderBlock)
        m_renderBlock(QFRenderState<QUrl>::progress(session->progress()));
    scheduleProgressPoll();
}

void QFAVCompositionExporter::finishExport()
{
    // The pending poll is cancelled first, so no progress state follows the ending one.
    if (m_lastToken)
        QFDelay::qf_cancel(m_lastToken);
    const std::shared_ptr<platform::AssetExportSession> session = exportSession();
    QFRenderBlock<QUrl> block = std::exchange(m_renderBlock, nullptr);
    if (!session || !block)
        return;
    switch (session->status()) {
    case platform::AssetExportStatus::Completed:
        // The polls see the session's progress only now and then; the last one seen may be well short of the end.
        block(QFRenderState<QUrl>::progress(1.0f));
        block(QFRenderState<QUrl>::completed(QUrl::fromLocalFile(m_outputFilePath.value_or(QString()))));
        break;
    case platform::AssetExportStatus::Cancelled:
        block(QFRenderState<QUrl>::cancelled());
        break;
    default:
        // No movie was written; the reason goes to the user.
        platform::console::print(QStringLiteral("The movie export failed: ") + session->errorText());
        block(QFRenderState<QUrl>::failed(session->errorText()));
        break;
    }
}

QFRenderState<QFRenderedImages> QFAVCompositionExporter::renderFrames(int32_t fps, std::optional<QSizeF> maximumSize,
                                                                      QFRenderBlock<QFRenderedImages> callback)
{
    // Ownership is shared because the callback runs later on the main thread, perhaps after this
    // function has returned and its locals are gone.
    auto images = std::make_shared<QFRenderedImages>();
    const QFRenderState<QFRenderedImages> final = renderFrames(fps, maximumSize, [images](const QImage& frame) {
        images->push_back(frame);
        return true;
    }, [callback, images](const QFRenderState<QFRenderedImages>& state) {
        if (!callback)
            return;
        // The overload with a sink completes with an empty list, so the collected frames are put
        // in here, and again in the return value.
        callback(state.isCompleted() ? QFRenderState<QFRenderedImages>::completed(*images) : state);
    });
    return final.isCompleted() ? QFRenderState<QFRenderedImages>::completed(*images) : final;
}

namespace {

// A frame drawn on the pool, or why it could not be drawn.
struct DrawnFrame {
    QImage frame;
    QString error;
};

} // namespace

QFRenderState<QFRenderedImages> QFAVCompositionExporter::renderFrames(int32_t fps, std::optional<QSizeF> maximumSize,
                                                                      FrameSink sink,
                                                                      QFRenderBlock<QFRenderedImages> callback)
{
    using State = QFRenderState<QFRenderedImages>;
    const std::shared_ptr<QFAVComposition> composition = m_compositionToExport;
    if (!composition || !composition->asset())
        return State::failed(QStringLiteral("There is no video to draw frames of."));
    m_cancelled.store(false);
    // The frames being drawn stop with a cancel, between layers.
    dispatch::JobStop drawing;
    {
        std::lock_guard lock(m_sessionMutex);
        m_frameRunStop = drawing;
    }
    // Posts the state to the main thread and also returns it, so one return statement serves both
    // callback and caller. It captures the callback but not the exporter, so a posted state can
    // still run after the exporter has gone.
    auto report = [callback](State state) {
        dispatch::mainAsync([callback, state] {
            if (callback)
                callback(state);
        });
        return state;
    };

    const std::shared_ptr<const platform::TrackedAsset> asset = composition->asset();
    std::optional<platform::VideoComposition> videoComposition;
    // Layer trees change on the main thread only.
    const bool composed = dispatch::performOnMainUnlessCancelled([&] {
        videoComposition = qf_passThroughVideoCompositionWithVideoAsset(*asset, composition->frameSize(),
                                                                        composition->animatedOverlay(), true);
    }, [this] { return m_cancelled.load(); });
    if (!composed)
        return report(State::cancelled());
    m_imgGenerator = std::make_unique<platform::AssetImageGenerator>(asset);
    m_imgGenerator->setAppliesPreferredTrackTransform(true);
    m_imgGenerator->setVideoComposition(videoComposition);
    // Frames are drawn at the size asked for, not drawn large and scaled down.
    m_imgGenerator->setMaximumSize(maximumSize);
    m_frameLedger = QFFrameLedger();

    const int64_t frames = frameCount(fps, asset->duration());
    // Having nothing to draw counts as success: a zero duration or 0 fps gives full progress and
    // an empty list.
    if (frames == 0) {
        report(State::progress(1.0f));
        return report(State::completed({}));
    }
    // Pictures are decoded here in time order; frames are drawn side by side on the pool (when the
    // tree allows it) and handed on in order, with at most `window` frames under way at once.
    const int threads = QFOrderedWork<DrawnFrame>::threadsForThisMachine();
    // With 8 threads the window is 16 frames, which leaves a queued frame for each busy thread. If
    // the tree cannot be composed concurrently the window is 1, so each frame is taken before the
    // next is decoded.
    QFOrderedWork<DrawnFrame> work(threads, m_imgGenerator->composesConcurrently() ? threads * 2 : 1, drawing);
    // The jobs use the generator through this reference, so m_imgGenerator must stay in place
    // until they have finished.
    platform::AssetImageGenerator& generator = *m_imgGenerator;
    QFFrameLedger ledger = m_frameLedger;
    const auto submit = [&](const platform::MediaTime& time) {
        DrawnFrame failed;
        try {
            auto picture = std::make_shared<platform::AssetImageGenerator::DecodedPicture>(generator.decodeAt(time));
            work.submit([&generator, ledger, picture]() mutable {
                DrawnFrame drawn;
                try {
                    drawn.frame = ledger.tracked(generator.compose(*picture));
                } catch (const std::exception& error) {
                    // The exception becomes text inside the job, so it travels with its frame to
                    // the loop that takes the results.
                    drawn.error = QString::fromUtf8(error.what());
                }
                return drawn;
            });
            return;
        } catch (const std::exception& error) {
            failed.error = QString::fromUtf8(error.what());
        }
        // A failed decode takes its place in the queue like a frame, so the frames before it are
        // still handed on and the error surfaces at its own turn.
        work.submit([failed] { return failed; });
    };
    int64_t decoded = 0;
    for (int64_t i = 0; i < frames; ++i) {
        // Fills the window ahead of the frame being waited for: with room for 16, the first pass
        // can submit frames 0 to 15 before frame 0 is taken. Times come from the index, not from
        // added steps, so no error builds up: frame 45 at 30 fps is 45/30, or 1.5 s.
        while (decoded < frames && work.hasRoom() && !m_cancelled.load())
            submit(platform::MediaTime(decoded++, fps));
        // Checked before takeNext(), because a cancel may have ended the filling loop before frame
        // i was submitted.
        if (m_cancelled.load())
            return report(State::cancelled());
        DrawnFrame drawn = work.takeNext();
        // A frame whose drawing the cancel stopped is not whole.
        if (m_cancelled.load())
            return report(State::cancelled());
        if (!drawn.error.isEmpty()) {
            // A frame left out or repeated would make a shorter or frozen result that looks whole.
            platform::console::print(drawn.error);
            return report(State::failed(drawn.error));
        }
        if (sink) {
            try {
                // The frame is moved out, so it is not kept here as well. A sink that returns
                // false ends the run as cancelled; one that throws a std::exception ends it as
                // failed.
                if (!sink(std::exchange(drawn.frame, QImage())))
                    return report(State::cancelled());
            } catch (const std::exception& error) {
                return report(State::failed(QString::fromUtf8(error.what())));
            }
        }
        // Counted only after the sink has taken the frame: the third of four frames reports 3/4,
        // or 0.75.
        report(State::progress(float(i + 1) / float(frames)));
    }
    return report(State::completed({}));
}
