/*
 * Writes a one-second movie with MovieWriter and looks at the result through ffprobe and ffmpeg,
 * checks which settings the writer refuses, and decodes ranges of a generated tone with
 * AudioDecoder. In the writing test, pictures and sound go in first, finish() completes the file,
 * and only then do the outside tools read it. Every test works in a temporary directory of its
 * own, and the tools run through one helper that waits for them to end.
 */
#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"
#include "platform/av/MovieWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>

using platform::AudioDecoder;
using platform::MediaError;
using platform::MovieWriter;
using platform::MovieWriterSettings;

namespace {

// Returns what the program wrote to standard output, even after a failure. Success means that it
// started, ended within a minute, did not crash and returned 0; callers who need to know pass
// `ok`.
QByteArray runTool(const QString& program, const QStringList& arguments, bool* ok = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    const bool finished = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
        && process.exitCode() == 0;
    if (ok)
        *ok = finished;
    return process.readAllStandardOutput();
}

// `what` serves as both the ffprobe option and, without its first six characters, the key of the
// array in the JSON, so it must begin with "-show_". Counting frames makes ffprobe decode the
// streams and fill in nb_read_frames. If the output is not JSON, the array comes back empty.
QJsonArray probeEntries(const QString& path, const QString& what)
{
    const QByteArray out = runTool("ffprobe", {"-v", "error", "-count_frames", what, "-of", "json", path});
    const QJsonObject root = QJsonDocument::fromJson(out).object();
    return root.value(what.mid(6)).toArray(); // "-show_streams" -> "streams"
}

} // namespace

TEST(MovieWriterTest, WritesTimedH264AndAacPackets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("out.mov");
    MovieWriterSettings settings;
    settings.path = path;
    settings.videoSize = QSize(32, 16);
    settings.framesPerSecond = 10;
    settings.hasAudio = true;
    {
        MovieWriter writer(settings);
        // Two floats, left and right, for each sample time, which makes one second of sound: as
        // long as the ten pictures at 10 frames per second. The append call below takes the number
        // of pairs, hence the division by 2.
        std::vector<float> tone(size_t(MovieWriter::kAudioSampleRate) * 2);
        for (size_t i = 0; i < tone.size() / 2; ++i)
            tone[2 * i] = tone[2 * i + 1] = 0.5f * float(std::sin(2 * M_PI * 440.0 * double(i) / MovieWriter::kAudioSampleRate));
        for (int i = 0; i < 10; ++i) {
            QImage picture(32, 16, QImage::Format_RGB32);
            // Even pictures are green and odd ones blue, so picture 2, decoded at the end, shows
            // whether the order was kept.
            picture.fill(i % 2 ? Qt::blue : Qt::green);
            writer.appendVideoFrame(picture);
        }
        writer.appendAudioSamples(tone.data(), tone.size() / 2);
        writer.finish();
        EXPECT_EQ(writer.videoFramesWritten(), 10);
    }
    const QJsonArray streams = probeEntries(path, "-show_streams");
    ASSERT_EQ(streams.size(), 2);
    QJsonObject video = streams[0].toObject();
    QJsonObject audio = streams[1].toObject();
    // The test does not depend on which stream was written first.
    if (video.value("codec_type").toString() != "video")
        std::swap(video, audio);
    EXPECT_EQ(video.value("codec_name").toString(), "h264");
    EXPECT_EQ(video.value("nb_read_frames").toString(), "10");
    EXPECT_EQ(video.value("width").toInt(), 32);
    EXPECT_NEAR(video.value("duration").toString().toDouble(), 1.0, 0.01);
    EXPECT_EQ(audio.value("codec_name").toString(), "aac");
    EXPECT_EQ(audio.value("channels").toInt(), 2);
    // AAC codes sound in blocks of a fixed number of samples, so its length may miss a whole
    // second by a little; the tolerance is wider than for the pictures.
    EXPECT_NEAR(audio.value("duration").toString().toDouble(), 1.0, 0.05);
    for (const QJsonValue& packet : probeEntries(path, "-show_packets")) {
        EXPECT_GT(packet.toObject().value("duration").toVariant().toLongLong(), 0) << packet.toObject().value("pts").toInt();
    }

    // Pictures of another size are scaled; frame 2 (green) decodes green.
    bool ok = false;
    // The filter counts from 0, so this is the third picture. The comma is escaped because a bare
    // one would separate two filters, and passthrough keeps ffmpeg from repeating or dropping
    // pictures to suit a frame rate.
    const QByteArray frame = runTool("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-fps_mode", "passthrough", "-vf",
                                                "select=eq(n\\,2)", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"},
                                     &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(frame.size(), 32 * 16 * 3);
    // The first three bytes are the red, green and blue of the top left pixel. The limits are
    // loose because lossy coding and the colour conversion shift the values.
    EXPECT_LT(uchar(frame[0]), 40);
    EXPECT_GT(uchar(frame[1]), 100);
    EXPECT_LT(uchar(frame[2]), 40);
}

TEST(MovieWriterTest, RefusesSettingsItCannotWrite)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QString path;
        QSize size;
        int fps;
    };
    // Each row spoils one setting and keeps the others usable, so a refusal can be put down to
    // that setting. The negative width is even, so a check for odd sizes alone would let it
    // through.
    const Case cases[] = {
        {"odd width", dir.filePath("a.mov"), QSize(31, 16), 30},
        {"empty", dir.filePath("b.mov"), QSize(0, 0), 30},
        {"negative", dir.filePath("c.mov"), QSize(-2, 16), 30},
        {"no frame rate", dir.filePath("d.mov"), QSize(32, 16), 0},
        {"missing folder", dir.filePath("missing/e.mov"), QSize(32, 16), 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MovieWriterSettings settings;
        settings.path = c.path;
        settings.videoSize = c.size;
        settings.framesPerSecond = c.fps;
        // The refusal has to come from the constructor, before a picture is appended.
        EXPECT_THROW(MovieWriter writer(settings), MediaError);
    }
}

TEST(AudioDecoderTest, DecodesStereoSamplesOfARange)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.wav");
    const QString picture = dir.filePath("picture.mov");
    bool ok = false;
    // The tone has one channel at 22050 Hz, so the decoder has to bring it to its own sample rate
    // and to two channels.
    runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1", tone}, &ok);
    ASSERT_TRUE(ok);
    runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=red:s=16x16:r=10:d=0.2", picture}, &ok);
    ASSERT_TRUE(ok);

    struct Case {
        double start;
        double duration;
        double expectedSeconds;
    };
    // A negative duration means up to the end. A range that runs over the end is cut, so 0.75 +
    // 1.0 yields the last 0.25 s, and one that starts after the end yields no samples and does not
    // throw.
    const Case cases[] = {{0.0, -1.0, 1.0}, {0.25, 0.5, 0.5}, {0.75, 1.0, 0.25}, {2.0, 1.0, 0.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const std::vector<float> samples = AudioDecoder::decode(tone, c.start, c.duration);
        // The samples are interleaved, so half the size is the length of one channel. The
        // tolerance of 64 allows for rounding in the resampling.
        EXPECT_NEAR(double(samples.size()) / 2.0, c.expectedSeconds * AudioDecoder::kSampleRate, 64.0);
        // The guard skips the empty range and keeps the indexes below inside the vector. The peak
        // is taken over a stretch because a single sample of a tone may lie near zero.
        if (samples.size() > 2000) {
            float peak = 0;
            for (size_t i = 1000; i < 2000; ++i)
                peak = std::max(peak, std::abs(samples[i]));
            EXPECT_GT(peak, 0.05f);
            EXPECT_FLOAT_EQ(samples[1000], samples[1001]); // the one channel on both sides
        }
    }
    // Unlike a range past the end, a missing file and a movie without sound are errors.
    EXPECT_THROW(AudioDecoder::decode(dir.filePath("missing.wav")), MediaError);
    EXPECT_THROW(AudioDecoder::decode(picture), MediaError);
}
