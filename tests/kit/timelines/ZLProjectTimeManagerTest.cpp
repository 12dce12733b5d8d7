/*
 * Drives a time manager by hand: a manual host clock moves time, a manual display link delivers
 * progress, and a listener writes what it hears to a log. The fixture ties these to a player
 * clock, and the tests set positions, rate or zoom, advance the host, tick the link, then compare
 * manager, clock and log. The recurring theme is two positions: the stored playhead, and the
 * running time read from the clock during playback, which gives way to the stored one on a stop.
 * The last tests put the same manager inside a document that shares its composition's clock.
 */
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/av/PlayerClock.h"
#include "tests/support/TestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <thread>

namespace {

// Hears all three tables and records "<name> <event>" lines in one shared log.
class RecordingListener : public ZLProjectTimeManagerPlayheadListener,
                          public ZLProjectTimeManagerZoomListener,
                          public ZLProjectTimeManagerPlaybackStateListener {
public:
    // The log is borrowed, so it must outlive the listener. Listeners that share one log also show
    // the order of calls between them.
    RecordingListener(QString name, QStringList* log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager& manager) override
    {
        // The position is read back from the manager inside the callback, so the log line shows
        // that the new value was already in place when the listeners were told. The hook runs
        // after the line is written, so whatever it triggers is logged later.
        record(QStringLiteral("playhead %1").arg(manager.playheadPositionInMS()));
        if (onPlayhead)
            onPlayhead();
    }
    // The time comes as an argument here, so the log shows what the tick reported rather than what
    // the manager answers afterwards.
    void timeManagerPlaybackDidAdvanceToTimeInMS(int32_t timeInMS) override
    {
        record(QStringLiteral("advanced %1").arg(timeInMS));
        if (onAdvance)
            onAdvance();
    }
    void timeManagerDidUpdateZoom(ZLProjectTimeManager&) override { record(QStringLiteral("zoom")); }
    void timeManagerDidChangePlaybackState(ZLProjectTimeManager& manager) override
    {
        // The word is taken from the manager's state during the call, so "stopped" also proves
        // that the state changed before the notification.
        record(manager.isPlayingBack() ? QStringLiteral("playing") : QStringLiteral("stopped"));
    }
    void timeManagerPlaybackDidReachEnd(ZLProjectTimeManager&) override { record(QStringLiteral("reached end")); }

    // Both hooks start empty and are tested before the call. A test fills one to act on the
    // manager from inside a notification.
    std::function<void()> onPlayhead;
    std::function<void()> onAdvance;

private:
    void record(const QString& event) { m_log->append(m_name + QLatin1Char(' ') + event); }
    QString m_name;
    QStringList* m_log;
};

// A playhead listener that implements only the required callback.
class MinimalPlayheadListener : public ZLProjectTimeManagerPlayheadListener {
public:
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override { ++updates; }
    // Counts only playhead changes, so a progress tick that reached this listener as an update
    // would show up as an extra count.
    int updates = 0;
};

// The manager and the listener tables hold weak references, so the shared pointers in this fixture
// are what keep the clock and the listener alive during a test.
class ZLProjectTimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // 240000 ms is the end at which the clock holds still, and the end-of-playback test counts
        // on this number.
        clock->replaceItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(240000)));
        manager->setTimingPlayer(clock);
        // One listener sits in all three tables, so a single log shows the order of playhead, zoom
        // and playback events.
        manager->addPlayheadTimeListener(listener);
        manager->addZoomTimeListener(listener);
        manager->addPlaybackStateListener(listener);
    }

    int64_t clockMS() const { return clock->currentTimeInMilliseconds(); }
    void tickLink()
    {
        manager->playbackProgressDisplayLink().internalDisplayLink().tick();
        // Pumping runs the queued work before the test reads the log.
        testsupport::pumpEvents();
    }

    // Declared before the clock, which takes it as its time source. Playback time stands still
    // until a test advances this host.
    std::shared_ptr<platform::ManualHostClock> host = std::make_shared<platform::ManualHostClock>();
    std::shared_ptr<platform::PlayerClock> clock = std::make_shared<platform::PlayerClock>(host);
    // In manual mode the test makes the ticks itself, so the number of progress reports does not
    // depend on real time.
    std::shared_ptr<ZLProjectTimeManager> manager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
    // Declared before the listener, whose initialiser takes this log's address.
    QStringList log;
    std::shared_ptr<RecordingListener> listener = std::make_shared<RecordingListener>(QStringLiteral("L"), &log);
};

// The starting ruler is not what the zoom setter would derive. The setter gives 8 ticks of 125 ms
// for both 0.1 and 0.15, while a new manager at 0.101 has the same 1000 ms segments with 4 ticks
// of 250 ms. Tests that need the 125 ms ticks therefore set a zoom first.
TEST_F(ZLProjectTimeManagerTest, ANewTimeManagerIsStoppedAtZeroWithTheInitialRuler)
{
    EXPECT_FALSE(manager->isPlayingBack());
    EXPECT_TRUE(manager->playbackProgressDisplayLink().isPaused());
    EXPECT_EQ(manager->playbackRate(), 1.0f);
    EXPECT_EQ(manager->playheadPositionInMS(), 0);
    EXPECT_EQ(manager->skimPositionInMS(), 0);
    EXPECT_FALSE(manager->usingSkimbar());
    EXPECT_EQ(manager->zoomInPointsPerMillisecond(), 0.101f);
    EXPECT_EQ(manager->segmentScale(), 3u);
    EXPECT_EQ(manager->segmentWidthInMS(), 1000);
    EXPECT_EQ(manager->segmentWidthInPoints(), 1000 * 0.101f);
    EXPECT_EQ(manager->numberOfSubsegments(), 4);
    EXPECT_EQ(manager->subsegmentWidthInMS(), 250);
    EXPECT_EQ(manager->subsegmentWidthInPoints(), 250 * 0.101f);
    EXPECT_EQ(manager->debugDescription(), "<ZLProjectTimeManager playhead:0 zoomInPointsPerMS:0.101/>");
    EXPECT_EQ(manager->description(), manager->debugDescription());
    // The initial ruler has 250 ms ticks.
    EXPECT_EQ(manager->zoomSpecificTickAfterTimeInMS(0), 250);
    // Exact equality depends on rounding to float: in double precision 1000 times the stored zoom
    // is about 101.0000035, and the nearest float is 101.
    EXPECT_EQ(manager->pointValueFromMS(1000), 101.0);
    EXPECT_EQ(manager->msFromPointValue(101.0), 999);   // the float zoom lies just above 0.101
}

// Negative input is clamped to 0 before it is compared with the stored value, and an unchanged
// value neither seeks nor notifies.
TEST_F(ZLProjectTimeManagerTest, MovingThePlayheadSeeksTheClockAndTellsTheListenersOnlyOnChange)
{
    struct Step {
        int32_t set;
        int32_t stored;
        bool notifies;
    };
    // The order of the steps matters, because each starts from what the one before stored. -5 is
    // clamped to the 0 already there and is silent, while -1 after 1500 is a real change to 0 and
    // notifies.
    const Step steps[] = {{-5, 0, false}, {0, 0, false}, {1500, 1500, true}, {1500, 1500, false},
                          {-1, 0, true},  {240, 240, true}};
    for (const Step& step : steps) {
        // Park the clock elsewhere so a seek shows.
        clock->seekToMilliseconds(777);
        log.clear();
        manager->setPlayheadPositionInMS(step.set);
        EXPECT_EQ(manager->playheadPositionInMS(), step.stored) << step.set;
        // If the value did not change, the clock must still be at 777, which shows that the seek
        // was skipped along with the notification.
        EXPECT_EQ(clockMS(), step.notifies ? step.stored : 777) << step.set;
        EXPECT_EQ(log, step.notifies ? QStringList{QStringLiteral("L playhead %1").arg(step.stored)} : QStringList{})
            << step.set;
    }
}

// A skim moves the same clock as the playhead does but tells no listener. The skim flag decides
// which of the two positions is the visual time.
TEST_F(ZLProjectTimeManagerTest, SkimmingSeeksTheClockSilentlyAndTheSkimBarChoosesTheVisualTime)
{
    manager->setPlayheadPositionInMS(400);
    log.clear();
    manager->setSkimPositionInMS(900);
    EXPECT_EQ(manager->skimPositionInMS(), 900);
    EXPECT_EQ(clockMS(), 900);
    manager->setSkimPositionInMS(-30);
    EXPECT_EQ(manager->skimPositionInMS(), 0);
    EXPECT_EQ(clockMS(), 0);
    // Set back to 900 so that the skim position and the playhead of 400 differ, otherwise the
    // checks on the visual time could not tell them apart.
    manager->setSkimPositionInMS(900);
    EXPECT_TRUE(log.isEmpty());

    EXPECT_EQ(manager->visualTimeInMS(), 400);
    manager->setUsingSkimbar(true);
    EXPECT_EQ(manager->visualTimeInMS(), 900);
    manager->setPlayback(true);
    host->advanceMilliseconds(250);
    EXPECT_EQ(manager->visualTimeInMS(), 900);   // the skim position, whatever playback does
    manager->setUsingSkimbar(false);
    // Playback is still running, so the visual time is compared with the running playhead and not
    // with the stored 400.
    EXPECT_EQ(manager->visualTimeInMS(), manager->playheadPositionInMS());
}

// While playing, the position is read from the clock. The stored playhead stays at 1000 and is
// where the stop returns to.
TEST_F(ZLProjectTimeManagerTest, PlaybackFollowsTheClockAndReturnsToTheStoredPlayhead)
{
    manager->setPlayheadPositionInMS(1000);
    manager->setPlaybackRate(2.0f);
    log.clear();

    manager->setPlayback(true);
    EXPECT_TRUE(manager->isPlayingBack());
    EXPECT_FALSE(manager->playbackProgressDisplayLink().isPaused());
    EXPECT_EQ(clock->rate(), 2.0);
    // The clock started at 1000 ms, so it now stands at 1501.998 ms. Cutting gives 1501 where
    // rounding would give 1502.
    host->advance(std::chrono::microseconds(250'999));   // 501.998 ms of item time at rate 2
    EXPECT_EQ(manager->playheadPositionInMS(), 1501);   // truncated toward zero
    EXPECT_EQ(manager->displayStringForCurrentPlayhead(), "1.00");   // the stored playhead
    EXPECT_EQ(manager->debugDescription(), "<ZLProjectTimeManager playhead:1501 zoomInPointsPerMS:0.101/>");

    tickLink();
    // Another 100 ms of host time is 200 ms at rate 2, so the second tick reports 1701.998 cut to
    // 1701.
    host->advanceMilliseconds(100);
    tickLink();

    manager->setPlayback(false);
    EXPECT_FALSE(manager->isPlayingBack());
    EXPECT_TRUE(manager->playbackProgressDisplayLink().isPaused());
    EXPECT_EQ(clock->rate(), 0.0);
    // The stop seeks the clock back as well, so that clock and stored playhead agree again.
    EXPECT_EQ(manager->playheadPositionInMS(), 1000);
    EXPECT_EQ(clockMS(), 1000);
    tickLink();   // a paused link reports nothing
    EXPECT_EQ(log, QStringList({"L playing", "L advanced 1501", "L advanced 1701", "L stopped"}));
}

// The end is noticed on a tick, not when the clock gets there. That tick reports the last time,
// stops playback, returns to the stored playhead and then tells of the end.
TEST_F(ZLProjectTimeManagerTest, PlaybackThatReachesTheEndOfTheClockStopsAsAStopDoes)
{
    manager->setPlayheadPositionInMS(239000);
    manager->setPlaybackRate(4.0f);
    log.clear();
    manager->setPlayback(true);
    host->advanceMilliseconds(200);   // 800 ms of item time: not at the end yet
    tickLink();
    EXPECT_TRUE(manager->isPlayingBack());
    // At rate 4 this adds 400 ms to 239800, which would be 240200, so the clock is held at its
    // end.
    host->advanceMilliseconds(100);   // the clock holds still at 240000
    tickLink();
    EXPECT_FALSE(manager->isPlayingBack());
    EXPECT_TRUE(manager->playbackProgressDisplayLink().isPaused());
    EXPECT_EQ(clock->rate(), 0.0);
    EXPECT_EQ(clockMS(), 239000);
    EXPECT_EQ(manager->playheadPositionInMS(), 239000);
    // "stopped" comes before "reached end", so a listener that handles the end finds the manager
    // already stopped.
    EXPECT_EQ(log, QStringList({"L playing", "L advanced 239800", "L advanced 240000", "L stopped", "L reached end"}));

    // Playing again starts afresh from the playhead.
    log.clear();
    manager->setPlayback(true);
    EXPECT_EQ(clock->rate(), 4.0);
    // 239000 plus 400 ms gives 239400, below the end, so having reached the end once leaves
    // nothing behind that stops the new run.
    host->advanceMilliseconds(100);
    tickLink();
    EXPECT_TRUE(manager->isPlayingBack());
    EXPECT_EQ(log, QStringList({"L playing", "L advanced 239400"}));

    // A listener that stops playback on the last frame is the only stop.
    listener->onAdvance = [&] { manager->setPlayback(false); };
    log.clear();
    // 4000 ms of item time takes the clock from 239400 to its end, so the next tick is the last
    // one.
    host->advanceMilliseconds(1000);
    tickLink();
    // The listener has already stopped playback during "advanced", so the manager must check its
    // state again after the call. Otherwise a second "stopped" and a "reached end" would follow.
    EXPECT_EQ(log, QStringList({"L advanced 240000", "L stopped"}));
    EXPECT_EQ(clockMS(), 239000);
}

// A playhead set while playing does two things: it seeks the running clock and replaces the
// position that a later stop returns to. Hence the stop gives 5000, not the 0 where playback
// began.
TEST_F(ZLProjectTimeManagerTest, APlayheadSetDuringPlaybackMovesTheClockAndIsKeptAfterTheStop)
{
    manager->setPlayback(true);
    host->advanceMilliseconds(300);
    manager->setPlayheadPositionInMS(5000);
    EXPECT_EQ(manager->playheadPositionInMS(), 5000);
    host->advanceMilliseconds(100);
    EXPECT_EQ(manager->playheadPositionInMS(), 5100);   // playback goes on from the new time
    manager->setPlayback(false);
    EXPECT_EQ(manager->playheadPositionInMS(), 5000);
    EXPECT_EQ(clockMS(), 5000);
}

// Unlike the playhead setter, the playback setter does not compare with the current state, so a
// listener must cope with two equal reports in a row.
TEST_F(ZLProjectTimeManagerTest, EveryPlaybackCallIsReportedAlsoWhenRepeated)
{
    manager->setPlayback(true);
    manager->setPlayback(true);
    manager->setPlayback(false);
    manager->setPlayback(false);
    EXPECT_EQ(log, QStringList({"L playing", "L playing", "L stopped", "L stopped"}));
}

// With no clock to read, the stored 700 is the answer even during playback. State changes are
// still reported, but the tick logs no progress, and preparing to record must get by without a
// clock too.
TEST_F(ZLProjectTimeManagerTest, WithoutAClockTheTimeManagerKeepsItsOwnPlayhead)
{
    manager->setTimingPlayer(nullptr);
    manager->setPlayheadPositionInMS(700);
    manager->setPlayback(true);
    EXPECT_EQ(manager->playheadPositionInMS(), 700);
    tickLink();
    manager->prepareToRecordAtPlayhead();
    manager->setPlayback(false);
    EXPECT_EQ(log, QStringList({"L playhead 700", "L playing", "L stopped"}));
}

// The fixture's pointer is the last strong reference, so resetting it destroys the clock although
// the manager was given it. Whoever sets a timing player has to keep it alive.
TEST_F(ZLProjectTimeManagerTest, TheClockIsHeldWeakly)
{
    std::weak_ptr<platform::PlayerClock> weak = clock;
    clock.reset();
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(manager->timingPlayer(), nullptr);
}

// Zoom picks one of seven rows, and the row sets segment length, tick count and tick length
// together. In each row the ticks fill the segment exactly, such as 8 times 125 ms for 1000 ms.
TEST_F(ZLProjectTimeManagerTest, TheZoomPicksItsRulerRowAndAlwaysNotifies)
{
    struct Case {
        float zoom;
        uint64_t row;
        int32_t segmentMS;
        int32_t subsegments;
        int32_t tickMS;
    };
    // 1.0 belongs to row 1 and 1.01 to row 0, so the limit of 1.0 is not part of the finer row.
    // Zero, negative and NaN zooms all land in the last row, so no input is left without a ruler.
    const Case cases[] = {
        {1.01f, 0, 100, 10, 10},      {1.0f, 1, 250, 10, 25},        {0.4f, 1, 250, 10, 25},
        {0.3f, 2, 500, 10, 50},       {0.2f, 2, 500, 10, 50},        {0.15f, 3, 1000, 8, 125},
        {0.1f, 3, 1000, 8, 125},      {0.05f, 4, 5000, 10, 500},     {0.02f, 5, 10000, 10, 1000},
        {0.015f, 5, 10000, 10, 1000}, {0.01f, 6, 20000, 8, 2500},    {0.0f, 6, 20000, 8, 2500},
        {-3.0f, 6, 20000, 8, 2500},   {std::numeric_limits<float>::quiet_NaN(), 6, 20000, 8, 2500},
    };
    for (const Case& c : cases) {
        log.clear();
        manager->setZoomInPointsPerMillisecond(c.zoom);
        EXPECT_EQ(manager->segmentScale(), c.row) << c.zoom;
        EXPECT_EQ(manager->segmentWidthInMS(), c.segmentMS) << c.zoom;
        EXPECT_EQ(manager->numberOfSubsegments(), c.subsegments) << c.zoom;
        EXPECT_EQ(manager->subsegmentWidthInMS(), c.tickMS) << c.zoom;
        // NaN is unequal to itself, so the widths in points cannot be compared for that case.
        if (!std::isnan(c.zoom)) {
            EXPECT_EQ(manager->segmentWidthInPoints(), float(c.segmentMS) * c.zoom) << c.zoom;
            EXPECT_EQ(manager->subsegmentWidthInPoints(), float(c.tickMS) * c.zoom) << c.zoom;
        }
        EXPECT_EQ(log, QStringList{"L zoom"}) << c.zoom;
    }
    manager->setZoomInPointsPerMillisecond(0.5f);
    log.clear();
    // The same zoom a second time still notifies, in contrast to the playhead setter.
    manager->setZoomInPointsPerMillisecond(0.5f);
    EXPECT_EQ(log, QStringList{"L zoom"});

    // The plain setters derive nothing and notify nobody.
    log.clear();
    manager->setNumberOfSubsegments(3);
    manager->setSubsegmentWidthInMS(7);
    manager->setSubsegmentWidthInPoints(9.5f);
    // 250 is the segment length that zoom 0.5 picked, so the changed tick count and tick width did
    // not reach it.
    EXPECT_EQ(manager->segmentWidthInMS(), 250);
    EXPECT_EQ(manager->subsegmentWidthInPoints(), 9.5f);
    EXPECT_TRUE(log.isEmpty());
}

TEST_F(ZLProjectTimeManagerTest, TicksAndSegmentsRoundTimes)
{
    // The initial ruler: 250 ms ticks.
    struct Case {
        int32_t time;
        int32_t closest;
        int32_t before;
        int32_t after;
    };
    // Closest rounds a half upwards: 124 gives 0 and 125 gives 250. Before and after are strict on
    // an exact tick, so 250 answers 0 and 500 but not itself, while 260 answers 250 and 500.
    const Case cases[] = {
        {0, 0, -250, 250},       {124, 0, 0, 250},      {125, 250, 0, 250},
        {250, 250, 0, 500},      {260, 250, 250, 500},  {374, 250, 250, 500},
        {-10, 0, 0, 250},        {-250, -250, -500, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->zoomSpecificTickClosestToTimeInMS(c.time), c.closest) << c.time;
        EXPECT_EQ(manager->zoomSpecificTickBeforeTimeInMS(c.time), c.before) << c.time;
        EXPECT_EQ(manager->zoomSpecificTickAfterTimeInMS(c.time), c.after) << c.time;
    }

    manager->setZoomInPointsPerMillisecond(0.15f);   // 1000 ms segments of 125 ms ticks
    // From 0 up the time is cut to a multiple of 1000, so 999 gives 0 and 2500 gives 2000. A
    // negative time goes one more segment down after the cut: -1 gives -1000 and -1000 gives
    // -2000.
    const std::pair<int32_t, int32_t> segmentStarts[] = {
        {0, 0}, {1, 0}, {999, 0}, {1000, 1000}, {2500, 2000}, {-1, -1000}, {-999, -1000}, {-1000, -2000},
    };
    for (const auto& [time, start] : segmentStarts) {
        EXPECT_EQ(manager->segmentStartInMSNotAfterTimeInMS(time), start) << time;
    }

    // Half a tick is 62.5 ms here, so 62 falls back to 0 and 63 goes up to 125.
    EXPECT_EQ(manager->zoomSpecificTickClosestToTimeInMS(62), 0);
    EXPECT_EQ(manager->zoomSpecificTickClosestToTimeInMS(63), 125);
}

TEST_F(ZLProjectTimeManagerTest, ExtremeInputsGiveBoundedAnswers)
{
    // A zero width from the plain setter answers the time itself instead of dividing by zero.
    manager->setSubsegmentWidthInMS(0);
    EXPECT_EQ(manager->zoomSpecificTickClosestToTimeInMS(130), 130);
    EXPECT_EQ(manager->zoomSpecificTickBeforeTimeInMS(130), 130);
    EXPECT_EQ(manager->zoomSpecificTickAfterTimeInMS(130), 130);
    // Sums beyond the 32-bit range saturate.
    manager->setZoomInPointsPerMillisecond(0.15f);
    // The cut gives -2147483000, and one segment less is -2147484000, below the smallest 32-bit
    // value. The sum needs a wider type before it is limited.
    EXPECT_EQ(manager->segmentStartInMSNotAfterTimeInMS(INT32_MIN), INT32_MIN);
    manager->setSubsegmentWidthInMS(1000);
    // Likewise 2147483000 plus a tick of 1000 is 2147484000, above the largest 32-bit value.
    EXPECT_EQ(manager->zoomSpecificTickAfterTimeInMS(INT32_MAX), INT32_MAX);

    // With a zoom of zero the division gives an infinity or, for 0 over 0, NaN. Casting either to
    // an integer is undefined in C++, so these answers have to be chosen before a cast.
    manager->setZoomInPointsPerMillisecond(0.0f);
    EXPECT_EQ(manager->msFromPointValue(10.0), INT32_MAX);
    EXPECT_EQ(manager->msFromPointValue(-10.0), INT32_MIN);
    EXPECT_EQ(manager->msFromPointValue(0.0), 0);
    EXPECT_EQ(manager->pointValueFromMS(1000), 0.0);
}

TEST(ZLProjectTimeManagerTextTest, TimesReadAsSecondsAndHundredthsOrMinutes)
{
    // Hundredths are cut, not rounded: 995 reads 0.99. Minutes appear from 60000 on, with seconds
    // padded to two digits, and are not split into hours. 754321 is 12 minutes and 34.321 seconds,
    // hence 12:34.32. Negative times read as zero.
    const std::pair<int32_t, const char*> cases[] = {
        {0, "0.00"},         {-20, "0.00"},         {5, "0.00"},           {995, "0.99"},
        {12345, "12.34"},    {59999, "59.99"},      {60000, "1:00.00"},    {754321, "12:34.32"},
        {3600000, "60:00.00"}, {INT32_MIN, "0.00"}, {INT32_MAX, "35791:23.64"},
    };
    for (const auto& [time, text] : cases) {
        EXPECT_EQ(ZLProjectTimeManager::displayStringForTimeInMS(time), QString::fromLatin1(text)) << time;
    }
}

// A round of calls honours removals at once but leaves additions for the next round.
TEST_F(ZLProjectTimeManagerTest, ListenersMayChangeTheTablesWhileTheyAreCalled)
{
    auto second = std::make_shared<RecordingListener>(QStringLiteral("M"), &log);
    auto late = std::make_shared<RecordingListener>(QStringLiteral("N"), &log);
    manager->addPlayheadTimeListener(second);
    // The first listener removes itself and the second, and adds a third, from inside its call.
    listener->onPlayhead = [&] {
        manager->removePlayheadTimeListener(listener.get());
        manager->removePlayheadTimeListener(second.get());
        manager->addPlayheadTimeListener(late);
        listener->onPlayhead = nullptr;
    };
    manager->setPlayheadPositionInMS(10);
    // M was in the table when the round began but was removed before its turn, and N was added too
    // late for this round, so L alone is heard.
    EXPECT_EQ(log, QStringList{"L playhead 10"});

    log.clear();
    manager->setPlayheadPositionInMS(20);
    EXPECT_EQ(log, QStringList{"N playhead 20"});
}

TEST_F(ZLProjectTimeManagerTest, TablesAreSetsOfWeakEntries)
{
    manager->addPlayheadTimeListener(listener);   // already there: changes nothing
    auto minimal = std::make_shared<MinimalPlayheadListener>();
    manager->addPlayheadTimeListener(minimal);
    {
        // The listener dies at the closing brace while both tables still have its entry, and the
        // calls below must pass over it.
        auto shortLived = std::make_shared<RecordingListener>(QStringLiteral("S"), &log);
        manager->addPlayheadTimeListener(shortLived);
        manager->addZoomTimeListener(shortLived);
    }
    manager->setPlayheadPositionInMS(10);
    manager->setZoomInPointsPerMillisecond(1.0f);
    // One line for the playhead, although L was added twice, and nothing from S.
    EXPECT_EQ(log, QStringList({"L playhead 10", "L zoom"}));
    EXPECT_EQ(minimal->updates, 1);

    // A listener without the optional progress callback is still safe to tick.
    manager->setPlayback(true);
    tickLink();
    EXPECT_EQ(minimal->updates, 1);

    log.clear();
    // Empties all three tables: the playhead, zoom and playback calls that follow leave no line.
    manager->removeAllListeners();
    manager->setPlayheadPositionInMS(30);
    manager->setZoomInPointsPerMillisecond(1.0f);
    manager->setPlayback(false);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_EQ(minimal->updates, 1);
}

// Invalidating ends the ticks for good, and starting playback again does not revive them. Playing
// and stopping still work and are still reported.
TEST_F(ZLProjectTimeManagerTest, InvalidatingTheDisplayLinkEndsTheProgressReports)
{
    manager->setPlayback(true);
    // The host has not moved, so this tick reports time 0.
    tickLink();
    manager->invalidateDisplayLink();
    manager->setPlayback(false);
    manager->setPlayback(true);
    tickLink();
    EXPECT_EQ(log, QStringList({"L playing", "L advanced 0", "L stopped", "L playing"}));
}

// The setter may be called from another thread because it only queues the change, and the clock is
// touched when the main queue runs.
TEST_F(ZLProjectTimeManagerTest, APlayerItemIsHandedToTheClockOnTheMainQueue)
{
    manager->setPlayheadPositionInMS(3000);
    std::thread worker([&] {
        manager->setAVPlayerItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(5000)));
    });
    // After the join the call has surely returned, so the old duration below shows that the item
    // is still waiting in the queue.
    worker.join();
    EXPECT_EQ(clock->currentItem()->duration, platform::MediaTime::fromMilliseconds(240000));
    testsupport::pumpEvents();
    EXPECT_EQ(clock->currentItem()->duration, platform::MediaTime::fromMilliseconds(5000));

    // A manager that is gone before the queue runs leaves the clock alone.
    manager->setAVPlayerItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(9000)));
    // Drops the manager while its change is still queued, so the queued work must notice that the
    // manager is gone.
    manager.reset();
    testsupport::pumpEvents();
    EXPECT_EQ(clock->currentItem()->duration, platform::MediaTime::fromMilliseconds(5000));
}

// The document's wiring: the composition manager's timing player is the time manager's clock,
// and the model reads the visual time through the document.
class WiredDocument : public ZaltroDocument {
public:
    class Composition : public ZLCompositionManager {
    public:
        using ZLCompositionManager::ZLCompositionManager;
        void canvasVideoDidChange() override {}
    };

    // The host goes to the composition, whose timing player is then given to the time manager.
    // Both members are built before the constructor body runs, so the wiring finds them ready.
    explicit WiredDocument(std::shared_ptr<const platform::HostTimeSource> host)
        : m_composition(std::make_shared<Composition>(std::move(host)))
    {
        m_timeManager->setTimingPlayer(m_composition->timingPlayer());
    }
    std::shared_ptr<ZLProject> project() const override { return nullptr; }
    QString projectName() const override { return {}; }
    std::shared_ptr<ZLKeyframeManager> keyframeManager() const override { return nullptr; }
    std::shared_ptr<ZLCompositionManager> compositionManager() const override { return m_composition; }
    // The document's visual time is asked for through this accessor, which is why overriding it is
    // enough to test a document without a manager.
    std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return m_timeManager; }
    void markProjectAsNeedsSave() override {}

    std::shared_ptr<Composition> m_composition;
    std::shared_ptr<ZLProjectTimeManager> m_timeManager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
};

TEST(ZLProjectTimeManagerDocumentTest, TheDocumentShowsTheTimeOfTheCompositionClock)
{
    auto host = std::make_shared<platform::ManualHostClock>();
    WiredDocument document(host);
    const std::shared_ptr<platform::PlayerClock> clock = document.compositionManager()->timingPlayer();
    EXPECT_EQ(clock->currentItem()->duration, platform::MediaTime::fromMilliseconds(240000));
    ZLProjectTimeManager& manager = *document.timeManager();

    manager.setPlayheadPositionInMS(2000);
    EXPECT_EQ(document.visualTimeInMS(), 2000);
    manager.setPlayback(true);
    // 2000 plus 1500 gives 3500. No tick is needed, since the visual time is read from the clock
    // when asked for.
    host->advanceMilliseconds(1500);
    EXPECT_EQ(document.visualTimeInMS(), 3500);
    host->advanceMilliseconds(300000);   // the clock stops at the end of the blank track
    EXPECT_EQ(document.visualTimeInMS(), 240000);
    manager.setPlayback(false);
    manager.setUsingSkimbar(true);
    manager.setSkimPositionInMS(800);
    EXPECT_EQ(document.visualTimeInMS(), 800);
    // The skim moved the composition's own clock, so the manager has no separate copy of it.
    EXPECT_EQ(clock->currentTimeInMilliseconds(), 800);
}

TEST(ZLProjectTimeManagerDocumentTest, ADocumentWithoutATimeManagerShowsTimeZero)
{
    class Bare : public WiredDocument {
    public:
        using WiredDocument::WiredDocument;
        // The base class still creates its manager, but the document gets null from the accessor
        // and must answer 0 without using it.
        std::shared_ptr<ZLProjectTimeManager> timeManager() const override { return nullptr; }
    };
    Bare document(std::make_shared<platform::ManualHostClock>());
    EXPECT_EQ(document.visualTimeInMS(), 0);
}

} // namespace
