// Random seeks in a video, as the editor's playhead jumps: a 60 s 1080p30 H.264 movie (ffmpeg's
// usual settings: B-frames, a key picture every 250 frames at most) in .mp4 and .mkv, each read by
// one frame reader at 50 random times (a fixed seed). Reports the median and the slowest of the
// seeks and their total, in processor time of the reading thread (the reader decodes on it alone,
// so a busy machine moves these little) and on the clock; each round with a reader of its own.
// Usage: bench_seek [seconds] [folder] [rounds] (60 s, a temporary folder, 3): movies already in
// the folder are read again, so that two builds are timed on the same files. Run under
// `taskset -c 0,1` for two cores.
//
// bench_seek fresh [folder] [rounds]: fresh seeks (a reader opened for each) at 10 s, 1 min and
// 10 min into 10-minute 320x180 25 fps movies: H.264 in .ts, .m2ts and .mp4 and MPEG-2 in .mpg,
// .vob and .mp4, each with a key picture every 10 s, every 24 s and only the first. Transport and
// program streams are also read once the scan of their key pictures is done (another reader of
// the file open meanwhile) and without the index (the demuxer's seeks alone), beside.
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
#include <memory>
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

// A 10-minute 320x180 movie of `codec` ("h264" or "mpeg2") with a key picture every `keyFrames`
// frames, in the container `format`.
bool makeLongMovie(const QString& path, const QString& codec, int keyFrames, const QString& format, const QStringList& formatOptions)
{
    const QStringList encoding = codec == QLatin1String("h264")
        ? QStringList{"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-x264-params", "scenecut=0"}
        : QStringList{"-c:v", "mpeg2video", "-q:v", "4", "-bf", "2", "-sc_threshold", "1000000000"};
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=320x180:r=25:d=600"} + encoding
                               + QStringList{"-g", QString::number(keyFrames), "-keyint_min", QString::number(keyFrames), "-f", format}
                               + formatOptions + QStringList{path});
    const bool made = ffmpeg.waitForFinished(-1) && ffmpeg.exitCode() == 0;
    if (!made)
        std::fprintf(stderr, "ffmpeg failed: %s\n", ffmpeg.readAll().constData());
    return made;
}

int freshSeeks(const QDir& folder, int rounds)
{
    struct Kind {
        const char* name;
        const char* codec;
        const char* format;
        QStringList options;
    };
    const Kind kinds[] = {{"ts", "h264", "mpegts", {}},
                          {"m2ts", "h264", "mpegts", {"-mpegts_m2ts_mode", "1"}},
                          {"mp4", "h264", "mp4", {}},
                          {"mpg", "mpeg2", "mpeg", {}},
                          {"vob", "mpeg2", "vob", {}},
                          {"mp4", "mpeg2", "mp4", {}}};
    const std::pair<const char*, int> intervals[] = {{"10 s", 250}, {"24 s", 600}, {"one key", 100000}};
    const int64_t times[] = {10000, 60000, 599000};
    for (const auto& [intervalName, keyFrames] : intervals) {
        for (const Kind& kind : kinds) {
            const QString path = folder.filePath(QStringLiteral("long-%1-%2.%3").arg(kind.codec).arg(keyFrames).arg(kind.name));
            if (!QFileInfo::exists(path) && !makeLongMovie(path, kind.codec, keyFrames, kind.format, kind.options))
                return 1;
            const bool noIndex = QString(kind.format) != QLatin1String("mp4");
            // Fresh with the index, once its scan is done (not timed: the video open a while), and
            // without it.
            for (const int way : noIndex ? std::vector<int>{0, 1, 2} : std::vector<int>{0}) {
                platform::VideoFrameReader::setKeyPictureIndexes(way != 2);
                for (const int64_t ms : times) {
                    std::vector<double> clock, processor;
                    for (int round = 0; round < rounds; ++round) {
                        std::unique_ptr<platform::VideoFrameReader> scanned;
                        if (way == 1) {
                            scanned = std::make_unique<platform::VideoFrameReader>(path);
                            waitFor([&scanned] { return scanned->keyPicturesScanned(); });
                        }
                        QElapsedTimer timer;
                        timer.start();
                        const double processorBefore = threadCpuSeconds();
                        platform::VideoFrameReader reader(path);
                        reader.frameAt(platform::MediaTime::fromMilliseconds(ms));
                        processor.push_back((threadCpuSeconds() - processorBefore) * 1e3);
                        clock.push_back(double(timer.nsecsElapsed()) / 1e6);
                    }
                    std::sort(clock.begin(), clock.end());
                    std::sort(processor.begin(), processor.end());
                    std::printf("%-5s %-5s key %-7s%s fresh seek at %3lld s: median %7.1f ms on the clock (%7.1f ms processor), %d rounds\n",
                                kind.codec, kind.name, intervalName, way == 1 ? " scanned" : way == 2 ? " unindexed" : "", (long long)(ms / 1000),
                                clock[clock.size() / 2], processor[processor.size() / 2], rounds);
                    std::fflush(stdout);
                }
            }
            platform::VideoFrameReader::setKeyPictureIndexes(true);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QString(argv[1]) == QLatin1String("fresh")) {
        QTemporaryDir temporary;
        const QDir folder(argc > 2 ? QString(argv[2]) : temporary.path());
        return freshSeeks(folder, argc > 3 ? std::max(1, QString(argv[3]).toInt()) : 3);
    }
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
