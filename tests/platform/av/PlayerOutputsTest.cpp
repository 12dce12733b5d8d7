#include "platform/av/AudioOutput.h"
#include "platform/av/MediaPlayer.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerSound.h"
#include "platform/av/PlayerVideoOutput.h"
#include "platform/av/TrackedAsset.h"
#include "tests/support/MediaTimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <mutex>

using platform::AudioMix;
using platform::AudioMixInputParameters;
using platform::AudioOutput;
using platform::ManualHostClock;
using platform::MediaTime;
using platform::MediaType;
using platform::PlayerClock;
using platform::PlayerItem;
using platform::PlayerSound;
using platform::PlayerVideoOutput;
using platform::TrackedAsset;

namespace {

bool ffmpeg(const QStringList& arguments)
{
    QProcess process;
    process.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Colours of the test movie, half a second each.
const QColor kColours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};

QColor colourAt(double seconds) { return kColours[std::min(3, int(seconds / 0.5))]; }

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24 && std::abs(a.blue() - b.blue()) <= 24;
}

// A 2 s movie at 10 fps, red, green, blue and white for half a second each (a key frame every 5
// frames), whose sound at time t is the sample value 0.1 * t on both channels (exact PCM).
class PlayerOutputsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_directory = new QTemporaryDir;
        s_movie = s_directory->filePath("colours.mov");
        QString graph;
        for (int i = 0; i < 4; ++i)
            graph += QStringLiteral("color=c=0x%1:s=64x48:r=10:d=0.5[v%2];").arg(kColours[i].name().mid(1)).arg(i);
        graph += "[v0][v1][v2][v3]concat=n=4:v=1:a=0[v]";
        s_ready = ffmpeg({"-filter_complex", graph, "-f", "lavfi", "-i", "aevalsrc=0.1*t|0.1*t:s=44100:d=2", "-map", "[v]",
                          "-map", "0:a", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5", "-c:a", "pcm_s16le", s_movie});
    }
    static void TearDownTestSuite()
    {
        delete s_directory;
        s_directory = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << "ffmpeg could not make the test movie";
        clock->replaceItem(PlayerItem::fromTrackedAsset(TrackedAsset::openFile(s_movie)));
    }

    std::shared_ptr<ManualHostClock> host = std::make_shared<ManualHostClock>();
    std::shared_ptr<PlayerClock> clock = std::make_shared<PlayerClock>(host);

    static inline QTemporaryDir* s_directory = nullptr;
    static inline QString s_movie;
    static inline bool s_ready = false;
};

// A sound device that plays only when the test says so, recording what it was given.
class TestSink : public AudioOutput {
public:
    void start(Source source) override
    {
        std::lock_guard lock(mutex);
        m_source = std::move(source);
        m_played = 0;
        ++starts;
    }
    void stop() override
    {
        std::lock_guard lock(mutex);
        m_source = nullptr;
    }
    int64_t framesPlayed() const override
    {
        std::lock_guard lock(mutex);
        return m_played;
    }
    bool running() const
    {
        std::lock_guard lock(mutex);
        return bool(m_source);
    }
    // Plays `frames` frames (silence where the source has none ready) and answers them.
    std::vector<float> play(size_t frames)
    {
        std::lock_guard lock(mutex);
        std::vector<float> out(frames * 2, 0.0f);
        if (m_source)
            m_source(out.data(), frames);
        m_played += int64_t(frames);
        return out;
    }

    mutable std::mutex mutex;
    int starts = 0;

private:
    Source m_source;
    int64_t m_played = 0;
};

} // namespace

TEST_F(PlayerOutputsTest, PicturesFollowTheClockWhilePlayingAndSeeksShowTheirExactFrame)
{
    PlayerVideoOutput output(clock, 3);
    const auto expectAt = [&](double seconds, const char* when) {
        SCOPED_TRACE(testing::Message() << when << " at " << seconds << " s");
        const QImage picture = output.pictureForCurrentTime();
        ASSERT_FALSE(picture.isNull());
        EXPECT_EQ(picture.size(), QSize(64, 48));
        // Ready to be a layer's contents: the display's tick converts nothing.
        EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
        EXPECT_TRUE(near(picture.pixelColor(32, 24), colourAt(seconds))) << picture.pixelColor(32, 24).name().toStdString();
    };

    // Seeks while paused, forwards and backwards, land on their very frame.
    for (double seconds : {1.25, 0.05, 1.95, 0.75, 0.55, 1.45}) {
        clock->seek(MediaTime::fromSeconds(seconds, 1000));
        expectAt(seconds, "a seek");
    }

    // Playing: the worker decodes ahead, so most ticks find their picture waiting.
    clock->seek(ms(100));
    clock->setRate(1.0);
    const int64_t hitsBefore = output.queueHits();
    for (int tick = 1; tick <= 40; ++tick) {
        if (tick % 4 == 0) { // let the worker catch up as a display would between frames
            ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return output.queuedPictures() >= 2; }, 5000));
        }
        host->advanceMilliseconds(33);
        const double now = clock->currentTime().seconds();
        if (std::fmod(now, 0.5) < 0.02 || std::fmod(now, 0.5) > 0.48)
            continue; // a colour change lies right here
        expectAt(now, "playing");
        EXPECT_LE(output.queuedPictures(), 3);
    }
    EXPECT_GT(output.queueHits() - hitsBefore, 20);

    // A seek back while playing shows its frame at once, then playing goes on from there.
    clock->seek(ms(260));
    expectAt(0.26, "a seek while playing");
    host->advanceMilliseconds(500);
    expectAt(0.76, "after the seek");
}

// A gate the worker passes before each decode: closed, it holds the worker there.
class DecodeGate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_open; });
    }
    void set(bool open)
    {
        std::lock_guard lock(m_mutex);
        m_open = open;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = true;
};

// The display never waits on a decode: while the worker is held, a seek shows the picture held
// nearest the new time (marked as standing in), and the exact one at a later tick once decoded.
// Exact requests still wait for their picture.
TEST_F(PlayerOutputsTest, TheDisplayShowsTheNearestPictureHeldUntilTheExactOneIsDecoded)
{
    DecodeGate gate;
    PlayerVideoOutput output(clock, 3, [&gate] { gate.pass(); });
    const auto colourShown = [&] { return output.pictureToShowNow().pixelColor(32, 24); };

    clock->seek(ms(300));
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return near(colourShown(), colourAt(0.3)) && output.shownPictureIsExact(); }, 60000));

    gate.set(false);
    // The worker may be inside its decode ahead or idle: one decode either way, then it waits.
    clock->seek(ms(1300));
    EXPECT_TRUE(near(colourShown(), colourAt(0.3))) << "the picture held stands in";
    EXPECT_FALSE(output.shownPictureIsExact());
    clock->seek(ms(1700));
    EXPECT_TRUE(near(colourShown(), colourAt(0.3)));
    EXPECT_FALSE(output.shownPictureIsExact());

    gate.set(true);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return near(colourShown(), colourAt(1.7)) && output.shownPictureIsExact(); }, 60000))
        << "the exact picture shows once decoded";
    // An exact request waits for its picture.
    clock->seek(ms(600));
    EXPECT_TRUE(near(output.pictureForCurrentTime().pixelColor(32, 24), colourAt(0.6)));
}

TEST_F(PlayerOutputsTest, AClockWithoutAnItemOrWithoutVideoGivesNoPicture)
{
    PlayerVideoOutput output(clock);
    clock->replaceItem(std::nullopt);
    EXPECT_TRUE(output.pictureForCurrentTime().isNull());
    clock->replaceItem(PlayerItem::withDuration(ms(1000)));
    EXPECT_TRUE(output.pictureForCurrentTime().isNull());
    EXPECT_TRUE(output.pictureAt(MediaTime::invalid()).isNull());
}

TEST_F(PlayerOutputsTest, SoundReachesTheDeviceInStepWithTheClock)
{
    auto sinkOwner = std::make_unique<TestSink>();
    TestSink& sink = *sinkOwner;
    PlayerSound sound(clock, nullptr, std::move(sinkOwner));
    EXPECT_FALSE(sink.running()) << "nothing plays while the clock stands";

    clock->seek(ms(1500));
    clock->setRate(1.0);
    ASSERT_TRUE(sink.running());
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return sound.bufferedFrames() >= 8820; }, 5000));

    // Each device period, the device plays what the clock passed through: sample value / 0.1 is
    // the media time of the sample.
    for (int period = 0; period < 3; ++period) {
        const double periodStart = clock->currentTime().seconds();
        const std::vector<float> played = sink.play(4410);
        host->advanceMilliseconds(100);
        EXPECT_NEAR(played.front() / 0.1, periodStart, 0.002) << "period " << period;
        EXPECT_NEAR(played[played.size() - 2] / 0.1, clock->currentTime().seconds() - 1.0 / 44100, 0.002);
        EXPECT_FLOAT_EQ(played[0], played[1]);
        EXPECT_FALSE(sound.synchronizeClock()) << "device and clock agree";
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return sound.bufferedFrames() >= 4410; }, 5000));
    }

    // A device that falls behind holds the clock back with it.
    sink.play(2205);
    host->advanceMilliseconds(100);
    EXPECT_TRUE(sound.synchronizeClock());
    EXPECT_NEAR(clock->currentTime().seconds(), 1.85, 0.001);

    // A seek restarts the sound at the new time.
    clock->seek(ms(400));
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return sound.bufferedFrames() >= 441; }, 5000));
    EXPECT_NEAR(sink.play(441).front() / 0.1, 0.4, 0.002);

    clock->setRate(0.0);
    EXPECT_FALSE(sink.running());
}

TEST_F(PlayerOutputsTest, TheAudioMixSilencesATrackAndNoDeviceFailsNothing)
{
    const auto asset = clock->currentItem()->asset;
    const auto track = asset->tracksWithMediaType(MediaType::Audio).front();
    struct Case {
        const char* name;
        float volume;
        int64_t fromMs;
        double expectedAt400, expectedAt1200; // in units of the unmixed sample
    };
    const Case cases[] = {
        {"muted throughout", 0.0f, 0, 0.0, 0.0},
        {"half from 1 s", 0.5f, 1000, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto mix = std::make_shared<AudioMix>();
        mix->inputParameters.push_back(AudioMixInputParameters{track->trackID(), c.volume, ms(c.fromMs)});
        auto sinkOwner = std::make_unique<TestSink>();
        TestSink& sink = *sinkOwner;
        PlayerSound sound(clock, mix, std::move(sinkOwner));
        for (int64_t at : {400, 1200}) {
            clock->setRate(0.0);
            clock->seek(ms(at));
            clock->setRate(1.0);
            ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return sound.bufferedFrames() >= 100; }, 5000));
            const double expected = (at == 400 ? c.expectedAt400 : c.expectedAt1200) * 0.1 * double(at) / 1000.0;
            EXPECT_NEAR(sink.play(100).front(), expected, 0.001) << at;
        }
        clock->setRate(0.0);
    }

    PlayerSound silent(clock, nullptr, nullptr);
    EXPECT_FALSE(silent.hasOutput());
    clock->seek(ms(0));
    clock->setRate(1.0);
    host->advanceMilliseconds(250);
    EXPECT_FALSE(silent.isSounding());
    EXPECT_FALSE(silent.synchronizeClock());
    EXPECT_EQ(clock->currentTime(), ms(250)) << "the clock runs on its own";
}

TEST_F(PlayerOutputsTest, AMediaPlayerShowsAndSoundsItsAssetThroughItsMix)
{
    const auto asset = clock->currentItem()->asset;
    const int32_t track = asset->tracksWithMediaType(MediaType::Audio).front()->trackID();
    struct Case {
        const char* name;
        std::shared_ptr<const AudioMix> mix;
        double gain;
    };
    const Case cases[] = {
        {"no mix", nullptr, 1.0},
        {"muted", std::make_shared<AudioMix>(AudioMix{{AudioMixInputParameters{track, 0.0f, ms(0)}}}), 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sinkOwner = std::make_unique<TestSink>();
        TestSink& sink = *sinkOwner;
        platform::MediaPlayer player(asset, c.mix, host, std::move(sinkOwner));
        player.seek(ms(1000));
        EXPECT_TRUE(near(player.currentVideoFrame().pixelColor(32, 24), colourAt(1.0)));
        player.setRate(1.0);
        ASSERT_TRUE(sink.running());
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return player.sound().bufferedFrames() >= 10; }, 5000));
        EXPECT_NEAR(sink.play(10).front(), c.gain * 0.1 * 1.0, 0.001);
        player.pause();
        EXPECT_FALSE(sink.running());
    }
}
