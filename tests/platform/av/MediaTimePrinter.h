#pragma once
// Lets GoogleTest print media times in failure messages.
#include "platform/av/MediaTime.h"

#include <ostream>

namespace platform {
inline void PrintTo(const MediaTime& time, std::ostream* os)
{
    *os << time.debugDescription().toStdString();
}
} // namespace platform
