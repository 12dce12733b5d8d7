/*
 * Exercises a composition track by inserting ranges of two generated tones and comparing the
 * segments it then holds with short text descriptions, and checks that sums and differences of
 * media times stay exact. The tones are made with ffmpeg once for the whole suite and reach the
 * tests through static members, so both must exist before a test body runs. The tests share only
 * those assets: tracks are built afresh, and the expected positions can be worked out from the
 * insertions alone.
 */
#include "platform/av/MediaComposition.h"

#include "platform/av/MediaError.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MediaAsset;
using platform::MediaCompositionTrack;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// The second number is a length, not an end: rangeMs(500, 250) covers 500 to 750 ms.
MediaTimeRange rangeMs(int64_t start, int64_t duration)
{
    return MediaTimeRange{ms(start), ms(duration)};
}

// Tones of exact lengths: PCM at 8 kHz counts its duration in samples.
class MediaCompositionTest : public ::testing::Test {
protected:
    // Gives null when ffmpeg cannot start, runs past a minute or exits with an error; SetUp turns
    // that into a readable failure. The file stays in the shared directory for as long as the
    // suite runs.
    static std::shared_ptr<const MediaAsset> tone(const QString& name, double seconds)
    {
        const QString path = s_directory->filePath(name);
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                QStringLiteral("sine=d=%1:sample_rate=8000").arg(seconds), "-c:a", "pcm_s16le", path});
        if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0)
            return nullptr;
        return std::make_shared<const MediaAsset>(MediaAsset::open(path));
    }

    static void SetUpTestSuite()
    {
        // The directory has to come first, because tone() builds its paths from it.
        s_directory = new QTemporaryDir;
        s_threeSeconds = tone("three.wav", 3);
        s_oneSecond = tone("one.wav", 1);
    }
    static void TearDownTestSuite()
    {
        // The assets are let go before the directory, whose destructor deletes the files they were
        // opened from.
        s_threeSeconds.reset();
        s_oneSecond.reset();
        delete s_directory;
        s_directory = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use both assets
        // without checking for null. The length check matters because the expected layouts count
        // on a tone of exactly 3000 ms.
        ASSERT_TRUE(s_threeSeconds && s_oneSecond) << "ffmpeg could not make the tones";
        ASSERT_EQ(s_threeSeconds->duration(), ms(3000));
    }

    // "asset:sourceStart+duration@destinationStart" in ms, one per segment.
    static std::vector<std::string> layout(const MediaCompositionTrack& track)
    {
        std::vector<std::string> lines;
        for (const auto& segment : track.segments()) {
            // Assets are told apart by pointer, and whatever is not the long tone is called "one",
            // so this suits only tracks built from these two assets.
            const char* name = segment.asset == s_threeSeconds ? "three" : "one";
            lines.push_back(std::string(name) + ":" + std::to_string(segment.source.start.milliseconds()) + "+"
                            + std::to_string(segment.source.duration.milliseconds()) + "@"
                            + std::to_string(segment.destinationStart.milliseconds()));
        }
        return lines;
    }

    static inline QTemporaryDir* s_directory = nullptr;
    static inline std::shared_ptr<const MediaAsset> s_threeSeconds;
    static inline std::shared_ptr<const MediaAsset> s_oneSecond;
};

TEST_F(MediaCompositionTest, InsertionsPushLaterSegmentsBackAndSplitTheOneTheyLandIn)
{
    MediaCompositionTrack track;
    EXPECT_EQ(track.duration(), MediaTime::zero());
    track.insertTimeRange(rangeMs(0, 3000), s_threeSeconds, ms(0));
    track.insertTimeRange(rangeMs(0, 1000), s_oneSecond, ms(3000));   // appended
    // The cut at 1000 leaves 0-1000 of the long tone in place and moves its remaining 2000 ms to
    // 1250. The appended tone moves from 3000 to 3250 and ends at 4250, the duration expected
    // below.
    track.insertTimeRange(rangeMs(500, 250), s_oneSecond, ms(1000));  // splits the first
    track.insertTimeRange(rangeMs(0, 0), s_oneSecond, ms(100));       // empty: nothing
    EXPECT_EQ(layout(track), (std::vector<std::string>{"three:0+1000@0", "one:500+250@1000", "three:1000+2000@1250",
                                                       "one:0+1000@3250"}));
    EXPECT_EQ(track.duration(), ms(4250));

    // Past the end: a gap stays empty.
    track.insertTimeRange(rangeMs(0, 1000), s_oneSecond, ms(6000));
    // The duration runs to the end of the last segment, 6000 + 1000, and so includes the gap from
    // 4250 to 6000, for which no segment is expected.
    EXPECT_EQ(track.duration(), ms(7000));
    EXPECT_EQ(layout(track).back(), "one:0+1000@6000");
}

TEST_F(MediaCompositionTest, BadInsertionsFailAndLeaveTheTrackAsItWas)
{
    struct Case {
        const char* name;
        MediaTimeRange range;
        bool withAsset;
        MediaTime at;
    };
    // Each row breaks one condition. "beyond the asset", for example, asks for 2500 to 3500 ms of
    // a tone that ends at 3000.
    const Case cases[] = {
        {"no asset", rangeMs(0, 1000), false, ms(0)},
        {"beyond the asset", rangeMs(2500, 1000), true, ms(0)},
        {"negative start", rangeMs(-100, 500), true, ms(0)},
        {"negative duration", rangeMs(500, -100), true, ms(0)},
        {"invalid duration", MediaTimeRange{ms(0), MediaTime::invalid()}, true, ms(0)},
        {"negative destination", rangeMs(0, 1000), true, ms(-1)},
        {"infinite destination", rangeMs(0, 1000), true, MediaTime::positiveInfinity()},
    };
    // A new track for every row keeps a failed insertion from colouring the rows after it. Most
    // rows aim at 0, where a half-done insertion would have moved or split the segment already
    // there.
    for (const Case& c : cases) {
        MediaCompositionTrack track;
        track.insertTimeRange(rangeMs(0, 1000), s_threeSeconds, ms(0));
        EXPECT_THROW(track.insertTimeRange(c.range, c.withAsset ? s_threeSeconds : nullptr, c.at), platform::MediaError)
            << c.name;
        EXPECT_EQ(layout(track), std::vector<std::string>{"three:0+1000@0"}) << c.name;
    }
}

TEST(MediaTimeArithmeticTest, SumsAndDifferencesAreExactAcrossTimescales)
{
    // 2/6 + 3/6 is 5/6, which a sum rounded to milliseconds could not equal.
    EXPECT_EQ(platform::addTimes(MediaTime(1, 3), MediaTime(1, 2)), MediaTime(5, 6));
    EXPECT_EQ(platform::subtractTimes(ms(1000), MediaTime(1, 4)), ms(750));
    EXPECT_FALSE(platform::addTimes(ms(1), MediaTime::invalid()).isValid());
    EXPECT_FALSE(platform::addTimes(ms(1), MediaTime::positiveInfinity()).isValid());
    // A sum that does not fit in 64 bits becomes invalid; it neither wraps nor turns into
    // infinity.
    EXPECT_FALSE(platform::addTimes(MediaTime(INT64_MAX, 1), MediaTime(1, 1)).isValid());
    EXPECT_EQ(MediaTimeRange::fromStartAndEnd(ms(2000), ms(2500)).duration, ms(500));
}

} // namespace
