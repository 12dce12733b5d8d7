#pragma once
// Work done side by side and taken back in the order it was handed in. Tasks run on a private
// pool (never the caller's pool, which may be running the caller itself), and at most `window`
// of them are under way or waiting to be taken at once, so whatever they produce stays bounded.
// One thread hands tasks in and takes results back; tasks must not throw.
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/ThreadHandOver.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

template <class Result>
class QFOrderedWork {
public:
    // Up to `threads` tasks run at once; `window` at least 1. The tasks are helpers of the work
    // that hands them in: they stop between layers of a drawing (platform::dispatch::stopRequested)
    // once `stop` is requested or that work is asked to stop.
    QFOrderedWork(int threads, int window, platform::dispatch::JobStop stop = {})
        : m_window(std::max(1, window))
        , m_stop(std::move(stop))
    {
        m_pool.setMaxThreadCount(std::max(1, threads));
    }
    // Begins none of the tasks still waiting, stops those running (their results would not be
    // taken) and waits for them: they may use what their owner holds.
    ~QFOrderedWork()
    {
        if (hasPending())
            m_stop.request();
        m_pool.clear();
        m_pool.waitForDone();
        platform::handover::takeOver<platform::handover::Queue::helpers>();
    }
    QFOrderedWork(const QFOrderedWork&) = delete;
    QFOrderedWork& operator=(const QFOrderedWork&) = delete;

    // The threads of a pool for this machine: one per core, at most eight.
    static int threadsForThisMachine() { return std::clamp(QThread::idealThreadCount(), 1, 8); }

    int window() const { return m_window; }
    // Whether another task fits in the window.
    bool hasRoom() const { return m_submitted - m_taken < m_window; }
    // Whether a result is still to be taken.
    bool hasPending() const { return m_taken < m_submitted; }

    // Starts `task`; call only while hasRoom().
    void submit(std::function<Result()> task)
    {
        const int64_t index = m_submitted++;
        m_pool.start(platform::dispatch::helperOfThisWork([this, index, task = std::move(task)]() mutable {
            Result result = task();
            // What the task holds goes before its result counts as done.
            task = nullptr;
            std::lock_guard lock(m_mutex);
            m_done.emplace(index, std::move(result));
            m_ready.notify_all();
        }, m_stop));
    }

    // The result of the oldest task not yet taken, once it is there; call only while hasPending().
    Result takeNext()
    {
        std::unique_lock lock(m_mutex);
        m_ready.wait(lock, [this] { return m_done.count(m_taken) > 0; });
        auto entry = m_done.extract(m_taken);
        ++m_taken;
        return std::move(entry.mapped());
    }

private:
    QThreadPool m_pool;
    const int64_t m_window;
    platform::dispatch::JobStop m_stop;
    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::map<int64_t, Result> m_done;
    int64_t m_submitted = 0;
    int64_t m_taken = 0;
};
