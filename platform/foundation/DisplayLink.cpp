/*
 * Counts display frames, on a timer thread or by hand in manual mode, and turns them into
 * callbacks run from the application's event loop. Each counted frame updates the shared state
 * under its mutex; if no tick is outstanding, a delivery is queued, which later reads the newest
 * frame from that state. Stopping and invalidating work through that state too, checked again at
 * delivery.
 */
#include "platform/foundation/DisplayLink.h"

#include "platform/foundation/ThreadHandOver.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

namespace {
using Clock = std::chrono::steady_clock;

double secondsSinceClockEpoch(Clock::time_point time)
{
    return std::chrono::duration<double>(time.time_since_epoch()).count();
}
} // namespace

// Shared with the ticks queued on the main thread, so a tick that arrives after the link is
// gone finds a state without a callback instead of a dead object.
struct DisplayLink::State {
    std::mutex mutex;
    std::condition_variable wakeUp;
    bool running = false;
    bool quit = false;
    bool tickPending = false;
    std::shared_ptr<Callback> callback;
    // Changed only with `mutex` held; atomic so that frameCount() can read it without the lock.
    std::atomic<int64_t> frame{0};
    double timestamp = 0.0;
    std::thread thread;

    // Counts one display frame; answers true when no tick waits on the main thread yet, so
    // the caller must post one. Called with `mutex` held.
    bool countFrameLocked(double frameTimestamp)
    {
        frame.fetch_add(1, std::memory_order_relaxed);
        timestamp = frameTimestamp;
        if (tickPending)
            return false;
        tickPending = true;
        return true;
    }

    static void postTick(const std::shared_ptr<State>& state)
    {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) {
            std::lock_guard lock(state->mutex);
            // Left set, the flag would keep every later frame from posting a tick.
            state->tickPending = false;
            return;
        }
        QMetaObject::invokeMethod(app, handover::handedOver<handover::Queue::displayLink>([state] { deliverTick(*state); }),
                                  Qt::QueuedConnection);
    }

    static void deliverTick(State& state)
    {
        std::shared_ptr<Callback> callback;
        Tick tick;
        {
            std::lock_guard lock(state.mutex);
            // Cleared even when the tick is dropped below, or no further tick would be posted. The
            // frame is read now, not at posting: if frames 5, 6 and 7 are counted while one tick
            // waits, the callback runs once, with 7.
            state.tickPending = false;
            tick.frame = state.frame.load(std::memory_order_relaxed);
            // Frame 0: the link was restarted after this tick was queued; nothing new to show.
            if (!state.running || !state.callback || tick.frame == 0)
                return;
            // The callback runs with the mutex released, so it may call start(), stop() or
            // invalidate(), which lock it; this copy keeps it alive if the link drops its own
            // meanwhile.
            callback = state.callback;
            tick.timestamp = state.timestamp;
        }
        (*callback)(tick);
    }
};

std::chrono::nanoseconds DisplayLink::intervalForRefreshRate(double hertz)
{
    // Negated so that NaN falls back too.
    if (!(hertz >= 1.0 && hertz <= 1000.0))
        return defaultInterval();
    // Rounded to the nearest nanosecond: 60 Hz gives 16,666,667.
    return std::chrono::nanoseconds(int64_t(1e9 / hertz + 0.5));
}

DisplayLink::DisplayLink(Callback callback, std::chrono::nanoseconds interval, Mode mode)
    : m_interval(interval.count() > 0 ? interval : defaultInterval())
    , m_mode(mode)
    , m_state(std::make_shared<State>())
{
    // An empty function is not stored, so isValid() answers false and delivery stops at its null
    // check.
    if (callback)
        m_state->callback = std::make_shared<Callback>(std::move(callback));
}

DisplayLink::~DisplayLink()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->quit = true;
        m_state->running = false;
        m_state->callback.reset();
    }
    m_state->wakeUp.notify_all();
    // Joined with the mutex released, since the thread needs it to see `quit`.
    if (m_state->thread.joinable())
        m_state->thread.join();
}

void DisplayLink::start()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->frame.store(0, std::memory_order_relaxed);
        m_state->running = true;
    }
    m_state->wakeUp.notify_all();
    ensureThread();
}

void DisplayLink::stop()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->running = false;
    }
    m_state->wakeUp.notify_all();
}

bool DisplayLink::isPaused() const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->running;
}

void DisplayLink::invalidate()
{
    std::lock_guard lock(m_state->mutex);
    m_state->running = false;
    m_state->callback.reset();
}

bool DisplayLink::isValid() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->callback != nullptr;
}

int64_t DisplayLink::frameCount() const
{
    return m_state->frame.load(std::memory_order_relaxed);
}

void DisplayLink::tick()
{
    if (m_mode != Mode::Manual)
        return;
    bool mustPost = false;
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->running)
            return;
        // The number this frame is about to get: at the default interval, frame 3 is stamped about
        // 0.05 s.
        const int64_t next = m_state->frame.load(std::memory_order_relaxed) + 1;
        mustPost = m_state->countFrameLocked(double(next) * intervalSeconds());
    }
    if (mustPost)
        State::postTick(m_state);
}

void DisplayLink::ensureThread()
{
    // The thread is made at the first start and parks during pauses, so later starts only wake it.
    if (m_mode != Mode::Timer || m_state->thread.joinable())
        return;
    m_state->thread = std::thread([this] { runTimerThread(); });
}

void DisplayLink::runTimerThread()
{
    // Only the state is touched here; the destructor joins this thread before `this` goes.
    const std::shared_ptr<State> state = m_state;
    const Clock::duration period = std::chrono::duration_cast<Clock::duration>(m_interval);
    std::unique_lock lock(state->mutex);
    Clock::time_point next = Clock::now() + period;
    while (!state->quit) {
        if (!state->running) {
            state->wakeUp.wait(lock, [&] { return state->quit || state->running; });
            next = Clock::now() + period;
            continue;
        }
        // True means stopped or quitting, so no frame is counted; false means the deadline came
        // while still running.
        if (state->wakeUp.wait_until(lock, next, [&] { return state->quit || !state->running; }))
            continue;
        const Clock::time_point now = Clock::now();
        const bool mustPost = state->countFrameLocked(secondsSinceClockEpoch(now));
        // A late wake-up (a loaded machine) skips the missed frames instead of bursting.
        next += period;
        // With a 10 ms period and a deadline at 100, waking at 101 keeps the rhythm with 110;
        // waking at 135 sets 145.
        if (next <= now)
            next = now + period;
        if (mustPost) {
            // postTick() may lock the mutex itself.
            lock.unlock();
            State::postTick(state);
            lock.lock();
        }
    }
}

} // namespace platform
