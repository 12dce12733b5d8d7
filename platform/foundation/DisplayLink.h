#pragma once
// A frame timer: a thread of its own ticks once per display refresh and hands each tick to
// the main thread. Ticks coalesce: while one is waiting on the main thread the next ones
// only advance the frame counter, so a busy main thread never receives a backlog. In manual
// mode there is no thread and tests call tick() for each display frame.
//
// The link is created, driven and destroyed on the main thread; the callback runs there too.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class DisplayLink {
public:
    struct Tick {
        int64_t frame = 0;        // display frames counted since the last start()
        double timestamp = 0.0;   // seconds on the monotonic clock (manual mode: frame × interval)
    };
    using Callback = std::function<void(const Tick&)>;

    enum class Mode { Timer, Manual };

    static constexpr std::chrono::nanoseconds defaultInterval() { return std::chrono::nanoseconds(16'666'667); }
    // The period of a refresh rate in Hz (a screen's reported rate); 60 Hz for a rate that is
    // not a plausible positive number.
    static std::chrono::nanoseconds intervalForRefreshRate(double hertz);

    // `interval`: the display's refresh period (60 Hz when the caller knows no better).
    // A non-positive interval falls back to 60 Hz. The link starts paused.
    explicit DisplayLink(Callback callback, std::chrono::nanoseconds interval = defaultInterval(),
                         Mode mode = Mode::Timer);
    ~DisplayLink();
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Resets the frame counter to 0 and starts ticking (also when already running).
    void start();
    // Stops ticking; a tick already waiting on the main thread is dropped.
    void stop();
    void setPaused(bool paused) { paused ? stop() : start(); }
    bool isPaused() const;

    // Stops and forgets the callback for good: starting again counts frames but calls nobody.
    void invalidate();
    bool isValid() const;

    std::chrono::nanoseconds interval() const { return m_interval; }
    double intervalSeconds() const { return double(m_interval.count()) / 1e9; }
    // Frames counted since the last start(); readable from any thread.
    int64_t frameCount() const;

    // Manual mode: counts one display frame and posts it like the timer thread does. Nothing
    // happens while paused. Ignored in timer mode.
    void tick();

private:
    struct State;
    void runTimerThread();
    void ensureThread();

    const std::chrono::nanoseconds m_interval;
    const Mode m_mode;
    std::shared_ptr<State> m_state;
};

} // namespace platform
