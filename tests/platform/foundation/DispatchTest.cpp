#include "platform/foundation/Dispatch.h"

#include "platform/foundation/Cancellation.h"

#include "tests/support/TestSupport.h"

#include <QMutex>
#include <QMutexLocker>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <numeric>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace dispatch = platform::dispatch;

namespace {

TEST(Dispatch, TellsTheMainThreadFromWorkers)
{
    EXPECT_TRUE(dispatch::isMainThread());
    bool onWorker = true;
    std::thread worker([&] { onWorker = dispatch::isMainThread(); });
    worker.join();
    EXPECT_FALSE(onWorker);
}

TEST(Dispatch, PerformOnMainWithWaitOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    dispatch::performOnMain([&] { ran = true; }, true);
    EXPECT_TRUE(ran);
}

TEST(Dispatch, PerformOnMainFromAWorkerWaitsUntilTheMainThreadRanIt)
{
    std::atomic<bool> ranOnMain = false;
    std::atomic<bool> workerReturned = false;
    std::atomic<bool> ranBeforeReturn = false;
    std::thread worker([&] {
        dispatch::performOnMain([&] { ranOnMain = dispatch::isMainThread(); }, true);
        ranBeforeReturn = ranOnMain.load();
        workerReturned = true;
    });
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return workerReturned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(ranBeforeReturn);
}

TEST(Dispatch, PerformOnMainFromAWorkerWithoutWaitReturnsFirst)
{
    std::atomic<bool> ran = false;
    std::thread worker([&] { dispatch::performOnMain([&] { ran = dispatch::isMainThread(); }, false); });
    worker.join();   // returned without the main thread having run anything
    EXPECT_FALSE(ran);
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ran.load(); }));
}

TEST(Dispatch, MainAsyncIsQueuedEvenOnTheMainThreadAndKeepsOrder)
{
    QStringList order;
    dispatch::mainAsync([&] { order << "first"; });
    dispatch::performOnMain([&] { order << "second"; }, false);
    dispatch::mainAsync([&] { order << "third"; });
    order << "caller";
    testsupport::pumpEventsUntil([&] { return order.size() == 4; });
    EXPECT_EQ(order, (QStringList{"caller", "first", "second", "third"}));
}

TEST(Dispatch, GlobalAsyncRunsOffTheMainThread)
{
    std::atomic<int> state = 0;   // 1: ran on a worker, 2: ran on main
    dispatch::globalAsync([&] { state = dispatch::isMainThread() ? 2 : 1; });
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return state.load() != 0; }));
    EXPECT_EQ(state.load(), 1);
}

TEST(SerialQueue, RunsTasksOneAtATimeInOrder)
{
    std::vector<int> order;
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    {
        dispatch::SerialQueue queue("render");
        EXPECT_EQ(queue.label(), "render");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                if (++running > 1)
                    overlapped = true;
                if (i % 10 == 0)
                    QThread::msleep(2);
                order.push_back(i);   // only this queue writes; the destructor waits
                --running;
            });
        }
        int seenBySync = -1;
        queue.sync([&] { seenBySync = int(order.size()); });
        EXPECT_EQ(seenBySync, 50);
        for (int i = 50; i < 60; ++i)
            queue.async([&, i] { order.push_back(i); });
    }
    std::vector<int> expected(60);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(order, expected);
    EXPECT_FALSE(overlapped);
}

TEST(SerialQueue, SyncFromInsideItsOwnTaskDoesNotDeadlock)
{
    dispatch::SerialQueue queue("nested");
    bool innerRan = false;
    queue.sync([&] { queue.sync([&] { innerRan = true; }); });
    EXPECT_TRUE(innerRan);
}

TEST(DispatchGroup, NotifiesOnTheMainThreadOnceAllWorkIsDone)
{
    dispatch::Group group;
    std::atomic<int> done = 0;
    for (int i = 0; i < 8; ++i) {
        group.async([&] {
            QThread::msleep(5);
            ++done;
        });
    }
    group.enter();   // work tracked by hand
    std::thread manual([group]() mutable {
        QThread::msleep(20);
        group.leave();
    });

    int doneWhenNotified = -1;
    bool notifiedOnMain = false;
    group.notify([&] {
        doneWhenNotified = done.load();
        notifiedOnMain = dispatch::isMainThread();
    });
    EXPECT_TRUE(group.wait(5000));
    manual.join();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return doneWhenNotified >= 0; }));
    EXPECT_EQ(doneWhenNotified, 8);
    EXPECT_TRUE(notifiedOnMain);
}

TEST(DispatchGroup, WaitTimesOutWhileWorkIsPendingAndNotifyOnAnEmptyGroupStillRuns)
{
    dispatch::Group group;
    EXPECT_TRUE(group.wait(0));
    group.enter();
    EXPECT_FALSE(group.wait(20));
    group.leave();
    group.leave();   // unmatched: ignored
    EXPECT_TRUE(group.wait(0));

    bool notified = false;
    group.notify([&] { notified = true; });
    EXPECT_FALSE(notified);   // queued, never called inline
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return notified; }));
}

} // namespace

// A worker that waits for the main thread gives up once it is cancelled while the main thread is
// busy: the call never runs later. Uncancelled, it runs and the worker sees it ran.
TEST(Dispatch, PerformOnMainUnlessCancelledGivesUpOnlyBeforeTheCallBegins)
{
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel ? "cancelled" : "not cancelled");
        std::atomic<bool> cancelled = false;
        std::atomic<bool> ran = false;
        std::atomic<int> answer = -1;
        std::thread worker([&] {
            answer = dispatch::performOnMainUnlessCancelled([&] { ran = dispatch::isMainThread(); },
                                                            [&] { return cancelled.load(); })
                ? 1
                : 0;
        });
        if (cancel) {
            // The main thread does not take the call until the worker has given up.
            cancelled = true;
            worker.join();
            testsupport::pumpEvents();
        } else {
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return answer.load() != -1; }));
            worker.join();
        }
        EXPECT_EQ(answer.load(), cancel ? 0 : 1);
        EXPECT_EQ(ran.load(), !cancel);
    }
}

// Jobs run on threads of their own: as many wait at once as are started, with the shared pool at
// one thread busy, and each still gets its thread.
TEST(Dispatch, JobsNeverWaitForAThreadOfTheSharedPool)
{
    QThreadPool* shared = QThreadPool::globalInstance();
    const int sharedThreads = shared->maxThreadCount();
    shared->setMaxThreadCount(1);
    std::atomic<bool> release = false;
    shared->start([&] {
        while (!release.load())
            QThread::msleep(1);
    });
    constexpr int kJobs = 6;
    std::atomic<int> waiting = 0;
    for (int i = 0; i < kJobs; ++i) {
        dispatch::jobAsync([&] {
            ++waiting;
            while (!release.load() && waiting.load() < kJobs)
                QThread::msleep(1);
        });
    }
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return waiting.load() == kJobs; }, 10000));
    release = true;
    EXPECT_TRUE(dispatch::waitForJobs(10000));
    shared->waitForDone();
    shared->setMaxThreadCount(sharedThreads);
}

// A result that comes in time is answered (an error is thrown as it was), also from work that
// takes a while; one that does not is given up on while the work still runs, and the work goes on
// apart until it returns.
TEST(Dispatch, AResultWithinAPatienceIsAnsweredAndALateOneGivenUpOn)
{
    using namespace std::chrono_literals;
    // A patience far beyond what the work takes: the wait ends with the work.
    static constexpr auto kAmple = 60s;
    EXPECT_EQ(dispatch::resultWithin<int>(kAmple, [] { return 7; }), 7);
    EXPECT_EQ(dispatch::resultWithin<int>(kAmple, [] {
                  std::this_thread::sleep_for(50ms);
                  return 8;
              }),
              8);
    EXPECT_THROW(dispatch::resultWithin<int>(kAmple, []() -> int { throw std::runtime_error("unreadable"); }), std::runtime_error);

    // The work is held (as a read held by a disk that does not answer) until the caller has its
    // answer. A caller that waited for the work would wait for good: a watchdog then lets the
    // work go, and the work ends before the caller is answered.
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto ended = std::make_shared<std::promise<void>>();
    std::future<void> endedFuture = ended->get_future();
    std::promise<void> answered;
    std::thread watchdog([release, answeredFuture = answered.get_future()] {
        if (answeredFuture.wait_for(kAmple) != std::future_status::ready)
            *release = true;
    });
    const std::optional<QString> stuck = dispatch::resultWithin<QString>(150ms, [release, ended] {
        while (!*release)
            std::this_thread::sleep_for(1ms);
        ended->set_value();
        return QStringLiteral("late");
    });
    const bool workEndedFirst = endedFuture.wait_for(0s) == std::future_status::ready;
    answered.set_value();
    watchdog.join();
    EXPECT_FALSE(stuck.has_value());
    EXPECT_FALSE(workEndedFirst) << "the caller waited for the work instead of going on";
    *release = true;
    EXPECT_EQ(endedFuture.wait_for(kAmple), std::future_status::ready) << "the work ends on its own once it returns";
}

namespace {

// Calls queued to the main thread while a hold lives, from the main thread and from workers
// (one waiting for its call): none runs until the last hold ends, then all run once, in the
// order queued; calls not held (a queued Qt call) run meanwhile.
TEST(Dispatch, CallsQueuedToTheMainThreadWaitForTheHoldToEnd)
{
    std::vector<int> ran;
    std::atomic<bool> workerReturned = false;
    bool otherCallRan = false;
    std::thread waitingWorker;
    {
        const dispatch::MainQueueHold hold;
        EXPECT_TRUE(dispatch::MainQueueHold::isHolding());
        dispatch::mainAsync([&] { ran.push_back(1); });
        std::thread([&] { dispatch::performOnMain([&] { ran.push_back(2); }, false); }).join();
        waitingWorker = std::thread([&] {
            dispatch::performOnMain([&] { ran.push_back(3); }, true);
            workerReturned = true;
        });
        {
            const dispatch::MainQueueHold inner;
            QMetaObject::invokeMethod(qApp, [&] { otherCallRan = true; }, Qt::QueuedConnection);
            EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return otherCallRan; }));
        }
        testsupport::pumpEvents();
        EXPECT_TRUE(ran.empty());
        EXPECT_FALSE(workerReturned);
    }
    EXPECT_FALSE(dispatch::MainQueueHold::isHolding());
    dispatch::mainAsync([&] { ran.push_back(4); });
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ran.size() == 4; }));
    waitingWorker.join();
    EXPECT_TRUE(workerReturned);
    // The waiting worker's call may have been queued after the hold ended.
    ASSERT_EQ(ran.size(), 4u);
    EXPECT_EQ(ran[0], 1);
    EXPECT_EQ(ran[1], 2);
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

} // namespace

namespace {

// Work of each kind, queued before the application's end stops the background work, is asked to
// stop and waited for (each waits here until asked); work queued after it runs as usual. A job's
// own stop asks that job alone. Waiting for the main thread and a cancellable computation end too.
TEST(DispatchStop, StopAllWorkStopsAndWaitsForTheWorkQueuedBeforeIt)
{
    dispatch::SerialQueue queue(QStringLiteral("stopped queue"));
    struct Kind {
        const char* name;
        std::function<void(std::function<void()>)> queue;
    };
    const std::vector<Kind> kinds = {
        {"job", [](std::function<void()> fn) { dispatch::jobAsync(std::move(fn)); }},
        {"global pool", [](std::function<void()> fn) { dispatch::globalAsync(std::move(fn)); }},
        {"serial queue", [&queue](std::function<void()> fn) { queue.async(std::move(fn)); }},
    };
    std::atomic<int> began = 0;
    std::atomic<int> stopped = 0;
    const auto waitForTheStop = [&] {
        ++began;
        while (!dispatch::stopRequested())
            QThread::msleep(1);
        ++stopped;
    };
    for (const Kind& kind : kinds)
        kind.queue(waitForTheStop);
    // Waiting for the main thread, which is in stopAllWork by then: given up on.
    std::atomic<int> abandoned = 0;
    std::atomic<bool> mainStops = false;
    dispatch::jobAsync([&] {
        ++began;
        while (!mainStops.load())
            QThread::msleep(1);
        if (!dispatch::performOnMainUnlessCancelled([] {}, [] { return false; }))
            ++abandoned;
    });
    // A computation that stops at a cancel, under its job's own scope.
    std::atomic<int> cancelled = 0;
    dispatch::jobAsync([&] {
        const platform::CancellationScope scope([] { return false; });
        ++began;
        try {
            for (;;) {
                platform::throwIfCancelled();
                QThread::msleep(1);
            }
        } catch (const platform::Cancelled&) {
            ++cancelled;
        }
    });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return began.load() == int(kinds.size()) + 2; }, 10000));
    EXPECT_FALSE(dispatch::stopRequested()); // not on the main thread
    mainStops = true;
    EXPECT_TRUE(dispatch::stopAllWork(30000));
    EXPECT_EQ(stopped.load(), int(kinds.size()));
    EXPECT_EQ(abandoned.load(), 1);
    EXPECT_EQ(cancelled.load(), 1);

    // Work queued after the stop runs as usual; a job's own stop asks it alone.
    std::vector<std::shared_ptr<std::atomic<int>>> askedAfter;
    for (const Kind& kind : kinds) {
        auto asked = std::make_shared<std::atomic<int>>(-1);
        kind.queue([asked] { *asked = dispatch::stopRequested() ? 1 : 0; });
        askedAfter.push_back(asked);
    }
    dispatch::JobStop ownStop;
    std::atomic<bool> ownStopped = false;
    std::atomic<bool> otherAsked = false;
    dispatch::jobAsync([&] { otherAsked = dispatch::stopRequested(); });
    dispatch::jobAsync([&] {
        while (!dispatch::stopRequested())
            QThread::msleep(1);
        ownStopped = true;
    }, ownStop);
    ownStop.request();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return ownStopped.load(); }, 10000));
    EXPECT_TRUE(dispatch::waitForJobs(10000));
    QThreadPool::globalInstance()->waitForDone();
    queue.sync([] {});
    for (std::size_t i = 0; i < kinds.size(); ++i)
        EXPECT_EQ(askedAfter[i]->load(), 0) << kinds[i].name;
    EXPECT_FALSE(otherAsked.load());
}

} // namespace
