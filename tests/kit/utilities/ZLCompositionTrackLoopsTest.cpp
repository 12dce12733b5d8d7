/*
 * Checks that looping a source track into a composition track fills a time range with whole copies
 * and a shortened last one, and that unusable sources or ranges throw and leave the track empty.
 * One generated tone serves as the source for the whole suite, while each test gets a fresh
 * composition and track. Results are compared as short strings built from the pieces of the track.
 */
#include "kit/utilities/ZLCompositionTrackLoops.h"

#include "platform/av/MediaError.h"
#include "platform/av/TrackedAsset.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::AssetTrack;
using platform::MediaAsset;
using platform::TrackedAsset;
using platform::MediaTime;
using platform::MediaTimeRange;

namespace {

// A 3 s tone: PCM at 8 kHz has an exact duration.
class ZLCompositionTrackLoopsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_directory = new QTemporaryDir;
        const QString path = s_directory->filePath("tone.wav");
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=d=3:sample_rate=8000", "-c:a",
                                "pcm_s16le", path});
        // On a timeout or a failed run s_tone stays null, which SetUp turns into a test failure.
        if (ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0)
            s_tone = TrackedAsset::openFile(path);
    }
    static void TearDownTestSuite()
    {
        // The asset is released before the directory, whose destructor removes the file it was
        // opened from.
        s_tone.reset();
        delete s_directory;
        s_directory = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_tone) << "ffmpeg could not make the tone";
        // The expected layouts count in whole copies of 3000 ms, so any other length would make
        // them wrong.
        ASSERT_EQ(s_tone->duration(), ms(3000));
        m_composition = TrackedAsset::makeComposition();
        m_track = m_composition->addMutableTrack(platform::MediaType::Audio, 0);
    }

    static const AssetTrack& toneTrack() { return *s_tone->tracks().front(); }

    // "sourceDuration@destinationStart" in ms per segment.
    static std::vector<std::string> layout(const AssetTrack& track)
    {
        std::vector<std::string> lines;
        for (const auto& segment : track.pieces()) {
            // Each copy must begin at the start of the source; checked here because the strings
            // leave the source start out.
            EXPECT_EQ(segment.source.start, MediaTime::zero());
            lines.push_back(std::to_string(segment.source.duration.milliseconds()) + "@"
                            + std::to_string(segment.destinationStart.milliseconds()));
        }
        return lines;
    }

    static inline QTemporaryDir* s_directory = nullptr;
    static inline std::shared_ptr<TrackedAsset> s_tone;
    std::shared_ptr<TrackedAsset> m_composition;
    std::shared_ptr<AssetTrack> m_track;
};

TEST_F(ZLCompositionTrackLoopsTest, CopiesFillTheRangeBackToBackWithARemainderAtTheEnd)
{
    struct Case {
        int64_t start;
        int64_t duration;
        std::vector<std::string> expected;
    };
    // For 10000 ms, three copies end at 9000 and the last is cut to 1000. With start 2000 and
    // duration 4500 the range ends at 6500, so the second copy, placed at 5000, keeps 1500.
    const Case cases[] = {
        {0, 10000, {"3000@0", "3000@3000", "3000@6000", "1000@9000"}},
        {0, 9000, {"3000@0", "3000@3000", "3000@6000"}},   // the remainder is empty
        {2000, 4500, {"3000@2000", "1500@5000"}},
        {0, 1200, {"1200@0"}},
        {500, 0, {}},
    };
    for (const Case& c : cases) {
        // Gives each case an empty track; otherwise the pieces of the case before would show up in
        // the layout.
        SetUp();
        qb_insertLoopsOfTrack(*m_track, toneTrack(), MediaTimeRange{ms(c.start), ms(c.duration)});
        EXPECT_EQ(layout(*m_track), c.expected) << c.start << "+" << c.duration;
    }
}

TEST_F(ZLCompositionTrackLoopsTest, ASourceWithoutLengthOrABadRangeInsertsNothing)
{
    const AssetTrack detached(platform::MediaType::Audio, 1);
    EXPECT_THROW(qb_insertLoopsOfTrack(*m_track, detached, MediaTimeRange{ms(0), ms(10000)}), platform::MediaError);
    // A file of no samples: its length is unknown or zero, and the loop must not spin.
    const QString emptyPath = s_directory->filePath("empty.wav");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=sample_rate=8000", "-t", "0",
                            "-c:a", "pcm_s16le", emptyPath});
    // Makes sure ffmpeg succeeded, so that the throw expected below is not just due to a failed
    // run.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    // Such a file is refused when opened, so it never becomes a source to loop.
    EXPECT_THROW(TrackedAsset::openFile(emptyPath), platform::MediaError);
    EXPECT_THROW(qb_insertLoopsOfTrack(*m_track, toneTrack(), MediaTimeRange{ms(0), ms(-5)}), platform::MediaError);
    // Copies of finite length could never fill an endless range, so it has to be refused.
    EXPECT_THROW(qb_insertLoopsOfTrack(*m_track, toneTrack(), MediaTimeRange{ms(0), MediaTime::positiveInfinity()}),
                 platform::MediaError);
    // None of the refused calls may leave a partial insertion behind.
    EXPECT_TRUE(m_track->pieces().empty());
}

} // namespace
