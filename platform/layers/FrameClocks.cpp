/*
 * Keeps one reading per clock, matched by pointer in a list searched linearly; note and noteAll
 * fill it, and moved compares each reading with a fresh one.
 */
#include "platform/layers/FrameClocks.h"

#include <algorithm>

namespace platform {

void FrameClocks::note(const std::shared_ptr<const TimeSource>& clock)
{
    if (!clock)
        return;
    // The first reading stands: a clock noted at 2.0 and again at 2.1 keeps 2.0, so moved()
    // reports it.
    const auto known = std::find_if(m_readings.begin(), m_readings.end(), [&](const auto& r) { return r.first == clock; });
    if (known == m_readings.end())
        m_readings.emplace_back(clock, clock->currentTime());
}

void FrameClocks::noteAll(const FrameClocks& other)
{
    for (const auto& reading : other.m_readings) {
        const auto known = std::find_if(m_readings.begin(), m_readings.end(), [&](const auto& r) { return r.first == reading.first; });
        if (known == m_readings.end())
            m_readings.push_back(reading);
    }
}

bool FrameClocks::moved() const
{
    // A clock that keeps reading NaN stands still.
    return std::any_of(m_readings.begin(), m_readings.end(), [](const auto& r) {
        // Only NaN differs from itself; going from NaN to a number, or back, counts as moved.
        const double now = r.first->currentTime();
        return !(now == r.second || (now != now && r.second != r.second));
    });
}

} // namespace platform
