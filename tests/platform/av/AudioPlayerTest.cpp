/*
 * Plays a generated tone of 0.1 seconds and counts the calls of the finish handler for a single
 * pass, repeated passes, an early stop and endless looping. Playback reports its end through the
 * Qt event loop, so the test has to pump events while it waits.
 */
#include "platform/av/AudioPlayer.h"
#include "platform/av/MediaError.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::AudioPlayer;

TEST(AudioPlayerTest, EndsAfterItsPassesAndOnlyWhenNotStopped)
{
    QTemporaryDir dir;
    const QString tone = dir.filePath("tone.m4a");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=0.1", tone});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);

    struct Case {
        int loops;
        bool stopEarly;
        int expectedEnds;
        int minimumMs;
    };
    // The loop count is the number of repeats after the first pass: 2 means three passes, about
    // 300 ms, checked against 280 to leave some slack. A count of -1 repeats until stopped.
    const Case cases[] = {{0, false, 1, 90}, {2, false, 1, 280}, {0, true, 0, 0}, {-1, false, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loops * 10 + c.stopEarly);
        auto player = std::make_shared<AudioPlayer>(tone);
        EXPECT_NEAR(player->duration(), 0.1, 0.03);
        player->setNumberOfLoops(c.loops);
        int ends = 0;
        qint64 endedAfterMs = -1;
        QElapsedTimer clock;
        // The handler refers to locals of this iteration, so the player must not report after they
        // are gone.
        player->setFinishHandler([&](const std::shared_ptr<AudioPlayer>& finished, bool successfully) {
            EXPECT_EQ(finished, player);
            EXPECT_TRUE(successfully);
            ++ends;
            endedAfterMs = clock.elapsed();
        });
        clock.start();
        ASSERT_TRUE(player->play());
        EXPECT_TRUE(player->isPlaying());
        if (c.stopEarly) {
            // Stopped while its first pass runs: the pass's clock has started and cannot have
            // ended, since no turn of the event loop ran meanwhile.
            QCoreApplication::sendPostedEvents();
            player->stop();
        }
        if (c.expectedEnds > 0) {
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ends > 0; }, 10000));
        } else {
            testsupport::pumpEventsUntil([] { return false; }, 700); // well past its passes
        }
        // Extra time in which a second, unwanted report would show up in the count.
        testsupport::pumpEventsUntil([] { return false; }, 150);
        EXPECT_EQ(ends, c.expectedEnds);
        if (c.expectedEnds > 0) {
            EXPECT_GE(endedAfterMs, c.minimumMs);
            EXPECT_FALSE(player->isPlaying());
        }
        if (c.loops < 0) {
            EXPECT_TRUE(player->isPlaying());
        }
        // Needed for the endless case, which would otherwise still be playing when the counters go
        // out of scope.
        player->stop();
    }
    EXPECT_THROW(AudioPlayer(dir.filePath("missing.m4a")), platform::MediaError);
}
