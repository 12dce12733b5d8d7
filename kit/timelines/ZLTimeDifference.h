#pragma once
#include <cstdint>

// Differences of signed 32-bit times wrap as 32-bit integers do.
inline int32_t timeDifference(int32_t later, int32_t earlier)
{
    return int32_t(uint32_t(later) - uint32_t(earlier));
}
