#pragma once
// Clocks that layers take their time from. A layer's time comes from the nearest time source above
// it: a SynchronizedLayer bound to a player item's clock, or else the host clock. Time sources are
// read from render threads: currentTime() must be safe to call from any thread.
#include <atomic>
#include <memory>

namespace platform {

class TimeSource {
public:
    virtual ~TimeSource() = default;
    // The current time in seconds.
    virtual double currentTime() const = 0;
};

// Monotonic seconds since an arbitrary fixed point (it never jumps with the wall clock). The time of
// layers that have no other time source above them.
class HostClock : public TimeSource {
public:
    static double now();
    static std::shared_ptr<HostClock> shared();
    double currentTime() const override { return now(); }
};

// A clock that reads whatever it was last set to; tests and frame-by-frame drivers move it by hand.
class ManualClock : public TimeSource {
public:
    explicit ManualClock(double seconds = 0.0) : m_time(seconds) {}
    double currentTime() const override { return m_time.load(std::memory_order_acquire); }
    void setCurrentTime(double seconds) { m_time.store(seconds, std::memory_order_release); }

private:
    std::atomic<double> m_time;
};

} // namespace platform
