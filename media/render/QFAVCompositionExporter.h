#pragma once
// Turns a composition into a QuickTime movie file or into a list of frame images: the
// composition's video with its animated overlay drawn over it.
//
// A movie export reports progress(0) on the caller's thread before startExport() returns; the
// export itself then starts on the main thread, which polls its progress every 0.15 s and reports
// it, and ends with exactly one completed (the movie's file URL) or cancelled report on the main
// thread. A failed export is reported as failed with its reason (also printed to the console); a
// cancelled or failed export leaves whatever lay at the output path as it was.
//
// A frame run works on the caller's thread and returns when it has ended; its reports reach the
// callback on the main thread, in order: progress k / n after each of the n frames, then completed
// with the frames, or cancelled once when a cancel request is seen before a frame. A frame that
// cannot be made is printed to the console and left out.
#include "media/composition/QFAVComposition.h"
#include "media/composition/QFRenderState.h"
#include "media/render/QFFrameLedger.h"
#include "platform/av/AssetExportSession.h"
#include "platform/foundation/Dispatch.h"

#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {
class AssetImageGenerator;
}

class QFDelayToken;

class QFAVCompositionExporter : public std::enable_shared_from_this<QFAVCompositionExporter> {
public:
    QFAVCompositionExporter();
    virtual ~QFAVCompositionExporter();
    QFAVCompositionExporter(const QFAVCompositionExporter&) = delete;
    QFAVCompositionExporter& operator=(const QFAVCompositionExporter&) = delete;

    std::shared_ptr<QFAVComposition> compositionToExport() const { return m_compositionToExport; }
    void setCompositionToExport(std::shared_ptr<QFAVComposition> composition) { m_compositionToExport = std::move(composition); }
    // The quality preset of the movie export (initially the highest quality).
    QString exportQualityPreset() const { return m_exportQualityPreset; }
    void setExportQualityPreset(const QString& preset) { m_exportQualityPreset = preset; }
    // The movie's folder; none: the temporary folder, filled in by startExport().
    std::optional<QString> outputFileDirectory() const { return m_outputFileDirectory; }
    void setOutputFileDirectory(std::optional<QString> directory) { m_outputFileDirectory = std::move(directory); }
    // The movie's file name without extension; none: "myMovie", filled in by startExport().
    std::optional<QString> outputFileBaseName() const { return m_outputFileBaseName; }
    void setOutputFileBaseName(std::optional<QString> name) { m_outputFileBaseName = std::move(name); }
    // Exports every sound track at volume 0.
    bool muteAudio() const { return m_muteAudio; }
    void setMuteAudio(bool mute) { m_muteAudio = mute; }

    // Writes the composition to <directory>/<base name>.mov (replacing whatever lay there once the
    // new movie is complete) and reports to `renderBlock` as described above. Returns without any report when there is no
    // composition or it has no asset. While it runs, an exporter owned by a shared pointer keeps
    // itself alive until the export has ended.
    void startExport(QFRenderBlock<QUrl> renderBlock);
    // The status of the last movie export's session; Unknown (0) while there is none.
    platform::AssetExportStatus status() const;
    // The movie file of the last export.
    std::optional<QString> outputFilePath() const { return m_outputFilePath; }
    // The export session of the last movie export (none before the first, or when the preset is
    // unknown).
    std::shared_ptr<platform::AssetExportSession> exportSession() const;

    // The metadata of a movie: `items` without any creation date, then one creation date `now`.
    static std::vector<platform::MetadataItem> metadataWithCreationDate(const std::vector<platform::MetadataItem>& items,
                                                                        const QDateTime& now);
    // The audio mix that silences every sound track of `asset` from time zero, in track order.
    static platform::AudioMix mutingAudioMix(const platform::TrackedAsset& asset);

    // Renders the frames at i / fps seconds for i = 0 .. n - 1, n = ceil(fps * the asset's duration),
    // each fitted into maximumSize when given (drawn at that size, not drawn large and scaled).
    // The composition's overlay is centred over the video and taken into the run's own layer tree
    // (on the main thread). Returns without any report (answering failed) when there is no
    // composition or it has no asset. A run of no frames reports progress(1) and completed with no
    // frames. Answers the final report it made.
    QFRenderState<QFRenderedImages> renderFrames(int32_t fps = 30, std::optional<QSizeF> maximumSize = std::nullopt,
                                                 QFRenderBlock<QFRenderedImages> callback = {});
    // The same run handing each frame to `sink` on the caller's thread, in time order, as soon as
    // it and the frames before it are drawn; frames are drawn side by side on a private pool with
    // a bounded number under way, and nothing is kept, so memory stays flat however long the
    // composition. The completed report then carries no frames. A sink that answers false stops
    // the run, which reports cancelled; one that throws std::exception stops it as failed with
    // the exception's text.
    using FrameSink = std::function<bool(const QImage& frame)>;
    QFRenderState<QFRenderedImages> renderFrames(int32_t fps, std::optional<QSizeF> maximumSize, FrameSink sink,
                                                 QFRenderBlock<QFRenderedImages> callback);
    // Counts the frames of the last frame run that are still alive anywhere (see QFFrameLedger).
    const QFFrameLedger& frameLedger() const { return m_frameLedger; }

    // Cancels the movie export's session (it then reports cancelled once) and asks a running frame
    // run to stop before its next frame (the frames being drawn stop between layers); callable
    // from any thread, also when nothing runs. The next export or run starts uncancelled.
    void cancelExport();

private:
    void beginExportOnMain(std::shared_ptr<platform::AssetExportSession> session);
    void scheduleProgressPoll();
    void pollProgress();
    void finishExport();
    // Keeps the exporter alive for queued work when a shared pointer owns it.
    std::shared_ptr<QFAVCompositionExporter> keepAlive();

    std::shared_ptr<QFAVComposition> m_compositionToExport;
    QString m_exportQualityPreset = platform::kAssetExportPresetHighestQuality;
    std::optional<QString> m_outputFileDirectory;
    std::optional<QString> m_outputFileBaseName;
    bool m_muteAudio = false;
    QFRenderBlock<QUrl> m_renderBlock;
    // Guarded by m_sessionMutex: cancelExport() reads it from any thread.
    std::shared_ptr<platform::AssetExportSession> m_exportSession;
    // Asked by a cancel: the frames of the running frame run being drawn stop between layers.
    platform::dispatch::JobStop m_frameRunStop;
    mutable std::mutex m_sessionMutex;
    const QString m_outputFileExtension = QStringLiteral("mov");
    std::optional<QString> m_outputFilePath;
    const double m_progressReportInterval = 0.15;
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<platform::AssetImageGenerator> m_imgGenerator;
    QFFrameLedger m_frameLedger;
    std::shared_ptr<QFDelayToken> m_lastToken;
    // Work queued to the main thread checks this before touching an exporter that is gone.
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);
};
