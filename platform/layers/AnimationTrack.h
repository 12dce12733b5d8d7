#pragma once
// The evaluation form of a keyframe animation, built once when the animation is added to a layer:
// the key path parsed, the timing resolved, the values checked against the key path and stored by
// type, so that sampling at a time allocates nothing and compares no strings. Immutable after it is
// built; sampled concurrently by render threads.
#include "platform/layers/KeyframeAnimation.h"

#include <cstdint>

namespace platform {

enum class AnimatedProperty : std::uint8_t {
    None, // key path not understood
    Opacity,
    ZPosition,
    Hidden,
    Position,
    PositionX,
    PositionY,
    AnchorPoint,
    Bounds,
    Contents,
    Rotation,
    Scale,
    ScaleX,
    ScaleY,
    Translation,
    TranslationX,
    TranslationY,
};

AnimatedProperty animatedPropertyForKeyPath(const QString& keyPath);

// One sampled value; which member holds it depends on the property.
struct AnimationSample {
    double number = 0.0;
    QPointF point;
    QRectF rect;
    const QImage* image = nullptr; // points into the track's values
};

class AnimationTrack {
public:
    // `beginTime` is the resolved begin time in the layer's time space.
    AnimationTrack(const KeyframeAnimation& animation, double beginTime);

    AnimatedProperty property() const { return m_property; }
    // False when the track can never have an effect (unknown key path, no values, values of the
    // wrong type for the property).
    bool isUsable() const { return m_usable; }
    double beginTime() const { return m_begin; }
    // The layer time at which the active time ends; infinity for endless animations.
    double endTime() const { return m_begin + m_activeDuration; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }

    // The value at the layer's local time `time`; false when the track has no effect then.
    bool sample(double time, AnimationSample& out) const;
    // The forward progress 0..1 within a pass at `time`, with fill applied; false when not in effect.
    bool progressAt(double time, double& progress) const;

private:
    enum class Kind : std::uint8_t { Number, Point, Rect, Image, Boolean };
    // Index of the value segment containing `progress`, and the eased fraction within it.
    void locate(double progress, int& index, double& fraction) const;
    int discreteIndex(double progress) const;
    bool storeValues(const std::vector<AnimationValue>& values);
    void prepareKeyTimes(const std::vector<double>& keyTimes, std::size_t count, bool discrete);

    AnimatedProperty m_property = AnimatedProperty::None;
    Kind m_kind = Kind::Number;
    bool m_usable = false;
    bool m_discrete = false;
    bool m_fillBackwards = false;
    bool m_fillForwards = false;
    bool m_removedOnCompletion = true;
    bool m_autoreverses = false;
    double m_begin = 0.0;
    double m_duration = KeyframeAnimation::kDefaultDuration;
    double m_cycles = 1.0;
    double m_activeDuration = KeyframeAnimation::kDefaultDuration;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timing;
    std::vector<double> m_numbers;
    std::vector<QPointF> m_points;
    std::vector<QRectF> m_rects;
    std::vector<QImage> m_images;
};

} // namespace platform
