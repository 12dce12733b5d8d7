// Pictures of every width pass through FFmpeg's converters: frames read from movies of many sizes
// and pixel formats equal FFmpeg's own conversion of the same pictures, and so do the pictures
// of the narrowest movies converted for the encoder. The converters' vector code reads and
// writes whole blocks of pixels past a line's end; FFmpeg's libraries are not instrumented, so
// the sanitizers never see that leave a buffer. These tests therefore also run uninstrumented
// under valgrind's memcheck (the CTest test PictureBuffersMemcheck), which does.
#include "platform/av/MediaTime.h"
#include "platform/av/MovieWriter.h"
#include "platform/av/VideoFrameReader.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// The largest difference of one byte of `actual` from `expected`, over `rows` lines of `width`
// bytes; -1 when either is short.
int largestDifference(const uchar* actual, int actualStride, const QByteArray& expected, int width, int rows)
{
    if (expected.size() != qsizetype(width) * rows)
        return -1;
    int largest = 0;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < width; ++x)
            largest = std::max(largest, std::abs(int(actual[y * actualStride + x]) - int(uchar(expected[y * width + x]))));
    return largest;
}

struct MovieKind {
    int width;
    int height;
    const char* codec;
    const char* pixelFormat;
};

// Widths that are and are not multiples of the converters' blocks, portrait and landscape, the
// pixel formats of phones, cameras and screen recordings; odd sizes in codecs that allow them.
constexpr MovieKind kMovies[] = {
    {1, 1, "libx264", "yuv444p"},      {2, 2, "libx264", "yuv420p"},      {17, 9, "ffv1", "yuv420p"},
    {426, 240, "libx264", "yuv420p"},  {642, 360, "libx264", "yuv420p10le"}, {733, 6, "ffv1", "yuv444p"},
    {854, 480, "libx264", "yuv420p"},  {999, 9, "ffv1", "yuv420p"},       {999, 5, "rawvideo", "rgb24"},
    {1000, 500, "libx264", "yuv420p"}, {1004, 8, "libx264", "yuv422p"},   {1080, 1920, "libx264", "yuv420p"},
    {1366, 768, "libx264", "yuv420p"}, {1918, 10, "libx264", "nv12"},     {1920, 1080, "libx264", "yuv420p"},
};

TEST(PictureBuffers, FramesOfEverySizeReadAsFFmpegConvertsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto nameOf = [](const MovieKind& kind) {
        return QStringLiteral("%1x%2-%3").arg(kind.width).arg(kind.height).arg(QLatin1String(kind.pixelFormat));
    };
    // One run writes a one-picture movie of each kind, a second one gives FFmpeg's own conversion
    // of each movie's picture to 32-bit pixels (the layout of QImage::Format_RGB32) with the
    // reader's scaler flags.
    QStringList write, convert;
    int input = 0;
    for (const MovieKind& kind : kMovies) {
        const QString movie = dir.filePath(nameOf(kind) + QStringLiteral(".mov"));
        write << "-f" << "lavfi" << "-i"
              << QStringLiteral("testsrc=s=%1x%2:r=10:d=0.1,format=%3").arg(kind.width).arg(kind.height).arg(QLatin1String(kind.pixelFormat));
        convert << "-i" << movie;
        const QString map = QString::number(input++) + QStringLiteral(":v");
        write << "-map" << map << "-frames:v" << "1" << "-c:v" << QLatin1String(kind.codec) << movie;
        convert << "-map" << map << "-frames:v" << "1" << "-sws_flags" << "bilinear" << "-pix_fmt" << "bgra" << "-f" << "rawvideo"
                << dir.filePath(nameOf(kind) + QStringLiteral(".bgra"));
    }
    std::string log;
    // (The last output goes last: the helper puts it there.)
    ASSERT_TRUE(testsupport::runFfmpeg(write.mid(0, write.size() - 1), write.last(), &log)) << log;
    ASSERT_TRUE(testsupport::runFfmpeg(convert.mid(0, convert.size() - 1), convert.last(), &log)) << log;

    for (const MovieKind& kind : kMovies) {
        SCOPED_TRACE(nameOf(kind).toStdString());
        platform::VideoFrameReader reader(dir.filePath(nameOf(kind) + QStringLiteral(".mov")));
        const QImage image = reader.frameAt(platform::MediaTime(0, 1));
        ASSERT_EQ(image.size(), QSize(kind.width, kind.height));
        ASSERT_EQ(image.format(), QImage::Format_RGB32);
        EXPECT_EQ(largestDifference(image.constBits(), int(image.bytesPerLine()),
                                    testsupport::readFile(dir.filePath(nameOf(kind) + QStringLiteral(".bgra"))), 4 * kind.width,
                                    kind.height),
                  0);
    }
}

// Pixels that are not square: the reader widens the pictures in the same pass of the scaler that
// converts them, into FFmpeg's own padded frame. Odd widths and heights on both sides of it.
TEST(PictureBuffers, PicturesOfPixelsThatAreNotSquareWidenAsFFmpegScalesThem)
{
    struct WidenedKind {
        MovieKind movie;
        const char* pixelAspect;
        int shownWidth;
    };
    const WidenedKind kinds[] = {
        {{17, 9, "ffv1", "yuv420p"}, "3/2", 26},        {{733, 6, "ffv1", "yuv444p"}, "32/27", 869},
        {{999, 5, "rawvideo", "rgb24"}, "8/9", 888},    {{2, 2, "libx264", "yuv420p"}, "2", 4},
        {{720, 480, "libx264", "yuv420p"}, "32/27", 853}, {{1, 3, "libx264", "yuv444p"}, "4/3", 1},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const WidenedKind& kind : kinds) {
        const MovieKind& stored = kind.movie;
        SCOPED_TRACE(testing::Message() << stored.width << "x" << stored.height << " " << stored.pixelFormat << " at " << kind.pixelAspect);
        const QString movie = dir.filePath(QStringLiteral("widened.mov"));
        const QString converted = dir.filePath(QStringLiteral("widened.bgra"));
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i",
                                            QStringLiteral("testsrc=s=%1x%2:r=10:d=0.1,format=%3,setsar=%4")
                                                .arg(stored.width)
                                                .arg(stored.height)
                                                .arg(QLatin1String(stored.pixelFormat), QLatin1String(kind.pixelAspect)),
                                            "-frames:v", "1", "-c:v", QLatin1String(stored.codec)},
                                           movie, &log))
            << log;
        // FFmpeg's own picture at the display shape, with the reader's scaler flags.
        ASSERT_TRUE(testsupport::runFfmpeg({"-i", movie, "-frames:v", "1", "-vf",
                                            QStringLiteral("scale=%1:%2").arg(kind.shownWidth).arg(stored.height), "-sws_flags",
                                            "bilinear", "-pix_fmt", "bgra", "-f", "rawvideo"},
                                           converted, &log))
            << log;
        platform::VideoFrameReader reader(movie);
        const QImage image = reader.frameAt(platform::MediaTime(0, 1));
        ASSERT_EQ(image.size(), QSize(kind.shownWidth, stored.height));
        EXPECT_EQ(largestDifference(image.constBits(), int(image.bytesPerLine()), testsupport::readFile(converted), 4 * kind.shownWidth,
                                    stored.height),
                  0);
    }
}

// A picture of red, green and blue steps across and down, so that a line or a pixel out of place
// shows in every plane.
QImage steppedPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixel(x, y, qRgb(40 * x % 256, 60 * y % 256, (90 + 50 * (x + y)) % 256));
    return picture;
}

// Movies narrower than the converter's blocks of source pixels.
TEST(PictureBuffers, NarrowMoviePicturesConvertAsFFmpegDoes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QSize size : {QSize(2, 2), QSize(4, 2), QSize(6, 4), QSize(6, 6)}) {
        SCOPED_TRACE(QStringLiteral("%1x%2").arg(size.width()).arg(size.height()).toStdString());
        const QImage picture = steppedPicture(size);
        platform::MovieWriterSettings settings;
        settings.path = dir.filePath(QStringLiteral("narrow.mov"));
        settings.videoSize = size;
        platform::MovieWriter writer(settings);
        const platform::PreparedVideoFrame frame = writer.prepareVideoFrame(picture);
        ASSERT_TRUE(frame);

        // FFmpeg's conversion of the same pixels, with the writer's matrix, range and scaler.
        const QString source = dir.filePath(QStringLiteral("picture.bgra"));
        const QString converted = dir.filePath(QStringLiteral("picture.yuv"));
        testsupport::writeFile(source, QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg({"-f", "rawvideo", "-pix_fmt", "bgra", "-s", QStringLiteral("%1x%2").arg(size.width()).arg(size.height()),
                                            "-i", source, "-vf", "scale=out_color_matrix=bt709:out_range=tv", "-sws_flags", "bicubic",
                                            "-pix_fmt", "yuv420p", "-f", "rawvideo"},
                                           converted, &log))
            << log;
        const QByteArray expected = testsupport::readFile(converted);
        const int lumaBytes = size.width() * size.height();
        const int chromaBytes = lumaBytes / 4;
        ASSERT_EQ(expected.size(), lumaBytes + 2 * chromaBytes);
        EXPECT_EQ(largestDifference(frame->data[0], frame->linesize[0], expected.left(lumaBytes), size.width(), size.height()), 0);
        EXPECT_EQ(largestDifference(frame->data[1], frame->linesize[1], expected.mid(lumaBytes, chromaBytes), size.width() / 2,
                                    size.height() / 2),
                  0);
        EXPECT_EQ(largestDifference(frame->data[2], frame->linesize[2], expected.mid(lumaBytes + chromaBytes), size.width() / 2,
                                    size.height() / 2),
                  0);

        // The whole movie: the picture again through appendVideoFrame, encoded and written.
        writer.appendPreparedVideoFrame(frame);
        writer.appendVideoFrame(picture);
        writer.finish();
        EXPECT_EQ(writer.videoFramesWritten(), 2);
    }
}

} // namespace

// Streams without an index are sought by byte (a scan of their packets on a thread of its own,
// packets dropped up to the key picture aimed at, a program stream's packets stamped again): at
// odd sizes, each picture read so, backwards and fresh, equals the one read without the index.
TEST(PictureBuffers, StreamsSoughtByByteReadThePicturesReadInOrder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Kind {
        const char* name;
        QStringList encoding;
    };
    const Kind kinds[] = {
        {"odd.ts", {"-c:v", "libx264", "-preset", "veryfast", "-g", "25", "-bf", "2", "-f", "mpegts"}},
        {"odd.mpg", {"-c:v", "mpeg2video", "-qscale:v", "3", "-g", "12", "-bf", "2", "-f", "mpeg"}},
    };
    const platform::MediaTime times[] = {platform::MediaTime(37, 10), platform::MediaTime(13, 10), platform::MediaTime(26, 10)};
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const QString movie = dir.filePath(kind.name);
        std::string log;
        ASSERT_TRUE(testsupport::runFfmpeg(QStringList{"-f", "lavfi", "-i", "testsrc2=s=46x26:r=25:d=4"} + kind.encoding, movie, &log)) << log;
        platform::VideoFrameReader::setKeyPictureIndexes(false);
        std::vector<QImage> inOrder;
        for (const platform::MediaTime& time : times)
            inOrder.push_back(platform::VideoFrameReader(movie).frameAt(time));
        platform::VideoFrameReader::setKeyPictureIndexes(true);
        // Fresh (each with an index of its own: a transport stream searches its bytes), then
        // once the scan is done.
        for (size_t i = 0; i < std::size(times); ++i)
            EXPECT_EQ(platform::VideoFrameReader(movie).frameAt(times[i]), inOrder[i]) << "fresh, at " << times[i].seconds() << " s";
        platform::VideoFrameReader scanned(movie);
        ASSERT_TRUE(testsupport::pumpEventsUntil([&scanned] { return scanned.keyPicturesScanned(); }, 120000));
        for (size_t i = 0; i < std::size(times); ++i)
            EXPECT_EQ(scanned.frameAt(times[i]), inOrder[i]) << "after the scan, at " << times[i].seconds() << " s";
    }
}
