#pragma once
// The single entry to every export kind. An exporter is made for one canvas element (and through
// it one project), an optional animation and the composition the application shows on screen; it
// runs at most one export at a time.
//
// A request (exportWith) is accepted on the main thread: the busy flag is taken in one atomic step
// (a request while one runs is dropped without a report and touches nothing), the request is
// checked (a bad one ends at once with a failed report), the project is read for the deep copy
// the job works on (a large one in parts, between which the window stays responsive), a
// temporary folder of the request's own is made (ExportLeftovers), and the job of the request's
// kind starts on a thread of its own (never the shared pool, whose work it may wait for). Jobs
// read the copy (projectToExport()), never the live model. A job's waits for the main thread end
// when a cancel is asked, its long computations stop at a cancel (platform::CancellationScope),
// and when the application quits every running export is cancelled. A request keeps its exporter
// until it ends, so a caller that lets the exporter go (its window closed) leaves the export to
// be cancelled with its document or at quit. A job reports its cancel as soon as it sees it,
// before it lets go of what it built.
//
// Every job reports through the render block it is handed. That block ends the request: it passes
// on progress reports until the first final one (completed, cancelled or failed), delivers that
// one, then clears shouldCancelExport and exportInProgress; every later report is dropped; a
// completed report that arrives after a cancel was asked for ends the request cancelled. So each
// accepted request gets exactly one final report and the exporter is idle again after it. Every
// report reaches the render block on the main thread: jobs queue them there (reportOnMain). A job
// that throws is reported failed (cancelled, when it threw platform::Cancelled).
#include "kit/export/ExportOptions.h"
#include "media/composition/QFRenderState.h"

#include <QSizeF>
#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QFAVComposition;
class QFAVCompositionExporter;
class QFAnimatedLayerRenderer;
class ExportRoomWatch;
class ZLAnimation;
class ZLCanvasElement;
class ZLExportCopy;
class ZLProject;
class ZLProjectSnapshot;
class WebPublishRun;
struct WebPublishingConfiguration;

class ZaltroExporter : public std::enable_shared_from_this<ZaltroExporter> {
public:
    using RenderBlock = QFRenderBlock<QUrl>;
    using FrameHandler = QFRenderBlock<QFRenderedImages>;

    static std::shared_ptr<ZaltroExporter> create(std::shared_ptr<ZLCanvasElement> canvas,
                                                  std::shared_ptr<ZLAnimation> animationToExport,
                                                  std::shared_ptr<QFAVComposition> onscreenComposition);
    // An exporter that draws a composition it makes itself for each movie or frame request: the
    // project is read for the deep copy as for code (in parts, between which the window stays
    // responsive), and the composition of the copy's canvas, given the copy of the animation and
    // clipped as `masksToBounds` says, is made on the job's thread. Other kinds work as above.
    static std::shared_ptr<ZaltroExporter> createMakingItsComposition(std::shared_ptr<ZLCanvasElement> canvas,
                                                                      std::shared_ptr<ZLAnimation> animationToExport,
                                                                      bool masksToBounds);
    ~ZaltroExporter();
    ZaltroExporter(const ZaltroExporter&) = delete;
    ZaltroExporter& operator=(const ZaltroExporter&) = delete;

    std::shared_ptr<ZLAnimation> animationToExport() const { return m_animationToExport; }
    std::shared_ptr<ZLCanvasElement> canvas() const { return m_canvas; }
    // The composition the exporter draws (for one that makes its own: from the moment its
    // request's job made it until the request ends, none else).
    std::shared_ptr<QFAVComposition> onscreenComposition() const;
    // True from an accepted request until its final report has been delivered.
    bool exportInProgress() const { return m_exportInProgress.load(); }
    bool shouldCancelExport() const { return m_shouldCancelExport.load(); }
    std::shared_ptr<QFAnimatedLayerRenderer> animatedLayerRenderer() const;
    std::shared_ptr<QFAVCompositionExporter> avCompositionExporter() const;

    // Call on the main thread; returns before any work is done (see above).
    void exportWith(const ExportOptions& options, RenderBlock renderBlock);
    // Asks the running job to stop: the engines are told once, and the job reports cancelled at
    // its next step. No effect while idle or when already asked.
    void cancelExport();

    // The folder the caller will deliver the result into, for the room watch of the next request
    // (none, the default: only the temporary folder's room is watched). Main thread.
    void setDestinationFolder(const QString& folder) { m_destinationFolder = folder; }

    // The publishing settings for web exports; none (the default) reads them from the user's
    // settings when a publish starts (WebPublishingConfiguration::load).
    void setWebPublishingConfiguration(std::optional<WebPublishingConfiguration> configuration);

    // Where web publishing takes the page from: writeHTMLExportFolder unless replaced (tests).
    using HTMLExportFolderWriter =
        std::function<void(const std::shared_ptr<ZLProject>&, const HTMLExportOptions&, const QString& folder)>;
    void setHTMLExportFolderWriter(HTMLExportFolderWriter writer) { m_htmlExportFolderWriter = std::move(writer); }

    // The stages of a job that works on a copy of the project (code, playground, HTML), told to
    // the stage observer as each begins (tests): every part of the project read on the main
    // thread after the request, the copy, the images (encoded or written), the source generated, the files
    // written. Called on the job's thread.
    enum class JobStage { readingProject, copying, images, generating, writingFiles };
    using StageObserver = std::function<void(JobStage)>;
    void setStageObserver(StageObserver observer) { m_stageObserver = std::move(observer); }
    // Each part of the project read on the main thread holds at most this many elements besides
    // being bounded by time (tests).
    void setElementsPerSnapshotPart(int64_t elements) { m_elementsPerSnapshotPart = elements; }

    // True once the application has begun to quit (or is gone): an export's caller then leaves its
    // windows alone, and a delivery stops. Quitting cancels every running export (see above).
    static bool applicationIsQuitting();
    // Cancels the running exports that read `project` (its document closes). Main thread.
    static void cancelExportsOf(const ZLProject& project);

    // Removes a completed export's result from the temporary folder once the caller has delivered
    // it (or failed to): the request's own temporary folder it lies in. Call it from the render
    // block on the final report. A failed or cancelled request leaves nothing there: its folder is
    // removed, after its writers stopped, before it is reported.
    static void removeResult(const QUrl& result);
    // Why the process's temporary folder cannot hold export folders; none when it can.
    static std::optional<QString> temporaryFolderProblem();
    // The base name of a media export: the animation's name, or for an animation named exactly
    // "Untitled Animation" the project's name from its document (when there still is one).
    static QString mediaBaseName(const ZLAnimation& animation);

    // Writes the HTML export of `project` into `folder` (created when missing): "index.html",
    // "animations.js", "zaltro.js" and the folder "images" with every exportable image. Throws
    // std::runtime_error with the reason on failure. Runs on a work queue on an export copy.
    static void writeHTMLExportFolder(const std::shared_ptr<ZLProject>& project, const HTMLExportOptions& options,
                                      const QString& folder);

private:
    ZaltroExporter(std::shared_ptr<ZLCanvasElement> canvas, std::shared_ptr<ZLAnimation> animationToExport,
                   std::shared_ptr<QFAVComposition> onscreenComposition);

    struct Request;
    class RequestFolder;

    // --- the exports that run, and the application's quit
    // A registered exporter is kept until its request ends (endRequest) or the application quits.
    static void registerRunningExporter(const std::shared_ptr<ZaltroExporter>& exporter);
    static void unregisterRunningExporter(const ZaltroExporter& exporter);
    static void cancelRunningExportsOnQuit();
    // At quit, once the jobs were waited for: the folder of a request whose final report will never
    // be delivered.
    void removeUnreportedRequestFolder();

    // --- accepting and dispatching (ZaltroExporter.cpp)
    std::optional<QString> refusalReason(const ExportOptions& options) const;
    // The room of the request is watched off the main thread as it writes (ExportRoomWatch): the
    // block the job reports through passes its progress to the watch, and weighs a completed or
    // failed end on a thread of its own before `guarded` gets it. A watch that finds no room
    // stops the request, which then ends failed, saying why.
    RenderBlock watchedRenderBlock(RenderBlock guarded, const std::shared_ptr<ExportRoomWatch>& watch);
    void stopForLackOfRoom(const QString& why);
    // Why a movie or frame export cannot show the canvas video the canvas names: it has no
    // working copy (with why, when known), cannot be read, or has no picture. Waits for the
    // copies of a read still running.
    std::optional<QString> canvasVideoProblem() const;
    void prepareRequest(const ExportOptions& options);
    // Whether a request of `kind` works on a deep copy of the project: every kind but the movie
    // and frame kinds, and those too when the exporter makes its composition.
    bool worksOnACopy(ExportOptions::Kind kind) const;
    // On the job's thread, once the copy is made: the composition of the copy, with the copy of
    // the animation applied, for an exporter that makes its own.
    void makeCompositionOfTheCopy();
    // On the job's thread: finishes the request's snapshot of the project (in parts, on the main
    // thread) and makes the export copy from it. False when a cancel stopped it (reported).
    bool makeExportCopy(const RenderBlock& renderBlock);
    // The copy the running job made (none for kinds that need none), and its release at the end
    // of that job.
    const ZLExportCopy* madeExportCopy() const;
    void releaseExportCopy(const ZLExportCopy* made);
    // `exportsFolder` names the folder the request's job writes in, once it is known; a failed or
    // cancelled final report removes it before the caller hears of the end, and so does the end of
    // the render block without a final report delivered (one dropped at quit).
    RenderBlock guardedRenderBlock(RenderBlock callerBlock, std::shared_ptr<RequestFolder> exportsFolder);
    void runExport(const ExportOptions& options, const RenderBlock& renderBlock);
    void runFramePath(const ExportOptions& options, const RenderBlock& renderBlock);
    void endRequest();

    // --- helpers for the jobs
    // Queues `state` to `renderBlock` on the main thread.
    static void reportOnMain(const RenderBlock& renderBlock, const QFRenderState<QUrl>& state);
    // When a cancel was asked for: reports cancelled and returns true.
    bool reportCancellationIfAsked(const RenderBlock& renderBlock);
    // Runs `fn` on the main thread and waits for it, unless a cancel is asked first; answers
    // whether it ran.
    bool performOnMainUnlessCancelled(std::function<void()> fn) const;
    void enterStage(JobStage stage) const;
    // The deep copy of the project taken for the running request, and its parts.
    std::shared_ptr<ZLProject> projectToExport() const;
    const ZLExportCopy& exportCopy() const;
    // The project's name (checked as a file name) and the media base name of the running request.
    QString projectName() const { return m_projectName; }
    QString mediaExportBaseName() const { return m_mediaExportBaseName; }
    // The running request's own temporary folder.
    QString exportsFolder() const { return m_exportsFolder; }
    void setAnimatedLayerRenderer(std::shared_ptr<QFAnimatedLayerRenderer> renderer);
    void setAvCompositionExporter(std::shared_ptr<QFAVCompositionExporter> exporter);

    // --- the jobs, each on the work queue with the guarded render block
    void exportCode(const CodeExportOptions& options, const RenderBlock& renderBlock);     // ZaltroExporterCode.cpp
    void exportVideo(const VideoExportOptions& options, const RenderBlock& renderBlock);   // ZaltroExporterVideo.cpp
    void publishWeb(const HTMLExportOptions& options, const RenderBlock& renderBlock);     // ZaltroExporterWeb.cpp
    void exportHTML(const HTMLExportOptions& options, const RenderBlock& renderBlock);
    // Starts the frame engine for the exporter's animation at `fps`, at most `maximumSize`;
    // `frameHandler` gets its reports on the main thread.
    void renderAnimationFrames(int64_t fps, std::optional<QSizeF> maximumSize, FrameHandler frameHandler);
    // The same for a canvas with a video, through the composition's frame run.
    void renderVideoFrames(int64_t fps, std::optional<QSizeF> maximumSize, const FrameHandler& frameHandler);
    // One report of the frame engine for a GIF or image-sequence request: relays progress and
    // cancellation, writes the output on completion.
    void exportGIF(const QFRenderState<QFRenderedImages>& frames, const std::shared_ptr<ZLAnimation>& animation,
                   const GIFExportOptions& options, const RenderBlock& renderBlock);
    void exportImageSequence(const QFRenderState<QFRenderedImages>& frames,
                             const std::shared_ptr<ZLAnimation>& animation, const RenderBlock& renderBlock);
    void exportImage(const RenderBlock& renderBlock);
    // Tells the running frame export's output to take no more frames (from any thread).
    void stopFrameOutput();
    // Throws on failure; the dispatch reports the error as failed.
    void exportPlaygroundBook(const RenderBlock& renderBlock);

    const std::shared_ptr<ZLAnimation> m_animationToExport;
    const std::shared_ptr<ZLCanvasElement> m_canvas;
    // Written on the job's thread for an exporter that makes it (under m_engineMutex), before the
    // job reads it.
    std::shared_ptr<QFAVComposition> m_onscreenComposition;
    bool m_makesItsComposition = false;
    bool m_masksToBounds = false;
    std::atomic<bool> m_exportInProgress{false};
    std::atomic<bool> m_shouldCancelExport{false};
    mutable std::mutex m_engineMutex;
    std::shared_ptr<QFAnimatedLayerRenderer> m_animatedLayerRenderer;
    std::shared_ptr<QFAVCompositionExporter> m_avCompositionExporter;
    std::shared_ptr<WebPublishRun> m_webPublishRun;

    // The running request, written on the main thread before its job is queued (the copy, on
    // the job's thread before any job reads it).
    std::shared_ptr<ZLProjectSnapshot> m_snapshot;
    std::shared_ptr<ZLExportCopy> m_exportCopy;   // guarded by m_engineMutex when written
    QString m_projectName;
    QString m_mediaExportBaseName;
    QString m_exportsFolder;
    QString m_destinationFolder;
    // Why the running request was stopped for want of room (main thread).
    std::optional<QString> m_roomShortage;
    std::unique_ptr<WebPublishingConfiguration> m_webPublishingConfiguration;
    HTMLExportFolderWriter m_htmlExportFolderWriter;
    StageObserver m_stageObserver;
    int64_t m_elementsPerSnapshotPart;
};
