#include "platform/av/VideoFrameReader.h"

#include "platform/av/AssetImageGenerator.h"
#include "platform/av/MediaError.h"
#include "platform/layers/Layer.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using platform::MediaTime;

namespace {

// Ten 16 x 8 frames at 10 fps, frame N a flat grey of video level 16 + 20 N, a key frame every
// third frame.
class SteppedVideo : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("steps.mov");
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=16x8:r=10:d=1,format=yuv420p,geq=lum='16+N*20':cb=128:cr=128",
                               "-c:v", "libx264", "-qp", "0", "-g", "3"},
                              m_path, &log))
            << log;
    }
    // The frame number that a grey picture shows.
    static int frameNumber(const QImage& image)
    {
        const int grey = qGray(image.pixel(image.width() / 2, image.height() / 2));
        // Video levels 16 .. 235 come back as full-range levels 0 .. 255.
        return int(std::lround(double(grey) / (20.0 * 255.0 / 219.0)));
    }
    QTemporaryDir m_dir;
    QString m_path;
};

TEST_F(SteppedVideo, ReadsThePictureShownAtEachTime)
{
    platform::VideoFrameReader reader(m_path);
    struct Case {
        MediaTime time;
        int frame;
    };
    const Case cases[] = {
        {MediaTime(0, 10), 0},      {MediaTime(1, 20), 0}, {MediaTime(1, 10), 1}, {MediaTime(7, 10), 7},
        {MediaTime(95, 100), 9},    {MediaTime(5, 10), 5}, // backwards: a seek
        {MediaTime(2, 10), 2},      {MediaTime(9, 10), 9}, {MediaTime(30, 1), 9}, // past the end: the last picture
        {MediaTime(0, 1), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.debugDescription().toStdString());
        const QImage image = reader.frameAt(c.time);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(16, 8));
        EXPECT_EQ(frameNumber(image), c.frame);
    }
    EXPECT_THROW(reader.frameAt(MediaTime::invalid()), platform::MediaError);
}

TEST_F(SteppedVideo, TimeZeroIsTheStreamsStart)
{
    const QString late = m_dir.filePath("late.mkv");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-i", m_path, "-c", "copy", "-output_ts_offset", "1"}, late, &log)) << log;
    platform::VideoFrameReader reader(late);
    for (int frame : {0, 3, 9}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(frameNumber(reader.frameAt(MediaTime(frame, 10))), frame);
    }
}

TEST_F(SteppedVideo, FilesWithoutVideoAreRefused)
{
    const QString sound = m_dir.filePath("tone.m4a");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "sine=d=0.5", "-c:a", "aac"}, sound, &log)) << log;
    EXPECT_THROW(platform::VideoFrameReader reader(sound), platform::MediaError);
    EXPECT_THROW(platform::VideoFrameReader reader(m_dir.filePath("missing.mov")), platform::MediaError);
}

TEST_F(SteppedVideo, GeneratorDrawsPiecesTurnedAndOverlaid)
{
    const auto file = platform::TrackedAsset::openFile(m_path);
    auto composition = platform::TrackedAsset::makeComposition();
    auto track = composition->addMutableTrack(platform::MediaType::Video, 0);
    // [0.5 s, 1 s) of the file at 0, then the whole file at 0.5 s.
    track->insertTimeRange({MediaTime(5, 10), MediaTime(5, 10)}, *file->tracks()[0], MediaTime::zero());
    track->insertTimeRange({MediaTime::zero(), file->duration()}, *file->tracks()[0], MediaTime(5, 10));

    {
        SCOPED_TRACE("pieces of the file");
        platform::AssetImageGenerator generator(composition);
        EXPECT_EQ(frameNumber(generator.copyImageAt(MediaTime(0, 1))), 5);
        EXPECT_EQ(frameNumber(generator.copyImageAt(MediaTime(2, 10))), 7);
        EXPECT_EQ(frameNumber(generator.copyImageAt(MediaTime(6, 10))), 1);
        EXPECT_THROW(generator.copyImageAt(MediaTime(3, 1)), platform::MediaError) << "past the end";
    }
    {
        SCOPED_TRACE("a video composition with an overlay");
        auto overlay = std::make_shared<platform::Layer>();
        overlay->setBounds(QRectF(0, 0, 4, 4));
        overlay->setPosition(QPointF(8, 4));
        overlay->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::red)));
        auto parent = std::make_shared<platform::Layer>();
        auto videoLayer = std::make_shared<platform::Layer>();
        parent->setFrame(QRectF(0, 0, 8, 16));
        videoLayer->setFrame(QRectF(0, 0, 8, 16));
        parent->addSublayer(videoLayer);
        parent->addSublayer(overlay);
        platform::VideoComposition video;
        video.renderSize = QSizeF(8, 16);
        // A quarter turn: the 16 x 8 picture stands upright in 8 x 16.
        video.instructions.push_back({{MediaTime::zero(), composition->duration()},
                                      {{track->trackID(), QTransform(0, 1, -1, 0, 8, 0), std::nullopt}}});
        video.animationTool = platform::VideoCompositionAnimationTool{videoLayer, parent, true};
        platform::AssetImageGenerator generator(composition);
        generator.setVideoComposition(video);
        const QImage frame = generator.copyImageAt(MediaTime(6, 10));
        ASSERT_EQ(frame.size(), QSize(8, 16));
        EXPECT_EQ(frameNumber(frame.copy(0, 0, 8, 2)), 1);
        EXPECT_EQ(frame.pixel(7, 3), qRgb(255, 0, 0)) << "the overlay is drawn over the video";
        EXPECT_EQ(frameNumber(frame.copy(0, 12, 8, 4)), 1);

        generator.setMaximumSize(QSizeF(4, 4));
        EXPECT_EQ(generator.copyImageAt(MediaTime(6, 10)).size(), QSize(2, 4));
    }
    {
        SCOPED_TRACE("a blank video turned by its preferred transform");
        const auto blank = platform::TrackedAsset::fromMediaAsset(platform::MediaAsset::blankVideo(MediaTime(1, 1), QSizeF(32, 16)));
        auto turned = platform::TrackedAsset::makeComposition();
        auto turnedTrack = turned->addMutableTrack(platform::MediaType::Video, 0);
        turnedTrack->insertTimeRange({MediaTime::zero(), MediaTime(1, 1)}, *blank->tracks()[0], MediaTime::zero());
        turnedTrack->setPreferredTransform(QTransform(0, 1, -1, 0, 16, 0));
        platform::AssetImageGenerator generator(turned);
        EXPECT_EQ(generator.copyImageAt(MediaTime(1, 2)).size(), QSize(32, 16));
        generator.setAppliesPreferredTrackTransform(true);
        const QImage upright = generator.copyImageAt(MediaTime(1, 2));
        EXPECT_EQ(upright.size(), QSize(16, 32));
        EXPECT_EQ(upright.pixel(8, 16), qRgb(0, 0, 0));
    }
}

TEST_F(SteppedVideo, EachSpanEndsWhereTheNextPictureBegins)
{
    // Playing asks for the time at which the last picture's span ends: that must be the next
    // picture, whatever time base the file counts in (30 fps in a movie counts 512 / 15360 s).
    const struct {
        const char* name;
        QString file;
        QString rate;
    } cases[] = {
        {"30 fps movie", "30.mov", "30"},
        {"29.97 fps MPEG-4", "ntsc.mp4", "30000/1001"},
        {"30 fps Matroska", "30.mkv", "30"},
        {"24 fps movie", "24.mov", "24"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = m_dir.filePath(c.file);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i",
                               QStringLiteral("color=c=black:s=16x8:r=%1:d=1,format=yuv420p,geq=lum='16+N*20':cb=128:cr=128").arg(c.rate),
                               "-frames:v", "10", "-c:v", "libx264", "-qp", "0"},
                              path, &log))
            << log;
        platform::VideoFrameReader reader(path);
        MediaTime time = MediaTime::zero();
        for (int frame = 0; frame < 10; ++frame) {
            const platform::TimedVideoFrame picture = reader.timedFrameAt(time);
            ASSERT_EQ(frameNumber(picture.image), frame) << "asked at " << time.seconds() << " s";
            ASSERT_TRUE(time < picture.end);
            time = picture.end;
        }
    }
}

} // namespace

// A program stream whose only key picture is its first (200 frames at 25 fps, frame N a flat grey
// of video level 16 + 5N mod 220): read from its start to a late time, the reader holds back no
// more packets than its read-on limit, and decodes on from there to the picture asked for.
TEST(ProgramStreamReadOn, HoldsBackAtMostItsLimitAndStillFindsThePicture)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("one-key.mpg");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=64x32:r=25:d=8,format=yuv420p,geq=lum='16+mod(N*5,220)':cb=128:cr=128",
                                        "-c:v", "mpeg2video", "-qscale:v", "2", "-g", "300", "-bf", "2", "-sc_threshold", "1000000000",
                                        "-f", "mpeg"},
                                       path, &log))
        << log;
    constexpr qint64 kLimit = 1024;
    ASSERT_GT(QFileInfo(path).size(), 8 * kLimit) << "the stream must be far larger than the limit";
    const auto levelOf = [](const QImage& image) {
        // Video levels 16 .. 235 come back as full-range levels 0 .. 255.
        return double(qGray(image.pixel(image.width() / 2, image.height() / 2))) * 219.0 / 255.0 + 16.0;
    };
    struct Case {
        MediaTime time;
        int frame;
    };
    // From a fresh reader, then on, then back: each far from the last, so read on from the start.
    const Case cases[] = {{MediaTime(75, 10), 187}, {MediaTime(3, 1), 75}, {MediaTime(66, 10), 165}};
    for (const qint64 limit : {qint64(0), kLimit}) {
        SCOPED_TRACE(limit);
        platform::VideoFrameReader::setReadOnLimit(limit);
        platform::VideoFrameReader reader(path);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.time.debugDescription().toStdString());
            EXPECT_NEAR(levelOf(reader.frameAt(c.time)), 16.0 + (5 * c.frame) % 220, 2.0);
        }
        if (limit == kLimit)
            EXPECT_LT(reader.mostBytesReadAhead(), 2 * kLimit);
        else
            EXPECT_GT(reader.mostBytesReadAhead(), 4 * kLimit) << "without a low limit the packets are held back";
    }
    platform::VideoFrameReader::setReadOnLimit(0);
}

// A program stream cut in the middle of a key interval starts with pictures that are not key ones:
// read on to a late time, the reader still holds back two key intervals, not three (12 s at 25 fps,
// a key picture every second, every picture of about the same size).
TEST(ProgramStreamReadOn, AStreamStartingBetweenKeyPicturesHoldsTwoKeyIntervals)
{
    QTemporaryDir dir;
    const QString whole = dir.filePath("whole.mpg");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc2=s=96x64:r=25:d=12", "-c:v", "mpeg2video", "-qscale:v", "4", "-g",
                                        "25", "-bf", "0", "-sc_threshold", "1000000000", "-f", "mpeg"},
                                       whole, &log))
        << log;
    // A third of a key interval in: the demuxer finds the next pack and reads on from there.
    const QByteArray bytes = testsupport::readFile(whole);
    const qint64 interval = bytes.size() / 12;
    const QString cut = dir.filePath("cut.mpg");
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.mid(interval / 3));
    out.close();
    platform::VideoFrameReader::setReadOnLimit(0);
    platform::VideoFrameReader reader(cut);
    EXPECT_FALSE(reader.frameAt(MediaTime(10, 1)).isNull());
    EXPECT_GT(reader.mostBytesReadAhead(), interval);
    EXPECT_LT(reader.mostBytesReadAhead(), interval * 5 / 2);
}

namespace {

// Frame N of a transport stream shows the video level 16 + 2 (N mod 100), losslessly.
int levelNumber(const QImage& image)
{
    const double level = double(qGray(image.pixel(image.width() / 2, image.height() / 2))) * 219.0 / 255.0;
    return int(std::lround(level / 2.0)) % 100;
}

} // namespace

// A 60 s transport stream and program stream with a key picture every 10 s: a fresh reader at any
// time decodes about one key interval, wherever the time lies, and shows the picture for it (a
// program stream by byte once the scan of its key pictures is done; without the index, read on
// from its start and decoded from the key picture before the time); without the index of key
// pictures, a transport stream's time more than 8 s past its key picture is decoded from the start.
TEST(StreamWithoutIndexSeek, AFreshSeekDecodesAboutOneKeyInterval)
{
    QTemporaryDir dir;
    struct Kind {
        const char* name;
        QStringList encoding;
        bool program;
    };
    const Kind kinds[] = {
        {"long-gop.ts", {"-c:v", "libx264", "-qp", "0", "-sc_threshold", "0", "-f", "mpegts"}, false},
        {"long-gop.mpg", {"-c:v", "mpeg2video", "-qscale:v", "1", "-sc_threshold", "1000000000", "-f", "mpeg"}, true},
    };
    constexpr int kKeyInterval = 250;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString path = dir.filePath(kind.name);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i",
                                                       "color=c=black:s=32x16:r=25:d=60,format=yuv420p,geq=lum='16+2*mod(N,100)':cb=128:cr=128",
                                                       "-g", "250", "-keyint_min", "250", "-bf", "2"}
                                               + kind.encoding,
                                           path, &log))
            << log;
        for (const bool indexed : {true, false}) {
            SCOPED_TRACE(indexed ? "with the index" : "without it");
            platform::VideoFrameReader::setKeyPictureIndexes(indexed);
            for (const int frame : {137, 487, 962, 1374, 1498}) {
                SCOPED_TRACE(frame);
                platform::VideoFrameReader reader(path);
                if (indexed && kind.program) {
                    ASSERT_TRUE(testsupport::pumpEventsUntil([&reader] { return reader.keyPicturesScanned(); }, 60000));
                }
                const MediaTime time(frame * 4 + 2, 100); // inside the frame's 40 ms
                EXPECT_EQ(levelNumber(reader.frameAt(time)), frame % 100);
                if (indexed || kind.program) {
                    EXPECT_LE(reader.picturesDecoded(), kKeyInterval + 8);
                } else if (!kind.program && frame > kKeyInterval && frame % kKeyInterval > 8 * 25) {
                    // Its aims, up to 8 s back, all land after the key picture it needs.
                    EXPECT_GE(reader.picturesDecoded(), frame) << "the demuxer's seeks alone read from the start";
                }
            }
        }
    }
    platform::VideoFrameReader::setKeyPictureIndexes(true);
}

// H.264 refreshed by intra slices spread over its pictures has no intra picture after its first:
// it is decoded from recovery points, whose pictures the decoder puts out as predicted ones once
// it has recovered. A fresh reader at any time decodes from the recovery point before it (or the
// one before that, where the time comes before the first is recovered), wherever the time lies,
// in a file with an index of its own and in a transport stream; the picture is the right one.
TEST(IntraRefreshSeek, AFreshSeekDecodesFromTheRecoveryPointBeforeItsTime)
{
    QTemporaryDir dir;
    constexpr int kRefreshInterval = 250;
    for (const char* name : {"refreshed.mp4", "refreshed.mkv", "refreshed.ts"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=320x32:r=25:d=60,format=yuv420p,geq=lum='16+2*mod(N,100)':cb=128:cr=128",
                                            "-c:v", "libx264", "-qp", "0", "-x264-params", "intra-refresh=1:keyint=250"},
                                           path, &log))
            << log;
        for (const int frame : {137, 487, 962, 1003, 1374, 1498}) {
            SCOPED_TRACE(frame);
            platform::VideoFrameReader reader(path);
            EXPECT_EQ(levelNumber(reader.frameAt(MediaTime(frame * 4 + 2, 100))), frame % 100);
            EXPECT_LE(reader.picturesDecoded(), 2 * kRefreshInterval) << "decoded from the start";
        }
    }
}

// A transport stream whose only key picture is its first, read without the index: each seek's
// landing waits for a key picture that never comes, and gives up soon past the time asked for
// instead of decoding to the end of the file; the picture is still the right one.
TEST(StreamWithoutIndexSeek, ALandingWithoutAKeyPictureGivesUpPastItsTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("one-key.ts");
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=black:s=32x16:r=25:d=60,format=yuv420p,geq=lum='16+2*mod(N,100)':cb=128:cr=128",
                                        "-c:v", "libx264", "-qp", "0", "-g", "100000", "-sc_threshold", "0", "-bf", "2", "-f", "mpegts"},
                                       path, &log))
        << log;
    platform::VideoFrameReader::setKeyPictureIndexes(false);
    platform::VideoFrameReader reader(path);
    constexpr int kFrame = 500; // 20 s into 60 s
    EXPECT_EQ(levelNumber(reader.frameAt(MediaTime(kFrame * 4 + 2, 100))), kFrame % 100);
    // Its aims (1 to 8 s back) read on to a little past the time, then the start to the time.
    EXPECT_LT(reader.picturesDecoded(), 2 * kFrame + 15 * 25);
    platform::VideoFrameReader::setKeyPictureIndexes(true);
}
