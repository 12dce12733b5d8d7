#include "kit/export/ZaltroExporter.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"

#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/codegen/ZLReleaseApart.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/export/ExportLeftovers.h"
#include "kit/export/ExportRoomWatch.h"
#include "kit/export/WebPublishRun.h"
#include "kit/export/WebPublishingConfiguration.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLExportCopy.h"
#include "media/render/QFAVCompositionExporter.h"
#include "media/render/QFAnimatedLayerRenderer.h"
#include "media/utilities/QFFileManager.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ReleaseOnMain.h"
#include "platform/foundation/FileNames.h"
#include "platform/layers/Layer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <algorithm>
#include <exception>
#include <vector>

namespace {

const QString kUntitledAnimationName = QStringLiteral("Untitled Animation");

// How long quitting waits for the cancelled jobs to end.
constexpr int kQuitWaitForJobsMs = 3000;

// The exporters with a request running, so that quitting or closing their document can cancel them.
// A request keeps its exporter until it ends: the engines of a movie or frame export go on after
// the job that started them, and the exporter's caller may let it go meanwhile (its window closed).
std::mutex g_runningExportersMutex;
std::vector<std::shared_ptr<ZaltroExporter>> g_runningExporters;
std::atomic<bool> g_applicationQuitting{false};

std::vector<std::shared_ptr<ZaltroExporter>> runningExporters()
{
    std::lock_guard lock(g_runningExportersMutex);
    return g_runningExporters;
}

bool isFramePath(ExportOptions::Kind kind)
{
    return kind == ExportOptions::Kind::gif || kind == ExportOptions::Kind::imageSequence;
}

// Kinds whose progress tells the share of their frames written as they write them (a GIF is
// written whole at the end).
bool writesFrames(ExportOptions::Kind kind)
{
    return kind == ExportOptions::Kind::video || kind == ExportOptions::Kind::imageSequence;
}

// Movies and frame runs draw a composition of the canvas.
bool drawsAComposition(ExportOptions::Kind kind)
{
    return kind == ExportOptions::Kind::video || isFramePath(kind);
}

std::optional<int64_t> framesPerSecond(const ExportOptions& options)
{
    if (const auto* gif = std::get_if<GIFExportOptions>(&options.payload()))
        return gif->fps;
    if (const auto* sequence = std::get_if<ImageSequenceExportOptions>(&options.payload()))
        return sequence->fps;
    return std::nullopt;
}

QString documentProjectName(const std::shared_ptr<ZLProject>& project)
{
    const auto document = project ? project->document() : nullptr;
    return document ? document->projectName() : QStringLiteral("Untitled");
}

} // namespace

// The temporary folder of one request, once it is known. It goes with the request's render block
// unless a completed result in it was handed to the caller (who removes it with removeResult):
// a final report that never reached the caller leaves nothing behind.
class ZaltroExporter::RequestFolder {
public:
    ~RequestFolder()
    {
        if (!m_handedOver.load())
            removeNow();
    }
    void setPath(const QString& path) { m_path = path; }
    void removeNow() const
    {
        if (!m_path.isEmpty())
            qf_ensureItemDoesNotExist(m_path);
    }
    void handOver() { m_handedOver = true; }

private:
    QString m_path;   // set on the main thread before the job starts
    std::atomic<bool> m_handedOver{false};
};

// Quitting cancels every running export and waits a little for the jobs (deliveries included), so
// that none is still writing while the process ends; a job never waits for the main thread once it
// is cancelled. The final reports of those exports never reach their callers (the event loop is
// over): the folders of the requests still running go here.
void ZaltroExporter::cancelRunningExportsOnQuit()
{
    g_applicationQuitting = true;
    const std::vector<std::shared_ptr<ZaltroExporter>> running = runningExporters();
    for (const auto& exporter : running)
        exporter->cancelExport();
    if (!platform::dispatch::waitForJobs(kQuitWaitForJobsMs))
        platform::console::print(QStringLiteral("WARNING: an export was still running when the application quit"));
    for (const auto& exporter : running)
        exporter->removeUnreportedRequestFolder();
    // Their requests never end now: the exporters are let go here, on the main thread.
    for (const auto& exporter : running)
        unregisterRunningExporter(*exporter);
}

void ZaltroExporter::registerRunningExporter(const std::shared_ptr<ZaltroExporter>& exporter)
{
    // Called on the main thread only.
    static QCoreApplication* connectedApplication = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance(); app && app != connectedApplication) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &ZaltroExporter::cancelRunningExportsOnQuit);
        connectedApplication = app;
    }
    std::lock_guard lock(g_runningExportersMutex);
    g_runningExporters.push_back(exporter);
}

void ZaltroExporter::unregisterRunningExporter(const ZaltroExporter& exporter)
{
    std::shared_ptr<ZaltroExporter> released;   // let go of outside the lock
    std::lock_guard lock(g_runningExportersMutex);
    const auto found = std::find_if(g_runningExporters.begin(), g_runningExporters.end(),
                                    [&exporter](const std::shared_ptr<ZaltroExporter>& running) { return running.get() == &exporter; });
    if (found == g_runningExporters.end())
        return;
    released = std::move(*found);
    g_runningExporters.erase(found);
}

bool ZaltroExporter::applicationIsQuitting()
{
    return g_applicationQuitting.load() || !QCoreApplication::instance() || QCoreApplication::closingDown();
}

void ZaltroExporter::cancelExportsOf(const ZLProject& project)
{
    for (const auto& exporter : runningExporters())
        if (exporter->m_canvas && exporter->m_canvas->project().get() == &project)
            exporter->cancelExport();
}

void ZaltroExporter::removeUnreportedRequestFolder()
{
    if (m_exportInProgress.load() && !m_exportsFolder.isEmpty())
        qf_ensureItemDoesNotExist(m_exportsFolder);
}

std::shared_ptr<ZaltroExporter> ZaltroExporter::create(std::shared_ptr<ZLCanvasElement> canvas,
                                                       std::shared_ptr<ZLAnimation> animationToExport,
                                                       std::shared_ptr<QFAVComposition> onscreenComposition)
{
    return std::shared_ptr<ZaltroExporter>(
        new ZaltroExporter(std::move(canvas), std::move(animationToExport), std::move(onscreenComposition)));
}

ZaltroExporter::ZaltroExporter(std::shared_ptr<ZLCanvasElement> canvas, std::shared_ptr<ZLAnimation> animationToExport,
                               std::shared_ptr<QFAVComposition> onscreenComposition)
    : m_animationToExport(std::move(animationToExport))
    , m_canvas(std::move(canvas))
    , m_onscreenComposition(std::move(onscreenComposition))
    , m_elementsPerSnapshotPart(ZLProjectSnapshot::defaultElementsPerPart)
{
}

std::shared_ptr<ZaltroExporter> ZaltroExporter::createMakingItsComposition(std::shared_ptr<ZLCanvasElement> canvas,
                                                                           std::shared_ptr<ZLAnimation> animationToExport,
                                                                           bool masksToBounds)
{
    auto exporter = create(std::move(canvas), std::move(animationToExport), nullptr);
    exporter->m_makesItsComposition = true;
    exporter->m_masksToBounds = masksToBounds;
    return exporter;
}

ZaltroExporter::~ZaltroExporter() = default;

std::shared_ptr<QFAVComposition> ZaltroExporter::onscreenComposition() const
{
    std::lock_guard lock(m_engineMutex);
    return m_onscreenComposition;
}

bool ZaltroExporter::worksOnACopy(ExportOptions::Kind kind) const
{
    return m_makesItsComposition || !drawsAComposition(kind);
}

void ZaltroExporter::makeCompositionOfTheCopy()
{
    // The copy's animations are those of the project, in its order: the one exported is found by
    // its identifier.
    const std::shared_ptr<ZLProject> copy = projectToExport();
    std::shared_ptr<ZLAnimation> animation;
    if (m_animationToExport && copy)
        for (const auto& copied : copy->animationsManager()->allAnimations())
            if (copied->identifier() == m_animationToExport->identifier())
                animation = copied;
    auto composition = std::make_shared<CoreQFAVComposition>(copy);
    composition->setMasksToBounds(m_masksToBounds);
    if (animation)
        composition->apply(*animation);
    platform::throwIfCancelled();
    std::lock_guard lock(m_engineMutex);
    m_onscreenComposition = std::move(composition);
}

std::shared_ptr<QFAnimatedLayerRenderer> ZaltroExporter::animatedLayerRenderer() const
{
    std::lock_guard lock(m_engineMutex);
    return m_animatedLayerRenderer;
}

std::shared_ptr<QFAVCompositionExporter> ZaltroExporter::avCompositionExporter() const
{
    std::lock_guard lock(m_engineMutex);
    return m_avCompositionExporter;
}

void ZaltroExporter::setAnimatedLayerRenderer(std::shared_ptr<QFAnimatedLayerRenderer> renderer)
{
    std::lock_guard lock(m_engineMutex);
    m_animatedLayerRenderer = std::move(renderer);
}

void ZaltroExporter::setAvCompositionExporter(std::shared_ptr<QFAVCompositionExporter> exporter)
{
    std::lock_guard lock(m_engineMutex);
    m_avCompositionExporter = std::move(exporter);
}

void ZaltroExporter::setWebPublishingConfiguration(std::optional<WebPublishingConfiguration> configuration)
{
    m_webPublishingConfiguration =
        configuration ? std::make_unique<WebPublishingConfiguration>(std::move(*configuration)) : nullptr;
}

void ZaltroExporter::removeResult(const QUrl& result)
{
    if (!result.isLocalFile())
        return;
    const QFileInfo item(result.toLocalFile());
    if (const QString folder = ExportLeftovers::temporaryFolderHolding(item.absoluteFilePath()); !folder.isEmpty())
        qf_ensureItemDoesNotExist(folder);
    else if (item.absolutePath() == QFileInfo(qf_temporaryDirectoryURL()).absoluteFilePath())
        qf_ensureItemDoesNotExist(item.absoluteFilePath());
}

std::optional<QString> ZaltroExporter::temporaryFolderProblem()
{
    // An unusable temporary folder (TMPDIR naming something missing) comes back empty, which
    // would put the export folders in the working directory: such a request is refused instead.
    const QString temporary = qf_temporaryDirectoryURL();
    const QFileInfo info(temporary);
    if (temporary.isEmpty() || !info.isAbsolute() || !info.isDir() || !info.isWritable())
        return QStringLiteral("The temporary folder \"%1\" cannot be used for exports.")
            .arg(temporary.isEmpty() ? qEnvironmentVariable("TMPDIR") : temporary);
    return std::nullopt;
}

QString ZaltroExporter::mediaBaseName(const ZLAnimation& animation)
{
    if (animation.name() != kUntitledAnimationName)
        return animation.name();
    const auto project = animation.project();
    const auto document = project ? project->document() : nullptr;
    return document ? document->projectName() : animation.name();
}

std::shared_ptr<ZLProject> ZaltroExporter::projectToExport() const
{
    return m_exportCopy ? m_exportCopy->project() : nullptr;
}

const ZLExportCopy& ZaltroExporter::exportCopy() const
{
    return *m_exportCopy;
}

void ZaltroExporter::exportWith(const ExportOptions& options, RenderBlock renderBlock)
{
    if (m_exportInProgress.exchange(true))
        return;   // one export at a time: this request is dropped and touches nothing
    // Known once the request passed its checks: the temporary folder may be unusable before that.
    const auto requestExportsFolder = std::make_shared<RequestFolder>();
    const RenderBlock guarded = guardedRenderBlock(std::move(renderBlock), requestExportsFolder);
    m_shouldCancelExport = false;
    if (const auto reason = refusalReason(options)) {
        reportOnMain(guarded, QFRenderState<QUrl>::refused(*reason));
        return;
    }
    try {
        prepareRequest(options);
    } catch (const std::exception& error) {
        reportOnMain(guarded, QFRenderState<QUrl>::failed(QString::fromUtf8(error.what())));
        return;
    }
    QString folderProblem;
    m_exportsFolder = ExportLeftovers::makeTemporaryFolder(&folderProblem);
    if (m_exportsFolder.isEmpty()) {
        reportOnMain(guarded, QFRenderState<QUrl>::failed(folderProblem));
        return;
    }
    requestExportsFolder->setPath(m_exportsFolder);
    registerRunningExporter(shared_from_this());
    m_roomShortage.reset();
    const auto watch = std::make_shared<ExportRoomWatch>(m_exportsFolder, m_destinationFolder);
    if (writesFrames(options.kind())) {
        watch->watchFrames([weakSelf = weak_from_this(), weakWatch = std::weak_ptr<ExportRoomWatch>(watch)](const QString& why) {
            platform::dispatch::mainAsync([weakSelf, weakWatch, why] {
                const auto self = weakSelf.lock();
                const auto watching = weakWatch.lock();
                if (self && watching && !watching->stopped())
                    self->stopForLackOfRoom(why);
            });
        });
    }
    platform::dispatch::jobAsync([self = shared_from_this(), options, guarded = watchedRenderBlock(guarded, watch)]() mutable {
        // The copy's layers are shown by no view: making, changing and freeing them must not make
        // the window's canvas, which draws again whenever layers change, draw all of itself anew.
        std::optional<platform::Layer::UncountedChanges> copyOnly;
        if (self->worksOnACopy(options.kind()))
            copyOnly.emplace();
        // Long computations of the job (reading the copy, generating code) stop at a cancel. The
        // one that finds it reports it before it throws: the job writes nothing more, and what it
        // built (a copy of a large project, generated text) is let go after the request has
        // ended, not before.
        const platform::CancellationScope cancellation(
            [exporter = self.get(), guarded] { return exporter->reportCancellationIfAsked(guarded); });
        const ZLExportCopy* made = nullptr;
        try {
            if (self->makeExportCopy(guarded)) {
                made = self->madeExportCopy();
                if (self->m_makesItsComposition && drawsAComposition(options.kind()))
                    self->makeCompositionOfTheCopy();
                self->runExport(options, guarded);
            }
        } catch (const platform::Cancelled&) {
            reportOnMain(guarded, QFRenderState<QUrl>::cancelled());
        } catch (const std::exception& error) {
            platform::console::print(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
            reportOnMain(guarded, QFRenderState<QUrl>::failed(QString::fromUtf8(error.what())));
        }
        self->releaseExportCopy(made);
        // The exporter and the caller's block may be held here last: both were made on the main thread.
        platform::dispatch::releaseOnMain(std::make_pair(std::move(self), std::move(guarded)));
    });
}

std::optional<QString> ZaltroExporter::refusalReason(const ExportOptions& options) const
{
    if (!m_canvas || !m_canvas->project())
        return QStringLiteral("The canvas belongs to no project.");
    if (const auto problem = temporaryFolderProblem())
        return problem;
    if (const auto fps = framesPerSecond(options); fps && *fps < 1)
        return QStringLiteral("The frame rate must be at least 1 frame per second (got %1).").arg(*fps);
    if (isFramePath(options.kind()) && !m_animationToExport)
        return QStringLiteral("There is no animation to export.");
    if (isFramePath(options.kind()) || options.kind() == ExportOptions::Kind::video)
        if (const auto problem = canvasVideoProblem())
            return problem;
    return std::nullopt;
}

std::optional<QString> ZaltroExporter::canvasVideoProblem() const
{
    // Without its video such an export would show a blank backdrop in its place: it is refused,
    // naming the video and what to do.
    const std::optional<QString> identifier = m_canvas->videoIdentifier();
    if (!identifier)
        return std::nullopt;
    const std::shared_ptr<AssetManager> videos = m_canvas->project()->videoManager();
    // A project just opened may still be copying its videos: the export waits for them, as a save does.
    if (videos && !m_canvas->asset())
        videos->waitForPendingReads();
    const QString video = QStringLiteral("The canvas video \"%1\"").arg(*identifier);
    const QString removal = QStringLiteral("Remove Video, beside Choose Video… in the canvas's inspector");
    const auto asset = m_canvas->asset();
    // A video the package lacks was named when the project was opened; one whose working copy
    // could not be made is named here, with why.
    if (!asset) {
        if (const std::optional<QString> problem = videos ? videos->workingCopyProblem(*identifier) : std::nullopt)
            return QStringLiteral("%1 cannot be drawn: %2 Or take it off the canvas with %3.").arg(video, *problem, removal);
        return std::nullopt;
    }
    if (!asset->avAsset())
        return QStringLiteral("The canvas video can't be read: %1").arg(asset->mediaError());
    if (!asset->avAsset()->hasVideo())
        return QStringLiteral("%1 has no picture (only sound), so there is nothing of it to draw. "
                              "Take it off the canvas with %2, or choose a movie with a picture, then export again.")
            .arg(video, removal);
    return std::nullopt;
}

void ZaltroExporter::prepareRequest(const ExportOptions& options)
{
    const auto project = m_canvas->project();
    m_projectName = documentProjectName(project);
    m_mediaExportBaseName = m_animationToExport ? mediaBaseName(*m_animationToExport) : QString();
    if (!platform::isValidFileNameComponent(m_projectName))
        throw std::runtime_error(QStringLiteral("The project name \"%1\" cannot be used as a file name.")
                                     .arg(m_projectName).toStdString());
    if (m_animationToExport && !platform::isValidFileNameComponent(m_mediaExportBaseName))
        throw std::runtime_error(QStringLiteral("The animation name \"%1\" cannot be used as a file name.")
                                     .arg(m_mediaExportBaseName).toStdString());
    // Movies and frame runs of an exporter given its composition draw that one; every other
    // request reads the model, so it works on a copy. The project is read here, on the main
    // thread, a part at a time (a small project whole, at once; see ZLProjectSnapshot), and copied
    // on the job's thread (makeExportCopy).
    m_snapshot.reset();
    if (worksOnACopy(options.kind())) {
        m_snapshot = std::make_shared<ZLProjectSnapshot>(project, m_elementsPerSnapshotPart);
        m_snapshot->takeNextPart();
    }
}

bool ZaltroExporter::makeExportCopy(const RenderBlock& renderBlock)
{
    std::shared_ptr<ZLProjectSnapshot> snapshot = std::exchange(m_snapshot, nullptr);
    if (!snapshot)
        return true;
    // What an unfinished snapshot holds of the live project is let go on the main thread; what
    // it read goes apart, so that a cancel is reported without waiting for it.
    const auto release = qScopeGuard([&snapshot] {
        snapshot->releaseLiveReferencesOnMain();
        zl_releaseApart(std::move(snapshot));
    });
    if (!snapshot->isComplete())
        reportOnMain(renderBlock, QFRenderState<QUrl>::progress(0.0f));
    while (!snapshot->isComplete()) {
        enterStage(JobStage::readingProject);
        // A part that reaches the main thread quickly still waits for no cancel.
        if (reportCancellationIfAsked(renderBlock))
            return false;
        std::exception_ptr failure;
        const bool visited = performOnMainUnlessCancelled([&snapshot, &failure] {
            try {
                snapshot->takeNextPart();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (!visited) {
            reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
            return false;
        }
        if (failure)
            std::rethrow_exception(failure);
    }
    enterStage(JobStage::copying);
    auto copy = std::make_shared<ZLExportCopy>(ZLProjectExportCopier::copy(std::move(*snapshot)));
    std::lock_guard lock(m_engineMutex);
    m_exportCopy = std::move(copy);
    return true;
}

void ZaltroExporter::enterStage(JobStage stage) const
{
    if (m_stageObserver)
        m_stageObserver(stage);
}

const ZLExportCopy* ZaltroExporter::madeExportCopy() const
{
    std::lock_guard lock(m_engineMutex);
    return m_exportCopy.get();
}

void ZaltroExporter::releaseExportCopy(const ZLExportCopy* made)
{
    // Called at the end of the job that made the copy, which may already overlap the next
    // request's job: only the copy this job made is let go, here, off the main thread (a large
    // copy takes a while to free).
    std::shared_ptr<ZLExportCopy> released;
    std::lock_guard lock(m_engineMutex);
    if (made && m_exportCopy.get() == made)
        released = std::move(m_exportCopy);
}

ZaltroExporter::RenderBlock ZaltroExporter::guardedRenderBlock(RenderBlock callerBlock,
                                                               std::shared_ptr<RequestFolder> exportsFolder)
{
    std::weak_ptr<ZaltroExporter> weakSelf = weak_from_this();
    const auto end = [weakSelf, exportsFolder, callerBlock = std::move(callerBlock)](const QFRenderState<QUrl>& state) {
        // Jobs stop writing before they report their end: what a failed or cancelled one wrote
        // is partial and goes now, as does the folder of a result that is no file (a published
        // page's address); a file result goes once the caller has it (removeResult).
        const bool folderDone = !state.isCompleted() || !state.result().isLocalFile();
        if (state.isFinal() && folderDone)
            exportsFolder->removeNow();
        else if (state.isFinal())
            exportsFolder->handOver();
        if (callerBlock)
            callerBlock(state);
        if (state.isFinal()) {
            // The exporter may be gone by now (its job held the last reference).
            if (const auto self = weakSelf.lock())
                self->endRequest();
        }
    };
    auto ended = std::make_shared<std::atomic<bool>>(false);
    return [weakSelf, ended, end](const QFRenderState<QUrl>& state) {
        if (ended->load())
            return;
        if (state.isFinal() && ended->exchange(true))
            return;
        // A result that reaches the main thread after the user's cancel is not delivered: the
        // request ends cancelled. Both happen on the main thread, so the order is certain.
        const auto self = weakSelf.lock();
        if (state.isCompleted() && self && self->shouldCancelExport()) {
            end(QFRenderState<QUrl>::cancelled());
            return;
        }
        end(state);
    };
}

ZaltroExporter::RenderBlock ZaltroExporter::watchedRenderBlock(RenderBlock guarded, const std::shared_ptr<ExportRoomWatch>& watch)
{
    std::weak_ptr<ZaltroExporter> weakSelf = weak_from_this();
    return [weakSelf, guarded = std::move(guarded), watch](const QFRenderState<QUrl>& state) {
        if (!state.isFinal()) {
            if (state.isProgress())
                watch->noteProgress(state.fraction());
            guarded(state);
            return;
        }
        watch->stop();
        auto self = weakSelf.lock();
        if (self && self->m_roomShortage) {
            guarded(QFRenderState<QUrl>::failed(*self->m_roomShortage));
            return;
        }
        const bool weighed = state.isFailed() || (state.isCompleted() && state.result().isLocalFile());
        if (!self || !weighed || self->shouldCancelExport()) {
            guarded(state);
            return;
        }
        // The disks are asked on a thread that may wait for them; a cancel ends the wait.
        platform::dispatch::jobAsync([self = std::move(self), guarded, watch, state]() mutable {
            const auto cancelled = [exporter = self.get()] { return exporter->shouldCancelExport(); };
            std::optional<QString> shortage = state.isCompleted() ? watch->shortageForResult(state.result().toLocalFile(), cancelled)
                                                                  : watch->shortageBehindFailure(state.failureReason(), cancelled);
            reportOnMain(guarded, shortage ? QFRenderState<QUrl>::failed(*shortage) : state);
            platform::dispatch::releaseOnMain(std::make_pair(std::move(self), std::move(guarded)));
        });
    };
}

void ZaltroExporter::stopForLackOfRoom(const QString& why)
{
    if (!m_exportInProgress.load() || m_shouldCancelExport.load())
        return;
    m_roomShortage = why;
    cancelExport();
}

void ZaltroExporter::endRequest()
{
    {
        std::lock_guard lock(m_engineMutex);
        m_webPublishRun.reset();
        // A composition the exporter made is a copy of the whole canvas, layers and all: it goes
        // apart, with the engines that drew it, so that the main thread never frees it.
        if (m_makesItsComposition)
            zl_releaseApart(std::make_tuple(std::exchange(m_onscreenComposition, nullptr), std::exchange(m_avCompositionExporter, nullptr),
                                            std::exchange(m_animatedLayerRenderer, nullptr)));
    }
    m_shouldCancelExport = false;
    m_exportInProgress = false;
    unregisterRunningExporter(*this);
    // The frames and buffers of the export are freed by now: give their memory back.
    platform::releaseFreedMemorySoon();
}

void ZaltroExporter::reportOnMain(const RenderBlock& renderBlock, const QFRenderState<QUrl>& state)
{
    platform::dispatch::mainAsync([renderBlock, state] {
        if (renderBlock)
            renderBlock(state);
    });
}

bool ZaltroExporter::reportCancellationIfAsked(const RenderBlock& renderBlock)
{
    if (!m_shouldCancelExport.load())
        return false;
    reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
    return true;
}

bool ZaltroExporter::performOnMainUnlessCancelled(std::function<void()> fn) const
{
    return platform::dispatch::performOnMainUnlessCancelled(std::move(fn), [this] { return m_shouldCancelExport.load(); });
}

void ZaltroExporter::runExport(const ExportOptions& options, const RenderBlock& renderBlock)
{
    switch (options.kind()) {
    case ExportOptions::Kind::video:
        exportVideo(std::get<VideoExportOptions>(options.payload()), renderBlock);
        return;
    case ExportOptions::Kind::gif:
    case ExportOptions::Kind::imageSequence:
        runFramePath(options, renderBlock);
        return;
    case ExportOptions::Kind::code:
        exportCode(std::get<CodeExportOptions>(options.payload()), renderBlock);
        return;
    case ExportOptions::Kind::html:
        exportHTML(std::get<HTMLExportOptions>(options.payload()), renderBlock);
        return;
    case ExportOptions::Kind::web:
        publishWeb(std::get<WebExportOptions>(options.payload()).htmlOptions, renderBlock);
        return;
    case ExportOptions::Kind::playground:
        exportPlaygroundBook(renderBlock);
        return;
    case ExportOptions::Kind::image:
        exportImage(renderBlock);
        return;
    }
}

void ZaltroExporter::runFramePath(const ExportOptions& options, const RenderBlock& renderBlock)
{
    const auto animation = m_animationToExport;
    std::weak_ptr<ZaltroExporter> weakSelf = weak_from_this();
    if (const auto* gif = std::get_if<GIFExportOptions>(&options.payload())) {
        const GIFExportOptions gifOptions = *gif;
        renderAnimationFrames(gifOptions.fps, gifOptions.maximumSize,
                              [weakSelf, animation, gifOptions, renderBlock](const QFRenderState<QFRenderedImages>& frames) {
                                  if (const auto self = weakSelf.lock())
                                      self->exportGIF(frames, animation, gifOptions, renderBlock);
                              });
        return;
    }
    const auto& sequence = std::get<ImageSequenceExportOptions>(options.payload());
    renderAnimationFrames(sequence.fps, std::nullopt,
                          [weakSelf, animation, renderBlock](const QFRenderState<QFRenderedImages>& frames) {
                              if (const auto self = weakSelf.lock())
                                  self->exportImageSequence(frames, animation, renderBlock);
                          });
}

void ZaltroExporter::cancelExport()
{
    if (!m_exportInProgress.load() || m_shouldCancelExport.exchange(true))
        return;
    if (const auto renderer = animatedLayerRenderer())
        renderer->cancelExport();
    if (const auto exporter = avCompositionExporter())
        exporter->cancelExport();
    stopFrameOutput();
    std::shared_ptr<WebPublishRun> publish;
    {
        std::lock_guard lock(m_engineMutex);
        publish = m_webPublishRun;
    }
    if (publish)
        publish->cancel();
}
