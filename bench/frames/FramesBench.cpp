// Speed and memory of the frame exports and of the exported web page.
//  gif     a 10 s animation on a 480 x 270 canvas exported as a GIF at 15 fps through the exporter,
//          against the ffmpeg tool's palettegen + paletteuse on the same frames (raw BGRA, drawn
//          beforehand); also our GIF writer alone on those frames. Quality: ffmpeg's ssim filter
//          of each GIF against the source frames. Runs alternate, three rounds, medians.
//  png     300 frames of a 1920 x 1080 animation (10 s at 30 fps) exported as a PNG sequence,
//          against `ffmpeg -f rawvideo ... -f image2` on the same frames; frames per second.
//  page    the exported page of a 200-element animated project in headless chromium: intervals
//          between animation frames over 5 s, median and 95th percentile.
//  pagestart  exported pages of 16, 1,000 and 10,000 animated elements (half of them pictures of
//          their own) in headless chromium: from the navigation's start to the first frame ready
//          to play, median of three loads (see page_start.mjs; pin it with taskset -c 0,1).
//  memory  peak memory of a 60 s 1080p GIF export and PNG-sequence export, each in a process of
//          its own.
// Usage: bench_frames [gif|png|page|pagestart|memory]... (all when none), from the source folder (or with
// ZALTRO_SOURCE_DIR set to it): the page run takes its script and node's packages from there.
#include "bench/BenchBitmaps.h"
#include "bench/BenchRuns.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/HTMLExportWriter.h"
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "media/encoders/QFGIFEncoder.h"
#include "media/layers/QFLayerHelpers.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"
#include "tests/kit/codegen/CodegenFixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

using namespace codegentest;

namespace {

// A fresh temporary folder for the process (and so for "Exports") while it lives. A project's
// asset folder in it goes away a moment after the project: removal is retried for a while.
class TemporaryFolder {
public:
    TemporaryFolder() { qputenv("TMPDIR", m_dir.path().toUtf8()); }
    ~TemporaryFolder()
    {
        QElapsedTimer timer;
        timer.start();
        waitFor([&] { return QDir(m_dir.path()).removeRecursively() || timer.elapsed() > 5000; });
    }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A project of `count` animated elements on a canvas `width` wide (16:9): pictures and coloured
// boxes that move, turn, scale and fade for `seconds`, with every easing, the composition the
// application would export from, and the animation.
struct Scene {
    Project p;
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<QFAVComposition> composition = std::make_shared<QFAVComposition>();

    Scene(double width, int count, double seconds)
        : p(QStringLiteral("Bench"), QSizeF(width, std::round(width * 9.0 / 16.0)))
    {
        const double height = p.canvas()->size().height();
        const double unit = width / 480.0;
        p.canvas()->setBackgroundColor(platform::Color{0.95, 0.94, 0.9, 1.0});
        animation = p.animation(QStringLiteral("Motion"));
        const int32_t end = int32_t(std::lround(seconds * 1000.0));
        for (int i = 0; i < count; ++i) {
            const QPointF at((20 + (i * 53) % 440) * unit, (20 + (i * 31) % 230) * unit);
            std::shared_ptr<ZLElement> element;
            if (i % 2 == 0) {
                const QString id = QStringLiteral("00000000-0000-0000-0000-%1").arg(i, 12, 10, QLatin1Char('0'));
                auto set = std::make_shared<ImageSet>(id, makeBenchBitmap(i).scaled(64, 64), ImageSet::Scale::scale1X,
                                                      ImageSet::Format::png);
                set->setName(QStringLiteral("picture%1").arg(i));
                p.project->imageSetManager()->add(set);
                element = p.image(QStringLiteral("Picture %1").arg(i), id);
                element->setSize(QSizeF(64, 64) * unit);
            } else {
                element = p.group(QStringLiteral("Box %1").arg(i));
                element->setSize(QSizeF(40, 28) * unit);
                element->setBackgroundColor(platform::Color{(i * 37 % 255) / 255.0, (i * 91 % 255) / 255.0, 0.6, 1.0});
            }
            element->setPosition(at);
            const auto easing = Easing(i % 7);
            Project::keyframes(animation, element, Type::XPosition,
                               {{end / 2, (width / 2 - at.x()) * 0.6, easing}, {end, 0.0, Easing::EaseInOut}});
            Project::keyframes(animation, element, Type::YPosition, {{end, (height / 2 - at.y()) * 0.5, Easing::Linear}});
            Project::keyframes(animation, element, Type::Rotation, {{end, (i % 2 ? 1 : -1) * 2 * M_PI, Easing::Linear}});
            Project::keyframes(animation, element, Type::XScale, {{end / 2, 1.4, easing}, {end, 0.8, Easing::Linear}});
            Project::keyframes(animation, element, Type::Opacity, {{end / 2, 0.5, Easing::Linear}, {end, 1.0, Easing::Linear}});
        }
        const auto package = createPreviewPackage(*p.canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
        composition->setAnimatedOverlay(package.contentsLayer);
    }

    std::shared_ptr<ZaltroExporter> exporter() const { return ZaltroExporter::create(p.canvas(), animation, composition); }

    // The frames the exporter draws at `fps` (frame k at k / fps seconds), written raw as BGRA.
    int writeRawFrames(const QString& path, int64_t fps) const
    {
        const auto layer = composition->animatedOverlay();
        layer->setSpeed(0.0f);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        const int64_t count = int64_t(std::floor(double(fps) * animation->exportDurationInMS() / 1000.0 + 1e-9));
        for (int64_t k = 1; k <= count; ++k) {
            layer->setTimeOffset(double(k) / double(fps));
            const QImage frame = qf_render(qf_snapshot(*layer, true), 1.0).convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < frame.height(); ++y)
                file.write(reinterpret_cast<const char*>(frame.constScanLine(y)), frame.width() * 4);
        }
        return int(count);
    }
};

// Runs one export to its end; answers the seconds it took, or -1 when it did not complete, and
// puts where the export's output is in `output` when given.
double runExport(const std::shared_ptr<ZaltroExporter>& exporter, const ExportOptions& options, QString* output = nullptr)
{
    bool ended = false;
    bool completed = false;
    QElapsedTimer timer;
    timer.start();
    exporter->exportWith(options, [&](const QFRenderState<QUrl>& state) {
        if (!state.isFinal())
            return;
        ended = true;
        completed = state.isCompleted();
        if (completed && output)
            *output = state.result().toLocalFile();
        if (state.isFailed())
            std::fprintf(stderr, "export failed: %s\n", qPrintable(state.failureReason()));
    });
    waitFor([&] { return ended; });
    return completed ? timer.nsecsElapsed() / 1e9 : -1.0;
}

QStringList rawInput(const QString& raw, QSize size, int64_t fps)
{
    return {"-f", "rawvideo", "-pix_fmt", "bgra", "-s", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
            "-r", QString::number(fps), "-i", raw};
}

// ffmpeg's mean SSIM of `gif` against the raw source frames.
double ssimOf(const QString& gif, const QString& raw, QSize size, int64_t fps)
{
    QString log;
    runTool("ffmpeg", QStringList{"-v", "info", "-nostdin"} + rawInput(raw, size, fps)
                          + QStringList{"-i", gif, "-lavfi", "[1:v]format=bgra[g];[g][0:v]ssim", "-f", "null", "-"},
            &log);
    const auto match = QRegularExpression(QStringLiteral("All:([0-9.]+)")).match(log);
    return match.hasMatch() ? match.captured(1).toDouble() : -1.0;
}

std::vector<QImage> readRawFrames(const QString& raw, QSize size, int count)
{
    QFile file(raw);
    file.open(QIODevice::ReadOnly);
    std::vector<QImage> frames;
    for (int i = 0; i < count; ++i) {
        QImage frame(size, QImage::Format_RGB32);
        for (int y = 0; y < size.height(); ++y)
            file.read(reinterpret_cast<char*>(frame.scanLine(y)), size.width() * 4);
        frames.push_back(frame);
    }
    return frames;
}

void benchGIF()
{
    constexpr int64_t fps = 15;
    TemporaryFolder dir;
    Scene scene(480, 40, 10.0);
    const QSize size = scene.p.canvas()->size().toSize();
    const QString raw = dir.filePath("frames.bgra");
    const int count = scene.writeRawFrames(raw, fps);
    const std::vector<QImage> frames = readRawFrames(raw, size, count);
    const QString toolGif = dir.filePath("tool.gif");
    const QString writerGif = dir.filePath("writer.gif");
    const QStringList ffmpeg = QStringList{"-v", "error", "-nostdin", "-y"} + rawInput(raw, size, fps)
                               + QStringList{"-filter_complex", "[0:v]split[a][b];[a]palettegen[p];[b][p]paletteuse", toolGif};
    std::vector<double> exportTimes, toolTimes, writerTimes;
    for (int round = 0; round < 3; ++round) {
        toolTimes.push_back(timed([&] { runTool("ffmpeg", ffmpeg); }));
        QString exported;
        exportTimes.push_back(runExport(scene.exporter(), ExportOptions::gif(GIFExportOptions{fps, std::nullopt}), &exported));
        QFile::remove(dir.filePath("export.gif"));
        if (exported.isEmpty() || !QFile::copy(exported, dir.filePath("export.gif")))
            std::fprintf(stderr, "gif round %d: the exported GIF could not be read\n", round + 1);
        QFile::remove(exported);
        writerTimes.push_back(timed([&] { QFGIFEncoder::save(frames, 1.0 / fps, 0, writerGif); }));
        std::printf("gif round %d: export %.2f s, our GIF writer on the frames %.2f s, ffmpeg %.2f s\n", round + 1,
                    exportTimes.back(), writerTimes.back(), toolTimes.back());
        std::fflush(stdout);
    }
    std::printf("gif 10 s 480x270 at %lld fps (%d frames): export median %.2f s, our writer on the same frames %.2f s, "
                "ffmpeg palettegen+paletteuse %.2f s; speed-up export %.2fx, writer %.2fx\n",
                (long long)fps, count, median(exportTimes), median(writerTimes), median(toolTimes),
                median(toolTimes) / median(exportTimes), median(toolTimes) / median(writerTimes));
    std::printf("gif SSIM against the source frames: export %.4f, writer %.4f, ffmpeg %.4f\n",
                ssimOf(dir.filePath("export.gif"), raw, size, fps), ssimOf(writerGif, raw, size, fps),
                ssimOf(toolGif, raw, size, fps));
}

void benchPNG()
{
    constexpr int64_t fps = 30;
    TemporaryFolder dir;
    Scene scene(1920, 40, 10.0);
    const QSize size = scene.p.canvas()->size().toSize();
    const QString raw = dir.filePath("frames.bgra");
    const int count = scene.writeRawFrames(raw, fps);
    const double drawing = timed([&] { scene.writeRawFrames(dir.filePath("again.bgra"), fps); });
    QFile::remove(dir.filePath("again.bgra"));
    QDir().mkpath(dir.filePath("tool"));
    const QStringList ffmpeg = QStringList{"-v", "error", "-nostdin", "-y"} + rawInput(raw, size, fps)
                               + QStringList{"-f", "image2", dir.filePath("tool/frame %d.png")};
    std::vector<double> exportTimes, toolTimes;
    for (int round = 0; round < 3; ++round) {
        toolTimes.push_back(timed([&] { runTool("ffmpeg", ffmpeg); }));
        exportTimes.push_back(runExport(scene.exporter(), ExportOptions::imageSequence(ImageSequenceExportOptions{fps})));
        std::printf("png round %d: export %.2f s, ffmpeg %.2f s\n", round + 1, exportTimes.back(), toolTimes.back());
        std::fflush(stdout);
    }
    std::printf("png sequence %d frames 1920x1080: export median %.2f s (%.1f frames/s; drawing the frames alone, "
                "one at a time: %.2f s), ffmpeg image2 on the same frames %.2f s (%.1f frames/s)\n",
                count, median(exportTimes), count / median(exportTimes), drawing, median(toolTimes),
                count / median(toolTimes));
}

void benchPage()
{
    QTemporaryDir dir;
    Scene scene(960, 200, 4.0);
    for (const auto& element : scene.p.canvas()->subelements())
        for (const auto& timeline : scene.animation->timelinesForElementIdentifier(element->identifier())->allNonNilTimelines())
            timeline->setRepeatBehavior(Repeat::ForeverAutoreverse);
    // ZALTRO_BENCH_PAGE_FOLDER=<folder> keeps the exported page there for a closer look.
    const QString folder = qEnvironmentVariable("ZALTRO_BENCH_PAGE_FOLDER", dir.filePath("page"));
    HTMLExportWriter::write(scene.p.project, HTMLExportOptions{}, folder);
    const QString sources = qEnvironmentVariable("ZALTRO_SOURCE_DIR", QDir::currentPath());
    runTool("node", {QDir(sources).filePath("bench/frames/page_frame_rate.mjs"), folder, "5"});
}

void benchPageStart()
{
    QTemporaryDir dir;
    QStringList arguments{QDir(qEnvironmentVariable("ZALTRO_SOURCE_DIR", QDir::currentPath())).filePath("bench/frames/page_start.mjs")};
    for (int count : {16, 1000, 10000}) {
        Scene scene(960, count, 4.0);
        // ZALTRO_BENCH_PAGE_FOLDER=<folder> keeps the exported pages there, as page-<count>.
        const QString folder = QDir(qEnvironmentVariable("ZALTRO_BENCH_PAGE_FOLDER", dir.path())).filePath(QStringLiteral("page-%1").arg(count));
        HTMLExportWriter::write(scene.p.project, HTMLExportOptions{}, folder);
        arguments << folder;
    }
    std::fflush(stdout);
    runTool("node", arguments);
}

// One memory run, in this process: prints the peak resident memory after the export.
int memoryRun(const QString& kind, double seconds)
{
    TemporaryFolder dir;
    Scene scene(1920, 40, seconds);
    const long before = peakMemoryKiB();
    const bool gif = kind == "gif";
    const double took = runExport(scene.exporter(), gif ? ExportOptions::gif(GIFExportOptions{12, std::nullopt})
                                                       : ExportOptions::imageSequence(ImageSequenceExportOptions{24}));
    std::printf("%s %.0f s 1920x1080 at %d fps: %.1f s, peak %ld MiB (%ld MiB before the export)%s\n", qPrintable(kind),
                seconds, gif ? 12 : 24, took, peakMemoryKiB() / 1024, before / 1024, took < 0 ? " FAILED" : "");
    return took < 0 ? 1 : 0;
}

void benchMemory(const QString& self)
{
    for (const char* kind : {"gif", "png"}) {
        for (double seconds : {10.0, 60.0}) {
            std::fflush(stdout);
            runTool(self, {"--memory-run", kind, QString::number(seconds)});
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runBenchParts(argc, argv, memoryRun,
                         {{"gif", [](const QString&) { benchGIF(); }},
                          {"png", [](const QString&) { benchPNG(); }},
                          {"page", [](const QString&) { benchPage(); }},
                          {"pagestart", [](const QString&) { benchPageStart(); }},
                          {"memory", benchMemory}});
}
