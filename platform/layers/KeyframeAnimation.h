#pragma once
// A keyframe animation of one layer property, named by its key path. It is a plain value:
// Layer::addAnimation stores a copy, so changing an animation after adding it changes nothing on
// the layer.
//
// Timing, in the time space of the layer the animation is added to (seconds):
// - the animation begins at beginTime; beginTime 0 means "now": the layer's current time when the
//   animation is added. kBeginTimeAtZero means time zero of the layer's time source, which for
//   layers under a SynchronizedLayer is time zero of the player item.
// - one pass lasts `duration` seconds (0 or less, or not a number: the default of 0.25 s); with
//   autoreverses a cycle is a forward pass followed by a backward pass (two durations);
//   repeatCount cycles play (0 or less: one; fractions play part of a cycle; infinity: forever).
// - before the beginning the animation holds its start value when the fill mode fills backwards;
//   after the end it holds its end value when the fill mode fills forwards and it is not removed on
//   completion; otherwise it has no effect outside its active time and the layer shows its model
//   value.
// Values: keyTimes are fractions 0..1 of a pass, one per value, non-decreasing (otherwise the values
// are spaced evenly); timingFunctions has one function per segment between two values (missing ones
// are linear). Numbers, points and rectangles are interpolated linearly (calculation mode linear) or
// held (discrete). Bitmaps (key path "contents") always switch at their key times: the model steps
// its images from keyframe to keyframe, so each bitmap holds from its key time to the next.
#include "platform/layers/TimingFunction.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <limits>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace platform {

class KeyframeAnimation;

// A number (also a boolean for "hidden": non-zero is true), a point, a rectangle or a bitmap.
using AnimationValue = std::variant<double, QPointF, QRectF, QImage>;

enum class FillMode { Removed, Forwards, Backwards, Both };
enum class CalculationMode { Linear, Discrete };

// Told once when an animation stops: finished == true when it ran to the end of its active time,
// false when it was removed from its layer before that.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStop(const KeyframeAnimation& animation, bool finished) = 0;
};

class KeyframeAnimation {
public:
    // The begin time that stands for time zero of the time source (the item's time zero under a
    // synchronized layer). A tiny positive number, as the platform uses, so that 0 keeps meaning "now".
    static constexpr double kBeginTimeAtZero = 1e-100;
    static constexpr double kDefaultDuration = 0.25;
    static constexpr float kRepeatForever = std::numeric_limits<float>::infinity();

    KeyframeAnimation() = default;
    explicit KeyframeAnimation(const QString& keyPath) : m_keyPath(keyPath) {}

    // Key paths understood by layers: "opacity", "zPosition", "hidden", "position", "position.x",
    // "position.y", "anchorPoint", "bounds", "contents", "transform.rotation" and
    // "transform.rotation.z", "transform.scale" (both axes), "transform.scale.x",
    // "transform.scale.y", "transform.translation" (a point), "transform.translation.x",
    // "transform.translation.y". Others are kept but have no effect.
    QString keyPath() const { return m_keyPath; }
    void setKeyPath(const QString& keyPath) { m_keyPath = keyPath; }

    const std::vector<AnimationValue>& values() const { return m_values; }
    void setValues(std::vector<AnimationValue> values) { m_values = std::move(values); }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    void setKeyTimes(std::vector<double> keyTimes) { m_keyTimes = std::move(keyTimes); }
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }
    CalculationMode calculationMode() const { return m_calculationMode; }
    void setCalculationMode(CalculationMode mode) { m_calculationMode = mode; }

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = seconds; }
    float repeatCount() const { return m_repeatCount; }
    void setRepeatCount(float count) { m_repeatCount = count; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool autoreverses) { m_autoreverses = autoreverses; }
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double seconds) { m_beginTime = seconds; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    // Held strongly, as the platform holds an animation's delegate.
    std::shared_ptr<AnimationDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }

    // The duration of one pass as used for timing (the default for 0, negative or not a number).
    double effectiveDuration() const;
    // Cycles times the cycle length; infinity for an animation that repeats forever.
    double activeDuration() const;
    // The value the animation gives at `layerTime` (the layer's local time), with its begin time
    // taken as it stands (0 is time 0 here: "now" is resolved only when the animation is added to a
    // layer); nullopt when it has no effect then (outside its active time without fill, no values,
    // values that do not suit the key path).
    std::optional<AnimationValue> valueAt(double layerTime) const;

private:
    QString m_keyPath;
    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
    CalculationMode m_calculationMode = CalculationMode::Linear;
    double m_duration = 0.0;
    float m_repeatCount = 0.0f;
    bool m_autoreverses = false;
    double m_beginTime = 0.0;
    FillMode m_fillMode = FillMode::Removed;
    bool m_removedOnCompletion = true;
    std::shared_ptr<AnimationDelegate> m_delegate;
};

} // namespace platform
