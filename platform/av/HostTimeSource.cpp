/*
 * Gives host time in nanoseconds, from the steady clock or from a counter moved by hand that takes
 * forward steps only.
 */
#include "platform/av/HostTimeSource.h"

namespace platform {

std::chrono::nanoseconds SystemHostClock::now() const
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

std::shared_ptr<const HostTimeSource> SystemHostClock::shared()
{
    // Built at the first call, once even when threads race.
    static const std::shared_ptr<const HostTimeSource> clock = std::make_shared<SystemHostClock>();
    return clock;
}

void ManualHostClock::advance(std::chrono::nanoseconds step)
{
    if (step.count() > 0)
        m_now.fetch_add(step.count());
}

} // namespace platform
