#pragma once
// Work handed from one thread to another through Qt (a thread pool's queue, a call queued to the
// main thread, a semaphore a waiting thread takes) is ordered by Qt's own locks, which a build
// with ThreadSanitizer (ZALTRO_TSAN) cannot see: Qt is not built with it. There, the thread that
// hands over marks the queue (handOver) and the thread that takes over marks it taken (takeOver),
// which is the order the queue's lock gives. In every other build these are nothing, and
// handedOver() answers the callable itself.
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform::handover {

// The queues of Qt that work is handed over through; each is ordered by a lock of its own.
enum class Queue { main, jobs, global, serial, displayLink, helpers, bands, exportWork };

#if defined(__SANITIZE_THREAD__)

// One address per queue, known to both threads without reading anything the other wrote.
template <Queue queue>
inline char queuePoint = 0;

inline void handOver(const void* point) { __tsan_release(const_cast<void*>(point)); }
inline void takeOver(const void* point) { __tsan_acquire(const_cast<void*>(point)); }
// After a wait for the queue's work to end (QThreadPool::waitForDone, a semaphore its work
// releases): what that work did is taken over.
template <Queue queue>
void takeOver()
{
    takeOver(&queuePoint<queue>);
}

// A callable on its way to another thread through `queue`. Each copy or move into the queue's
// storage marks the hand-over as its last step, after the callable's own state is written there;
// the thread that calls it (or lets it go) takes over first, and hands back what it did once it
// has run (the queue's lock is taken again as work ends).
template <Queue queue, class Fn>
class HandedOver {
public:
    explicit HandedOver(Fn fn)
        : m_fn(std::move(fn))
    {
        handOver(&queuePoint<queue>);
    }
    HandedOver(const HandedOver& other)
        : m_fn(other.m_fn)
    {
        handOver(&queuePoint<queue>);
    }
    HandedOver(HandedOver&& other) noexcept
        : m_fn(std::move(other.m_fn))
    {
        handOver(&queuePoint<queue>);
    }
    HandedOver& operator=(const HandedOver&) = delete;
    HandedOver& operator=(HandedOver&&) = delete;
    ~HandedOver() { takeOver(&queuePoint<queue>); }

    void operator()()
    {
        takeOver(&queuePoint<queue>);
        m_fn();
        handOver(&queuePoint<queue>);
    }

private:
    Fn m_fn;
};

template <Queue queue, class Fn>
HandedOver<queue, Fn> handedOver(Fn fn)
{
    return HandedOver<queue, Fn>(std::move(fn));
}

#else

inline void handOver(const void*) {}
inline void takeOver(const void*) {}
template <Queue queue>
void takeOver()
{
}

template <Queue queue, class Fn>
Fn handedOver(Fn fn)
{
    return fn;
}

#endif

} // namespace platform::handover
