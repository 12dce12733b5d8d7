#pragma once
// The clocks a frame drawn "now" read for its animated layers, with what each read. As long as no
// layer changed (Layer::changeCount()) and none of these clocks moved, drawing again would give the
// same frame: a view draws again only when one of the two happened.
#include "platform/layers/TimeSource.h"

#include <memory>
#include <utility>
#include <vector>

namespace platform {

class FrameClocks {
public:
    void clear() { m_readings.clear(); }
    // Notes `clock` with its time now (once per clock and frame).
    void note(const std::shared_ptr<const TimeSource>& clock);
    // Takes the clocks `other` noted, with what they read then, that this one has not noted.
    void noteAll(const FrameClocks& other);
    // Whether a noted clock reads differently now (the host clock always does).
    bool moved() const;
    bool empty() const { return m_readings.empty(); }

private:
    std::vector<std::pair<std::shared_ptr<const TimeSource>, double>> m_readings;
};

} // namespace platform
