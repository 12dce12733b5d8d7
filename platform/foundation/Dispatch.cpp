#include "platform/foundation/Dispatch.h"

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
#include <atomic>
#include <deque>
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
    ~CompletionSignal() { m_semaphore->release(); }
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
    return QMetaObject::invokeMethod(
        app,
        [fn = std::move(fn), signal = std::move(signal)]() mutable {
            std::function<void()> call = [fn = std::move(fn), signal = std::move(signal)] { fn(); };
            runOrHoldMainCall(call);
        },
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
    ~AbandonableCallGuard() { call->over.release(); }
    AbandonableCallGuard(const AbandonableCallGuard&) = delete;
    AbandonableCallGuard& operator=(const AbandonableCallGuard&) = delete;
    std::shared_ptr<AbandonableCall> call;
};

// How often a cancellable wait asks whether it should stop.
constexpr int kCancelPollMs = 10;

// How long the application's end waits for running jobs (exports are cancelled before).
constexpr int kJobsAtExitWaitMs = 10000;

QThreadPool& jobThreads();

// The threads of the long jobs. As many run at once as there are jobs (the cap only guards against
// a runaway), so a job waiting for another never waits for a free thread. Never destroyed: a job
// still running while the process exits must not find its pool gone.
QThreadPool& jobThreads()
{
    static QThreadPool* pool = [] {
        auto* threads = new QThreadPool();
        threads->setObjectName(QStringLiteral("jobs"));
        threads->setMaxThreadCount(512);
        // Like Qt's shared pool, the jobs end before the application object goes: a job still
        // drawing while the process tears Qt down would find it gone.
        qAddPostRoutine([] { jobThreads().waitForDone(kJobsAtExitWaitMs); });
        return threads;
    }();
    return *pool;
}

} // namespace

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
    if (queueToMain(std::move(fn), &done))
        done.acquire();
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
    while (!call->over.tryAcquire(1, kCancelPollMs)) {
        if (!cancelled || !cancelled())
            continue;
        int expected = AbandonableCall::queued;
        if (call->phase.compare_exchange_strong(expected, AbandonableCall::abandoned))
            return false;
        // It is running now: it ends soon, and what it touches is the caller's.
        call->over.acquire();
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
    if (QThreadPool* pool = QThreadPool::globalInstance()) {
        pool->start(std::move(fn));
        return;
    }
    fn();
}

void jobAsync(std::function<void()> fn)
{
    if (fn)
        jobThreads().start(std::move(fn));
}

bool waitForJobs(int timeoutMs)
{
    return jobThreads().waitForDone(timeoutMs);
}

// ---- SerialQueue -------------------------------------------------------------------------

SerialQueue::SerialQueue(QString label)
    : m_label(std::move(label))
    , m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
    m_pool->setObjectName(m_label);
}

SerialQueue::~SerialQueue() { m_pool->waitForDone(); }

QString SerialQueue::label() const { return m_label; }

void SerialQueue::async(std::function<void()> fn)
{
    if (!fn)
        return;
    m_pool->start([this, fn = std::move(fn)] {
        const SerialQueue* outer = std::exchange(t_currentQueue, this);
        fn();
        t_currentQueue = outer;
    });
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
