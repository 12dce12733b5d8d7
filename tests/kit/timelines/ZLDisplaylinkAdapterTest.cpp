/*
 * Drives a display-link adapter frame by frame and checks when its target is called. The fixture
 * builds the adapter in manual mode, so a frame comes when a test ticks the internal link, and the
 * event loop must then be pumped for the call to reach the target. The tests cover pausing, the
 * frame interval, the frame count between calls, invalidation and a target that has been
 * destroyed. A last test without the fixture lets the adapter's own timer run and waits for calls
 * on the main thread.
 */
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

struct CountingTarget {
    void fire()
    {
        ++calls;
        // Sticky: one call off the main thread leaves this false for good. It starts out true, so
        // it proves something only together with a call count above 0.
        onMainThread = onMainThread && platform::dispatch::isMainThread();
    }
    int calls = 0;
    bool onMainThread = true;
};

class ZLDisplaylinkAdapterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        target = std::make_shared<CountingTarget>();
        adapter = ZLDisplaylinkAdapter::displayLinkWithTarget(target, &CountingTarget::fire,
                                                              platform::DisplayLink::Mode::Manual);
    }

    // One display frame at a time, each delivered before the next.
    void frames(int count)
    {
        // Pumping inside the loop keeps ticks from merging; the coalescing test ticks without it
        // on purpose.
        for (int i = 0; i < count; ++i) {
            adapter->internalDisplayLink().tick();
            testsupport::pumpEvents();
        }
    }

    std::shared_ptr<CountingTarget> target;
    std::shared_ptr<ZLDisplaylinkAdapter> adapter;
};

TEST_F(ZLDisplaylinkAdapterTest, ANewAdapterIsPausedAndCallsNothingUntilUnpaused)
{
    EXPECT_TRUE(adapter->isPaused());
    EXPECT_EQ(adapter->frameInterval(), 1);
    frames(3);
    EXPECT_EQ(target->calls, 0);

    adapter->setPaused(false);
    EXPECT_FALSE(adapter->isPaused());
    frames(3);
    EXPECT_EQ(target->calls, 3);
    EXPECT_TRUE(target->onMainThread);

    adapter->setPaused(true);
    EXPECT_TRUE(adapter->isPaused());
    frames(3);
    EXPECT_EQ(target->calls, 3);
}

TEST_F(ZLDisplaylinkAdapterTest, TheTargetIsCalledOnEveryIntervalthFrame)
{
    struct Case {
        int64_t interval;
        int frames;
        int expectedCalls;
    };
    // A call falls on every full interval: 8 frames at interval 3 call on frames 3 and 6, hence 2.
    // Intervals of 0 and below call nothing.
    const Case cases[] = {{1, 9, 9}, {3, 9, 3}, {3, 8, 2}, {4, 3, 0}, {0, 9, 0}, {-2, 9, 0}};
    for (const Case& c : cases) {
        // A new target and adapter for each row, so calls and frame count start from 0 again.
        SetUp();
        adapter->setFrameInterval(c.interval);
        adapter->setPaused(false);
        frames(c.frames);
        EXPECT_EQ(target->calls, c.expectedCalls) << "interval " << c.interval << ", frames " << c.frames;
    }
}

TEST_F(ZLDisplaylinkAdapterTest, UnpausingRestartsTheFrameCount)
{
    adapter->setFrameInterval(3);
    adapter->setPaused(false);
    frames(2);
    adapter->setPaused(true);
    adapter->setPaused(false);
    // The two frames before the pause are forgotten. Had they counted, the next single frame would
    // have completed the interval of 3.
    EXPECT_EQ(adapter->internalFrameCount(), 0);
    frames(2);
    EXPECT_EQ(target->calls, 0);
    frames(1);
    EXPECT_EQ(target->calls, 1);

    // A second unpause of a running link restarts the count as well.
    frames(2);
    // The count stood at 2 after the call. Restarted, it reaches 2 again in the next two frames,
    // one short of a second call.
    adapter->setPaused(false);
    frames(2);
    EXPECT_EQ(target->calls, 1);
}

TEST_F(ZLDisplaylinkAdapterTest, FramesThatCoalesceCallTheTargetOnceWithoutABacklog)
{
    adapter->setFrameInterval(3);
    adapter->setPaused(false);
    // Five ticks are one full interval of 3 and a remainder of 2. The remainder is kept, so one
    // more frame completes the next interval.
    for (int i = 0; i < 5; ++i)
        adapter->internalDisplayLink().tick();
    testsupport::pumpEvents();
    EXPECT_EQ(target->calls, 1);
    EXPECT_EQ(adapter->internalFrameCount(), 2);
    frames(1);
    EXPECT_EQ(target->calls, 2);
}

TEST_F(ZLDisplaylinkAdapterTest, AfterInvalidateTheLinkRunsButCallsNobody)
{
    adapter->setPaused(false);
    frames(1);
    adapter->invalidate();
    EXPECT_TRUE(adapter->isPaused());
    // Unpausing works after invalidation, but the target stays dropped: the one call counted below
    // dates from before it.
    adapter->setPaused(false);
    EXPECT_FALSE(adapter->isPaused());
    frames(3);
    EXPECT_EQ(target->calls, 1);
}

TEST_F(ZLDisplaylinkAdapterTest, ATargetThatIsGoneIsNoLongerCalled)
{
    adapter->setPaused(false);
    frames(1);
    // The fixture's pointer is the last owner, so expiry right after the reset shows that the
    // adapter holds no strong reference.
    std::weak_ptr<CountingTarget> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired());
    frames(2);   // must neither crash nor keep the target alive
    EXPECT_TRUE(weak.expired());
}

TEST_F(ZLDisplaylinkAdapterTest, RunLoopCallsAndTimestampOnlyWarn)
{
    platform::console::Capture capture;
    adapter->addToRunLoop();
    EXPECT_TRUE(adapter->isPaused());
    adapter->setPaused(false);
    adapter->addToRunLoop();
    EXPECT_FALSE(adapter->isPaused());
    adapter->removeFromRunLoop();
    EXPECT_FALSE(adapter->isPaused());
    EXPECT_EQ(adapter->timestamp(), 0.0);
    EXPECT_EQ(capture.lines(),
              QStringList({"Warning method is not implemented: -[ZLDisplaylinkAdapter removeFromRunLoop:forMode:]",
                           "Warning method is not implemented: -[ZLDisplaylinkAdapter timestamp]"}));
    EXPECT_NEAR(adapter->duration(), 1.0 / 60.0, 1e-6);
}

TEST(ZLDisplaylinkAdapterTimerTest, TheTimerThreadCallsTheTargetOnTheMainThread)
{
    auto target = std::make_shared<CountingTarget>();
    auto adapter = ZLDisplaylinkAdapter::displayLinkWithTarget(target, &CountingTarget::fire);
    adapter->setPaused(false);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return target->calls >= 3; }, 3000));
    EXPECT_TRUE(target->onMainThread);
    adapter->invalidate();
    const int calls = target->calls;
    // The predicate is never true, so pumping goes on to its limit and a late frame would have
    // time to raise the count.
    testsupport::pumpEventsUntil([] { return false; }, 100);
    EXPECT_EQ(target->calls, calls);
}

} // namespace
