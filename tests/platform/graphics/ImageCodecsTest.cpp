/*
 * Checks encoding and decoding of PNG, JPEG and GIF images, including damaged data, size limits
 * and paths that are not ordinary files. Helpers build the input in memory: computed pictures go
 * through the encoders under test, while GIFs are written with giflib or as raw bytes because the
 * tests need control over frames and faults. Results are compared pixel by pixel, and failures by
 * the type of the exception or a piece of its message. One test also needs the ffmpeg program, as
 * a second opinion on GIF decoding.
 */
#include "platform/graphics/ImageCodecs.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <gif_lib.h>
#include <sys/stat.h>

using platform::ImageCodecError;
using platform::ImageCodecs;
using platform::ImageDecodeLimits;
using platform::ImageFormat;
using platform::ImageFrame;
using testsupport::bigEndian32;
using testsupport::pngChunk;
using testsupport::pngDeclaring;

namespace {

// Red grows from left to right, green from top to bottom, and alpha, if asked for, from left to
// right. A swapped axis or channel therefore shows up as a difference.
QImage gradient(int width, int height, bool withAlpha)
{
    QImage image(width, height, withAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The last column reaches exactly 255: in a width of 33, 32 * 255 / 32. The lower
            // bound of 1 avoids a division by zero for an image one pixel wide, where the result
            // is 0.
            const int alpha = withAlpha ? (x * 255 / std::max(1, width - 1)) : 255;
            image.setPixel(x, y, qRgba(x * 255 / std::max(1, width - 1), y * 255 / std::max(1, height - 1), 128, alpha));
        }
    }
    return image;
}

QImage noise(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed gives the same pixels in every run. Noise hardly compresses, so the encoded
    // data stays long enough to be cut in the middle.
    QRandomGenerator generator(42);
    // A row of RGB32 is one 32-bit word per pixel, so width words fill it. The random top byte
    // does no harm, as this format ignores it.
    for (int y = 0; y < height; ++y)
        generator.fillRange(reinterpret_cast<quint32*>(image.scanLine(y)), width);
    return image;
}

// Both images are premultiplied first, so fully transparent pixels count as equal whatever colour
// they held. The loops follow the size of a, so b must be at least as large.
int largestChannelDifference(const QImage& a, const QImage& b)
{
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// A 1 x 1 GIF without any colour table, written byte by byte (giflib's encoder insists on one).
QByteArray gifWithoutColourTable()
{
    // The lengths are given because the data contains zero bytes, at which a QByteArray made from
    // a plain literal would end.
    return QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13)
           + QByteArray("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10)
           + QByteArray("\x02\x02\x44\x01\x00\x3B", 6);
}

// A GIF written with giflib's encoder, frame by frame.
struct GifFrameLayout {
    int left, top, width, height;
    // Holds width * height palette indexes from top to bottom, also for an interlaced frame:
    // makeGif puts the rows into file order itself. Too few entries would make it read past the
    // end.
    std::vector<GifPixelType> indexes;   // row order
    int disposal = DISPOSE_DO_NOT;
    // In hundredths of a second, the unit of the GIF format, while the decoder reports
    // milliseconds.
    int delayCs = 0;
    int transparent = NO_TRANSPARENT_COLOR;
    bool interlaced = false;
};

// giflib calls this for each piece of output. UserData is the pointer given to EGifOpen, and
// returning anything but the full length would count as a failed write.
int appendGifBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}

// Writes the screen, then for each frame its control block, its descriptor and its rows. giflib
// keeps track of this order and refuses calls out of turn.
QByteArray makeGif(int width, int height, const std::vector<QRgb>& palette, const std::vector<GifFrameLayout>& frames)
{
    QByteArray bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, appendGifBytes, &error);
    EXPECT_NE(gif, nullptr);
    // Control blocks with delay, disposal and transparency belong to GIF89a, so that version is
    // asked for before the header is written.
    EGifSetGifVersion(gif, true);
    std::vector<GifColorType> colors;
    for (QRgb rgb : palette)
        colors.push_back(GifColorType{GifByteType(qRed(rgb)), GifByteType(qGreen(rgb)), GifByteType(qBlue(rgb))});
    // giflib makes a colour map only for a power of two and returns null otherwise, so every
    // palette here has 2, 4 or 16 entries.
    ColorMapObject* map = GifMakeMapObject(int(colors.size()), colors.data());
    EXPECT_EQ(EGifPutScreenDesc(gif, width, height, 8, 0, map), GIF_OK);
    for (const GifFrameLayout& frame : frames) {
        // A control block applies to the image after it, so it has to be written before the
        // descriptor.
        GraphicsControlBlock control{};
        control.DisposalMode = frame.disposal;
        control.DelayTime = frame.delayCs;
        control.TransparentColor = frame.transparent;
        GifByteType extension[4];
        const size_t length = EGifGCBToExtension(&control, extension);
        EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), GIF_OK);
        EXPECT_EQ(EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlaced, nullptr), GIF_OK);
        std::vector<int> rows;
        if (frame.interlaced) {
            // Interlacing stores the rows in four passes. For 11 rows the order is 0, 8, then 4,
            // then 2, 6, 10, then 1, 3, 5, 7, 9.
            for (auto [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (int row = start; row < frame.height; row += step)
                    rows.push_back(row);
        } else {
            for (int row = 0; row < frame.height; ++row)
                rows.push_back(row);
        }
        for (int row : rows) {
            // The row is copied because EGifPutLine wants a pointer it may write through, and the
            // frame is const.
            std::vector<GifPixelType> line(frame.indexes.begin() + row * frame.width,
                                           frame.indexes.begin() + (row + 1) * frame.width);
            EXPECT_EQ(EGifPutLine(gif, line.data(), frame.width), GIF_OK);
        }
    }
    // Closing writes the trailer, so the bytes are complete only from here on. The map is freed
    // separately because giflib made its own copy for the screen.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    GifFreeMapObject(map);
    return bytes;
}

const QRgb red = qRgb(255, 0, 0);
const QRgb green = qRgb(0, 255, 0);
const QRgb blue = qRgb(0, 0, 255);
// Alpha is 0 here, unlike in the three colours above, which qRgb makes opaque.
const QRgb clear = 0;

// Four frames on a 4 x 4 canvas that exercise every disposal and transparency.
QByteArray disposalGif()
{
    // Red fills the canvas, a blue square is then cleared to transparent, and a strip one row high
    // is drawn and taken back before a green pixel ends it. Index 3 is blue in the second frame
    // but transparent in the third, as each frame names its own transparent index.
    return makeGif(4, 4, {qRgb(0, 0, 0), red, green, blue},
                   {
                       {0, 0, 4, 4, std::vector<GifPixelType>(16, 1), DISPOSE_DO_NOT, 10},
                       {1, 1, 2, 2, {3, 3, 3, 3}, DISPOSE_BACKGROUND, 20},
                       {0, 0, 2, 1, {2, 3}, DISPOSE_PREVIOUS, 5, 3},
                       {3, 3, 1, 1, {2}, DISPOSAL_UNSPECIFIED, 0},
                   });
}

std::string describe(const ImageCodecError& error) { return error.what(); }

} // namespace

TEST(ImageCodecsTest, EncodeAndDecodeRoundTrip)
{
    struct Case {
        const char* name;
        QImage image;
    };
    const Case cases[] = {
        {"opaque gradient", gradient(33, 17, false)},
        {"gradient with alpha", gradient(20, 9, true)},
        {"a single pixel", gradient(1, 1, false)},
        {"grayscale", gradient(16, 16, false).convertToFormat(QImage::Format_Grayscale8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray png = ImageCodecs::encodePng(c.image);
        EXPECT_EQ(ImageCodecs::sniffFormat(png), ImageFormat::Png);
        const QImage fromPng = ImageCodecs::decode(png);
        // The sizes must agree before the pixels are compared, or the comparison could read
        // outside the smaller image.
        ASSERT_EQ(fromPng.size(), c.image.size());
        EXPECT_EQ(fromPng.format(), c.image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
        // Premultiplying loses colour precision at low alpha, but the original goes through the
        // same conversion, so the gradient with alpha matches exactly too.
        EXPECT_EQ(largestChannelDifference(fromPng, c.image), 0) << "PNG is lossless";

        const QByteArray jpeg = ImageCodecs::encodeJpeg(c.image, 95);
        EXPECT_EQ(ImageCodecs::sniffFormat(jpeg), ImageFormat::Jpeg);
        const QImage fromJpeg = ImageCodecs::decode(jpeg);
        ASSERT_EQ(fromJpeg.size(), c.image.size());
        EXPECT_FALSE(fromJpeg.hasAlphaChannel());
        // JPEG stores no alpha, so the picture with alpha has no exact counterpart and only its
        // size and lack of alpha are checked. For the others, 12 of 255 is allowed for loss.
        if (!c.image.hasAlphaChannel()) {
            EXPECT_LE(largestChannelDifference(fromJpeg, c.image), 12);
        }
    }
}

TEST(ImageCodecsTest, JpegQualityTradesSizeForFidelity)
{
    const QImage image = gradient(64, 64, false);
    const QByteArray low = ImageCodecs::encodeJpeg(image, 10);
    const QByteArray high = ImageCodecs::encodeJpeg(image, 100);
    EXPECT_LT(low.size(), high.size());
    EXPECT_LT(largestChannelDifference(ImageCodecs::decode(high), image),
              largestChannelDifference(ImageCodecs::decode(low), image));
    EXPECT_EQ(ImageCodecs::encodeJpeg(image, 250), high) << "quality is capped at 100";
}

TEST(ImageCodecsTest, EncodingAnEmptyImageFails)
{
    // An image with one side of 0 is null in Qt, just like a default one, even though a height was
    // given.
    for (const QImage& image : {QImage(), QImage(0, 5, QImage::Format_RGB32)}) {
        EXPECT_THROW(ImageCodecs::encodePng(image), ImageCodecError);
        EXPECT_THROW(ImageCodecs::encodeJpeg(image, 80), ImageCodecError);
    }
}

TEST(ImageCodecsTest, GifFramesAreComposedWithDisposalAndTransparency)
{
    const std::vector<ImageFrame> frames = ImageCodecs::decodeGifFrames(disposalGif());
    ASSERT_EQ(frames.size(), 4u);
    struct Probe {
        int frame, x, y;
        QRgb expected;
    };
    const Probe probes[] = {
        {0, 0, 0, red}, {0, 3, 3, red},
        {1, 1, 1, blue}, {1, 2, 2, blue}, {1, 0, 0, red},
        // The blue square was disposed to transparent; (1, 0) shows through the transparent index.
        {2, 1, 1, clear}, {2, 0, 0, green}, {2, 1, 0, red}, {2, 3, 3, red},
        // The green pixel was disposed back to what was there before it.
        {3, 0, 0, red}, {3, 2, 2, clear}, {3, 3, 3, green},
    };
    for (const Probe& probe : probes) {
        SCOPED_TRACE(testing::Message() << "frame " << probe.frame << " at " << probe.x << "," << probe.y);
        const QImage& image = frames[size_t(probe.frame)].image;
        // Each frame comes back as the whole canvas, not just the part it drew: the third covers
        // two pixels, yet its (3, 3) still shows the red of the first.
        EXPECT_EQ(image.size(), QSize(4, 4));
        EXPECT_EQ(image.pixel(probe.x, probe.y), probe.expected);
    }
    std::vector<int> delays;
    for (const ImageFrame& frame : frames)
        delays.push_back(frame.delayMs);
    // Hundredths become milliseconds, so 10 gives 100. A delay of 0 stays 0 and is not raised to
    // some minimum.
    EXPECT_EQ(delays, (std::vector<int>{100, 200, 50, 0}));

    // decode() gives the first frame: (2, 2) is red there and blue in the second.
    const QImage first = ImageCodecs::decode(disposalGif());
    EXPECT_EQ(first.size(), QSize(4, 4));
    EXPECT_EQ(first.pixel(2, 2), red);
}

TEST(ImageCodecsTest, InterlacedGifRowsComeBackInOrder)
{
    std::vector<QRgb> palette;
    std::vector<GifPixelType> indexes;
    // Every row has a colour of its own, so a misplaced row is noticed. Sixteen colours make a
    // valid palette size, although the image uses only 11 of them.
    for (int row = 0; row < 16; ++row) {
        palette.push_back(qRgb(row * 16, 255 - row * 16, row));
        indexes.insert(indexes.end(), 2, GifPixelType(row));
    }
    // Eleven rows of two pixels take 22 indexes. As 11 is no multiple of 8, the passes have uneven
    // lengths of 2, 1, 3 and 5 rows.
    GifFrameLayout frame{0, 0, 2, 11, std::vector<GifPixelType>(indexes.begin(), indexes.begin() + 22)};
    frame.interlaced = true;
    const QImage image = ImageCodecs::decode(makeGif(2, 11, palette, {frame}));
    for (int row = 0; row < 11; ++row) {
        EXPECT_EQ(image.pixel(1, row), palette[size_t(row)]) << "row " << row;
    }
}

TEST(ImageCodecsTest, GifsWrittenByFfmpegMatchItsOwnDecoding)
{
    QTemporaryDir dir;
    // Runs ffmpeg and reports its output if it fails. The channels are merged so that error text
    // is included, and -nostdin keeps it from waiting for input.
    const auto run = [](const QStringList& arguments) {
        QProcess ffmpeg;
        ffmpeg.setProcessChannelMode(QProcess::MergedChannels);
        ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments);
        // waitForFinished comes first because the exit code means nothing if the program could not
        // start or is still running after 60 seconds.
        const bool ok = ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
        EXPECT_TRUE(ok) << ffmpeg.readAll().toStdString();
        return ok;
    };
    const QString gif = dir.filePath("clip.gif");
    // Half a second at 10 pictures a second gives the 5 frames of 100 ms expected below.
    ASSERT_TRUE(run({"-f", "lavfi", "-i", "testsrc=s=32x24:r=10:d=0.5", gif}));
    // Passthrough writes one file per frame, without repeating or dropping any to keep a steady
    // rate, so files and frames pair up.
    ASSERT_TRUE(run({"-i", gif, "-fps_mode", "passthrough", dir.filePath("frame%d.png")}));
    QFile file(gif);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::vector<ImageFrame> frames = ImageCodecs::decodeGifFrames(file.readAll());
    ASSERT_EQ(frames.size(), 5u);
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(frames[i].delayMs, 100);
        // ffmpeg numbers its files from 1, the vector counts from 0.
        const QImage reference = ImageCodecs::decodeFile(dir.filePath(QString("frame%1.png").arg(i + 1)));
        ASSERT_EQ(frames[i].image.size(), reference.size());
        EXPECT_EQ(largestChannelDifference(frames[i].image, reference), 0);
    }
}

TEST(ImageCodecsTest, BadDataFailsWithAClearError)
{
    const QByteArray png = ImageCodecs::encodePng(noise(64, 64));
    const QByteArray jpeg = ImageCodecs::encodeJpeg(noise(64, 64), 90);
    const QByteArray gif = disposalGif();
    QByteArray garbage(4096, Qt::Uninitialized);
    // The length is divisible by 4, so 1024 words fill the buffer and no byte stays uninitialized.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(garbage.data()), garbage.size() / 4);
    const GifFrameLayout pixel{0, 0, 1, 1, {0}};

    struct Case {
        const char* name;
        QByteArray data;
        const char* message;
    };
    // The cuts follow the PNG layout: the signature takes 8 bytes and the header chunk 25, so 33
    // bytes end right after the header, and the closing chunk takes the last 12. The messages are
    // fragments, so the wording around them may change.
    const Case cases[] = {
        {"empty data", QByteArray(), "empty"},
        {"garbage", garbage, "not a PNG, JPEG or GIF"},
        {"another format", QByteArray("BM") + garbage, "not a PNG, JPEG or GIF"},
        {"a PNG signature only", png.left(8), "PNG header"},
        {"a PNG cut after its header", png.left(33), "PNG"},
        {"a PNG cut in half", png.left(png.size() / 2), "Couldn't decode the PNG"},
        {"a PNG without its end chunk", png.left(png.size() - 12), "Couldn't decode the PNG"},
        {"a PNG declaring no pixels", pngDeclaring(0, 0), "PNG header"},
        {"a PNG declaring 10 gigapixels", pngDeclaring(100000, 100000), "too large"},
        {"a JPEG cut in half", jpeg.left(jpeg.size() / 2), "truncated"},
        {"a JPEG signature only", jpeg.left(3), "JPEG header"},
        {"a GIF signature only", QByteArray("GIF89a"), "GIF"},
        {"a GIF cut in half", gif.left(gif.size() / 2), "GIF"},
        {"a GIF without its trailer", gif.left(gif.size() - 1), "GIF"},
        {"a GIF canvas with no pixels", makeGif(0, 0, {red, blue}, {pixel}), "no pixels"},
        {"a GIF canvas of 4 gigapixels", makeGif(65535, 65535, {red, blue}, {pixel}), "too large"},
        {"a GIF without a colour table", gifWithoutColourTable(), "colour table"},
        {"a GIF with no frame", makeGif(2, 2, {red, blue}, {}), "no image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message has to be examined, which EXPECT_THROW does not allow. An exception of
        // another type is not caught here and fails the test.
        try {
            const QImage image = ImageCodecs::decode(c.data);
            ADD_FAILURE() << "decoded a " << image.width() << " x " << image.height() << " image";
        } catch (const ImageCodecError& error) {
            EXPECT_TRUE(error.message().contains(c.message, Qt::CaseInsensitive)) << describe(error);
        }
    }
}

TEST(ImageCodecsTest, LimitsAreChecked)
{
    ImageDecodeLimits small;
    small.maxPixels = 5000;
    EXPECT_THROW(ImageCodecs::decode(ImageCodecs::encodePng(noise(100, 100)), small), ImageCodecError);
    EXPECT_THROW(ImageCodecs::decode(ImageCodecs::encodeJpeg(noise(100, 100), 80), small), ImageCodecError);
    // 50 * 100 is exactly 5000, so an image right at the limit is still accepted.
    EXPECT_EQ(ImageCodecs::decode(ImageCodecs::encodePng(noise(50, 100)), small).size(), QSize(50, 100));

    ImageDecodeLimits fewFrames;
    fewFrames.maxTotalPixels = 40;   // three 4 x 4 frames already exceed it
    EXPECT_THROW(ImageCodecs::decodeGifFrames(disposalGif(), fewFrames), ImageCodecError);
    EXPECT_NO_THROW(ImageCodecs::decode(disposalGif(), fewFrames)) << "the first frame alone fits";
    // A PNG is refused here, not returned as a single frame.
    EXPECT_THROW(ImageCodecs::decodeGifFrames(ImageCodecs::encodePng(noise(2, 2))), ImageCodecError);
}

// Every image within our pixel limit decodes (the toolkit's own allocation limit would refuse
// images from about 33.5 million pixels on); past it the error says the image is too large.
TEST(ImageCodecsTest, ImagesUpToThePixelLimitDecodeAndLargerOnesAreTooLarge)
{
    const auto blankPng = [](uint32_t width, uint32_t height, bool withPixels) {
        QByteArray zlibStream;
        // A row is one filter byte plus two bytes per pixel, so 5800 x 5800 takes 11601 * 5800 =
        // 67,285,800 bytes. Without pixels the stream stays empty, which is enough where the
        // declared size alone should cause the error.
        if (withPixels) {
            // Grey with alpha: two bytes a pixel to compress, decoded to four bytes a pixel.
            const QByteArray raw(qsizetype(1 + 2 * qsizetype(width)) * height, '\0');
            // qCompress puts a four-byte length of its own before the zlib data. PNG does not know
            // it, so it is cut off.
            zlibStream = qCompress(raw, 1).mid(4);
        }
        return QByteArray("\x89PNG\r\n\x1a\n", 8)
               + pngChunk("IHDR", bigEndian32(width) + bigEndian32(height) + QByteArray("\x08\x04\x00\x00\x00", 5))
               + pngChunk("IDAT", zlibStream) + pngChunk("IEND", QByteArray());
    };
    // 33,640,000 pixels, just past the point where the toolkit's own limit would apply.
    EXPECT_EQ(ImageCodecs::decode(blankPng(5800, 5800, true)).size(), QSize(5800, 5800));
    try {
        // This PNG has no pixel data either, so the size must be reported ahead of the damage.
        ImageCodecs::decode(blankPng(8000, 6500, false));
        ADD_FAILURE() << "52 million pixels decoded";
    } catch (const ImageCodecError& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(QStringLiteral("The image is too large"))) << error.what();
    }
}

// A 7 × 5 PNG file at `path`.
static void writePicture(const QString& path)
{
    // The file is closed when the function returns, which writes out buffered data before a caller
    // reads it. A failed assertion leaves only this function; the calling test goes on.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ImageCodecs::encodePng(gradient(7, 5, true)));
}

TEST(ImageCodecsTest, DecodesFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("picture.png");
    writePicture(path);
    EXPECT_EQ(ImageCodecs::decodeFile(path).size(), QSize(7, 5));

    ASSERT_TRUE(QFile::link(path, dir.filePath("link.png")));
    EXPECT_EQ(ImageCodecs::decodeFile(dir.filePath("link.png")).size(), QSize(7, 5)) << "a link to a file";
}

// Files named by drops and import panels can be anything: each fails at once with an error
// that names it, never waiting on a pipe or reading a device without end.
TEST(ImageCodecsTest, WhatIsNoImageFileFailsAtOnce)
{
    QTemporaryDir dir;
    const QString picture = dir.filePath("picture.png");
    writePicture(picture);
    // Opening for writing creates the file, and the temporary QFile closes it again at the end of
    // the statement.
    QFile(dir.filePath("empty.png")).open(QIODevice::WriteOnly);
    // Nothing ever writes to this pipe, so an ordinary open for reading would wait forever.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), dir.filePath("zeros.png")));
    ImageDecodeLimits tiny;
    // Ten bytes are less than any PNG needs, so the good picture fails by its size alone.
    tiny.maxFileBytes = 10;

    struct Case {
        const char* name;
        QString path;
        ImageDecodeLimits limits;
    };
    // The last row has content although the system reports its size as 0, so a check of the
    // reported size alone would not see that it exceeds the limit.
    const Case cases[] = {
        {"a missing file", dir.filePath("missing.png"), {}},
        {"a directory", dir.path(), {}},
        {"an empty file", dir.filePath("empty.png"), {}},
        {"a file over the size limit", picture, tiny},
        {"a pipe", dir.filePath("pipe.png"), {}},
        {"a device", QStringLiteral("/dev/zero"), {}},
        {"a link to a device", dir.filePath("zeros.png"), {}},
        {"a file that reports no size", QStringLiteral("/proc/self/maps"), tiny},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ImageCodecs::decodeFile(c.path, c.limits);
            ADD_FAILURE() << "decoded";
        } catch (const ImageCodecError& error) {
            // The message must hold the path as it was passed in; for the link that is the link's
            // own path, not its target.
            EXPECT_TRUE(error.message().contains(c.path)) << describe(error);
        }
    }
}
