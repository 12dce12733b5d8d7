#pragma once
// The easing of the segment that ends at a keyframe. Values outside Instant..AnticOver can be
// read from files; they print as "linear" and have no timing function.
#include <cstdint>

enum class ZLPropertyKeyframeEasingMode : int64_t {
    Instant = -1,   // the value holds, then jumps at the keyframe
    Linear = 0,
    EaseIn = 1,
    EaseOut = 2,
    EaseInOut = 3,
    Anticipate = 4,
    Overshoot = 5,
    AnticOver = 6,
};

using ZLEasingMode = ZLPropertyKeyframeEasingMode;

// True for the modes -1..6.
constexpr bool zlEasingModeIsKnown(ZLPropertyKeyframeEasingMode mode)
{
    return int64_t(mode) >= -1 && int64_t(mode) <= 6;
}
