// Playback of a canvas video under animated layers, as the canvas plays it: a 20 s 1080p30 H.264
// movie in a composition player layer with the 60 animated layers of the benchmark scene over it,
// played on the system clock (from the paused first frame, as the canvas shows it) while a 60 Hz
// display link draws the whole player layer into a 960 x 540 view on every tick. Reports the video
// frames never shown (each frame of the movie should be on screen for at least one tick), the
// ticks that took longer than a display frame, the drawing time per tick and the decoding thread's
// time per picture.
// Usage: bench_playback [seconds] (20 when none); run under `taskset -c 0,1` for two cores.
#include "bench/BenchScene.h"
#include "media/composition/QFAVComposition.h"
#include "media/player/QFAVCompositionPlayerLayer.h"
#include "platform/av/TrackedAsset.h"
#include "platform/av/VideoTrackFrames.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <set>

namespace {

bool makeMovie(const QString& path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedChannels);
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1").arg(seconds), "-c:v", "libx264", "-preset",
                            "veryfast", "-g", "30", "-pix_fmt", "yuv420p", path});
    ffmpeg.waitForFinished(-1);
    return ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

double percentile(std::vector<double> values, double share)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(share * double(values.size())))];
}

// The work of the decoding worker alone: the pictures of the first `count` frames in order.
double decodeMillisecondsPerFrame(const std::shared_ptr<const platform::TrackedAsset>& asset, int count)
{
    platform::VideoTrackFrames frames(asset);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        frames.frameAt(platform::MediaTime(i, 30));
    return double(timer.nsecsElapsed()) / 1e6 / count;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    const int seconds = app.arguments().size() > 1 ? std::max(1, app.arguments()[1].toInt()) : 20;
    QTemporaryDir dir;
    const QString movie = dir.filePath("canvas.mov");
    if (!makeMovie(movie, seconds)) {
        std::printf("playback: ffmpeg could not make the movie\n");
        return 1;
    }
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(movie));
    composition->setAnimatedOverlay(makeBenchScene(1920, 1080, double(seconds)));
    std::printf("decoding alone: %.1f ms per 1080p picture\n", decodeMillisecondsPerFrame(composition->asset(), 60));
    std::fflush(stdout);
    const auto player = QFAVCompositionPlayerLayer::create();
    player->setComposition(composition);

    const int64_t frames = int64_t(seconds) * 30;
    std::set<int64_t> shown;
    std::vector<double> drawMilliseconds;
    int64_t lateTicks = 0;
    bool done = false;
    const QSize view(960, 540);
    platform::DisplayLink link([&](const platform::DisplayLink::Tick&) {
        const double now = player->currentTime().seconds();
        if (now >= double(seconds) || !player->isPlaying()) {
            done = true;
            return;
        }
        QElapsedTimer tick;
        tick.start();
        const QImage frame = player->renderFrame(view);
        shown.insert(int64_t(now * 30.0 + 1e-9));
        const double ms = double(tick.nsecsElapsed()) / 1e6;
        drawMilliseconds.push_back(ms);
        if (ms > 1000.0 / 60.0)
            ++lateTicks;
    });
    // The canvas shows the paused first frame before playing starts.
    player->renderFrame(view);
    player->play();
    link.start();
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::usleep(200);
    }
    link.stop();
    int64_t missing = 0;
    QStringList missed;
    for (int64_t i = 0; i < frames; ++i) {
        if (shown.count(i))
            continue;
        ++missing;
        if (missed.size() < 20)
            missed.append(QString::number(i));
    }
    std::printf("playback %d s 1080p30 canvas video + 60 animated layers, %d cores: %lld of %lld video frames never "
                "shown; %zu ticks, %lld over one display frame; drawing per tick median %.1f ms, 95th percentile "
                "%.1f ms, worst %.1f ms\n",
                seconds, QThread::idealThreadCount(), (long long)missing, (long long)frames, drawMilliseconds.size(),
                (long long)lateTicks, percentile(drawMilliseconds, 0.5), percentile(drawMilliseconds, 0.95),
                percentile(drawMilliseconds, 1.0));
    if (!missed.isEmpty())
        std::printf("frames never shown (the first 20): %s\n", qPrintable(missed.join(QLatin1Char(' '))));
    return 0;
}
