/*
 * Gives a player clock's current time as seconds in a double, or 0 when there is no clock.
 */
#include "platform/av/PlayerClockTimeSource.h"

#include "platform/av/PlayerClock.h"

namespace platform {

PlayerClockTimeSource::PlayerClockTimeSource(std::shared_ptr<const PlayerClock> clock)
    : m_clock(std::move(clock))
{
}

double PlayerClockTimeSource::currentTime() const
{
    return m_clock ? m_clock->currentTime().seconds() : 0.0;
}

} // namespace platform
