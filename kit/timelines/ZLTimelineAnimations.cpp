#include "kit/timelines/ZLTimelineAnimations.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Type = ZLKeyedPropertyType;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

platform::TimingFunction timingFunctionOf(Mode mode)
{
    // Modes outside -1..6 (possible in files) have no curve of their own: they play linearly.
    const ZLAnimationTimingFunction* function = ZLPropertyKeyframe::timingFunctionForEasingMode(mode);
    if (!function)
        function = kZLAnimationTimingFunctionLinear;
    return platform::TimingFunction(function->c1x, function->c1y, function->c2x, function->c2y);
}

// The children-z-positions timeline of the element's parent in the timeline's animation: the
// keyframes that order the parent's children.
TimelinePtr parentChildrenZPositionsTimeline(const ZLKeyedPropertyTimeline& timeline)
{
    const auto element = timeline.element();
    const auto parent = element ? element->parentElement() : nullptr;
    const auto animation = timeline.zlanimation();
    if (!parent || !animation)
        return nullptr;
    const auto bundle = animation->timelinesForElementIdentifier(parent->identifier());
    return bundle ? bundle->childrenZPositions() : nullptr;
}

// Reads the animation values of one timeline: absolute numbers, bitmaps or the element's place in
// its parent's stacking order. nullopt marks a keyframe that cannot be played (a child list that
// does not name the element); it is left out of the animation.
class ValueReader {
public:
    ValueReader(const ZLKeyedPropertyTimeline& timeline, const ZLElement& element, const ZLElement& parent)
        : m_timeline(timeline), m_element(element), m_parent(parent)
    {
        if (m_timeline.propertyType() == Type::ImageContents)
            m_setupImage = bitmapOfImageSet(m_timeline.setupValue().toString()).value_or(QImage());
    }

    std::optional<platform::AnimationValue> valueOf(const ZLPropertyKeyframe& keyframe) const
    {
        switch (m_timeline.propertyType()) {
        case Type::ImageContents:
            // An image set that is no longer in the library shows the setup image instead.
            return platform::AnimationValue(bitmapOfImageSet(keyframe.stringPropertyValue()).value_or(m_setupImage));
        case Type::ChildrenZPositions:
            return stackingIndexIn(keyframe.arrayPropertyValue());
        default:
            return platform::AnimationValue(double(m_timeline.valueOfKeyframe(keyframe).toFloat()));
        }
    }

    std::optional<platform::AnimationValue> setupValue() const
    {
        switch (m_timeline.propertyType()) {
        case Type::ImageContents:
            return platform::AnimationValue(m_setupImage);
        case Type::ChildrenZPositions:
            return stackingIndexIn(m_parent.setupValueForPropertyType(Type::ChildrenZPositions).toStringList());
        default:
            return platform::AnimationValue(m_element.setupValueForPropertyType(m_timeline.propertyType()).toDouble());
        }
    }

private:
    // The element's place in a list of child identifiers, which belongs to its parent.
    std::optional<platform::AnimationValue> stackingIndexIn(const QStringList& childIdentifiers) const
    {
        const qsizetype index = childIdentifiers.indexOf(m_element.identifier());
        if (index < 0)
            return std::nullopt;
        return platform::AnimationValue(double(index));
    }

    std::optional<QImage> bitmapOfImageSet(const QString& identifier) const
    {
        auto project = m_timeline.project();
        if (!project)
            project = m_element.project();
        const auto manager = project ? project->imageSetManager() : nullptr;
        const auto imageSet = manager ? manager->imageSetByIdentifier(identifier) : nullptr;
        if (!imageSet)
            return std::nullopt;
        return imageSet->cgImage();
    }

    const ZLKeyedPropertyTimeline& m_timeline;
    const ZLElement& m_element;
    const ZLElement& m_parent;
    QImage m_setupImage;
};

struct PlayedKeyframe {
    int32_t timeInMS;
    Mode easing;
    platform::AnimationValue value;
};

// The lists of a keyframe animation, built in the order of its values.
struct KeyframeLists {
    std::vector<platform::AnimationValue> values;
    std::vector<double> keyTimes;
    std::vector<platform::TimingFunction> timingFunctions;

    void add(const platform::AnimationValue& value, const platform::TimingFunction& function, double keyTime)
    {
        values.push_back(value);
        timingFunctions.push_back(function);
        keyTimes.push_back(keyTime);
    }

    // An instant keyframe holds the earlier value until half a millisecond before its time. The
    // hold never starts before the previous key time nor after the keyframe's own: at spans of
    // hours single-precision key times could otherwise overtake it.
    void addHold(const platform::AnimationValue& value, const platform::TimingFunction& function,
                 int32_t timeInMS, int32_t durationInMS, double keyTimeOfKeyframe)
    {
        double keyTime = (double(timeInMS) - 0.5) / double(durationInMS);
        keyTime = std::min(keyTime, keyTimeOfKeyframe);
        if (!keyTimes.empty())
            keyTime = std::max(keyTime, keyTimes.back());
        add(value, function, keyTime);
    }
};

double keyTimeOf(int32_t timeInMS, int32_t durationInMS)
{
    if (durationInMS == 0)
        return 0.0;
    return double(float(timeInMS) / float(durationInMS));
}

} // namespace

QString ZLKeyedPropertyTimeline::animationQualifierForPropertyType(ZLKeyedPropertyType type)
{
    switch (type) {
    case Type::ImageContents:
        return QStringLiteral("ImageContents");
    case Type::Opacity:
        return QStringLiteral("Opacity");
    case Type::Rotation:
        return QStringLiteral("Rotation");
    case Type::ChildrenZPositions:
    case Type::ZPosition:
        return QStringLiteral("ZPosition");
    case Type::XScale:
        return QStringLiteral("Scale.X");
    case Type::YScale:
        return QStringLiteral("Scale.Y");
    case Type::XPosition:
        return QStringLiteral("Translation.X");
    case Type::YPosition:
        return QStringLiteral("Translation.Y");
    case Type::KeyAll:
        break;
    }
    return QString();
}

QString ZLKeyedPropertyTimeline::animationKeyForTimelineOnAnimationName(const QString& animationName) const
{
    const QString qualifier = animationQualifierForPropertyType(m_propertyType);
    if (qualifier.isEmpty())
        return QString();
    return animationName + QLatin1Char('_') + qualifier;
}

bool ZLKeyedPropertyTimeline::autoreversesFromCurrentRepeatBehavior() const
{
    Repeat behavior = m_repeatBehavior;
    if (m_propertyType == Type::ChildrenZPositions) {
        if (const auto governing = parentChildrenZPositionsTimeline(*this))
            behavior = governing->repeatBehavior();
    }
    return behavior == Repeat::ForeverAutoreverse;
}

float ZLKeyedPropertyTimeline::repeatCountFromCurrentRepeatBehavior() const
{
    Repeat behavior = m_repeatBehavior;
    if (m_propertyType == Type::ChildrenZPositions) {
        if (const auto governing = parentChildrenZPositionsTimeline(*this))
            behavior = governing->repeatBehavior();
    }
    const bool repeatsForever = behavior == Repeat::Forever || behavior == Repeat::ForeverAutoreverse;
    return repeatsForever ? platform::KeyframeAnimation::kRepeatForever : 0.0f;
}

std::shared_ptr<platform::KeyframeAnimation> ZLKeyedPropertyTimeline::animation() const
{
    // A timeline without keyframes plays nothing (the stacking order plays its parent's keyframes):
    // asked of every timeline of every layer as an animation is shown.
    if (m_propertyType != Type::ChildrenZPositions && m_keyframes.empty())
        return nullptr;
    const auto element = m_element.lock();
    const auto parent = element ? element->parentElement() : nullptr;
    if (!parent)
        return nullptr;
    const QString keyPath = ZLPropertyKeyframe::keyPathForPropertyType(m_propertyType);
    if (keyPath.isEmpty())
        return nullptr;

    // A children-z-positions timeline plays the element's place in its parent's stacking order,
    // driven by the parent's children-z-positions keyframes.
    std::vector<KeyframePtr> keyframes;
    if (m_propertyType == Type::ChildrenZPositions) {
        const auto governing = parentChildrenZPositionsTimeline(*this);
        if (!governing)
            return nullptr;
        keyframes = governing->keyframesSortedByTime();
    } else {
        keyframes = keyframesSortedByTime();
    }
    if (keyframes.empty())
        return nullptr;
    // The span is the whole timeline's, also when its last keyframe cannot be played, so that a
    // repeating animation keeps the period of its timeline.
    const int32_t duration = keyframes.back()->timeInMS();

    const ValueReader reader(*this, *element, *parent);
    std::vector<PlayedKeyframe> played;
    played.reserve(keyframes.size());
    for (const KeyframePtr& keyframe : keyframes) {
        if (auto value = reader.valueOf(*keyframe))
            played.push_back({ keyframe->timeInMS(), keyframe->easingMode(), std::move(*value) });
    }
    if (played.empty())
        return nullptr;

    KeyframeLists lists;
    const PlayedKeyframe& first = played.front();
    if (first.timeInMS > 0) {
        // Open from the setup value at time 0.
        if (const auto setup = reader.setupValue()) {
            lists.add(*setup, timingFunctionOf(Mode::Linear), 0.0);
            if (first.easing == Mode::Instant)
                lists.addHold(*setup, timingFunctionOf(first.easing), first.timeInMS, duration,
                              keyTimeOf(first.timeInMS, duration));
        }
    }
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedKeyframe& keyframe = played[i];
        const platform::TimingFunction function = timingFunctionOf(keyframe.easing);
        const double keyTime = keyTimeOf(keyframe.timeInMS, duration);
        if (i > 0 && keyframe.easing == Mode::Instant)
            lists.addHold(played[i - 1].value, function, keyframe.timeInMS, duration, keyTime);
        lists.add(keyframe.value, function, keyTime);
    }
    // A value that ends before the span's end (a single keyframe at 0, or a last keyframe left
    // out) holds to the end.
    if (lists.keyTimes.back() < 1.0)
        lists.add(played.back().value, lists.timingFunctions.back(), 1.0);
    // One function per interval: the keyframe that ends an interval governs it.
    lists.timingFunctions.erase(lists.timingFunctions.begin());

    auto animation = std::make_shared<platform::KeyframeAnimation>(keyPath);
    // Image sources and stacking order step from keyframe to keyframe, as the model shows them.
    if (m_propertyType == Type::ImageContents || m_propertyType == Type::ChildrenZPositions)
        animation->setCalculationMode(platform::CalculationMode::Discrete);
    animation->setValues(std::move(lists.values));
    animation->setKeyTimes(std::move(lists.keyTimes));
    animation->setTimingFunctions(std::move(lists.timingFunctions));
    animation->setBeginTime(platform::KeyframeAnimation::kBeginTimeAtZero);
    animation->setAutoreverses(autoreversesFromCurrentRepeatBehavior());
    animation->setRepeatCount(repeatCountFromCurrentRepeatBehavior());
    animation->setDuration(double(float(duration) / 1000.0f));
    animation->setRemovedOnCompletion(false);
    animation->setFillMode(platform::FillMode::Both);
    return animation;
}

int ZLTimelineAnimations::applyToLayers(const ZLAnimation& animation, const LayersByElementIdentifier& layers,
                                        double beginTime)
{
    int added = 0;
    for (const QString& identifier : animation.identifiersForElementsWithTimelines()) {
        const auto layer = layers.value(identifier);
        const auto bundle = animation.timelinesForElementIdentifier(identifier);
        if (!layer || !bundle)
            continue;
        // The timelines not made yet have nothing to play.
        bundle->forEachTimeline([&](const TimelinePtr& timeline) {
            const auto keyframeAnimation = timeline->animation();
            if (!keyframeAnimation)
                return;
            keyframeAnimation->setBeginTime(beginTime);
            layer->addAnimation(*keyframeAnimation, timeline->animationKeyForTimelineOnAnimationName(animation.name()));
            ++added;
        });
    }
    return added;
}
