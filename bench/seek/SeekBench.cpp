// Random seeks in a video, as the editor's playhead jumps: a 60 s 1080p30 H.264 movie (ffmpeg's
// usual settings: B-frames, a key picture every 250 frames at most) in .mp4 and .mkv, each read by
// one frame reader at 50 random times (a fixed seed). Reports the median and the slowest of the
// seeks and their total, in processor time of the reading thread (the reader decodes on it alone,
// so a busy machine moves these little) and on the clock; each round with a reader of its own.
// Usage: bench_seek [seconds] [folder] [rounds] (60 s, a temporary folder, 3): movies already in
// the folder are read again, so that two builds are timed on the same files. Run under
// `taskset -c 0,1` for two cores.
#include "bench/BenchRuns.h"
#include "platform/av/MediaTime.h"
#include "platform/av/VideoFrameReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kSeeks = 50;

bool makeMovie(const QString& path, int seconds)
{
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            QStringLiteral("testsrc2=s=1920x1080:r=30:d=%1").arg(seconds), "-c:v", "libx264", "-preset", "veryfast",
                            "-pix_fmt", "yuv420p", path});
    const bool made = ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
    if (!made)
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAll().constData());
    return made;
}

struct SeekTimes {
    std::vector<double> processor; // milliseconds of the thread's processor time, a seek each
    std::vector<double> clock;     // milliseconds on the clock
};

SeekTimes timeSeeks(const QString& path, int seconds, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> at(0, int64_t(seconds) * 1000 - 1);
    platform::VideoFrameReader reader(path);
    SeekTimes times;
    for (int i = 0; i < kSeeks; ++i) {
        const platform::MediaTime time = platform::MediaTime::fromMilliseconds(at(random));
        QElapsedTimer clock;
        clock.start();
        const double processorBefore = threadCpuSeconds();
        reader.frameAt(time);
        times.processor.push_back((threadCpuSeconds() - processorBefore) * 1e3);
        times.clock.push_back(double(clock.nsecsElapsed()) / 1e6);
    }
    return times;
}

// "median m ms, slowest s ms, total t ms" of some times.
std::string summary(std::vector<double> times)
{
    double total = 0;
    for (double time : times)
        total += time;
    std::sort(times.begin(), times.end());
    char text[128];
    std::snprintf(text, sizeof text, "median %.1f ms, slowest %.1f ms, total %.0f ms", times[times.size() / 2], times.back(), total);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(3, QString(argv[1]).toInt()) : 60;
    const int rounds = argc > 3 ? std::max(1, QString(argv[3]).toInt()) : 3;
    QTemporaryDir temporary;
    const QDir folder(argc > 2 ? QString(argv[2]) : temporary.path());
    for (const char* kind : {"mp4", "mkv"}) {
        const QString path = folder.filePath(QStringLiteral("movie%1.").arg(seconds) + kind);
        if (!QFileInfo::exists(path) && !makeMovie(path, seconds))
            return 1;
        for (int round = 0; round < rounds; ++round) {
            const SeekTimes times = timeSeeks(path, seconds, 20261217u + unsigned(round));
            std::printf("%s %d s 1080p30, %d random seeks, round %d: processor %s; clock %s\n", kind, seconds, kSeeks, round + 1,
                        summary(times.processor).c_str(), summary(times.clock).c_str());
            std::fflush(stdout);
        }
    }
    return 0;
}
