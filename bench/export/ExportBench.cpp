// Speed and memory of the exports and of canvas-video playback.
//  movie    10 s of the layers scene (60 animated 256 x 256 bitmaps and 10 texts over 1920 x 1080) at
//           30 fps through the movie export, against the ffmpeg tool encoding the same frames (raw
//           BGRA, written beforehand) with the same encoder settings; runs alternate.
//  memory   peak memory of a movie export and of a GIF export of the scene at 10, 40 and 160 s, each
//           in a process of its own (the scene at 640 x 360 for the movie, 480 x 270 at 15 fps for the
//           GIF, so that the long runs end in minutes).
//  playback 20 s of a 1080p30 H.264 canvas video under the 60 animated layers, played on the clock
//           with a 60 Hz display link; every tick takes the video frame of the clock time and draws
//           the canvas into a 960 x 540 view. Reports the video frames never shown.
// Usage: bench_export [movie|memory|playback]... (all when none); run under taskset to pin cores.
#include "bench/BenchRuns.h"
#include "bench/BenchScene.h"
#include "media/composition/QFAVComposition.h"
#include "media/encoders/QFGIFFrameStream.h"
#include "media/render/QFAVCompositionExporter.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerVideoOutput.h"
#include "platform/av/TrackedAsset.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/TimingFunction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

using namespace platform;

namespace {

constexpr double kSceneSeconds = 10.0;

// Exports the composition as a movie into `folder`; answers the seconds it took, or -1.
double exportMovie(const std::shared_ptr<QFAVComposition>& composition, const QString& folder)
{
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(composition);
    exporter->setOutputFileDirectory(folder);
    bool ended = false;
    bool completed = false;
    QElapsedTimer timer;
    timer.start();
    exporter->startExport([&](const QFRenderState<QUrl>& state) {
        if (state.isFinal()) {
            ended = true;
            completed = state.isCompleted();
            if (state.isFailed())
                std::fprintf(stderr, "export failed: %s\n", qPrintable(state.failureReason()));
        }
    });
    waitFor([&] { return ended; });
    return completed ? timer.nsecsElapsed() / 1e9 : -1.0;
}

void benchMovie()
{
    QTemporaryDir dir;
    const auto composition = QFAVComposition::compositionWith(makeBenchScene(1920, 1080, kSceneSeconds), kSceneSeconds);
    // The frames the export draws, written raw for the ffmpeg tool (not timed).
    const QString raw = dir.filePath("frames.bgra");
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        QFAVCompositionExporter frames;
        frames.setCompositionToExport(composition);
        bool ended = false;
        frames.renderFrames(30, std::nullopt, [&file](const QImage& frame) {
            const QImage bgra = frame.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < bgra.height(); ++y)
                file.write(reinterpret_cast<const char*>(bgra.constScanLine(y)), bgra.width() * 4);
            return true;
        }, [&ended](const QFRenderState<QFRenderedImages>& state) { ended = ended || state.isFinal(); });
        waitFor([&] { return ended; });
    }
    const QStringList ffmpeg = {"-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080",
                                "-r", "30", "-i", raw, "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-g", "30",
                                "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                "bt709", "-color_range", "tv", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
                                dir.filePath("tool.mov")};
    std::vector<double> ours, tool;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (runTool("ffmpeg", ffmpeg) != 0)
            std::printf("ffmpeg failed\n");
        tool.push_back(timer.nsecsElapsed() / 1e9);
        ours.push_back(exportMovie(composition, dir.path()));
        std::printf("movie round %d: export %.2f s, ffmpeg %.2f s\n", round + 1, ours.back(), tool.back());
        std::fflush(stdout);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(tool.begin(), tool.end());
    std::printf("movie 10 s 1080p30: export median %.2f s, ffmpeg encoding the same frames median %.2f s, ratio %.2f\n",
                ours[1], tool[1], ours[1] / tool[1]);
}

// One memory run, in this process: prints the peak resident memory after the export.
int memoryRun(const QString& kind, double seconds)
{
    QTemporaryDir dir;
    const bool gif = kind == "gif";
    const auto composition = QFAVComposition::compositionWith(gif ? makeBenchScene(480, 270, seconds) : makeBenchScene(640, 360, seconds), seconds);
    const long before = peakMemoryKiB();
    bool ok = false;
    if (gif) {
        QFGIFFrameStream stream(dir.filePath("out.gif"), 1.0 / 15, 0);
        ok = stream.open();
        QFAVCompositionExporter frames;
        frames.setCompositionToExport(composition);
        bool ended = false;
        frames.renderFrames(15, std::nullopt, [&stream](const QImage& frame) { return stream.addFrame(frame); },
                            [&ended](const QFRenderState<QFRenderedImages>& state) { ended = ended || state.isFinal(); });
        waitFor([&] { return ended; });
        ok = ok && stream.finish();
    } else {
        ok = exportMovie(composition, dir.path()) >= 0;
    }
    std::printf("%s %.0f s: peak %ld MiB (%ld MiB before the export)%s\n", qPrintable(kind), seconds, peakMemoryKiB() / 1024,
                before / 1024, ok ? "" : " FAILED");
    return ok ? 0 : 1;
}

void benchMemory(const QString& self)
{
    for (const char* kind : {"movie", "gif"}) {
        for (double seconds : {10.0, 40.0, 160.0}) {
            std::fflush(stdout);
            runTool(self, {"--memory-run", kind, QString::number(seconds)});
        }
    }
}

void benchPlayback()
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("canvas.mov");
    if (runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=20", "-c:v",
                           "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", movie})
        != 0) {
        std::printf("playback: ffmpeg could not make the movie\n");
        return;
    }
    auto clock = std::make_shared<PlayerClock>();
    clock->replaceItem(PlayerItem::fromTrackedAsset(TrackedAsset::openFile(movie)));
    PlayerVideoOutput output(clock);
    auto canvas = std::make_shared<Layer>();
    canvas->setBounds(QRectF(0, 0, 1920, 1080));
    auto video = std::make_shared<Layer>();
    video->setFrame(canvas->bounds());
    canvas->addSublayer(video);
    canvas->addSublayer(makeBenchScene(1920, 1080, 20.0));
    canvas->sublayers().back()->setFrame(canvas->bounds());
    QImage view(960, 540, QImage::Format_ARGB32_Premultiplied);

    std::set<int64_t> shown;
    int ticks = 0;
    int64_t lateTicks = 0;
    bool done = false;
    DisplayLink link([&](const DisplayLink::Tick&) {
        const MediaTime now = clock->currentTime();
        if (now >= MediaTime(20, 1)) {
            done = true;
            return;
        }
        QElapsedTimer tick;
        tick.start();
        video->setContents(output.pictureAt(now));
        shown.insert(int64_t(std::floor(now.seconds() * 30.0 + 1e-9)));
        view.fill(Qt::black);
        QPainter painter(&view);
        painter.setRenderHints(QPainter::SmoothPixmapTransform);
        painter.scale(0.5, 0.5);
        canvas->render(painter, LayerTime::at(now.seconds()));
        ++ticks;
        if (tick.nsecsElapsed() > 33'333'333)
            ++lateTicks;
    });
    clock->setRate(1.0);
    link.start();
    waitFor([&] { return done; });
    link.stop();
    const int64_t frames = 600;
    std::printf("playback 20 s 1080p30 video + 60 animated layers: %lld of %lld video frames never shown, %d display "
                "ticks, %lld ticks over one video frame long, %lld pictures decoded on the spot\n",
                (long long)(frames - int64_t(shown.size())), (long long)frames, ticks, (long long)lateTicks,
                (long long)output.queueMisses());
}

} // namespace

int main(int argc, char** argv)
{
    return runBenchParts(argc, argv, memoryRun,
                         {{"movie", [](const QString&) { benchMovie(); }},
                          {"memory", benchMemory},
                          {"playback", [](const QString&) { benchPlayback(); }}});
}
