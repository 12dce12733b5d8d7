#include "kit/export/ZaltroExporter.h"

#include "kit/assets/Asset.h"

#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/export/WebPublishRun.h"
#include "kit/export/WebPublishingConfiguration.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLExportCopy.h"
#include "media/render/QFAVCompositionExporter.h"
#include "media/render/QFAnimatedLayerRenderer.h"
#include "media/utilities/QFFileManager.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <exception>
#include <vector>

namespace {

// "Exports" is one folder for the whole process: while one exporter's job uses it, no other
// exporter may clear it.
std::atomic<bool> g_exportsFolderInUse{false};

const QString kUntitledAnimationName = QStringLiteral("Untitled Animation");

// How long quitting waits for the cancelled jobs to end.
constexpr int kQuitWaitForJobsMs = 3000;

// The exporters with a request running, so that quitting can cancel them.
std::mutex g_runningExportersMutex;
std::vector<std::weak_ptr<ZaltroExporter>> g_runningExporters;

// Quitting cancels every running export and waits a little for their jobs, so that none is still
// writing while the process ends; a job never waits for the main thread once it is cancelled.
void cancelRunningExportsOnQuit()
{
    std::vector<std::weak_ptr<ZaltroExporter>> running;
    {
        std::lock_guard lock(g_runningExportersMutex);
        running.swap(g_runningExporters);
    }
    for (const std::weak_ptr<ZaltroExporter>& weak : running)
        if (const auto exporter = weak.lock())
            exporter->cancelExport();
    if (!running.empty() && !platform::dispatch::waitForJobs(kQuitWaitForJobsMs))
        platform::console::print(QStringLiteral("WARNING: an export was still running when the application quit"));
}

void registerRunningExporter(const std::shared_ptr<ZaltroExporter>& exporter)
{
    // Called on the main thread only.
    static QCoreApplication* connectedApplication = nullptr;
    if (QCoreApplication* app = QCoreApplication::instance(); app && app != connectedApplication) {
        QObject::connect(app, &QCoreApplication::aboutToQuit, app, &cancelRunningExportsOnQuit);
        connectedApplication = app;
    }
    std::lock_guard lock(g_runningExportersMutex);
    std::erase_if(g_runningExporters, [](const std::weak_ptr<ZaltroExporter>& weak) { return weak.expired(); });
    g_runningExporters.push_back(exporter);
}

bool isFramePath(ExportOptions::Kind kind)
{
    return kind == ExportOptions::Kind::gif || kind == ExportOptions::Kind::imageSequence;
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
{
}

ZaltroExporter::~ZaltroExporter() = default;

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

QString ZaltroExporter::exportsFolderPath()
{
    return QDir(qf_temporaryDirectoryURL()).filePath(QStringLiteral("Exports"));
}

void ZaltroExporter::removeResult(const QUrl& result)
{
    if (!result.isLocalFile())
        return;
    const QFileInfo item(result.toLocalFile());
    const QString exports = QFileInfo(exportsFolderPath()).absoluteFilePath();
    if (item.absoluteFilePath().startsWith(exports + QLatin1Char('/')))
        qf_ensureItemDoesNotExist(exports);
    else if (item.absolutePath() == QFileInfo(qf_temporaryDirectoryURL()).absoluteFilePath())
        qf_ensureItemDoesNotExist(item.absoluteFilePath());
}

std::optional<QString> ZaltroExporter::temporaryFolderProblem()
{
    // An unusable temporary folder (TMPDIR naming something missing) comes back empty, which
    // would put "Exports" in the working directory: such a request is refused instead.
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
    if (g_exportsFolderInUse.exchange(true)) {
        // Another exporter's job uses "Exports": this request ends here, and nothing of the
        // running export is released.
        m_exportInProgress = false;
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("Another export is running.")));
        return;
    }
    // Known once the request passed its checks: the temporary folder may be unusable before that.
    const auto requestExportsFolder = std::make_shared<QString>();
    const RenderBlock guarded = guardedRenderBlock(std::move(renderBlock), requestExportsFolder);
    m_shouldCancelExport = false;
    if (const auto reason = refusalReason(options)) {
        reportOnMain(guarded, QFRenderState<QUrl>::failed(*reason));
        return;
    }
    try {
        prepareRequest(options);
    } catch (const std::exception& error) {
        reportOnMain(guarded, QFRenderState<QUrl>::failed(QString::fromUtf8(error.what())));
        return;
    }
    m_exportsFolder = exportsFolderPath();
    qf_ensureDirectoryExists(m_exportsFolder);
    qf_ensureItemDoesNotExist(m_exportsFolder);
    if (QFileInfo::exists(m_exportsFolder)) {
        reportOnMain(guarded, QFRenderState<QUrl>::failed(
                                  QStringLiteral("The folder \"%1\" could not be cleared.").arg(m_exportsFolder)));
        return;
    }
    *requestExportsFolder = m_exportsFolder;
    registerRunningExporter(shared_from_this());
    platform::dispatch::jobAsync([self = shared_from_this(), options, guarded] {
        try {
            self->runExport(options, guarded);
        } catch (const std::exception& error) {
            platform::console::print(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
            reportOnMain(guarded, QFRenderState<QUrl>::failed(QString::fromUtf8(error.what())));
        }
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
        return canvasVideoProblem();
    return std::nullopt;
}

std::optional<QString> ZaltroExporter::canvasVideoProblem() const
{
    // Without its video such an export would show a blank backdrop in its place.
    if (!m_canvas->videoSet())
        return std::nullopt;
    const auto asset = m_canvas->asset();
    if (!asset || asset->avAsset())
        return std::nullopt;
    return QStringLiteral("The canvas video can't be read: %1").arg(asset->mediaError());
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
    // Movies and frame runs draw the onscreen composition on the main thread; every other kind
    // reads the model, so it works on a copy taken here.
    const auto kind = options.kind();
    if (kind != ExportOptions::Kind::video && !isFramePath(kind))
        m_exportCopy = std::make_unique<ZLExportCopy>(ZLProjectExportCopier::copy(project));
    else
        m_exportCopy.reset();
}

ZaltroExporter::RenderBlock ZaltroExporter::guardedRenderBlock(RenderBlock callerBlock,
                                                               std::shared_ptr<const QString> exportsFolder)
{
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<ZaltroExporter> weakSelf = weak_from_this();
    return [weakSelf, ended, exportsFolder, callerBlock = std::move(callerBlock)](const QFRenderState<QUrl>& state) {
        if (ended->load())
            return;
        if (state.isFinal() && ended->exchange(true))
            return;
        // Jobs stop writing before they report their end: what a failed or cancelled one wrote
        // is partial and goes now.
        if (state.isFinal() && !state.isCompleted() && !exportsFolder->isEmpty())
            qf_ensureItemDoesNotExist(*exportsFolder);
        if (callerBlock)
            callerBlock(state);
        if (state.isFinal()) {
            // The exporter may be gone by now (its job held the last reference); the process's
            // export folder is this request's to release all the same.
            if (const auto self = weakSelf.lock())
                self->endRequest();
            else
                g_exportsFolderInUse = false;
        }
    };
}

void ZaltroExporter::endRequest()
{
    {
        std::lock_guard lock(m_engineMutex);
        m_webPublishRun.reset();
    }
    m_shouldCancelExport = false;
    g_exportsFolderInUse = false;
    m_exportInProgress = false;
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
    std::shared_ptr<WebPublishRun> publish;
    {
        std::lock_guard lock(m_engineMutex);
        publish = m_webPublishRun;
    }
    if (publish)
        publish->cancel();
}
