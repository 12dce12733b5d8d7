/*
 * Turns a keyframe animation into typed value lists with key times, and samples them at a layer
 * time. The constructor picks the value kind from the key path, copies values and timing, and
 * marks the track usable only when the values fit that kind. Sampling maps time to progress within
 * a pass, then progress to a key or a segment, then reads or blends the list of that kind. The
 * sampling methods are const and write no members.
 */
#include "platform/layers/AnimationTrack.h"

#include <QHash>
#include <algorithm>
#include <cmath>

namespace platform {

AnimatedProperty animatedPropertyForKeyPath(const QString& keyPath)
{
    static const QHash<QString, AnimatedProperty> table = {
        {QStringLiteral("opacity"), AnimatedProperty::Opacity},
        {QStringLiteral("zPosition"), AnimatedProperty::ZPosition},
        {QStringLiteral("hidden"), AnimatedProperty::Hidden},
        {QStringLiteral("position"), AnimatedProperty::Position},
        {QStringLiteral("position.x"), AnimatedProperty::PositionX},
        {QStringLiteral("position.y"), AnimatedProperty::PositionY},
        {QStringLiteral("anchorPoint"), AnimatedProperty::AnchorPoint},
        {QStringLiteral("bounds"), AnimatedProperty::Bounds},
        {QStringLiteral("contents"), AnimatedProperty::Contents},
        {QStringLiteral("transform.rotation"), AnimatedProperty::Rotation},
        {QStringLiteral("transform.rotation.z"), AnimatedProperty::Rotation},
        {QStringLiteral("transform.scale"), AnimatedProperty::Scale},
        {QStringLiteral("transform.scale.x"), AnimatedProperty::ScaleX},
        {QStringLiteral("transform.scale.y"), AnimatedProperty::ScaleY},
        {QStringLiteral("transform.translation"), AnimatedProperty::Translation},
        {QStringLiteral("transform.translation.x"), AnimatedProperty::TranslationX},
        {QStringLiteral("transform.translation.y"), AnimatedProperty::TranslationY},
    };
    // An unlisted path gives None, which leaves the track unusable.
    return table.value(keyPath, AnimatedProperty::None);
}

AnimationTrack::AnimationTrack(const KeyframeAnimation& animation, double beginTime)
    : m_property(animatedPropertyForKeyPath(animation.keyPath()))
{
    switch (m_property) {
    case AnimatedProperty::None:
        // m_usable is still false here, so progressAt and sample report no effect.
        return;
    case AnimatedProperty::Hidden:
        m_kind = Kind::Boolean;
        break;
    case AnimatedProperty::Position:
    case AnimatedProperty::AnchorPoint:
    case AnimatedProperty::Translation:
        m_kind = Kind::Point;
        break;
    case AnimatedProperty::Bounds:
        m_kind = Kind::Rect;
        break;
    case AnimatedProperty::Contents:
        m_kind = Kind::Image;
        break;
    default:
        m_kind = Kind::Number;
        break;
    }

    const FillMode fill = animation.fillMode();
    m_fillBackwards = fill == FillMode::Backwards || fill == FillMode::Both;
    m_fillForwards = fill == FillMode::Forwards || fill == FillMode::Both;
    m_removedOnCompletion = animation.isRemovedOnCompletion();
    m_autoreverses = animation.autoreverses();
    // A begin that is infinite or NaN becomes 0, so local times are measured from a finite start.
    m_begin = std::isfinite(beginTime) ? beginTime : 0.0;
    m_duration = animation.effectiveDuration();
    const float repeat = animation.repeatCount();
    m_cycles = repeat > 0.0f ? double(repeat) : 1.0; // NaN and negative counts play once
    m_activeDuration = animation.activeDuration();

    // Booleans never interpolate; bitmaps switch at their key times (see the header).
    m_discrete = animation.calculationMode() == CalculationMode::Discrete || m_kind == Kind::Boolean;
    // A failure part-way leaves the earlier values stored; they are not read, because m_usable
    // stays false.
    if (!storeValues(animation.values()))
        return;
    const std::size_t count = animation.values().size();
    prepareKeyTimes(animation.keyTimes(), count, m_discrete);
    m_timing = animation.timingFunctions();
    m_usable = true;
}

bool AnimationTrack::storeValues(const std::vector<AnimationValue>& values)
{
    if (values.empty())
        return false;
    for (const AnimationValue& value : values) {
        switch (m_kind) {
        case Kind::Number:
        case Kind::Boolean:
            if (!std::holds_alternative<double>(value))
                return false;
            m_numbers.push_back(std::get<double>(value));
            break;
        case Kind::Point:
            if (!std::holds_alternative<QPointF>(value))
                return false;
            m_points.push_back(std::get<QPointF>(value));
            break;
        case Kind::Rect:
            if (!std::holds_alternative<QRectF>(value))
                return false;
            m_rects.push_back(std::get<QRectF>(value));
            break;
        case Kind::Image: {
            if (!std::holds_alternative<QImage>(value))
                return false;
            // A null image is stored as well, so that value indices keep matching the key times.
            const QImage& image = std::get<QImage>(value);
            // Converted once here so that every frame draws the fast premultiplied format.
            m_images.push_back(image.isNull() || image.format() == QImage::Format_ARGB32_Premultiplied
                                   ? image
                                   : image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
            break;
        }
        }
    }
    return true;
}

void AnimationTrack::prepareKeyTimes(const std::vector<double>& keyTimes, std::size_t count, bool discrete)
{
    // Given key times are used when there is one per value (discrete mode also accepts one more,
    // the end of the last value) and they are finite, within 0..1 and non-decreasing.
    const bool sizeFits = keyTimes.size() == count || (discrete && keyTimes.size() == count + 1);
    bool valid = sizeFits;
    for (std::size_t i = 0; valid && i < keyTimes.size(); ++i) {
        const double t = keyTimes[i];
        valid = std::isfinite(t) && t >= 0.0 && t <= 1.0 && (i == 0 || t >= keyTimes[i - 1]);
    }
    m_keyTimes.clear();
    if (valid) {
        // The extra end time that discrete mode accepts is dropped here, leaving one key time per
        // value.
        m_keyTimes.assign(keyTimes.begin(), keyTimes.begin() + std::ptrdiff_t(count));
        return;
    }
    // Evenly spaced: linear values sit at i / (n - 1); discrete values each hold 1 / n.
    const double divisor = discrete ? double(count) : double(count > 1 ? count - 1 : 1);
    // Three values give 0, 0.5 and 1 when linear, and 0, 1/3 and 2/3 when discrete; a lone value
    // gets 0.
    for (std::size_t i = 0; i < count; ++i)
        m_keyTimes.push_back(double(i) / divisor);
}

bool AnimationTrack::progressAt(double time, double& progress) const
{
    if (!m_usable)
        return false;
    const double local = time - m_begin;
    if (std::isnan(local))
        return false;
    // Before the start only a backwards fill has an effect, and it holds the progress of the first
    // moment.
    if (local < 0.0) {
        if (!m_fillBackwards)
            return false;
        progress = 0.0;
        return true;
    }
    // An autoreversing cycle is a forward pass plus a backward one, so each counted cycle covers
    // both.
    const double cycleLength = m_autoreverses ? 2.0 * m_duration : m_duration;
    double inCycle = 0.0;
    if (local >= m_activeDuration) {
        if (m_removedOnCompletion || !m_fillForwards)
            return false;
        // The end state: a whole number of cycles ends where a cycle ends (the start again after a
        // backward pass); a fractional count ends part-way through its last cycle.
        const double partial = m_cycles - std::floor(m_cycles);
        // With a duration of 2 and 2.5 cycles, partial is 0.5: inCycle is 1 and progress ends at
        // 0.5, or inCycle is 2 and progress ends at 1 when autoreversing. A whole count uses
        // cycleLength where fmod would give 0, so a plain animation ends at 1 instead of jumping
        // back to its start.
        inCycle = partial == 0.0 ? cycleLength : partial * cycleLength;
    } else {
        inCycle = std::fmod(local, cycleLength);
    }
    // Past the duration the backward pass runs: with a duration of 2, inCycle 3 gives 1 - 1 / 2 =
    // 0.5.
    if (inCycle <= m_duration)
        progress = inCycle / m_duration;
    else
        progress = 1.0 - (inCycle - m_duration) / m_duration;
    progress = std::clamp(progress, 0.0, 1.0);
    return true;
}

// Finds the last key at or before progress: with keys 0, 1/3 and 2/3, progress 0.5 has 2/3 as the
// first later key, so the index is 1. Among equal key times the last one wins. The clamp holds the
// first value while progress is before the first key.
int AnimationTrack::discreteIndex(double progress) const
{
    const auto it = std::upper_bound(m_keyTimes.begin(), m_keyTimes.end(), progress);
    const int index = int(it - m_keyTimes.begin()) - 1;
    return std::clamp(index, 0, int(m_keyTimes.size()) - 1);
}

void AnimationTrack::locate(double progress, int& index, double& fraction) const
{
    const int count = int(m_keyTimes.size());
    if (count == 1) {
        index = 0;
        fraction = 0.0;
        return;
    }
    // For keys 0, 0.25 and 1, progress 0.4 gives i = 1 and linear = 0.15 / 0.75 = 0.2, before
    // easing.
    const auto it = std::upper_bound(m_keyTimes.begin(), m_keyTimes.end(), progress);
    const int i = int(it - m_keyTimes.begin()) - 1;
    // Given key times need not start at 0; until the first one, the first value holds.
    if (i < 0) {
        index = 0;
        fraction = 0.0;
        return;
    }
    // At or past the last key the last segment is reported at its end, so index + 1 stays a valid
    // key. No timing function is applied there.
    if (i >= count - 1) {
        index = count - 2;
        fraction = 1.0;
        return;
    }
    const double span = m_keyTimes[std::size_t(i) + 1] - m_keyTimes[std::size_t(i)];
    const double linear = span > 0.0 ? (progress - m_keyTimes[std::size_t(i)]) / span : 1.0;
    index = i;
    // Segments without a timing function of their own run linearly.
    fraction = std::size_t(i) < m_timing.size() ? m_timing[std::size_t(i)].evaluate(linear) : linear;
}

// Writes just the member of out that the kind calls for, and leaves out untouched when returning
// false. A sampled image is a pointer into m_images, so it must not be used after the track is
// gone.
bool AnimationTrack::sample(double time, AnimationSample& out) const
{
    double progress = 0.0;
    if (!progressAt(time, progress))
        return false;

    if (m_kind == Kind::Image || m_kind == Kind::Boolean || m_discrete) {
        const std::size_t i = std::size_t(discreteIndex(progress));
        switch (m_kind) {
        case Kind::Number:
        case Kind::Boolean:
            out.number = m_numbers[i];
            break;
        case Kind::Point:
            out.point = m_points[i];
            break;
        case Kind::Rect:
            out.rect = m_rects[i];
            break;
        case Kind::Image:
            out.image = &m_images[i];
            break;
        }
        return true;
    }

    int index = 0;
    double f = 0.0;
    locate(progress, index, f);
    const std::size_t i = std::size_t(index);
    // A single value has no next key, so j falls back to i and the blend returns that value.
    const std::size_t j = std::min(i + 1, m_keyTimes.size() - 1);
    switch (m_kind) {
    case Kind::Number:
        out.number = m_numbers[i] + (m_numbers[j] - m_numbers[i]) * f;
        break;
    case Kind::Point:
        out.point = m_points[i] + (m_points[j] - m_points[i]) * f;
        break;
    case Kind::Rect: {
        const QRectF& a = m_rects[i];
        const QRectF& b = m_rects[j];
        out.rect = QRectF(a.x() + (b.x() - a.x()) * f, a.y() + (b.y() - a.y()) * f,
                          a.width() + (b.width() - a.width()) * f, a.height() + (b.height() - a.height()) * f);
        break;
    }
    case Kind::Image:
    case Kind::Boolean:
        break; // handled above
    }
    return true;
}

} // namespace platform
