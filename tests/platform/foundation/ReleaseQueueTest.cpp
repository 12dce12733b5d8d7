// The main thread's release queue: what it holds goes in later turns of the event loop, a slice per
// turn, oldest first, on the main thread; what a release hands on goes in a later slice;
// releaseAll() and the end of the queue let go of everything.
#include "platform/foundation/ReleaseQueue.h"

#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using platform::ReleaseQueue;

namespace {

// Counts the objects let go of, in order, and whether each went on the main thread.
struct Releases {
    std::vector<int> order;
    int offMainThread = 0;
};

struct Tracked {
    Releases& releases;
    int number;
    ~Tracked()
    {
        releases.order.push_back(number);
        if (!platform::dispatch::isMainThread())
            ++releases.offMainThread;
    }
};

// On release, hands `handedOn` more objects to the queue (an element whose children it held last).
struct HandsOn {
    ReleaseQueue& queue;
    Releases& releases;
    int handedOn;
    ~HandsOn()
    {
        for (int i = 0; i < handedOn; ++i)
            queue.hold(std::make_shared<Tracked>(releases, 100 + i));
    }
};

void holdNumbered(ReleaseQueue& queue, Releases& releases, int count)
{
    for (int i = 0; i < count; ++i)
        queue.hold(std::make_shared<Tracked>(releases, i));
}

// One turn of the event loop.
void turn() { QCoreApplication::processEvents(); }

} // namespace

// A slice tears down releasedPerTurn() objects that the queue held last; references that others
// still share (here the test's own) count for less: kSharedPerTornDown of them for one teardown.
TEST(ReleaseQueue, LetsGoInLaterTurnsASliceAtATimeOldestFirst)
{
    static_assert(ReleaseQueue::kSharedPerTornDown == 8);
    struct Case {
        int heldLast;   // handed over first, held by the queue alone
        int shared;     // handed over after them, also held by the test
        std::size_t perTurn;
        std::vector<std::size_t> leftAfterEachTurn;
    };
    const Case cases[] = {
        {5, 0, 2, {3, 1, 0}},
        {4, 0, 4, {0}},
        {2500, 0, 1000, {1500, 500, 0}},
        {1, 0, 0, {0}},   // at least one per turn
        {0, 20, 1, {12, 4, 0}},
        {3, 20, 2, {21, 5, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.heldLast << " held last, " << c.shared << " shared, " << c.perTurn << " per turn");
        Releases releases;
        ReleaseQueue queue(c.perTurn);
        holdNumbered(queue, releases, c.heldLast);
        std::vector<std::shared_ptr<Tracked>> kept;
        for (int i = 0; i < c.shared; ++i) {
            kept.push_back(std::make_shared<Tracked>(releases, 1000 + i));
            queue.hold(kept.back());
        }
        const std::size_t handedOver = std::size_t(c.heldLast + c.shared);
        EXPECT_EQ(queue.size(), handedOver);
        EXPECT_TRUE(releases.order.empty()) << "nothing goes in the turn that hands it over";
        for (const std::size_t left : c.leftAfterEachTurn) {
            turn();
            EXPECT_EQ(queue.size(), left);
            EXPECT_EQ(releases.order.size(), std::min<std::size_t>(handedOver - left, std::size_t(c.heldLast)));
        }
        turn();
        ASSERT_EQ(releases.order.size(), std::size_t(c.heldLast));
        for (int i = 0; i < c.heldLast; ++i)
            ASSERT_EQ(releases.order[std::size_t(i)], i);
        for (const auto& object : kept)
            EXPECT_EQ(object.use_count(), 1);
        EXPECT_EQ(releases.offMainThread, 0);
    }
}

TEST(ReleaseQueue, WhatAReleaseHandsOnGoesInALaterSlice)
{
    Releases releases;
    ReleaseQueue queue(2);
    queue.hold(std::make_shared<HandsOn>(queue, releases, 3));
    queue.hold(std::make_shared<Tracked>(releases, 1));
    turn();
    EXPECT_EQ(releases.order, (std::vector<int>{1}));
    EXPECT_EQ(queue.size(), 3u);
    turn();
    EXPECT_EQ(releases.order, (std::vector<int>{1, 100, 101}));
    turn();
    EXPECT_EQ(releases.order, (std::vector<int>{1, 100, 101, 102}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(ReleaseQueue, ReleaseAllAndTheQueuesEndLetGoOfEverything)
{
    for (const bool byReleaseAll : {true, false}) {
        SCOPED_TRACE(byReleaseAll ? "releaseAll" : "end of the queue");
        Releases releases;
        {
            ReleaseQueue queue(1);
            queue.hold(std::make_shared<HandsOn>(queue, releases, 2));
            holdNumbered(queue, releases, 3);
            if (byReleaseAll) {
                queue.releaseAll();
                EXPECT_EQ(queue.size(), 0u);
                EXPECT_EQ(releases.order, (std::vector<int>{0, 1, 2, 100, 101}));
            }
        }
        EXPECT_EQ(releases.order, (std::vector<int>{0, 1, 2, 100, 101}));
        turn();   // a slice scheduled before the end finds nothing, and no queue
        EXPECT_EQ(releases.order.size(), 5u);
    }
}

// Off the main thread nothing is kept (what is handed over goes at once, there), and what the main
// thread handed over never goes there: releaseAll() from another thread leaves it to the main thread.
TEST(ReleaseQueue, OffTheMainThreadNothingIsKeptAndNothingKeptGoes)
{
    Releases releases;
    ReleaseQueue queue;
    std::thread([&] { queue.hold(std::make_shared<Tracked>(releases, 7)); }).join();
    EXPECT_EQ(releases.order, (std::vector<int>{7}));
    EXPECT_EQ(releases.offMainThread, 1);
    EXPECT_EQ(queue.size(), 0u);

    queue.hold(std::make_shared<Tracked>(releases, 8));
    std::thread([&] { queue.releaseAll(); }).join();
    EXPECT_EQ(queue.size(), 1u);
    turn();
    EXPECT_EQ(releases.order, (std::vector<int>{7, 8}));
    EXPECT_EQ(releases.offMainThread, 1);
}
