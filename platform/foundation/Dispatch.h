#pragma once
// Running work on the main thread, on the shared thread pool and on serial queues. The main
// thread is the Qt application's thread. Without a Qt application (before it exists or after
// it is gone) nothing can be queued to the main thread: such requests are dropped with a
// warning and never block.
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

class QThreadPool;

namespace platform::dispatch {

bool isMainThread();

// On the main thread with `waitUntilDone`: calls `fn` at once. Otherwise queues it to the main
// thread; with `waitUntilDone` the caller blocks until it has run (or was discarded because
// the application went away).
void performOnMain(std::function<void()> fn, bool waitUntilDone);

// Queues `fn` to the main thread, also when called from it; calls run in the order queued.
void mainAsync(std::function<void()> fn);

// While one lives (made and ended on the main thread), calls queued to the main thread here
// (mainAsync, performOnMain and the like) wait instead of running; they run in the order they
// were queued once the last hold has ended. For a main thread that keeps its windows painting
// while a document must not be touched (its save is being written). A worker waiting for a held
// call waits until then.
class MainQueueHold {
public:
    MainQueueHold();
    ~MainQueueHold();
    MainQueueHold(const MainQueueHold&) = delete;
    MainQueueHold& operator=(const MainQueueHold&) = delete;
    // Whether calls queued to the main thread are held now.
    static bool isHolding();
};

// Like performOnMain(fn, true) from a worker, except that the wait ends once `cancelled` answers
// true before `fn` has begun: `fn` then never runs. `cancelled` is asked every few milliseconds
// while the call waits. On the main thread `fn` runs at once. Answers whether `fn` ran.
bool performOnMainUnlessCancelled(std::function<void()> fn, const std::function<bool()>& cancelled);

// Runs `fn` on the global thread pool; once that pool is gone (process exit), on the caller.
// Only for short work that never waits for other pool work or for the main thread: Qt's own image
// conversion and raster painting queue their pieces on that pool and wait for them, also on the
// main thread.
void globalAsync(std::function<void()> fn);

// Asks one job to stop (its owner went away). Copies share the request.
class JobStop {
public:
    JobStop();
    void request() const;
    bool requested() const;

private:
    std::shared_ptr<std::atomic<bool>> m_requested;
};

// Runs a long job (an export, a publish, the drawing of a preview) on a thread of its own, never on
// the global pool: the job may wait for pool work, for the main thread or for another job without
// starving anyone. Threads are kept for a while and reused by later jobs. `stop` lets its owner
// ask it to stop (stopRequested()).
void jobAsync(std::function<void()> fn, JobStop stop = {});
// Waits up to `timeoutMs` for the running jobs to end; false when some still run. For the end of
// the process, after the jobs were asked to stop.
bool waitForJobs(int timeoutMs);

// Whether the work running on this thread (a job, a task of the global pool or of a serial queue)
// was asked to stop: by its own JobStop, or by stopAllWork() since it was queued. Always false on
// other threads (the main thread). Long work asks between its steps (a drawing between layers)
// and ends early, doing nothing more: what it was making is dropped.
bool stopRequested();

// `fn` made a helper of the work running on this thread, to run on another thread (a pool of the
// work's own, such as the drawers of an export's frames) while this work waits for it: there
// stopRequested() answers true once this work is asked to stop or once `stop` is requested, so
// that a helper's drawing ends between layers with its owner. Called outside any work, only
// `stop` counts.
std::function<void()> helperOfThisWork(std::function<void()> fn, JobStop stop = {});

// The end of the application's background work, on the main thread, before Qt and the globals
// go: every job and pool task queued until now is asked to stop (stopRequested(), and
// throwIfCancelled() within a CancellationScope), and the jobs, the global pool and the serial
// queues are waited for, at most `timeoutMs`. False when some work still ran then. Work queued
// later runs as usual. Also done, once, as the application object goes.
bool stopAllWork(int timeoutMs);

// Runs `fn` on a thread of its own (not a job: nothing waits for it at the end) and answers its
// result to come. `fn` may only use what it holds itself.
template <class T>
std::future<T> resultOnAThreadOfItsOwn(std::function<T()> fn)
{
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> result = promise->get_future();
    std::thread([promise, fn = std::move(fn)] {
        try {
            promise->set_value(fn());
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    }).detach();
    return result;
}

// Runs `fn` on a thread of its own and waits at most `patience` for its result: none when it has
// not answered by then. For reads that the kernel may hold for good (a hung network mount): the
// caller goes on, and the thread ends whenever the read returns, its result dropped. `fn` may
// only use what it holds itself (copies, not references to the caller's state).
template <class T>
std::optional<T> resultWithin(std::chrono::milliseconds patience, std::function<T()> fn)
{
    std::future<T> result = resultOnAThreadOfItsOwn(std::move(fn));
    if (result.wait_for(patience) != std::future_status::ready)
        return std::nullopt;
    return result.get();
}

// The same without a time limit: waits until `fn` answers, or until `cancelled` (asked every few
// milliseconds) answers true first, which gives none. For a job that asks a disk which may never
// answer, and must still stop at a cancel.
template <class T>
std::optional<T> resultUnlessCancelled(std::function<T()> fn, const std::function<bool()>& cancelled)
{
    std::future<T> result = resultOnAThreadOfItsOwn(std::move(fn));
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        if (cancelled())
            return std::nullopt;
    return result.get();
}

// Runs tasks one at a time, in the order given, on a worker thread.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue();   // waits for queued work
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    QString label() const;
    void async(std::function<void()> fn);
    // Runs `fn` after the tasks queued before it and returns when it is done. Called from a
    // task of this same queue it runs `fn` at once instead of waiting on itself.
    void sync(std::function<void()> fn);

private:
    QString m_label;
    // Shared with stopAllWork(), which waits for every queue alive.
    std::shared_ptr<QThreadPool> m_pool;
};

// Tracks a set of tasks and tells when all are done. Copies share the same group.
class Group {
public:
    Group();
    ~Group();
    Group(const Group&);
    Group& operator=(const Group&);

    void enter();
    void leave();   // a leave without a matching enter is ignored
    // Runs `fn` on the global thread pool as a member of the group.
    void async(std::function<void()> fn);
    // Queues `fnOnMain` to the main thread once the group is empty (at once when it is).
    void notify(std::function<void()> fnOnMain);
    // Blocks until the group is empty; false when `timeoutMs` (-1: forever) passed first.
    bool wait(int timeoutMs = -1);

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace platform::dispatch
