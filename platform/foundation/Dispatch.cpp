#include "platform/foundation/Dispatch.h"

#include "platform/foundation/ThreadHandOver.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>
#include <QtDebug>
#include <algorithm>
#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform::dispatch {

namespace {

// Static initialisation runs on the process's main thread; this answers for the time
// before the application object exists.
const std::thread::id g_processMainThread = std::this_thread::get_id();

// Releases the semaphore when the last copy of the queued call is gone, whether the call
// ran or was discarded with the application's pending events.
struct CompletionSignal {
    explicit CompletionSignal(QSemaphore* semaphore)
        : m_semaphore(semaphore)
    {
    }
    ~CompletionSignal()
    {
        handover::handOver(m_semaphore);
        m_semaphore->release();
    }
    CompletionSignal(const CompletionSignal&) = delete;
    CompletionSignal& operator=(const CompletionSignal&) = delete;

private:
    QSemaphore* m_semaphore;
};

// The calls that came while the main queue was held, in the order queued (main thread only).
int g_mainQueueHolds = 0;
std::deque<std::function<void()>>& heldMainCalls()
{
    static std::deque<std::function<void()>> calls;
    return calls;
}

// Runs a queued call, or keeps it for later while the queue is held or earlier held calls have
// not run yet (so that the order stays the order queued).
void runOrHoldMainCall(std::function<void()>& call)
{
    if (g_mainQueueHolds > 0 || !heldMainCalls().empty()) {
        heldMainCalls().push_back(std::move(call));
        return;
    }
    call();
}

void runHeldMainCalls()
{
    while (g_mainQueueHolds == 0 && !heldMainCalls().empty()) {
        std::function<void()> call = std::move(heldMainCalls().front());
        heldMainCalls().pop_front();
        call();
    }
}

bool queueToMain(std::function<void()> fn, QSemaphore* completion)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qWarning("platform::dispatch: no application object; work for the main thread dropped");
        return false;
    }
    std::shared_ptr<CompletionSignal> signal;
    if (completion)
        signal = std::make_shared<CompletionSignal>(completion);
    // The completion signal goes with the call, held or not: a waiting worker waits until it ran.
    return QMetaObject::invokeMethod(app,
                                     handover::handedOver<handover::Queue::main>(
                                                          [fn = std::move(fn), signal = std::move(signal)]() mutable {
                                                              std::function<void()> call = [fn = std::move(fn), signal = std::move(signal)] {
                                                                  fn();
                                                              };
                                                              runOrHoldMainCall(call);
                                                          }),
                                     Qt::QueuedConnection);
}

thread_local const SerialQueue* t_currentQueue = nullptr;

// One call queued to the main thread by a worker that may stop waiting for it. Whoever moves the
// phase away from `queued` first decides: the main thread runs the call, the worker abandons it.
struct AbandonableCall {
    enum Phase { queued, running, abandoned };
    std::atomic<int> phase{queued};
    std::atomic<bool> ran{false};
    QSemaphore over;   // released once the call ran or was dropped
};

struct AbandonableCallGuard {
    explicit AbandonableCallGuard(std::shared_ptr<AbandonableCall> queued) : call(std::move(queued)) {}
    ~AbandonableCallGuard()
    {
        handover::handOver(&call->over);
        call->over.release();
    }
    AbandonableCallGuard(const AbandonableCallGuard&) = delete;
    AbandonableCallGuard& operator=(const AbandonableCallGuard&) = delete;
    std::shared_ptr<AbandonableCall> call;
};

// How often a cancellable wait asks whether it should stop.
constexpr int kCancelPollMs = 10;

// How long the application object's end waits for the background work it stops.
constexpr int kWorkAtExitWaitMs = 10000;

// The background work is stopped and waited for before the application object tears Qt down
// (its post routines run first, before Qt's own shared pool is joined, which happens only after
// the GUI is gone): work still drawing then would find the fonts and the platform gone.
void stopAllWorkAsTheApplicationEnds()
{
    static std::once_flag registered;
    std::call_once(registered, [] {
        qAddPostRoutine([] {
            if (!stopAllWork(kWorkAtExitWaitMs))
                qWarning("platform::dispatch: background work still ran as the application ended");
        });
    });
}

// The threads of the long jobs. As many run at once as there are jobs (the cap only guards against
// a runaway), so a job waiting for another never waits for a free thread. Never destroyed: a job
// still running while the process exits must not find its pool gone.
QThreadPool& jobThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool();
        threads->setObjectName(QStringLiteral("jobs"));
        threads->setMaxThreadCount(512);
        return threads;
    }();
    return *pool;
}

// ---- Stopping the background work --------------------------------------------------------

// How many times stopAllWork() has asked: work queued before the last ask is to stop.
std::atomic<std::uint64_t> g_stopRound{0};

// The work running on this thread: the stop round when it was queued and its own stop request.
// Work run in place by other work (globalAsync with no pool left runs it on the caller) is marked
// within the caller's, and stops when either is asked to.
struct RunningWork {
    std::uint64_t round;
    std::optional<JobStop> stop;
    const RunningWork* outer;
};
thread_local const RunningWork* t_work = nullptr;

// `fn` as work that stopRequested() answers for while it runs.
std::function<void()> asStoppableWork(std::function<void()> fn, std::optional<JobStop> stop = std::nullopt)
{
    stopAllWorkAsTheApplicationEnds();
    return [fn = std::move(fn), stop = std::move(stop), round = g_stopRound.load(std::memory_order_acquire)] {
        const RunningWork work{round, stop, t_work};
        t_work = &work;
        struct Unmark {
            ~Unmark() { t_work = t_work->outer; }
        } unmark;
        fn();
    };
}

// The pools of the serial queues alive.
std::mutex g_serialQueuesMutex;
std::vector<std::weak_ptr<QThreadPool>>& serialQueuePools()
{
    static std::vector<std::weak_ptr<QThreadPool>> pools;
    return pools;
}

void registerSerialQueuePool(const std::shared_ptr<QThreadPool>& pool)
{
    std::lock_guard lock(g_serialQueuesMutex);
    std::vector<std::weak_ptr<QThreadPool>>& pools = serialQueuePools();
    pools.erase(std::remove_if(pools.begin(), pools.end(), [](const auto& weak) { return weak.expired(); }), pools.end());
    pools.push_back(pool);
}

// Every pool that runs background work now: the jobs', the global one and the serial queues'.
std::vector<std::shared_ptr<QThreadPool>> poolsOfTheBackgroundWork()
{
    std::vector<std::shared_ptr<QThreadPool>> pools;
    pools.emplace_back(std::shared_ptr<QThreadPool>(), &jobThreads());
    if (QThreadPool* global = QThreadPool::globalInstance())
        pools.emplace_back(std::shared_ptr<QThreadPool>(), global);
    std::lock_guard lock(g_serialQueuesMutex);
    for (const std::weak_ptr<QThreadPool>& weak : serialQueuePools()) {
        if (std::shared_ptr<QThreadPool> pool = weak.lock())
            pools.push_back(std::move(pool));
    }
    return pools;
}

} // namespace

JobStop::JobStop()
    : m_requested(std::make_shared<std::atomic<bool>>(false))
{
}

void JobStop::request() const { m_requested->store(true, std::memory_order_release); }

bool JobStop::requested() const { return m_requested->load(std::memory_order_acquire); }

bool stopRequested()
{
    if (!t_work)
        return false;
    const std::uint64_t round = g_stopRound.load(std::memory_order_acquire);
    for (const RunningWork* work = t_work; work; work = work->outer) {
        if (work->round < round || (work->stop && work->stop->requested()))
            return true;
    }
    return false;
}

std::function<void()> helperOfThisWork(std::function<void()> fn, JobStop stop)
{
    // The chain is copied, not pointed at: the helper may start after the work's own frame moved on.
    std::vector<std::pair<std::uint64_t, std::optional<JobStop>>> chain;
    chain.emplace_back(std::numeric_limits<std::uint64_t>::max(), std::move(stop));
    for (const RunningWork* work = t_work; work; work = work->outer)
        chain.emplace_back(work->round, work->stop);
    return handover::handedOver<handover::Queue::helpers>([fn = std::move(fn), chain = std::move(chain)] {
        std::vector<RunningWork> marks;
        marks.reserve(chain.size());
        for (auto link = chain.rbegin(); link != chain.rend(); ++link)
            marks.push_back(RunningWork{link->first, link->second, marks.empty() ? t_work : &marks.back()});
        const RunningWork* outer = std::exchange(t_work, &marks.back());
        struct Unmark {
            const RunningWork* outer;
            ~Unmark() { t_work = outer; }
        } unmark{outer};
        fn();
    });
}

bool stopAllWork(int timeoutMs)
{
    g_stopRound.fetch_add(1, std::memory_order_acq_rel);
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    // Work queues work (a job waits for tasks of the global pool, a task frees what it held on a
    // job): the pools are waited for until all are found done at once.
    for (;;) {
        bool allDone = true;
        for (const std::shared_ptr<QThreadPool>& pool : poolsOfTheBackgroundWork()) {
            if (!pool->waitForDone(0)) {
                allDone = false;
                if (!pool->waitForDone(deadline.isForever() ? -1 : int(std::max<qint64>(deadline.remainingTime(), 0))))
                    return false;
            }
        }
        if (allDone) {
            handover::takeOver<handover::Queue::jobs>();
            handover::takeOver<handover::Queue::global>();
            handover::takeOver<handover::Queue::serial>();
            return true;
        }
    }
}

bool isMainThread()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == g_processMainThread;
}

void performOnMain(std::function<void()> fn, bool waitUntilDone)
{
    if (!fn)
        return;
    if (waitUntilDone && isMainThread()) {
        fn();
        return;
    }
    if (!waitUntilDone) {
        queueToMain(std::move(fn), nullptr);
        return;
    }
    QSemaphore done;
    if (queueToMain(std::move(fn), &done)) {
        done.acquire();
        handover::takeOver(&done);
    }
}

bool performOnMainUnlessCancelled(std::function<void()> fn, const std::function<bool()>& cancelled)
{
    if (!fn)
        return false;
    if (isMainThread()) {
        fn();
        return true;
    }
    auto call = std::make_shared<AbandonableCall>();
    // The guard goes with the queued call: it releases `over` once the call ran or was dropped.
    auto guard = std::make_shared<AbandonableCallGuard>(call);
    const bool queued = queueToMain(
        [guard = std::move(guard), fn = std::move(fn)]() mutable {
            AbandonableCall& queuedCall = *guard->call;
            int expected = AbandonableCall::queued;
            if (queuedCall.phase.compare_exchange_strong(expected, AbandonableCall::running)) {
                fn();
                queuedCall.ran = true;
            }
            guard.reset();
        },
        nullptr);
    if (!queued)
        return false;
    const auto over = [&call](int timeoutMs) {
        if (!call->over.tryAcquire(1, timeoutMs))
            return false;
        handover::takeOver(&call->over);
        return true;
    };
    while (!over(kCancelPollMs)) {
        // A job asked to stop never waits for the main thread: the main thread may be waiting for it.
        if ((!cancelled || !cancelled()) && !stopRequested())
            continue;
        int expected = AbandonableCall::queued;
        if (call->phase.compare_exchange_strong(expected, AbandonableCall::abandoned))
            return false;
        // It is running now: it ends soon, and what it touches is the caller's.
        over(-1);
        break;
    }
    return call->ran.load();
}

void mainAsync(std::function<void()> fn)
{
    if (fn)
        queueToMain(std::move(fn), nullptr);
}

MainQueueHold::MainQueueHold() { ++g_mainQueueHolds; }

MainQueueHold::~MainQueueHold()
{
    if (--g_mainQueueHolds > 0 || heldMainCalls().empty())
        return;
    // On the event loop, as the calls would have run: not inside whatever ends the hold.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { runHeldMainCalls(); }, Qt::QueuedConnection);
}

bool MainQueueHold::isHolding() { return g_mainQueueHolds > 0; }

void globalAsync(std::function<void()> fn)
{
    if (!fn)
        return;
    // The global pool is gone while the process exits: run the work here instead of dropping it.
    std::function<void()> work = asStoppableWork(std::move(fn));
    if (QThreadPool* pool = QThreadPool::globalInstance()) {
        pool->start(handover::handedOver<handover::Queue::global>(std::move(work)));
        return;
    }
    work();
}

void jobAsync(std::function<void()> fn, JobStop stop)
{
    if (fn)
        jobThreads().start(handover::handedOver<handover::Queue::jobs>(asStoppableWork(std::move(fn), std::move(stop))));
}

bool waitForJobs(int timeoutMs)
{
    if (!jobThreads().waitForDone(timeoutMs))
        return false;
    handover::takeOver<handover::Queue::jobs>();
    return true;
}

// ---- SerialQueue -------------------------------------------------------------------------

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_pool(std::make_shared<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(m_label);
    registerSerialQueuePool(m_pool);
}

SerialQueue::~SerialQueue() { m_pool->waitForDone(); }

QString SerialQueue::label() const { return m_label; }

void SerialQueue::async(std::function<void()> fn)
{
    if (!fn)
        return;
    m_pool->start(handover::handedOver<handover::Queue::serial>(asStoppableWork([this, fn = std::move(fn)] {
        const SerialQueue* outer = std::exchange(t_currentQueue, this);
        fn();
        t_currentQueue = outer;
    })));
}

void SerialQueue::sync(std::function<void()> fn)
{
    if (!fn)
        return;
    if (t_currentQueue == this) {
        fn();
        return;
    }
    QSemaphore done;
    async([&fn, &done] {
        CompletionSignal signal(&done);
        fn();
    });
    done.acquire();
    handover::takeOver(&done);
}

// ---- Group -------------------------------------------------------------------------------

struct Group::State {
    QMutex mutex;
    QWaitCondition empty;
    int count = 0;
    std::vector<std::function<void()>> notifications;
};

Group::Group()
    : m_state(std::make_shared<State>())
{
}

Group::~Group() = default;
Group::Group(const Group&) = default;
Group& Group::operator=(const Group&) = default;

void Group::enter()
{
    QMutexLocker lock(&m_state->mutex);
    ++m_state->count;
}

void Group::leave()
{
    std::vector<std::function<void()>> notifications;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->count == 0) {
            qWarning("platform::dispatch::Group: leave without enter ignored");
            return;
        }
        if (--m_state->count > 0)
            return;
        notifications.swap(m_state->notifications);
        m_state->empty.wakeAll();
    }
    for (std::function<void()>& notification : notifications)
        mainAsync(std::move(notification));
}

void Group::async(std::function<void()> fn)
{
    if (!fn)
        return;
    enter();
    globalAsync([group = *this, fn = std::move(fn)]() mutable {
        fn();
        group.leave();
    });
}

void Group::notify(std::function<void()> fnOnMain)
{
    if (!fnOnMain)
        return;
    {
        QMutexLocker lock(&m_state->mutex);
        if (m_state->count > 0) {
            m_state->notifications.push_back(std::move(fnOnMain));
            return;
        }
    }
    mainAsync(std::move(fnOnMain));
}

bool Group::wait(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs));
    QMutexLocker lock(&m_state->mutex);
    while (m_state->count > 0) {
        if (!m_state->empty.wait(&m_state->mutex, deadline))
            return m_state->count == 0;
    }
    return true;
}

} // namespace platform::dispatch
