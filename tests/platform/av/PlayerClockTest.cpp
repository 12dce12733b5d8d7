/*
 * Drives a player clock from a host clock that moves only when told to, so the item time after
 * each step can be worked out by hand and compared exactly. The tests set a rate, advance the
 * host, seek or swap the item, then read the time back; the clock gives host time passed, times
 * the rate, added to the last position and held between zero and the item's end. One test uses the
 * real system clock instead and so checks bounds. The last reads the same clock in seconds through
 * a time source.
 */
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerClockTimeSource.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

using platform::ManualHostClock;
using platform::MediaTime;
using platform::PlayerClock;
using platform::PlayerItem;

namespace {

// A clock holding one item, with its host clock kept at hand so a test can move time. Members are
// initialised in declaration order, so host must stay above clock, which is built from it.
struct ClockFixture {
    std::shared_ptr<ManualHostClock> host = std::make_shared<ManualHostClock>();
    PlayerClock clock{host};

    // The default item is 10 s long, which is where the 10000 in the expected values comes from.
    explicit ClockFixture(MediaTime duration = MediaTime::fromMilliseconds(10'000))
    {
        clock.replaceItem(PlayerItem::withDuration(duration));
    }
};

// One scripted step: an operation with its argument, then the expected time in ms.
enum class Op { Advance, Rate, SeekMs };
// The argument is milliseconds for Advance and SeekMs, and a plain factor for Rate. It is a double
// so that one table can also hold 0.5, NAN and 1e300.
struct Step {
    Op op;
    double argument;
    int64_t expectedMs;
};

} // namespace

TEST(PlayerClockTest, RunsAtItsRateWithinTheItem)
{
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each step starts from the state the one before left. In "a rate change keeps the time
    // reached", 1000 ms at rate 1 gives 1000, then 1000 ms at rate 3 adds 3000 and gives 4000. In
    // "the end holds", 9900 + 500 is held at 10000, and 100 ms backwards then gives 9900: the 400
    // ms of overshoot are not remembered.
    const std::vector<Case> cases = {
        {"a stopped clock keeps its time", {{Op::Advance, 500, 0}, {Op::SeekMs, 1200, 1200}, {Op::Advance, 500, 1200}}},
        {"rate 1 follows the host", {{Op::Rate, 1, 0}, {Op::Advance, 250, 250}, {Op::Advance, 1, 251}}},
        {"rate 2 runs twice as fast", {{Op::Rate, 2, 0}, {Op::Advance, 250, 500}}},
        {"rate 0.5 runs half as fast", {{Op::Rate, 0.5, 0}, {Op::Advance, 250, 125}}},
        {"a rate change keeps the time reached", {{Op::Rate, 1, 0}, {Op::Advance, 1000, 1000}, {Op::Rate, 3, 1000},
                                                   {Op::Advance, 1000, 4000}, {Op::Rate, 0, 4000}, {Op::Advance, 1000, 4000}}},
        {"the end holds", {{Op::SeekMs, 9900, 9900}, {Op::Rate, 1, 9900}, {Op::Advance, 500, 10000},
                           {Op::Rate, -1, 10000}, {Op::Advance, 100, 9900}}},
        {"backwards stops at zero", {{Op::SeekMs, 300, 300}, {Op::Rate, -1, 300}, {Op::Advance, 200, 100},
                                     {Op::Advance, 200, 0}, {Op::Rate, 1, 0}, {Op::Advance, 50, 50}}},
        {"seeks clamp to the item", {{Op::SeekMs, -20, 0}, {Op::SeekMs, 20000, 10000}}},
        {"a seek while running goes on from there", {{Op::Rate, 1, 0}, {Op::Advance, 100, 100}, {Op::SeekMs, 5000, 5000},
                                                     {Op::Advance, 1, 5001}}},
        {"a rate that is not finite is ignored", {{Op::Rate, 1, 0}, {Op::Rate, NAN, 0}, {Op::Rate, INFINITY, 0},
                                                  {Op::Advance, 10, 10}}},
        {"a huge rate clamps instead of overflowing", {{Op::Rate, 1e300, 0}, {Op::Advance, 1000, 10000},
                                                       {Op::Rate, -1e300, 10000}, {Op::Advance, 1000, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per case, so neither rate nor position carries over from the previous
        // one.
        ClockFixture f;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            switch (step.op) {
            // The cast drops fractions, so Advance and SeekMs steps need whole numbers. The NAN
            // and infinite arguments go to setRate alone, since converting them to an integer is
            // undefined.
            case Op::Advance: f.host->advanceMilliseconds(int64_t(step.argument)); break;
            case Op::Rate: f.clock.setRate(step.argument); break;
            case Op::SeekMs: EXPECT_TRUE(f.clock.seekToMilliseconds(int64_t(step.argument))); break;
            }
            // Read after each step, including rate changes, which must not move the time by
            // themselves.
            EXPECT_EQ(f.clock.currentTimeInMilliseconds(), step.expectedMs) << "after step " << i;
        }
    }
}

TEST(PlayerClockTest, SeeksAreExact)
{
    ClockFixture f;
    // A third of a second and 7 ns are not whole milliseconds, so a clock that stored milliseconds
    // would fail here. The last time is exactly the item's end, which a seek may reach.
    const MediaTime times[] = {MediaTime(1, 3), MediaTime::fromMilliseconds(1234), MediaTime(1234, 600),
                               MediaTime(7, 1'000'000'000), MediaTime::fromMilliseconds(10'000)};
    for (const MediaTime& time : times) {
        SCOPED_TRACE(time.debugDescription().toStdString());
        ASSERT_TRUE(f.clock.seek(time));
        EXPECT_EQ(f.clock.currentTime(), time);
        // Checked apart from the value, so a time converted to another timescale fails even if it
        // compares equal.
        EXPECT_EQ(f.clock.currentTime().timescale(), time.timescale()) << "the time as given";
    }
    // Every whole millisecond reads back as itself, also after running from it.
    for (int64_t ms : {0, 1, 999, 1001, 4321, 9999}) {
        // The previous pass left the rate at 1, so the clock is stopped before the seek is
        // checked.
        f.clock.setRate(0);
        f.clock.seekToMilliseconds(ms);
        EXPECT_EQ(f.clock.currentTimeInMilliseconds(), ms);
        f.clock.setRate(1);
        f.host->advanceMilliseconds(0);
        EXPECT_EQ(f.clock.currentTimeInMilliseconds(), ms);
        // One nanosecond short of a millisecond: 4321 ms becomes 4321.999999 ms and must still
        // read 4321, so the reading rounds down.
        f.host->advance(std::chrono::nanoseconds(999'999));
        EXPECT_EQ(f.clock.currentTimeInMilliseconds(), ms) << "not a whole millisecond later yet";
    }
    // A refused seek leaves the position alone: the loop ended at 9999.999999 ms, which still
    // reads 9999 below.
    EXPECT_FALSE(f.clock.seek(MediaTime::invalid()));
    f.clock.setRate(0);
    EXPECT_EQ(f.clock.currentTimeInMilliseconds(), 9999);
    // Infinity is accepted because this item has an end to clamp to.
    EXPECT_TRUE(f.clock.seek(MediaTime::positiveInfinity()));
    EXPECT_EQ(f.clock.currentTime(), MediaTime::fromMilliseconds(10'000));
}

TEST(PlayerClockTest, ItemsAndTheirAbsence)
{
    auto host = std::make_shared<ManualHostClock>();
    PlayerClock clock(host);
    // Without an item the time stays zero and seeks do nothing; the rate is kept.
    clock.setRate(1);
    // These 100 ms pass without an item and must not be credited to the next one, which would then
    // read 200 instead of 100 below.
    host->advanceMilliseconds(100);
    EXPECT_EQ(clock.currentTime(), MediaTime::zero());
    EXPECT_FALSE(clock.seekToMilliseconds(50));
    EXPECT_FALSE(clock.currentItem().has_value());

    // A new item starts at zero and plays at the rate already set.
    clock.replaceItem(PlayerItem::withDuration(MediaTime::fromMilliseconds(240'000)));
    host->advanceMilliseconds(100);
    EXPECT_EQ(clock.currentTimeInMilliseconds(), 100);
    // Far beyond the next item's 500 ms, so a position carried over would show as 500 rather than
    // 0.
    clock.seekToMilliseconds(200'000);
    clock.replaceItem(PlayerItem::withDuration(MediaTime::fromMilliseconds(500)));
    EXPECT_EQ(clock.currentTimeInMilliseconds(), 0);
    EXPECT_EQ(clock.rate(), 1.0);
    host->advanceMilliseconds(800);
    EXPECT_EQ(clock.currentTimeInMilliseconds(), 500);

    // An item of unknown duration has no end.
    clock.replaceItem(PlayerItem::withDuration(MediaTime::invalid()));
    host->advanceMilliseconds(1'000'000);
    EXPECT_EQ(clock.currentTimeInMilliseconds(), 1'000'000);
    // With no known end there is nothing to clamp infinity to, so the seek is refused.
    EXPECT_FALSE(clock.seek(MediaTime::positiveInfinity()));

    clock.replaceItem(std::nullopt);
    EXPECT_EQ(clock.currentTime(), MediaTime::zero());
}

TEST(PlayerClockTest, OnlyForwardPlaybackThatHeldAtTheEndHasPlayedToEnd)
{
    struct Case {
        const char* name;
        std::optional<MediaTime> duration;   // none: no item
        double rate;
        // May lie past the end: 20'000 is clamped to 10'000, the end itself.
        int64_t seekMs;
        bool playedToEnd;
    };
    const Case cases[] = {
        {"running forward, held at the end", MediaTime::fromMilliseconds(10'000), 2.0, 20'000, true},
        {"running forward before the end", MediaTime::fromMilliseconds(10'000), 1.0, 9'999, false},
        {"stopped at the end", MediaTime::fromMilliseconds(10'000), 0.0, 10'000, false},
        {"running backwards from the end", MediaTime::fromMilliseconds(10'000), -1.0, 10'000, false},
        {"an item without an end", MediaTime::invalid(), 1.0, 10'000, false},
        {"no item", std::nullopt, 1.0, 0, false},
    };
    for (const Case& c : cases) {
        auto host = std::make_shared<ManualHostClock>();
        PlayerClock clock(host);
        if (c.duration)
            clock.replaceItem(PlayerItem::withDuration(*c.duration));
        // The host never advances in this loop, so the time judged is the clamped seek position.
        // Without an item the seek does nothing and the time is zero.
        clock.seekToMilliseconds(c.seekMs);
        clock.setRate(c.rate);
        EXPECT_EQ(clock.hasPlayedToEnd(clock.currentTime()), c.playedToEnd) << c.name;
    }
    // A time read before the end is not the end, whatever the clock reads now.
    ClockFixture f;
    f.clock.seekToMilliseconds(9'900);
    f.clock.setRate(1);
    const MediaTime before = f.clock.currentTime();
    f.host->advanceMilliseconds(500);
    // The answer depends on the time passed in: 9900 is before the end, though the clock itself is
    // now held at 10000.
    EXPECT_FALSE(f.clock.hasPlayedToEnd(before));
    EXPECT_TRUE(f.clock.hasPlayedToEnd(f.clock.currentTime()));
}

TEST(PlayerClockTest, PrerollAnswersAtOnce)
{
    ClockFixture f;
    std::vector<bool> answers;
    // Answers are compared right after the calls with no event loop run, so the callback has to
    // run inside preroll. Stopped with an item answers true; already running, or without an item,
    // answers false.
    const auto record = [&](bool finished) { answers.push_back(finished); };
    f.clock.preroll(1.0, record);
    f.clock.setRate(1);
    f.clock.preroll(1.0, record);
    PlayerClock empty(f.host);
    empty.preroll(1.0, record);
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
}

TEST(PlayerClockTest, SystemClockMovesForward)
{
    PlayerClock clock;
    clock.replaceItem(PlayerItem::withDuration(MediaTime::fromMilliseconds(60'000)));
    // Taken before the clock starts, as the later reading is taken after the clock is read, so the
    // two enclose the time measured. Their difference is rounded up to give a limit in whole
    // milliseconds.
    const std::chrono::nanoseconds before = platform::SystemHostClock::shared()->now();
    clock.setRate(1);
    QThread::msleep(30);
    const int64_t first = clock.currentTimeInMilliseconds();
    const std::chrono::nanoseconds after = platform::SystemHostClock::shared()->now();
    EXPECT_GE(first, 30);
    // At rate 1 the clock moves with the host's time, however long the sleep took.
    EXPECT_LE(first, std::chrono::ceil<std::chrono::milliseconds>(after - before).count());
    QThread::msleep(5);
    EXPECT_GT(clock.currentTimeInMilliseconds(), first);
}

TEST(PlayerClockTest, LayersReadTheClockThroughATimeSource)
{
    auto host = std::make_shared<ManualHostClock>();
    auto clock = std::make_shared<PlayerClock>(host);
    // Made before the clock has an item, so the source has to ask the clock at each read rather
    // than keep a time.
    const std::shared_ptr<const platform::TimeSource> source = std::make_shared<platform::PlayerClockTimeSource>(clock);
    EXPECT_EQ(source->currentTime(), 0.0) << "no item yet";
    clock->replaceItem(PlayerItem::withDuration(MediaTime::fromMilliseconds(5000)));
    clock->seekToMilliseconds(1234);
    EXPECT_DOUBLE_EQ(source->currentTime(), 1.234);
    clock->setRate(2);
    host->advanceMilliseconds(500);
    EXPECT_DOUBLE_EQ(source->currentTime(), 2.234);
    // 5 s at rate 2 would add 10 s to 2.234, so the source reports the item's end, 5.0.
    host->advanceMilliseconds(5000);
    EXPECT_DOUBLE_EQ(source->currentTime(), 5.0);
}
