/*
 * Reads the steady clock as fractional seconds and shares one clock object, created on first use,
 * across the process.
 */
#include "platform/layers/TimeSource.h"

#include <chrono>

namespace platform {

double HostClock::now()
{
    const auto sinceEpoch = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count();
}

std::shared_ptr<HostClock> HostClock::shared()
{
    static const std::shared_ptr<HostClock> clock = std::make_shared<HostClock>();
    return clock;
}

} // namespace platform
