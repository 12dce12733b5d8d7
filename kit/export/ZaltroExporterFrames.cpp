// The frame exports: GIF, PNG sequence and single image.
//
// Frames stream: without a background video each frame is set up on the main thread, drawn on
// the work queue and handed at once to the output (the GIF writer, or a pool of PNG writers); with
// one, the composition's frame run draws frames side by side and hands them on in order as they
// are done. Either way memory holds a few frames whatever the duration. The run and its output meet through the frame
// handler: the first report (progress 0) makes the output, each later report passes progress on,
// and the final one finishes or drops the output.
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/FrameWriterHooks.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/composition/QFAVComposition.h"
#include "media/encoders/QFGIFFrameStream.h"
#include "media/layers/QFLayerHelpers.h"
#include "media/render/QFAVCompositionExporter.h"
#include "media/utilities/QFFileManager.h"
#include "media/utilities/QFValueHelpers.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWriting.h"
#include "platform/foundation/ThreadHandOver.h"
#include "platform/layers/Layer.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

namespace {

std::mutex g_hooksMutex;
FrameWriterHooks g_hooks;

FrameWriterHooks installedHooks()
{
    std::lock_guard lock(g_hooksMutex);
    return g_hooks;
}

constexpr int64_t kMaximumGIFFramesPerSecond = 100;
// The PNG writer's quality for sequence frames: a light zlib level (the pixels are kept exactly).
constexpr int kPNGQuality = 80;

// Why a frame export that drew nothing fails.
const char* const kNoFramesToExport = "There are no frames to export: the animation or its video is shorter than one frame.";

// Thrown by an output asked to stop before it was finished: the export was cancelled.
struct OutputStopped : std::exception {
    const char* what() const noexcept override { return "The export was cancelled."; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    // Throws std::runtime_error with the reason when the frame cannot be written.
    virtual void add(const QImage& frame) = 0;
    // Ends the output; answers its address. Throws when it cannot be finished.
    virtual QString finish() = 0;
    // Asks the output to take no more frames and to drop those not yet written; callable from
    // any thread, returns at once.
    virtual void stop() {}
    // Stops the output and returns once nothing of it writes any more: its partial files may
    // then be removed.
    virtual void stopAndWait() { stop(); }
};

// A GIF written frame by frame, shown `1 / fps` seconds each, looping endlessly. Frames are
// reduced to their palettes side by side on the stream's own pool while the next ones are drawn;
// the file is moved into place after its last frame, so a failed or cancelled export leaves none.
// The number of frames may be unknown beforehand (a canvas video's frame run).
class GIFSink : public FrameSink {
public:
    GIFSink(QString path, int64_t expectedFrames, int64_t fps)
        : m_path(std::move(path)), m_expectedFrames(expectedFrames), m_stream(m_path, 1.0 / double(fps), 0)
    {
    }
    void open()
    {
        if (m_expectedFrames != 0 && !m_stream.open())
            fail(QStringLiteral("The GIF file \"%1\" could not be created"));
    }
    void add(const QImage& frame) override
    {
        if (!m_stream.addFrame(frame))
            fail(QStringLiteral("The GIF file \"%1\" could not be written"));
        ++m_addedFrames;
    }
    QString finish() override
    {
        if (m_addedFrames == 0)
            throw std::runtime_error(kNoFramesToExport);
        if (!m_stream.finish())
            fail(QStringLiteral("The GIF file \"%1\" was not completed"));
        return m_path;
    }

private:
    // Throws the message (with the path for "%1"), followed by the file's reason where there is one.
    [[noreturn]] void fail(const QString& message) const
    {
        const QString reason = m_stream.fileErrorText();
        const QString text = message.arg(m_path) + (reason.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + reason + QLatin1Char('.'));
        throw std::runtime_error(text.toStdString());
    }

    QString m_path;
    int64_t m_expectedFrames;
    int64_t m_addedFrames = 0;
    QFGIFFrameStream m_stream;
};

// PNG files "<base> <n>.png" (n from 1) in a folder, encoded and written on a pool of the sink's
// own (its waits never hold up the shared pool's work), a bounded number at a time.
class PNGSequenceSink : public FrameSink {
public:
    PNGSequenceSink(QString folder, QString baseName)
        : m_folder(std::move(folder)), m_baseName(std::move(baseName))
    {
        if (!QDir().mkpath(m_folder))
            throw std::runtime_error(QStringLiteral("The folder \"%1\" could not be created.").arg(m_folder).toStdString());
        m_writers.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    }
    ~PNGSequenceSink() override { stopAndWait(); }

    void add(const QImage& frame) override
    {
        // A stopped sink takes nothing more, and a wait for a free writer ends with the stop.
        if (!waitForFreeWriter())
            return;
        throwIfFailed();
        const QString path = QDir(m_folder).filePath(QStringLiteral("%1 %2.png").arg(m_baseName).arg(++m_written));
        {
            std::lock_guard lock(m_mutex);
            ++m_inFlight;
        }
        m_writers.start(platform::handover::handedOver<platform::handover::Queue::exportWork>([this, frame = QImage(frame), path]() mutable {
            if (const auto& beforeWrite = installedHooks().beforeWrite)
                beforeWrite(path);
            const QString error = isStopped() ? QString() : writePNG(std::exchange(frame, QImage()), path);
            std::lock_guard lock(m_mutex);
            if (!error.isEmpty() && m_error.isEmpty())
                m_error = error;
            --m_inFlight;
            m_idle.notify_all();
        }));
    }
    QString finish() override
    {
        waitUntilIdle(0);
        if (isStopped())
            throw OutputStopped();
        throwIfFailed();
        if (m_written == 0)
            throw std::runtime_error(kNoFramesToExport);
        return m_folder;
    }
    void stop() override
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_idle.notify_all();
    }
    void stopAndWait() override
    {
        stop();
        waitUntilIdle(0);
    }

private:
    // Frames without any transparency are written as RGB, which is smaller and quicker to
    // compress; a light compression level keeps the writers quick for a few percent more bytes.
    static std::optional<QByteArray> encodePNG(const QImage& frame)
    {
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        writer.setQuality(kPNGQuality);
        if (!writer.write(isOpaque(frame) ? frame.convertToFormat(QImage::Format_RGB32) : frame))
            return std::nullopt;
        return data;
    }
    static bool isOpaque(const QImage& frame)
    {
        if (!frame.hasAlphaChannel())
            return true;
        if (frame.format() != QImage::Format_ARGB32_Premultiplied && frame.format() != QImage::Format_ARGB32)
            return false;
        for (int y = 0; y < frame.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
            for (int x = 0; x < frame.width(); ++x)
                if (qAlpha(line[x]) != 255)
                    return false;
        }
        return true;
    }
    static QString writePNG(const QImage& frame, const QString& path)
    {
        const auto data = encodePNG(frame);
        if (!data)
            return QStringLiteral("A frame could not be encoded as PNG.");
        if (const QString reason = platform::writeWholeFile(path, *data); !reason.isEmpty())
            return QStringLiteral("Couldn't write the frame \"%1\": %2").arg(QFileInfo(path).fileName(), reason);
        return QString();
    }
    void waitUntilIdle(int allowedInFlight)
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_inFlight <= allowedInFlight; });
    }
    // Waits until a writer is free; false when the sink was stopped meanwhile.
    bool waitForFreeWriter()
    {
        std::unique_lock lock(m_mutex);
        m_idle.wait(lock, [&] { return m_stopped || m_inFlight <= m_writers.maxThreadCount(); });
        return !m_stopped;
    }
    bool isStopped()
    {
        std::lock_guard lock(m_mutex);
        return m_stopped;
    }
    void throwIfFailed()
    {
        std::lock_guard lock(m_mutex);
        if (!m_error.isEmpty())
            throw std::runtime_error(m_error.toStdString());
    }

    QString m_folder;
    QString m_baseName;
    int64_t m_written = 0;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_inFlight = 0;
    bool m_stopped = false;
    QString m_error;
    // Last: its threads end before what they use goes.
    QThreadPool m_writers;
};

// The frame count of a run that learns it only as it goes (a canvas video's run).
constexpr int64_t kFrameCountUnknown = -1;

// The output of each exporter's running frame export.
struct FrameRun {
    int64_t expectedFrames = 0;
    std::shared_ptr<FrameSink> sink;
    bool ended = false;
    // Tells a run from the exporter's next one, so that late reports of a run ended early (by a
    // cancel seen on the main thread) never reach the next.
    uint64_t generation = 0;
    // Asked by a cancel: the frames being drawn stop between layers.
    platform::dispatch::JobStop drawing;
};

std::atomic<uint64_t> g_lastGeneration{0};

std::mutex g_runsMutex;
std::unordered_map<const void*, FrameRun> g_runs;

FrameRun& runOf(const void* exporter)
{
    return g_runs[exporter];
}

std::shared_ptr<FrameSink> sinkOf(const void* exporter)
{
    std::lock_guard lock(g_runsMutex);
    return runOf(exporter).sink;
}

} // namespace

void ZaltroExporter::renderVideoFrames(int64_t fps, std::optional<QSizeF> maximumSize, const FrameHandler& frameHandler)
{
    // The composition's own frame run draws the frames, at the video's length, and hands each to
    // the output as soon as it is drawn; nothing collects them.
    const void* key = this;
    const uint64_t generation = ++g_lastGeneration;
    const auto isRunning = [key, generation] {
        std::lock_guard lock(g_runsMutex);
        const FrameRun& run = runOf(key);
        return !run.ended && run.generation == generation;
    };
    const auto report = [isRunning, frameHandler](const QFRenderState<QFRenderedImages>& state) {
        if (!isRunning())
            return false;
        frameHandler(state);
        return isRunning();
    };
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(m_onscreenComposition);
    setAvCompositionExporter(exporter);
    {
        std::lock_guard lock(g_runsMutex);
        runOf(key) = FrameRun{kFrameCountUnknown, nullptr, false, generation, {}};
    }
    if (!report(QFRenderState<QFRenderedImages>::progress(0.0f)))
        return;
    const std::shared_ptr<FrameSink> sink = sinkOf(key);
    const QFRenderState<QFRenderedImages> final = exporter->renderFrames(
        int32_t(fps), maximumSize,
        [this, sink](const QImage& frame) {
            if (sink)
                sink->add(frame);
            // A cancel asked for before the run began is seen here.
            return !m_shouldCancelExport.load();
        },
        [report](const QFRenderState<QFRenderedImages>& state) {
            // The run's own final report comes late, on the main thread: the one it answers ends the
            // output here, on the work queue.
            if (state.isProgress() && state.fraction() > 0.0f)
                report(state);
        });
    report(final);
}

void ZaltroExporter::renderAnimationFrames(int64_t fps, std::optional<QSizeF> maximumSize, FrameHandler frameHandler)
{
    const auto animation = m_animationToExport;
    if (!animation)
        return;
    const auto report = [&](const QFRenderState<QFRenderedImages>& state) {
        frameHandler(state);
        std::lock_guard lock(g_runsMutex);
        return !runOf(this).ended;
    };

    if (m_canvas->videoSet()) {
        renderVideoFrames(fps, maximumSize, frameHandler);
        return;
    }

    const std::shared_ptr<platform::Layer> layer =
        m_onscreenComposition && m_onscreenComposition->animatedOverlay() ? m_onscreenComposition->animatedOverlay()
                                                                          : std::make_shared<platform::Layer>();
    const double duration = double(animation->exportDurationInMS()) / 1000.0;
    const int64_t frameCount = std::max<int64_t>(0, int64_t(std::floor(double(fps) * duration + 1e-9)));
    platform::dispatch::JobStop drawing;
    {
        std::lock_guard lock(g_runsMutex);
        runOf(this) = FrameRun{frameCount, nullptr, false, ++g_lastGeneration, drawing};
    }
    // A cancel that came before the run was entered found nothing to stop.
    if (m_shouldCancelExport.load())
        drawing.request();
    if (!report(QFRenderState<QFRenderedImages>::progress(0.0f)))
        return;
    const double step = 1.0 / double(fps);
    const auto reportCancelled = [&] { report(QFRenderState<QFRenderedImages>::cancelled()); };
    if (!performOnMainUnlessCancelled([layer] { layer->setSpeed(0.0f); }))
        return reportCancelled();
    // Frames are drawn a batch at a time on a pool of their own: the batch's snapshots are taken
    // in one visit to the main thread, drawn side by side, and handed to the output in order, so
    // memory holds at most one batch beside what the output keeps.
    QThreadPool drawers;
    const int64_t batch = std::max(1, QThread::idealThreadCount());
    drawers.setMaxThreadCount(int(batch));
    std::vector<QFLayerSnapshot> snapshots;
    std::vector<QImage> frames;
    for (int64_t first = 1; first <= frameCount; first += batch) {
        if (m_shouldCancelExport.load())
            return reportCancelled();
        const int64_t count = std::min(batch, frameCount - first + 1);
        snapshots.assign(size_t(count), QFLayerSnapshot{});
        frames.assign(size_t(count), QImage());
        double scale = 1.0;
        // Frame k shows the layer k steps after its start; the layer is read on the main thread.
        const bool taken = performOnMainUnlessCancelled([&] {
            scale = qf_scaleToFit(layer->bounds().size(), maximumSize);
            for (int64_t i = 0; i < count; ++i) {
                layer->setTimeOffset(double(first + i) * step);
                snapshots[size_t(i)] = qf_snapshot(*layer, true);
            }
        });
        if (!taken)
            return reportCancelled();
        // A frame is begun only before a cancel, and one being drawn stops with it, between layers.
        for (int64_t i = 0; i < count; ++i) {
            drawers.start(platform::dispatch::helperOfThisWork([&snapshots, &frames, scale, i] {
                if (!platform::dispatch::stopRequested())
                    frames[size_t(i)] = qf_render(snapshots[size_t(i)], scale);
            }, drawing));
        }
        drawers.waitForDone();
        platform::handover::takeOver<platform::handover::Queue::helpers>();
        snapshots.clear();
        // Frames stopped midway are not whole.
        if (m_shouldCancelExport.load() || platform::dispatch::stopRequested())
            return reportCancelled();
        std::shared_ptr<FrameSink> sink;
        {
            std::lock_guard lock(g_runsMutex);
            sink = runOf(this).sink;
        }
        for (int64_t i = 0; i < count; ++i) {
            const int64_t k = first + i;
            if (frames[size_t(i)].isNull()) {
                report(QFRenderState<QFRenderedImages>::failed(QStringLiteral("Frame %1 could not be drawn.").arg(k)));
                return;
            }
            try {
                if (sink)
                    sink->add(frames[size_t(i)]);
            } catch (const std::exception& error) {
                report(QFRenderState<QFRenderedImages>::failed(QString::fromUtf8(error.what())));
                return;
            }
            frames[size_t(i)] = QImage();
            if (!report(QFRenderState<QFRenderedImages>::progress(float(double(k) / double(frameCount)))))
                return;
        }
    }
    report(QFRenderState<QFRenderedImages>::completed({}));
}

namespace {

// One report of the frame run for an output made by `makeSink`: relays progress, writes the
// frames a completed report carries, ends the output and reports the result.
void handleFrameReport(const void* exporter, const QFRenderState<QFRenderedImages>& frames,
                       const std::function<std::shared_ptr<FrameSink>(int64_t expectedFrames)>& makeSink,
                       const std::function<void(const QFRenderState<QUrl>&)>& reportOnMain, bool cancelAsked,
                       const QString& refusal = QString())
{
    std::shared_ptr<FrameSink> sink;
    int64_t expected = 0;
    {
        std::lock_guard lock(g_runsMutex);
        FrameRun& run = runOf(exporter);
        if (run.ended)
            return;
        sink = run.sink;
        expected = run.expectedFrames;
    }
    const auto end = [&](const QFRenderState<QUrl>& state) {
        {
            std::lock_guard lock(g_runsMutex);
            g_runs.erase(exporter);
            g_runs[exporter].ended = true;
        }
        // The run that feeds the output may still hold it: its writers must have stopped before the
        // end is reported, because a failed or cancelled export's folder is removed then.
        if (sink && !state.isCompleted()) {
            if (const auto& stopping = installedHooks().stopping)
                stopping();
            sink->stopAndWait();
        }
        sink.reset();
        reportOnMain(state);
    };
    if (!refusal.isEmpty()) {
        end(QFRenderState<QUrl>::failed(refusal));
        return;
    }
    if (cancelAsked || frames.isCancelled()) {
        end(QFRenderState<QUrl>::cancelled());
        return;
    }
    if (frames.isFailed()) {
        end(QFRenderState<QUrl>::failed(frames.failureReason()));
        return;
    }
    try {
        if (!sink) {
            sink = makeSink(expected);
            std::lock_guard lock(g_runsMutex);
            runOf(exporter).sink = sink;
        }
        if (frames.isProgress()) {
            reportOnMain(QFRenderState<QUrl>::progress(frames.fraction()));
            return;
        }
        for (const QImage& frame : frames.result())
            sink->add(frame);
        const QString output = sink->finish();
        end(QFRenderState<QUrl>::completed(QUrl::fromLocalFile(output)));
    } catch (const OutputStopped&) {
        end(QFRenderState<QUrl>::cancelled());
    } catch (const std::exception& error) {
        end(QFRenderState<QUrl>::failed(QString::fromUtf8(error.what())));
    }
}

} // namespace

void FrameWriterHooks::install(FrameWriterHooks hooks)
{
    std::lock_guard lock(g_hooksMutex);
    g_hooks = std::move(hooks);
}

void ZaltroExporter::stopFrameOutput()
{
    std::shared_ptr<FrameSink> sink;
    {
        std::lock_guard lock(g_runsMutex);
        if (const auto run = g_runs.find(this); run != g_runs.end()) {
            sink = run->second.sink;
            run->second.drawing.request();
        }
    }
    if (sink)
        sink->stop();
}

void ZaltroExporter::exportGIF(const QFRenderState<QFRenderedImages>& frames, const std::shared_ptr<ZLAnimation>&,
                               const GIFExportOptions& options, const RenderBlock& renderBlock)
{
    const QString path = QDir(exportsFolder()).filePath(mediaExportBaseName() + QStringLiteral(".gif"));
    const int64_t fps = options.fps;
    // A GIF keeps frame delays in hundredths of a second: faster frames cannot be shown. The run's
    // first report comes before any frame is drawn, so the request ends before the engine works.
    const bool tooFast = fps > kMaximumGIFFramesPerSecond;
    handleFrameReport(
        this, frames,
        [path, fps](int64_t expectedFrames) -> std::shared_ptr<FrameSink> {
            qf_ensureDirectoryExists(QFileInfo(path).absolutePath());
            auto sink = std::make_shared<GIFSink>(path, expectedFrames, fps);
            sink->open();
            return sink;
        },
        [renderBlock](const QFRenderState<QUrl>& state) { reportOnMain(renderBlock, state); },
        m_shouldCancelExport.load(),
        tooFast ? QStringLiteral("A GIF plays at most %1 frames per second (got %2).").arg(kMaximumGIFFramesPerSecond).arg(fps)
                : QString());
}

void ZaltroExporter::exportImageSequence(const QFRenderState<QFRenderedImages>& frames, const std::shared_ptr<ZLAnimation>&,
                                         const RenderBlock& renderBlock)
{
    const QString folder = QDir(exportsFolder()).filePath(mediaExportBaseName());
    const QString baseName = mediaExportBaseName();
    handleFrameReport(
        this, frames,
        [folder, baseName](int64_t) -> std::shared_ptr<FrameSink> { return std::make_shared<PNGSequenceSink>(folder, baseName); },
        [renderBlock](const QFRenderState<QUrl>& state) { reportOnMain(renderBlock, state); },
        m_shouldCancelExport.load());
}

void ZaltroExporter::exportImage(const RenderBlock& renderBlock)
{
    const auto project = projectToExport();
    if (!project || !project->canvas()) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("There is no project to export.")));
        return;
    }
    reportOnMain(renderBlock, QFRenderState<QUrl>::progress(0.0f));
    // The canvas at its setup values over the first frame of its video; the thumbnail belongs to
    // the canvas on screen, so it is read on the main thread.
    std::optional<QImage> thumbnail;
    const auto canvas = m_canvas;
    if (!performOnMainUnlessCancelled([&] { thumbnail = canvas->videoThumbnail(); })) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::cancelled());
        return;
    }
    const ZLPreviewPackage package = createPreviewPackage(*project->canvas());
    package.contentsLayer->setContents(thumbnail.value_or(QImage()));
    const QImage image = qf_render(*package.contentsLayer, 1.0, true);
    const auto data = image.isNull() ? std::nullopt : qf_pngRepresentation(image);
    if (!data) {
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(QStringLiteral("The canvas could not be rendered as an image.")));
        return;
    }
    reportOnMain(renderBlock, QFRenderState<QUrl>::progress(0.5f));
    const QString path = QDir(exportsFolder()).filePath(projectName() + QStringLiteral(".png"));
    qf_ensureDirectoryExists(exportsFolder());
    if (const QString failure = platform::writeWholeFile(path, *data); !failure.isEmpty()) {
        const QString reason = QStringLiteral("Image Frame Export went wrong: ") + failure;
        platform::console::print(reason);
        reportOnMain(renderBlock, QFRenderState<QUrl>::failed(reason));
        return;
    }
    reportOnMain(renderBlock, QFRenderState<QUrl>::completed(QUrl::fromLocalFile(path)));
}
