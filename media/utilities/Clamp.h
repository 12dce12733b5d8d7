#pragma once
// Limits a value to the closed range between two bounds given in either order.

// The bounds are ordered first; then the larger of the value and the lower bound is taken,
// then the smaller of that and the upper bound. A NaN value passes through unchanged.
template <class T>
T clamp(const T& value, const T& bound1, const T& bound2)
{
    const T& lower = bound2 < bound1 ? bound2 : bound1;
    const T& upper = bound2 < bound1 ? bound1 : bound2;
    const T& atLeastLower = value < lower ? lower : value;
    return upper < atLeastLower ? upper : atLeastLower;
}
