/*
 * Drives a display link in two ways: in manual mode the test makes each tick itself, otherwise a
 * timer thread counts frames at the given interval. In both, a tick only queues a call, which
 * reaches the callback when the main thread runs its event loop, so the tests pump events before
 * they look at what was recorded. Ticks waiting for the same pump merge into one that carries the
 * latest frame. Stopping, restarting, invalidating or destroying the link drops the waiting one.
 */
#include "platform/foundation/DisplayLink.h"

#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using platform::DisplayLink;
using namespace std::chrono_literals;

namespace {

// The callback keeps a pointer to this recorder, so it must stay in place and outlive the link;
// the tests declare it before the link, which is then destroyed first.
struct Recorder {
    std::vector<DisplayLink::Tick> ticks;
    bool allOnMainThread = true;

    DisplayLink::Callback callback()
    {
        return [this](const DisplayLink::Tick& tick) {
            // One call on another thread turns this false for good. It stays true if no tick
            // arrives.
            allOnMainThread = allOnMainThread && QThread::currentThread() == QCoreApplication::instance()->thread();
            ticks.push_back(tick);
        };
    }
    std::vector<int64_t> frames() const
    {
        std::vector<int64_t> result;
        for (const DisplayLink::Tick& tick : ticks)
            result.push_back(tick.frame);
        return result;
    }
};

// One step of a manual-mode script: an operation, then the frames delivered so far.
enum class Op { Tick, Pump, Start, Stop, Invalidate };

// Keeps the main thread away from its event loop until the timer thread has counted `frames`
// frames since the link started (a loaded machine may take long for them); answers the count.
int64_t busyUntilFrames(const DisplayLink& link, int64_t frames)
{
    // After ten seconds the wait gives up, so the answer can be below the frames asked for.
    const QDeadlineTimer busyUntil(10000);
    while (link.frameCount() < frames && !busyUntil.hasExpired())
        QThread::msleep(1);
    return link.frameCount();
}

// Delivered frames and the frame count are expected separately, since merged or dropped ticks
// still count.
struct ManualCase {
    const char* name;
    std::vector<Op> ops;
    std::vector<int64_t> delivered;
    int64_t frameCount;
};

} // namespace

TEST(DisplayLinkTest, ManualScripts)
{
    // Three ticks before a pump bring the count to 3 and give one call with frame 3; the next tick
    // and pump give frame 4. So {3, 4} is delivered while the count is 4.
    const std::vector<ManualCase> cases = {
        {"paused link counts and calls nothing", {Op::Tick, Op::Tick, Op::Pump}, {}, 0},
        {"one tick per pump", {Op::Start, Op::Tick, Op::Pump, Op::Tick, Op::Pump}, {1, 2}, 2},
        {"ticks before a pump coalesce into the latest frame",
         {Op::Start, Op::Tick, Op::Tick, Op::Tick, Op::Pump, Op::Tick, Op::Pump}, {3, 4}, 4},
        {"stop drops the waiting tick", {Op::Start, Op::Tick, Op::Stop, Op::Pump, Op::Tick, Op::Pump}, {}, 1},
        {"start restarts the frame count",
         {Op::Start, Op::Tick, Op::Tick, Op::Pump, Op::Stop, Op::Start, Op::Tick, Op::Pump}, {2, 1}, 1},
        {"a tick queued before a restart is not delivered", {Op::Start, Op::Tick, Op::Stop, Op::Start, Op::Pump}, {}, 0},
        {"a second start while running restarts the count",
         {Op::Start, Op::Tick, Op::Tick, Op::Start, Op::Tick, Op::Pump}, {1}, 1},
        {"invalidate stops for good: frames are counted, nobody is called",
         {Op::Start, Op::Tick, Op::Pump, Op::Invalidate, Op::Tick, Op::Start, Op::Tick, Op::Tick, Op::Pump}, {1}, 2},
        {"invalidate drops the waiting tick", {Op::Start, Op::Tick, Op::Invalidate, Op::Pump}, {}, 1},
    };
    for (const ManualCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder recorder;
        DisplayLink link(recorder.callback(), 10ms, DisplayLink::Mode::Manual);
        EXPECT_TRUE(link.isPaused());
        for (Op op : c.ops) {
            switch (op) {
            case Op::Tick: link.tick(); break;
            case Op::Pump: testsupport::pumpEvents(); break;
            case Op::Start: link.start(); break;
            case Op::Stop: link.stop(); break;
            case Op::Invalidate: link.invalidate(); break;
            }
        }
        // One more pump after the script, so that a call still queued would show up as an extra
        // frame.
        testsupport::pumpEvents();
        EXPECT_EQ(recorder.frames(), c.delivered);
        EXPECT_EQ(link.frameCount(), c.frameCount);
        EXPECT_TRUE(recorder.allOnMainThread);
    }
}

TEST(DisplayLinkTest, ManualTimestampsFollowTheInterval)
{
    Recorder recorder;
    DisplayLink link(recorder.callback(), 20ms, DisplayLink::Mode::Manual);
    link.start();
    for (int i = 0; i < 3; ++i) {
        link.tick();
        testsupport::pumpEvents();
    }
    ASSERT_EQ(recorder.ticks.size(), 3u);
    // Manual timestamps are the frame times the interval, not clock time: frame 1 gives 1 x 0.02
    // s, frame 3 gives 0.06 s.
    EXPECT_DOUBLE_EQ(recorder.ticks[0].timestamp, 0.02);
    EXPECT_DOUBLE_EQ(recorder.ticks[2].timestamp, 0.06);
}

TEST(DisplayLinkTest, PausedStateAndIntervalFallback)
{
    DisplayLink link({}, 0ns, DisplayLink::Mode::Manual);
    EXPECT_EQ(link.interval(), DisplayLink::defaultInterval());
    // A second divided by the rate, in whole nanoseconds: 1,000,000,000 / 120 is 8,333,333.3,
    // which becomes 8,333,333.
    EXPECT_EQ(DisplayLink::intervalForRefreshRate(120), 8'333'333ns);
    EXPECT_EQ(DisplayLink::intervalForRefreshRate(59.94), 16'683'350ns);
    // None of these rates gives a usable period: zero would divide by zero, and an infinite rate
    // would leave an interval of zero.
    for (double rate : {0.0, -60.0, double(NAN), double(INFINITY)}) {
        EXPECT_EQ(DisplayLink::intervalForRefreshRate(rate), DisplayLink::defaultInterval()) << rate;
    }
    EXPECT_TRUE(link.isPaused());
    link.setPaused(false);
    EXPECT_FALSE(link.isPaused());
    link.setPaused(true);
    EXPECT_TRUE(link.isPaused());
    // A link without a callback ticks harmlessly.
    link.start();
    link.tick();
    testsupport::pumpEvents();
    EXPECT_EQ(link.frameCount(), 1);
    EXPECT_FALSE(link.isValid());
}

TEST(DisplayLinkTest, DestroyedWithATickQueuedCallsNobody)
{
    // The callback's captured object dies with the link: a late call would touch freed memory.
    auto calls = std::make_unique<int>(0);
    {
        DisplayLink link([counter = calls.get()](const DisplayLink::Tick&) { ++*counter; }, 10ms,
                         DisplayLink::Mode::Manual);
        link.start();
        link.tick();
    }
    testsupport::pumpEvents();
    EXPECT_EQ(*calls, 0);

    auto timerCalls = std::make_shared<int>(0);
    {
        DisplayLink link([timerCalls](const DisplayLink::Tick&) { ++*timerCalls; }, 1ms);
        link.start();
        // Waiting without running the event loop is what keeps the tick queued until the link is
        // destroyed.
        busyUntilFrames(link, 2);   // a tick is now queued on the main thread
    }
    testsupport::pumpEvents();
    EXPECT_EQ(*timerCalls, 0);
    // The callback holds the second reference, so a count of 1 shows that it was destroyed too.
    EXPECT_EQ(timerCalls.use_count(), 1) << "queued ticks released the callback";
}

TEST(DisplayLinkTest, CallbackMayDestroyItsOwnLink)
{
    // The callback owns (through the test) the link that calls it.
    std::unique_ptr<DisplayLink> self;
    int selfCalls = 0;
    // The reset destroys the link while its own callback is still running, so the link must not
    // touch its members after the call returns.
    self = std::make_unique<DisplayLink>(
        [&](const DisplayLink::Tick&) {
            ++selfCalls;
            self.reset();
        },
        1ms);
    self->start();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return selfCalls > 0; }));
    // A second call still queued for the destroyed link would run here and raise the count to 2.
    testsupport::pumpEvents();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(self, nullptr);
}

TEST(DisplayLinkTest, TimerTicksOnTheMainThreadWithRisingFrames)
{
    Recorder recorder;
    DisplayLink link(recorder.callback(), 2ms);
    EXPECT_FALSE(testsupport::pumpEventsUntil([&] { return !recorder.ticks.empty(); }, 50))
        << "a new link calls nothing until started";
    link.start();
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return recorder.ticks.size() >= 5; }));
    link.stop();
    testsupport::pumpEvents();
    const size_t afterStop = recorder.ticks.size();
    EXPECT_TRUE(recorder.allOnMainThread);
    for (size_t i = 1; i < recorder.ticks.size(); ++i) {
        // Greater, not one more: frames merged while the main thread was late leave gaps, such as
        // 1, 2, 4.
        EXPECT_GT(recorder.ticks[i].frame, recorder.ticks[i - 1].frame);
        EXPECT_GT(recorder.ticks[i].timestamp, recorder.ticks[i - 1].timestamp);
    }
    QThread::msleep(20);
    testsupport::pumpEvents();
    EXPECT_EQ(recorder.ticks.size(), afterStop) << "a stopped link keeps quiet";
}

TEST(DisplayLinkTest, BusyMainThreadGetsOneTickNotABacklog)
{
    Recorder recorder;
    DisplayLink link(recorder.callback(), 1ms);
    link.start();
    // The main thread stays busy (no events) while the timer keeps counting.
    const int64_t countedWhileBusy = busyUntilFrames(link, 20);
    // The stop has to come before the pump, which would otherwise deliver the waiting tick.
    link.stop();
    testsupport::pumpEvents();
    EXPECT_GE(countedWhileBusy, 20);
    EXPECT_TRUE(recorder.ticks.empty()) << "stop drops the waiting tick";

    // Starting again resets the count, so the next wait sees ten new frames and not the twenty
    // from before.
    link.start();
    ASSERT_GE(busyUntilFrames(link, 10), 10);
    QCoreApplication::processEvents();   // one turn of the event loop
    // The loop turn may also deliver a tick that arrived while it ran, never the backlog.
    ASSERT_GE(recorder.ticks.size(), 1u);
    EXPECT_LE(recorder.ticks.size(), 2u);
    // The merged tick carries the latest frame; a frame below 10 would mean that an older one was
    // kept.
    EXPECT_GE(recorder.ticks[0].frame, 10);
    link.stop();
}
