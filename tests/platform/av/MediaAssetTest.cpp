/*
 * Makes small media files with ffmpeg, opens them as a MediaAsset and compares duration, tracks,
 * size and path, then plays each on a manual clock. A second test hands broken or unusual files to
 * three readers, which must throw a MediaError that names the path. The damaged movies are altered
 * copies of one good movie made at the start. Everything is written to a QTemporaryDir that is
 * removed with the test, and a failed ffmpeg run ends the test with its log.
 */
#include "platform/av/MediaAsset.h"

#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/VideoFrameReader.h"
#include "tests/support/MediaTimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/mem.h>
}

using platform::MediaAsset;
using platform::MediaError;
using platform::MediaTime;

namespace {

using testsupport::writeFile;

// The movie with the entry count of its first `box` sample table (a full box: version and
// flags, then for "stsz" the common sample size, then the count) set to `count`.
QByteArray withSampleTableCount(QByteArray movie, const QByteArray& box, quint32 count)
{
    // Finds the four-letter type of the box, which stands after the box's length field, so the
    // offsets below count from the type.
    const qsizetype at = movie.indexOf(box);
    // An empty result tells the caller that the movie has no such box; the test below checks for
    // it, as an empty file would fail to open for the wrong reason.
    if (at < 0)
        return {};
    // Skips the type and the version with flags, 4 bytes each, and 4 more for the common sample
    // size of "stsz". The count is then written with its highest byte first, as the format stores
    // it: 0x18000000 becomes 18 00 00 00.
    const qsizetype countAt = at + 4 + 4 + (box == "stsz" ? 4 : 0);
    for (int i = 0; i < 4; ++i)
        movie[countAt + i] = char(count >> (24 - 8 * i));
    return movie;
}

} // namespace

TEST(MediaAssetTest, ReadsDurationTracksAndSize)
{
    struct Case {
        const char* name;
        const char* file;
        QStringList arguments;
        double seconds;
        double frameSeconds;   // tolerance: one frame (or audio packet)
        bool hasVideo;
        bool hasAudio;
        QSizeF size;
    };
    const Case cases[] = {
        {"video and sound", "clip.mov",
         {"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1.5", "-f", "lavfi", "-i", "sine=d=1.5", "-c:v", "libx264",
          "-c:a", "aac", "-shortest"},
         1.5, 1.0 / 25, true, true, QSizeF(64, 48)},
        {"video only", "clip.mp4",
         {"-f", "lavfi", "-i", "color=c=blue:s=32x16:r=30:d=2", "-c:v", "libx264"}, 2.0, 1.0 / 30, true, false,
         QSizeF(32, 16)},
        {"sound only", "tone.m4a", {"-f", "lavfi", "-i", "sine=d=2.25", "-c:a", "aac"}, 2.25, 1024.0 / 44100, false, true,
         QSizeF()},
        {"a container that gives only its own duration", "clip.mkv",
         {"-f", "lavfi", "-i", "color=c=white:s=24x8:r=20:d=1.2", "-c:v", "libx264"}, 1.2, 0.05, true, false,
         QSizeF(24, 8)},
        {"a name with a colon", "take:2.mov",
         {"-f", "lavfi", "-i", "color=c=green:s=16x16:r=10:d=0.7", "-c:v", "libx264"}, 0.7, 0.1, true, false,
         QSizeF(16, 16)},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg(c.arguments, path, &log)) << log;
        const MediaAsset asset = MediaAsset::open(path);
        EXPECT_TRUE(asset.duration().isNumeric());
        // A container may round the length to whole frames or packets, so the tolerance differs by
        // case: 0.04 s at 25 frames a second, about 0.023 s for 1024 samples at 44100 Hz. The tiny
        // addition absorbs floating-point error.
        EXPECT_NEAR(asset.duration().seconds(), c.seconds, c.frameSeconds + 1e-9) << asset.duration().debugDescription().toStdString();
        EXPECT_EQ(asset.hasVideo(), c.hasVideo);
        EXPECT_EQ(asset.hasAudio(), c.hasAudio);
        // For the sound-only file this compares with a default QSizeF, so an asset without video
        // must report an invalid size and not 0 by 0.
        EXPECT_EQ(asset.naturalSize(), c.size);
        EXPECT_EQ(asset.path(), path);

        // The clock plays the asset's item to its end and no further.
        auto host = std::make_shared<platform::ManualHostClock>();
        platform::PlayerClock clock(host);
        clock.replaceItem(platform::PlayerItem::fromAsset(asset));
        clock.setRate(1);
        // Ten seconds exceed the longest clip, 2.25 s, so the clock has to stop at the end. The
        // manual host clock makes this instant and exact.
        host->advanceMilliseconds(10'000);
        EXPECT_EQ(clock.currentTime(), asset.duration());
    }
}

TEST(MediaAssetTest, UnreadableFilesAreMediaErrors)
{
    QTemporaryDir dir;
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1", "-c:v", "libx264"}, dir.filePath("whole.mov"), &log))
        << log;
    QFile whole(dir.filePath("whole.mov"));
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // Kept in memory as the source of the damaged copies, so the good file itself stays untouched.
    const QByteArray movie = whole.readAll();

    QByteArray garbage(64 * 1024, Qt::Uninitialized);
    // A fixed seed gives the same bytes on each run, so a failure can be repeated. The 64 KiB are
    // filled as 16384 words of 4 bytes.
    QRandomGenerator generator(1234);
    generator.fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);

    struct Case {
        const char* name;
        const char* file;
        std::optional<QByteArray> contents;   // none: the file does not exist or is made below
    };
    const Case cases[] = {
        {"garbage", "garbage.mov", garbage},
        {"an empty file", "empty.mov", QByteArray()},
        {"plain text", "notes.mov", QByteArray("These are not the frames you are looking for.\n").repeated(50)},
        {"a movie cut short before its index", "cut.mov", movie.left(movie.size() / 2)},
        {"a missing file", "missing.mov", std::nullopt},
        {"sample sizes claiming 400 million entries", "sizes.mov", withSampleTableCount(movie, "stsz", 0x18000000)},
        {"sync samples claiming 400 million entries", "sync.mov", withSampleTableCount(movie, "stss", 0x187c21fd)},
        {"chunk offsets claiming a billion entries", "offsets.mov", withSampleTableCount(movie, "stco", 0x3fffffff)},
        {"a pipe", "pipe.mov", std::nullopt},
        {"a link to a device", "zeros.mov", std::nullopt},
    };
    // Opening a pipe for reading normally waits for a writer, and there is none here, so a reader
    // that does not check the kind of file first would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.mov")).constData(), 0600), 0);
    // /dev/zero has no end, so reading it whole would not finish. The link has an ordinary movie
    // name and must be judged by its target.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zeros.mov")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.file);
        if (c.contents)
            writeFile(path, *c.contents);
        if (c.contents) {
            // Empty contents are right for "empty.mov" alone; anywhere else they mean that the box
            // to be altered was not found.
            ASSERT_FALSE(c.contents->isEmpty() && std::string(c.file) != "empty.mov") << "no such box in the movie";
        }
        // Each reader opens the path by itself, so all three must refuse the file on their own.
        // The video reader is also asked for a frame, which covers a failure that shows up only on
        // reading. The lambdas refer to the path of this iteration and run before it ends.
        const std::function<void()> readers[] = {
            [&] { MediaAsset::open(path); },
            [&] { platform::VideoFrameReader(path).frameAt(MediaTime::zero()); },
            [&] { platform::AudioDecoder::decode(path); },
        };
        for (const auto& read : readers) {
            try {
                read();
                // A reader that returns normally is recorded as a failure without ending the loop,
                // so the remaining readers and files are still tried.
                ADD_FAILURE() << "opened";
            } catch (const MediaError& error) {
                // The path in the message lets a user tell which of several files could not be
                // read.
                EXPECT_TRUE(error.message().contains(path)) << error.what();
            }
        }
    }
    // The garbage file must still have its 65536 bytes after three attempts to read it.
    EXPECT_EQ(QFile(dir.filePath("garbage.mov")).size(), garbage.size()) << "reading changes nothing";
    // Counts like those above ask FFmpeg for gigabytes; the readers cap its single allocations.
    void* huge = av_malloc(platform::kMaximumMediaAllocation + 1);
    EXPECT_EQ(huge, nullptr);
    av_free(huge);
}
