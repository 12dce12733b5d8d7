// Seeks in one movie file, as the editor's playhead asks a background video for pictures:
//  - fresh: a reader of its own opens the file and takes the picture at one of five fixed times
//    (a fifth, two fifths ... of the file's first SECONDS), the way a jump of the playhead meets a
//    reader that has decoded nothing near there;
//  - scrub: one reader takes the pictures of a playhead dragged forward from the middle, a step
//    of 1/15 s each, 30 steps, after one jump there.
// Each line gives the wall time and the reading thread's processor time (the reader decodes on
// the calling thread). The fresh seeks and every step of the scrub also print a 16 x 9 grey
// thumbnail of their picture, so that two builds can be checked to show the same picture at the
// same time.
// Usage: bench_seekfile FILE SECONDS
#include "bench/BenchRuns.h"
#include "platform/av/MediaTime.h"
#include "platform/av/VideoFrameReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <cstdio>
#include <exception>
#include <string>

namespace {

constexpr int kFreshSeeks = 5;
constexpr int kScrubSteps = 30;
constexpr int kScrubStepMs = 66;

// The picture shrunk to 16 x 9 and turned grey, as 144 hexadecimal pairs.
std::string thumbnail(const QImage& picture)
{
    if (picture.isNull())
        return "none";
    const QImage small = picture.scaled(16, 9, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_Grayscale8);
    std::string text;
    char pair[3];
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            std::snprintf(pair, sizeof pair, "%02x", unsigned(small.constScanLine(y)[x]));
            text += pair;
        }
    return text;
}

struct Timed {
    double wallMs = 0;
    double cpuMs = 0;
    QImage picture;
    bool failed = false;
};

Timed frameAt(platform::VideoFrameReader& reader, int64_t milliseconds)
{
    Timed timed;
    QElapsedTimer clock;
    clock.start();
    const double cpuBefore = threadCpuSeconds();
    try {
        timed.picture = reader.frameAt(platform::MediaTime::fromMilliseconds(milliseconds));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no picture at %lld ms: %s\n", (long long)milliseconds, error.what());
        timed.failed = true;
    }
    timed.cpuMs = (threadCpuSeconds() - cpuBefore) * 1e3;
    timed.wallMs = double(clock.nsecsElapsed()) / 1e6;
    return timed;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_seekfile FILE SECONDS\n");
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int64_t lengthMs = int64_t(QString(argv[2]).toDouble() * 1000);
    try {
        for (int i = 1; i <= kFreshSeeks; ++i) {
            const int64_t at = lengthMs * i / (kFreshSeeks + 1);
            platform::VideoFrameReader reader(path);
            const Timed seek = frameAt(reader, at);
            std::printf("fresh %lld ms: wall %.2f ms, cpu %.2f ms, picture %s\n", (long long)at, seek.wallMs, seek.cpuMs,
                        seek.failed ? "failed" : thumbnail(seek.picture).c_str());
        }
        platform::VideoFrameReader reader(path);
        const int64_t from = lengthMs / 2;
        frameAt(reader, from);
        double wall = 0;
        double cpu = 0;
        bool failed = false;
        std::string pictures; // made after the timing
        for (int step = 1; step <= kScrubSteps; ++step) {
            const int64_t at = from + step * kScrubStepMs;
            const Timed seek = frameAt(reader, at);
            wall += seek.wallMs;
            cpu += seek.cpuMs;
            failed = failed || seek.failed;
            pictures += "scrub picture " + std::to_string(at) + " ms: " + (seek.failed ? "failed" : thumbnail(seek.picture)) + "\n";
        }
        std::printf("%sscrub %d steps of %d ms: wall %.2f ms, cpu %.2f ms%s\n", pictures.c_str(), kScrubSteps, kScrubStepMs, wall, cpu,
                    failed ? ", failed" : "");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot read %s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
