#pragma once
// The monotonic host time that drives a player clock. The system clock is the real one;
// tests move a manual clock by hand.
#include <atomic>
#include <chrono>
#include <memory>

namespace platform {

class HostTimeSource {
public:
    virtual ~HostTimeSource() = default;
    // Monotonic: never goes backwards.
    virtual std::chrono::nanoseconds now() const = 0;
};

class SystemHostClock final : public HostTimeSource {
public:
    std::chrono::nanoseconds now() const override;
    // The one shared instance.
    static std::shared_ptr<const HostTimeSource> shared();
};

// Starts at zero and moves only when told. Safe to read from any thread.
class ManualHostClock final : public HostTimeSource {
public:
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(m_now.load()); }
    // Negative steps are ignored: host time never goes backwards.
    void advance(std::chrono::nanoseconds step);
    void advanceMilliseconds(int64_t milliseconds) { advance(std::chrono::milliseconds(milliseconds)); }

private:
    std::atomic<int64_t> m_now{0};
};

} // namespace platform
