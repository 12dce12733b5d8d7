// The GIF and animated PNG writers, checked by an outside reader: ffprobe and ffmpeg decode
// what we write and report frame count, size, delays and colours.
#include "media/encoders/ApngFileWriter.h"
#include "media/encoders/QFAPNGEncoder.h"
#include "media/encoders/QFGIFEncoder.h"
#include "media/encoders/QFGIFFrameStream.h"
#include "platform/foundation/Console.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <cmath>
#include <thread>
#include <limits>

namespace {

using platform::encoders::ApngFileWriter;

// ---- outside peers -------------------------------------------------------------------------

struct ToolRun {
    // True only if the tool started, ended within the time limit, did not crash and returned 0.
    // err is kept for the failure message.
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

// Arguments go to the program as a list, without a shell, so paths need no quoting. A program that
// is not installed gives ok = false and empty output, which callers turn into a test failure.
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // Evaluated from left to right: exit status and exit code mean something only once the process
    // has finished.
    run.ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

struct Probe {
    int width = 0;
    int height = 0;
    std::vector<double> durations; // seconds, one per decoded frame
};

// ffprobe's view of the file's first video stream and every frame it decodes.
std::optional<Probe> probe(const QString& path, const QStringList& inputOptions = {})
{
    // The input options stand before the path they apply to. Both names of the frame duration are
    // requested, as ffprobe releases differ in which one they print.
    const ToolRun run = runTool("ffprobe", QStringList{"-v", "error"} + inputOptions
                                               + QStringList{"-select_streams", "v:0", "-show_entries",
                                                             "stream=width,height:frame=pkt_duration_time,duration_time",
                                                             "-of", "json", path});
    // Records the failure and returns nothing, so callers assert on the result before they read
    // it.
    if (!run.ok) {
        ADD_FAILURE() << "ffprobe failed: " << run.err.toStdString();
        return std::nullopt;
    }
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    Probe result;
    const QJsonObject stream = root.value("streams").toArray().first().toObject();
    result.width = stream.value("width").toInt();
    result.height = stream.value("height").toInt();
    for (const QJsonValue& frame : root.value("frames").toArray()) {
        const QJsonObject object = frame.toObject();
        // ffprobe prints times as text. If neither field is there the text is empty and becomes 0,
        // which the delay checks then reject.
        const QString duration = object.contains("duration_time") ? object.value("duration_time").toString()
                                                                  : object.value("pkt_duration_time").toString();
        result.durations.push_back(duration.toDouble());
    }
    return result;
}

// Every frame ffmpeg decodes, as RGBA8888 images of the given size.
// At most `maxFrames` frames when given.
std::vector<QImage> decodeFrames(const QString& path, const QSize& size, const QStringList& inputOptions = {},
                                 int maxFrames = 0)
{
    // The frame limit is an output option and so goes after the input file, while inputOptions go
    // before it: ffmpeg applies options to the next file named.
    const QStringList limit = maxFrames > 0 ? QStringList{"-frames:v", QString::number(maxFrames)} : QStringList();
    // With passthrough each decoded frame comes out once. Otherwise ffmpeg may repeat or drop
    // frames to reach a steady rate, and the frame counts would tell nothing about the file.
    const ToolRun run = runTool("ffmpeg", QStringList{"-v", "error", "-nostdin"} + inputOptions
                                              + QStringList{"-i", path, "-fps_mode", "passthrough"} + limit
                                              + QStringList{"-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    std::vector<QImage> frames;
    if (!run.ok) {
        ADD_FAILURE() << "ffmpeg failed: " << run.err.toStdString();
        return frames;
    }
    // Raw output has no headers, so frames are found by size alone: 48 x 32 x 4 gives 6144 bytes,
    // and frame 2 starts at 12288. The size passed in must be that of the file, or the pictures
    // would be cut at the wrong places. Widening before the multiplication keeps large sizes from
    // overflowing int.
    const qsizetype frameBytes = qsizetype(size.width()) * size.height() * 4;
    // Stops before an incomplete last frame, and does not loop at all for an empty size, where the
    // offset would never grow.
    for (qsizetype offset = 0; frameBytes > 0 && offset + frameBytes <= run.out.size(); offset += frameBytes) {
        QImage frame(size, QImage::Format_RGBA8888);
        // Copied row by row, so the image's own line length need not equal the width times four.
        for (int y = 0; y < size.height(); ++y)
            memcpy(frame.scanLine(y), run.out.constData() + offset + qsizetype(y) * size.width() * 4, size_t(size.width()) * 4);
        frames.push_back(frame);
    }
    return frames;
}

// The chunks of a PNG file as Python's zlib sees them: type, whether the CRC is right, and
// the animation fields.
QJsonArray pngChunks(const QString& path)
{
    // After the 8-byte signature, each chunk is a 4-byte length, a 4-byte type, the body and a
    // 4-byte CRC, hence the step of 12 + length. The CRC covers type and body but not the length.
    // All numbers are big-endian, and the delay is a pair of 16-bit numbers at byte 20 of an fcTL
    // body.
    static const char script[] = R"(
import json, struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
chunks, at = [], 8
while at < len(data):
    length, kind = struct.unpack('>I4s', data[at:at + 8])
    body = data[at + 8:at + 8 + length]
    crc, = struct.unpack('>I', data[at + 8 + length:at + 12 + length])
    entry = {'type': kind.decode(), 'crcOk': zlib.crc32(kind + body) & 0xffffffff == crc}
    if kind == b'IHDR': entry['colorType'] = body[9]
    if kind == b'acTL': entry['frames'], entry['plays'] = struct.unpack('>II', body)
    if kind in (b'fcTL', b'fdAT'): entry['sequence'], = struct.unpack('>I', body[:4])
    if kind == b'fcTL': entry['delay'] = list(struct.unpack('>HH', body[20:24]))
    chunks.append(entry)
    at += 12 + length
print(json.dumps(chunks))
)";
    // With -c the next argument is the program text, and the path after it becomes sys.argv[1].
    const ToolRun run = runTool("python3", QStringList{"-c", QString::fromLatin1(script), path});
    if (!run.ok) {
        ADD_FAILURE() << "python3 failed: " << run.err.toStdString();
    }
    // After a failed run there is no JSON to read, and the result is an empty array.
    return QJsonDocument::fromJson(run.out).array();
}

// ---- fixtures ------------------------------------------------------------------------------

const QSize kSize(48, 32);

QImage solid(const QColor& color, const QSize& size = kSize)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

// Left half one colour, right half another: shows that pixels land in the right place.
QImage split(const QColor& left, const QColor& right)
{
    QImage image = solid(left);
    QPainter painter(&image);
    // Source mode replaces the pixels instead of blending, so the right half ends up with exactly
    // the given colour, alpha included.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(QRect(kSize.width() / 2, 0, kSize.width() / 2, kSize.height()), right);
    return image;
}

// No two frames are alike, and the middle one has two halves, so a swapped, repeated or mirrored
// frame fails the colour check.
std::vector<QImage> threeFrames()
{
    return {solid(QColor(220, 30, 40)), split(QColor(20, 200, 60), QColor(30, 40, 210)), solid(QColor(250, 250, 250))};
}

// Colour distance of one pixel, channel by channel, alpha included.
int channelDistance(QRgb a, QRgb b)
{
    // The maximum, not the sum, so a tolerance is a limit for a single channel.
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                     std::abs(qAlpha(a) - qAlpha(b))});
}

// The largest channel difference between two frames at a few sample points (the centres of
// the four quarters), comparing unpremultiplied colours.
int largestSampleDistance(const QImage& expected, const QImage& decoded)
{
    const QImage a = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage b = decoded.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int qx : {1, 3}) {
        for (int qy : {1, 3}) {
            // For 48 x 32 the points are (12, 8), (12, 24), (36, 8) and (36, 24), well away from
            // the colour edge at x = 24. They are computed from the expected image and used on
            // both, so the decoded one must be of the same size.
            const QPoint at(a.width() * qx / 4, a.height() * qy / 4);
            worst = std::max(worst, channelDistance(a.pixel(at), b.pixel(at)));
        }
    }
    return worst;
}

void expectFramesMatch(const std::vector<QImage>& expected, const std::vector<QImage>& decoded, int tolerance)
{
    // Guards the indexing below. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_EQ(decoded.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_LE(largestSampleDistance(expected[i], decoded[i]), tolerance) << "frame " << i;
    }
}

// The percent-encoded file URL, which is the form the writers print in their console messages.
QString urlText(const QString& path) { return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()); }

// Each test gets a temporary folder of its own, removed when the test ends. File names may
// therefore repeat between tests, and within one test the extension keeps the formats apart.
class AnimatedImageEncoderTest : public ::testing::Test {
protected:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// ---- one-call writers ----------------------------------------------------------------------

using SaveFunction = bool (*)(const std::vector<QImage>&, double, int64_t, const QString&);

struct Format {
    const char* name;
    // Both writers share this signature: frames, seconds per frame, loop count and target path.
    SaveFunction save;
    const char* extension;
    int tolerance; // GIF colours go through a 256-colour palette
};

// Tests that loop over this table put both formats through the same checks. PNG compression loses
// nothing, so its tolerance leaves room for no more than a rounding step.
const Format kFormats[] = {
    {"gif", &QFGIFEncoder::save, "gif", 8},
    {"apng", &QFAPNGEncoder::save, "png", 1},
};

TEST_F(AnimatedImageEncoderTest, WritesFramesInOrderWithTheirSizeAndColours)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const QString file = path(QStringLiteral("frames.%1").arg(format.extension));
        const std::vector<QImage> frames = threeFrames();
        // Asserted, so that the outside tools are not run on a file that was never written.
        ASSERT_TRUE(format.save(frames, 0.25, 0, file));
        const std::optional<Probe> probed = probe(file);
        ASSERT_TRUE(probed);
        EXPECT_EQ(probed->width, kSize.width());
        EXPECT_EQ(probed->height, kSize.height());
        EXPECT_EQ(probed->durations.size(), frames.size());
        expectFramesMatch(frames, decodeFrames(file, kSize), format.tolerance);
    }
}

TEST_F(AnimatedImageEncoderTest, EveryFrameKeepsTheDelayOfTwelveFramesPerSecond)
{
    // A GIF stores hundredths of a second: 1/12 s alternates between 8 and 9 so that the
    // running total stays on time (0.08, 0.17, 0.25, 0.33, ...). An animated PNG stores 1/12.
    std::vector<QImage> frames;
    // Hues from 0 to 330 in steps of 30, so that no frame equals its neighbour.
    for (int i = 0; i < 12; ++i)
        frames.push_back(solid(QColor::fromHsv(i * 30, 200, 200)));
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const QString file = path(QStringLiteral("twelve.%1").arg(format.extension));
        ASSERT_TRUE(format.save(frames, 1.0 / 12.0, 0, file));
        const std::optional<Probe> probed = probe(file);
        ASSERT_TRUE(probed);
        ASSERT_EQ(probed->durations.size(), frames.size());
        double total = 0.0;
        for (size_t i = 0; i < frames.size(); ++i) {
            total += probed->durations[i];
            // 1/12 s is 0.0833: a stored 0.08 is 0.0033 short and a stored 0.09 is 0.0067 over,
            // which sets this limit.
            EXPECT_NEAR(probed->durations[i], 1.0 / 12.0, 0.0067) << "frame " << i;
            // A total rounded to the nearest hundredth is off by 0.005 at the most. Rounding each
            // delay by itself would store 0.08 twelve times and end at 0.96 instead of 1.0, which
            // this check catches.
            EXPECT_NEAR(total, double(i + 1) / 12.0, 0.0051) << "after frame " << i;
        }
    }
}

TEST_F(AnimatedImageEncoderTest, AGifRepeatsAsItsLoopCountSays)
{
    // ffmpeg reads the loop count as the number of plays in all when asked to loop; we cap the
    // output so that an endless file shows as the cap.
    struct Case {
        int64_t loops;
        size_t framesPlayed;
    };
    // With two frames per play, a count of 3 gives 6 frames, and 1 and -1 both give a single play
    // of 2. Zero means endless and so runs into the cap of 10. A count of 5 or more would reach
    // the cap as well and could not be told from endless.
    const Case cases[] = {{0, 10}, {3, 6}, {1, 2}, {-1, 2}};
    const std::vector<QImage> frames = {solid(Qt::red), solid(Qt::blue)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        const QString file = path(QStringLiteral("loops%1.gif").arg(c.loops));
        ASSERT_TRUE(QFGIFEncoder::save(frames, 0.1, c.loops, file));
        // ffmpeg's GIF reader ignores the loop count by default; setting this option to 0 makes it
        // follow the file.
        EXPECT_EQ(decodeFrames(file, kSize, {"-ignore_loop", "0"}, 10).size(), c.framesPlayed);
        EXPECT_EQ(decodeFrames(file, kSize).size(), 2u) << "a reader that does not loop plays them once";
    }
}

TEST_F(AnimatedImageEncoderTest, TransparentPixelsStayTransparent)
{
    QImage halfClear(kSize, QImage::Format_ARGB32_Premultiplied);
    halfClear.fill(Qt::transparent);
    // The painter is a temporary that ends with this statement, so the drawing is complete before
    // the image is used.
    QPainter(&halfClear).fillRect(QRect(0, 0, kSize.width() / 2, kSize.height()), QColor(10, 120, 240));
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const QString file = path(QStringLiteral("clear.%1").arg(format.extension));
        // The opaque first frame must not show through the transparent half of the second.
        const std::vector<QImage> frames = {solid(QColor(240, 200, 10)), halfClear};
        ASSERT_TRUE(format.save(frames, 0.1, 0, file));
        // Alpha is part of the distance, so yellow left over from the first frame would be off by
        // 255 at the two sample points on the right.
        expectFramesMatch(frames, decodeFrames(file, kSize), format.tolerance);
    }
}

TEST_F(AnimatedImageEncoderTest, FramesOfAnotherSizeAreFittedToTheFirstFramesCanvas)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const QString file = path(QStringLiteral("sizes.%1").arg(format.extension));
        // The first frame sets a canvas of 48 x 32. The second is larger in both directions, the
        // third only half as wide.
        const std::vector<QImage> frames = {solid(Qt::red), solid(Qt::green, QSize(96, 64)), solid(Qt::blue, QSize(24, 32))};
        ASSERT_TRUE(format.save(frames, 0.1, 0, file));
        const std::optional<Probe> probed = probe(file);
        ASSERT_TRUE(probed);
        EXPECT_EQ(QSize(probed->width, probed->height), kSize);
        const std::vector<QImage> decoded = decodeFrames(file, kSize);
        ASSERT_EQ(decoded.size(), 3u);
        // Frames keep their scale and sit in the top left corner: the large one covers even (40,
        // 30), while the third, 24 wide, covers (10, 10) but not (40, 10).
        EXPECT_LE(channelDistance(decoded[1].pixel(40, 30), qRgb(0, 255, 0)), format.tolerance) << "cropped";
        EXPECT_LE(channelDistance(decoded[2].pixel(10, 10), qRgb(0, 0, 255)), format.tolerance);
        EXPECT_EQ(qAlpha(decoded[2].pixel(40, 10)), 0) << "the uncovered part is transparent";
    }
}

TEST_F(AnimatedImageEncoderTest, FailuresWriteNoFileAndSaySo)
{
    struct Case {
        const char* label;
        std::vector<QImage> frames;
        bool missingFolder;
        const char* line;
    };
    // The message tells the stage of the failure: a destination that cannot be opened, or an image
    // that cannot be written. The null frame stands second, so the failure comes after a good
    // frame was taken, and even then no file may remain.
    const std::vector<Case> cases = {
        {"missing folder", threeFrames(), true, "couldn't create image destination for url: "},
        {"no frames", {}, false, "couldn't write image to url: "},
        {"null frame", {solid(Qt::red), QImage()}, false, "couldn't write image to url: "},
    };
    for (const Format& format : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(format.name) + " " + c.label);
            const QString file = c.missingFolder ? path(QStringLiteral("missing/out.%1").arg(format.extension))
                                                 : path(QStringLiteral("out.%1").arg(format.extension));
            // Made afresh for each case and before the call, so it holds the lines of this one
            // save.
            platform::console::Capture capture;
            EXPECT_FALSE(format.save(c.frames, 0.1, 0, file));
            // Compares the whole list: one failure prints exactly one line.
            EXPECT_EQ(capture.lines(), QStringList{QString::fromLatin1(c.line) + urlText(file)});
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

TEST_F(AnimatedImageEncoderTest, AFailedWriteLeavesAnEarlierFileInPlace)
{
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        const QString file = path(QStringLiteral("keep.%1").arg(format.extension));
        ASSERT_TRUE(format.save(threeFrames(), 0.1, 0, file));
        QFile earlier(file);
        ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
        // The content is read and the file closed before the failing save, so the test itself
        // holds no handle on it meanwhile.
        const QByteArray before = earlier.readAll();
        earlier.close();
        platform::console::Capture capture;
        // The first frame is good, so the writer has already begun when the null frame stops it.
        // The earlier file must survive that too.
        EXPECT_FALSE(format.save({solid(Qt::red), QImage()}, 0.1, 0, file));
        QFile after(file);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), before);
    }
}

TEST_F(AnimatedImageEncoderTest, AnAnimatedPngCarriesItsPlaysAndNumberedChunks)
{
    struct Case {
        int64_t loops;
        // Held as a double because the largest value, 4294967295, does not fit into an int when
        // read back from JSON.
        double plays;
    };
    // Zero stays 0, which stands for endless, and -1 becomes a single play. 2^40 does not fit the
    // 32-bit field and is held at its maximum, 2^32 - 1, instead of wrapping round to 0, which
    // would mean endless.
    const Case cases[] = {{0, 0}, {3, 3}, {-1, 1}, {int64_t(1) << 40, 4294967295.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops);
        const QString file = path(QStringLiteral("chunks.png"));
        ASSERT_TRUE(QFAPNGEncoder::save(threeFrames(), 1.0 / 12.0, c.loops, file));
        const QJsonArray chunks = pngChunks(file);
        QStringList types;
        std::vector<int> sequence;
        for (const QJsonValue& value : chunks) {
            const QJsonObject chunk = value.toObject();
            EXPECT_TRUE(chunk.value("crcOk").toBool()) << chunk.value("type").toString().toStdString();
            types.append(chunk.value("type").toString());
            if (chunk.contains("sequence"))
                sequence.push_back(chunk.value("sequence").toInt());
            if (chunk.value("type") == "fcTL") {
                // 1.0 / 12.0 has no exact double, yet the file must hold the plain fraction 1/12.
                EXPECT_EQ(chunk.value("delay").toArray(), (QJsonArray{1, 12}));
            }
        }
        // Keeps the first of each type, so what remains is the order of first appearance, however
        // many chunks hold the image data. An fcTL ahead of IDAT means that the still image is
        // also the animation's first frame.
        types.removeDuplicates();
        EXPECT_EQ(types, (QStringList{"IHDR", "acTL", "fcTL", "IDAT", "fdAT", "IEND"})) << "first frame is the still image";
        // Asserted before the elements are read by index.
        ASSERT_GE(chunks.size(), 2);
        EXPECT_EQ(chunks[1].toObject().value("frames").toInt(), 3);
        EXPECT_EQ(chunks[1].toObject().value("plays").toDouble(), c.plays);
        // IDAT carries no number and is left out. With one data chunk per frame the sequence would
        // be fcTL 0, fcTL 1, fdAT 2, fcTL 3, fdAT 4.
        for (size_t i = 0; i < sequence.size(); ++i) {
            EXPECT_EQ(sequence[i], int(i)) << "fcTL and fdAT share one running sequence";
        }
        EXPECT_EQ(chunks[0].toObject().value("colorType").toInt(), 2) << "opaque frames are written as RGB";
    }
}

TEST_F(AnimatedImageEncoderTest, AnAnimatedPngKeepsAlphaOnlyWhenAFrameNeedsIt)
{
    QImage translucent = solid(QColor(10, 20, 30, 128));
    const QString file = path(QStringLiteral("alpha.png"));
    ASSERT_TRUE(QFAPNGEncoder::save({solid(Qt::red), translucent}, 0.1, 0, file));
    // Type 6 is RGB with alpha. The header holds one colour type for the whole file, so a single
    // translucent frame decides it for the opaque ones as well.
    EXPECT_EQ(pngChunks(file)[0].toObject().value("colorType").toInt(), 6);
    const std::vector<QImage> decoded = decodeFrames(file, kSize);
    ASSERT_EQ(decoded.size(), 2u);
    // A premultiplied channel at alpha 128 has only about half of its steps left, so converting
    // back may miss by a little; hence a tolerance of 3 rather than 1.
    EXPECT_LE(channelDistance(decoded[1].pixel(5, 5), qRgba(10, 20, 30, 128)), 3) << "unpremultiplied, alpha kept";
}

// ---- incremental GIF writer ---------------------------------------------------------------

struct DelegateRecord : QFGIFEncoderDelegate {
    // Keeps the calls in the order they arrive, so a test can compare the whole history and not
    // just the last value.
    void gifEncoderDidUpdateProgress(QFGIFEncoder&, double value) override { progress.push_back(value); }
    void gifEncoderDidFinishWritingTo(QFGIFEncoder&, const QString& path) override { finished.append(path); }
    void gifEncoderDidFailWritingTo(QFGIFEncoder&, const QString& path) override { failed.append(path); }
    std::vector<double> progress;
    QStringList finished;
    QStringList failed;
};

// The number in the message is the announced count, not the number of frames offered.
QString refusal(int64_t frames)
{
    return QStringLiteral("cannot write frame. max number of frames (%1) already reached.").arg(frames);
}

TEST(QFGIFEncoderTest, StartsWithItsDocumentedValues)
{
    QFGIFEncoder encoder;
    EXPECT_EQ(encoder.delegate(), nullptr);
    EXPECT_EQ(encoder.imageSizeInPixels(), std::nullopt);
    EXPECT_EQ(encoder.loopCount(), 0);
    // Seconds. A frame added without a delay of its own gets this value, as the next test shows.
    EXPECT_EQ(encoder.frameDelay(), 0.25);
    EXPECT_EQ(encoder.numberOfFrames(), 0);
}

TEST_F(AnimatedImageEncoderTest, IncrementalFramesTakeTheirOwnDelayOrTheDefaultAndReportProgress)
{
    const QString file = path(QStringLiteral("incremental.gif"));
    auto record = std::make_shared<DelegateRecord>();
    QFGIFEncoder encoder;
    encoder.setNumberOfFrames(4);
    encoder.setDelegate(record);
    ASSERT_TRUE(encoder.prepareToWriteToURL(file));
    const std::vector<QImage> frames = {solid(Qt::red), solid(Qt::green), solid(Qt::blue), solid(Qt::yellow)};
    // An empty entry means the encoder's default delay, so the file should hold 0.25, 0.5, 0.25
    // and 0.1.
    const std::optional<double> delays[] = {std::nullopt, 0.5, std::nullopt, 0.1};
    for (size_t i = 0; i < frames.size(); ++i) {
        // Checked before each frame, the last one included: three of four frames in, there is
        // still no file at the target path.
        EXPECT_FALSE(QFileInfo::exists(file)) << "the file appears only when complete";
        EXPECT_TRUE(encoder.addImageFrame(frames[i], delays[i]));
    }
    // The value is the share done before the frame: 0/4, 1/4, 2/4, 3/4. 1.0 is not reported; the
    // finish callback marks the end.
    EXPECT_EQ(record->progress, (std::vector<double>{0.0, 0.25, 0.5, 0.75}));
    EXPECT_EQ(record->finished, QStringList{file});
    EXPECT_TRUE(record->failed.isEmpty());

    const std::optional<Probe> probed = probe(file);
    ASSERT_TRUE(probed);
    ASSERT_EQ(probed->durations.size(), 4u);
    const double expected[] = {0.25, 0.5, 0.25, 0.1};
    for (size_t i = 0; i < 4; ++i) {
        // These delays are whole hundredths of a second, so a GIF can store them without rounding.
        EXPECT_NEAR(probed->durations[i], expected[i], 0.001) << "frame " << i;
    }
    expectFramesMatch(frames, decodeFrames(file, kSize), 8);
}

TEST_F(AnimatedImageEncoderTest, FramesBeyondTheAnnouncedNumberAreRefused)
{
    struct Case {
        int64_t numberOfFrames;
        int framesOffered;
    };
    // One frame too many, a frame when none was announced, and two too many. Each surplus frame
    // has to be refused by itself.
    for (const Case& c : {Case{3, 4}, Case{0, 1}, Case{1, 3}}) {
        SCOPED_TRACE(c.numberOfFrames);
        const QString file = path(QStringLiteral("limit%1.gif").arg(c.numberOfFrames));
        auto record = std::make_shared<DelegateRecord>();
        QFGIFEncoder encoder;
        encoder.setNumberOfFrames(c.numberOfFrames);
        encoder.setDelegate(record);
        // Preparing succeeds even for an announced count of zero; the refusal comes with the first
        // frame.
        ASSERT_TRUE(encoder.prepareToWriteToURL(file));
        platform::console::Capture capture;
        for (int i = 0; i < c.framesOffered; ++i)
            encoder.addImageFrame(solid(QColor::fromHsv(i * 60, 255, 255)));
        QStringList expectedLines;
        // One line for each surplus frame: 3 announced and 4 offered give one, 1 and 3 give two.
        // After the file is complete the encoder still names the limit, not a destination that is
        // no longer open.
        for (int64_t i = c.numberOfFrames; i < c.framesOffered; ++i)
            expectedLines.append(refusal(c.numberOfFrames));
        EXPECT_EQ(capture.lines(), expectedLines);
        EXPECT_EQ(record->progress.size(), size_t(c.numberOfFrames));
        // The finish callback is tied to writing the last announced frame. With none announced
        // there is no such frame, so there is neither a callback nor a file.
        EXPECT_EQ(record->finished.size(), c.numberOfFrames > 0 ? 1 : 0);
        if (c.numberOfFrames > 0) {
            EXPECT_EQ(decodeFrames(file, kSize).size(), size_t(c.numberOfFrames));
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
        }
    }
}

TEST_F(AnimatedImageEncoderTest, AFinishedEncoderPreparedAgainAcceptsNoFrame)
{
    QFGIFEncoder encoder;
    encoder.setNumberOfFrames(1);
    ASSERT_TRUE(encoder.prepareToWriteToURL(path(QStringLiteral("first.gif"))));
    EXPECT_TRUE(encoder.addImageFrame(solid(Qt::red)));
    // Preparing again succeeds but does not reset the count of frames written. One of one is
    // already reached, so the encoder refuses at once with the message for the limit, and the
    // second path stays empty.
    ASSERT_TRUE(encoder.prepareToWriteToURL(path(QStringLiteral("second.gif"))));
    platform::console::Capture capture;
    EXPECT_FALSE(encoder.addImageFrame(solid(Qt::red)));
    EXPECT_EQ(capture.lines(), QStringList{refusal(1)});
    EXPECT_TRUE(QFileInfo::exists(path(QStringLiteral("first.gif"))));
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("second.gif"))));
}

TEST_F(AnimatedImageEncoderTest, AnEncoderWithoutAFileRefusesFrames)
{
    struct Case {
        const char* label;
        bool prepare;
        // The console lines expected in order. A failed preparation prints its own line, and the
        // frame offered after it then meets the same refusal as with no preparation at all.
        QStringList lines;
    };
    const QString missing = path(QStringLiteral("missing/out.gif"));
    const std::vector<Case> cases = {
        {"never prepared", false, {QStringLiteral("cannot write frame. no image destination is open.")}},
        {"preparation failed", true,
         {QStringLiteral("couldn't create image destination for url: ") + urlText(missing),
          QStringLiteral("cannot write frame. no image destination is open.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto record = std::make_shared<DelegateRecord>();
        QFGIFEncoder encoder;
        encoder.setNumberOfFrames(1);
        encoder.setDelegate(record);
        platform::console::Capture capture;
        if (c.prepare) {
            EXPECT_FALSE(encoder.prepareToWriteToURL(missing));
        }
        EXPECT_FALSE(encoder.addImageFrame(solid(Qt::red)));
        EXPECT_EQ(capture.lines(), c.lines);
        // A refused frame is not progress, so the delegate hears neither a value nor a finish.
        EXPECT_TRUE(record->progress.empty());
        EXPECT_TRUE(record->finished.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(missing));
    }
}

TEST_F(AnimatedImageEncoderTest, AFrameThatCannotBeWrittenFailsTheFileAndTellsTheDelegate)
{
    const QString file = path(QStringLiteral("broken.gif"));
    auto record = std::make_shared<DelegateRecord>();
    QFGIFEncoder encoder;
    encoder.setNumberOfFrames(3);
    encoder.setDelegate(record);
    ASSERT_TRUE(encoder.prepareToWriteToURL(file));
    EXPECT_TRUE(encoder.addImageFrame(solid(Qt::red)));
    // Capturing starts after the good frame, so the list below holds what the failure and the call
    // after it print.
    platform::console::Capture capture;
    EXPECT_FALSE(encoder.addImageFrame(QImage()));
    // The frame itself is good, but the failure before it closed the destination, so it meets the
    // same refusal as an encoder that was never prepared.
    EXPECT_FALSE(encoder.addImageFrame(solid(Qt::blue)));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("couldn't write image to url: ") + urlText(file),
                                            QStringLiteral("cannot write frame. no image destination is open.")}));
    // Just the first frame's value: the null frame fails without reporting progress.
    EXPECT_EQ(record->progress, std::vector<double>{0.0});
    // Told once, for the frame that failed; the refusal after it does not repeat the message.
    EXPECT_EQ(record->failed, QStringList{file});
    EXPECT_TRUE(record->finished.isEmpty()) << "a failed file is never reported as written";
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(AnimatedImageEncoderTest, AGoneDelegateHearsNothingAndWritingGoesOn)
{
    const QString file = path(QStringLiteral("gone.gif"));
    QFGIFEncoder encoder;
    encoder.setNumberOfFrames(2);
    encoder.setLoopCount(2);
    {
        auto record = std::make_shared<DelegateRecord>();
        // The encoder does not own its delegate, so the record is destroyed at the end of this
        // block and the rest runs without a listener.
        encoder.setDelegate(record);
    }
    ASSERT_TRUE(encoder.prepareToWriteToURL(file));
    EXPECT_TRUE(encoder.addImageFrame(solid(Qt::red)));
    EXPECT_TRUE(encoder.addImageFrame(solid(Qt::blue)));
    // Two plays of two frames make 4, below the cap of 10, so the number comes from the stored
    // loop count.
    EXPECT_EQ(decodeFrames(file, kSize, {"-ignore_loop", "0"}, 10).size(), 4u) << "the encoder's loop count is written";
}

TEST_F(AnimatedImageEncoderTest, AnEncoderDroppedBeforeItsLastFrameLeavesTheOldFile)
{
    const QString file = path(QStringLiteral("unfinished.gif"));
    ASSERT_TRUE(QFGIFEncoder::save({solid(Qt::red)}, 0.1, 0, file));
    // The old file has one red frame. Its size and its frame count together show whether the
    // unfinished write touched it.
    const qint64 sizeBefore = QFileInfo(file).size();
    {
        QFGIFEncoder encoder;
        // Three frames announced but two given, so the encoder is destroyed at the end of the
        // block without completing the file.
        encoder.setNumberOfFrames(3);
        ASSERT_TRUE(encoder.prepareToWriteToURL(file));
        EXPECT_TRUE(encoder.addImageFrame(solid(Qt::green)));
        EXPECT_TRUE(encoder.addImageFrame(solid(Qt::blue)));
    }
    EXPECT_EQ(QFileInfo(file).size(), sizeBefore);
    EXPECT_EQ(decodeFrames(file, kSize).size(), 1u);
}

// ---- animated PNG details ------------------------------------------------------------------

TEST(ApngFileWriterTest, DelaysBecomeSixteenBitFractions)
{
    struct Case {
        double seconds;
        // The width of the two delay fields in the file, so each part can be 65535 at the most.
        uint16_t numerator, denominator;
    };
    // Delays that are simple fractions come back in lowest terms. Zero, negative and undefined
    // delays all give 0/1, so the denominator is never 0. Infinity and a million seconds are held
    // at 65535/1. A billionth of a second is far below 1/65535, the smallest step there is, and
    // becomes 0.
    const Case checked[] = {
        {1.0 / 12.0, 1, 12},
        {0.25, 1, 4},
        {0.04, 1, 25},
        {2.0, 2, 1},
        {1.0 / 3.0, 1, 3},
        {0.0, 0, 1},
        {-1.0, 0, 1},
        {std::numeric_limits<double>::quiet_NaN(), 0, 1},
        {std::numeric_limits<double>::infinity(), 65535, 1},
        {1.0e6, 65535, 1},
        {1.0e-9, 0, 1},
    };
    for (const Case& c : checked) {
        const auto [numerator, denominator] = ApngFileWriter::delayFraction(c.seconds);
        EXPECT_EQ(numerator, c.numerator) << c.seconds;
        EXPECT_EQ(denominator, c.denominator) << c.seconds;
    }
    // An awkward delay is still close.
    const auto [n, d] = ApngFileWriter::delayFraction(M_PI);
    // Sixteen bits are enough for this: 355/113, for one, is within 3e-7 of pi.
    EXPECT_NEAR(double(n) / double(d), M_PI, 1e-6);
}

TEST(ApngFileWriterTest, ChunkChecksumsAreCrc32)
{
    // The chunk type followed by an empty body, which makes this the checksum that closes a PNG
    // file.
    EXPECT_EQ(ApngFileWriter::crc32("IEND"), 0xAE426082u);
    // The usual test string for CRC-32 with its known result.
    EXPECT_EQ(ApngFileWriter::crc32("123456789"), 0xCBF43926u);
    EXPECT_EQ(ApngFileWriter::crc32(QByteArray()), 0u);
}

} // namespace

// ---- streamed GIF frames ---------------------------------------------------------------------

TEST_F(AnimatedImageEncoderTest, AStreamWritesFramesAsTheyComeAndACancelKeepsTheEarlierFile)
{
    const QString file = path("stream.gif");
    std::vector<QImage> frames;
    // Seven rounds of three give 21 frames, more than the largest window of 16 checked below, so
    // the stream has to finish some frames while it is still taking others.
    for (int round = 0; round < 7; ++round) {
        for (const QImage& frame : threeFrames())
            frames.push_back(frame);
    }
    {
        QFGIFFrameStream stream(file, 0.25, 0);
        ASSERT_TRUE(stream.open());
        EXPECT_GE(stream.window(), 2);
        EXPECT_LE(stream.window(), 16) << "a few frames per core at the most";
        for (const QImage& frame : frames) {
            ASSERT_TRUE(stream.addFrame(frame));
        }
        ASSERT_TRUE(stream.finish());
    }
    // Frames may be worked on side by side, but they must reach the file in the order they were
    // added; comparing all 21 in turn shows that.
    expectFramesMatch(frames, decodeFrames(file, kSize), 8);

    // Cancelled half-way, from another thread: nothing more is taken and the file stays as it was.
    const QByteArray before = [&] {
        QFile written(file);
        return written.open(QIODevice::ReadOnly) ? written.readAll() : QByteArray();
    }();
    // Aimed at the path of the file just finished, so the cancel has something to leave alone.
    QFGIFFrameStream stream(file, 0.25, 0);
    ASSERT_TRUE(stream.open());
    for (size_t i = 0; i < 5; ++i) {
        ASSERT_TRUE(stream.addFrame(frames[i]));
    }
    // Joined at once, so the cancel is complete before the checks and they do not depend on
    // timing.
    std::thread([&stream] { stream.cancel(); }).join();
    EXPECT_TRUE(stream.isCancelled());
    // Cancelling is final: a good frame is turned away and finish() fails, although five frames
    // had been accepted.
    EXPECT_FALSE(stream.addFrame(frames[5]));
    EXPECT_FALSE(stream.finish());
    QFile after(file);
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // Hidden files are listed too, so a leftover working file would raise the count. The stream is
    // still in scope here, so the clean-up cannot be left to its destructor.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(AnimatedImageEncoderTest, AStreamRefusesANullFrameAndAnEmptyFinish)
{
    QFGIFFrameStream empty(path("empty.gif"), 0.1, 0);
    ASSERT_TRUE(empty.open());
    // Opening is not enough: finishing without a single frame is a failure and leaves no file.
    EXPECT_FALSE(empty.finish());
    QFGIFFrameStream broken(path("broken.gif"), 0.1, 0);
    ASSERT_TRUE(broken.open());
    ASSERT_TRUE(broken.addFrame(threeFrames().front()));
    // One null frame spoils the whole stream: finish() fails afterwards even though a good frame
    // was taken before it.
    EXPECT_FALSE(broken.addFrame(QImage()));
    EXPECT_FALSE(broken.finish());
    QFGIFFrameStream nowhere(path("missing/x.gif"), 0.1, 0);
    // A missing folder is noticed on opening, before any frame is offered.
    EXPECT_FALSE(nowhere.open());
    // Both streams are still alive at this point, so neither path may hold a file even before they
    // are destroyed.
    EXPECT_FALSE(QFile::exists(path("empty.gif")) || QFile::exists(path("broken.gif")));
}
