#pragma once
// Media times in tests: GoogleTest prints them in failure messages; ms() writes them short.
#include "platform/av/MediaTime.h"

#include <ostream>

namespace platform {
inline void PrintTo(const MediaTime& time, std::ostream* os)
{
    *os << time.debugDescription().toStdString();
}
} // namespace platform

inline platform::MediaTime ms(int64_t milliseconds)
{
    return platform::MediaTime::fromMilliseconds(milliseconds);
}
