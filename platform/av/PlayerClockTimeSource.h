#pragma once
// Lets synchronized layers take their time from a player clock: the layer engine's time source
// reading the clock's current time in seconds.
#include "platform/layers/TimeSource.h"

#include <memory>

namespace platform {

class PlayerClock;

class PlayerClockTimeSource final : public TimeSource {
public:
    explicit PlayerClockTimeSource(std::shared_ptr<const PlayerClock> clock);

    // The clock's current time in seconds (0 without an item).
    double currentTime() const override;
    const std::shared_ptr<const PlayerClock>& clock() const { return m_clock; }

private:
    std::shared_ptr<const PlayerClock> m_clock;
};

} // namespace platform
