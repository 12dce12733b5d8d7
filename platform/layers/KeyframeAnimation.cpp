/*
 * Derives an animation's timing from its raw settings and samples it through a temporary
 * AnimationTrack, whose property decides which field of the sample becomes the value.
 */
#include "platform/layers/KeyframeAnimation.h"

#include "platform/layers/AnimationTrack.h"

#include <cmath>

namespace platform {

double KeyframeAnimation::effectiveDuration() const
{
    return std::isfinite(m_duration) && m_duration > 0.0 ? m_duration : kDefaultDuration;
}

double KeyframeAnimation::activeDuration() const
{
    const double cycle = (m_autoreverses ? 2.0 : 1.0) * effectiveDuration();
    if (std::isinf(m_repeatCount) && m_repeatCount > 0.0f)
        return std::numeric_limits<double>::infinity();
    // A NaN count fails the comparison and plays one cycle. Duration 0 with autoreverses and a
    // count of 1.5 gives 2 * 0.25 * 1.5 = 0.75 s.
    const double cycles = m_repeatCount > 0.0f ? double(m_repeatCount) : 1.0;
    return cycle * cycles;
}

std::optional<AnimationValue> KeyframeAnimation::valueAt(double layerTime) const
{
    const AnimationTrack track(*this, m_beginTime == kBeginTimeAtZero ? 0.0 : m_beginTime);
    AnimationSample sample;
    if (!track.sample(layerTime, sample))
        return std::nullopt;
    switch (track.property()) {
    case AnimatedProperty::Position:
    case AnimatedProperty::AnchorPoint:
    case AnimatedProperty::Translation:
        return AnimationValue(sample.point);
    case AnimatedProperty::Bounds:
        return AnimationValue(sample.rect);
    case AnimatedProperty::Contents:
        // A sample without a bitmap still gives a value, a null image, not nullopt.
        return AnimationValue(sample.image ? *sample.image : QImage());
    default:
        return AnimationValue(sample.number);
    }
}

} // namespace platform
