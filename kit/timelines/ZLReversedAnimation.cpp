// Reversal of timelines and animations: a value shown at t in the source is shown at T - t,
// with easings inverted, recorded runs swapping their ends and instant jumps kept as jumps.
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <limits>
#include <map>
#include <utility>
#include <vector>

namespace {

using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// Writes `value` (a double/float, QString or QStringList) into the target by its value kind.
KeyframePtr writeValue(ZLKeyedPropertyTimeline& target, const QVariant& value, int32_t timeInMS)
{
    if (target.isStringProperty())
        return target.setStringPropertyValueAtTimeInMS(value.toString(), timeInMS);
    if (target.isArrayProperty())
        return target.setArrayPropertyValueAtTimeInMS(value.toStringList(), timeInMS);
    return target.setFloatPropertyValueAtTimeInMS(value.toDouble(), timeInMS);
}

QVariant sourceValueAt(const ZLKeyedPropertyTimeline& source, int32_t timeInMS)
{
    if (source.isStringProperty())
        return source.stringValueAtTimeInMS(timeInMS);
    if (source.isArrayProperty())
        return source.arrayValueAtTimeInMS(timeInMS);
    return source.floatValueAtTimeInMS(timeInMS);
}

struct Hold {
    int32_t timeInMS;
    QVariant value;
};

// The value just before the jump at `keyframe`: its predecessor's, or the setup value; a
// float is held in single precision.
QVariant valueBeforeJump(const ZLKeyedPropertyTimeline& source, const ZLPropertyKeyframe& keyframe, const ZLElement& element)
{
    const KeyframePtr previous = keyframe.prevKeyframe();
    const QVariant value = previous ? source.valueOfKeyframe(*previous) : element.setupValueForPropertyType(source.propertyType());
    return source.isFloatProperty() ? QVariant(double(value.toFloat())) : value;
}

// Carries the recorded-run flags over, ends swapped.
void mirrorRecordedFlags(const ZLPropertyKeyframe& source, ZLPropertyKeyframe& mirrored)
{
    if (!source.liveRecorded())
        return;
    mirrored.setLiveRecorded(true);
    if (source.liveRecordedStart())
        mirrored.setLiveRecordedEnd(true);
    if (source.liveRecordedEnd())
        mirrored.setLiveRecordedStart(true);
}

} // namespace

TimelinePtr ZLKeyedPropertyTimeline::timelineByReversingTimeline(const ZLKeyedPropertyTimeline& source,
                                                                 const std::shared_ptr<ZLElement>& element,
                                                                 int32_t mirrorTimeInMS,
                                                                 const std::shared_ptr<ZLAnimation>& animation)
{
    const TimelinePtr target = create(element, source.propertyType(), animation);
    const std::vector<KeyframePtr> keyframes = source.keyframesSortedByTime();
    if (keyframes.empty())
        return target;

    // First pass: the mirrored values, each entered under the source time it came from.
    std::map<int32_t, KeyframePtr> written;
    const int32_t T = mirrorTimeInMS;
    for (const KeyframePtr& keyframe : keyframes) {
        const int32_t t = keyframe->timeInMS();
        if (!keyframe->prevKeyframe() && t > 0)
            written[0] = writeValue(*target, sourceValueAt(source, 0), T);
        if (!keyframe->nextKeyframe() && t < T)
            written[0] = writeValue(*target, sourceValueAt(source, T), 0);
        // In 64 bits: keyframes far apart (read from a file) mirror to times that a 32-bit time
        // cannot hold; those have no place in the reversed timeline.
        const int64_t mirroredTime = int64_t(T) - int64_t(t);
        if (mirroredTime >= std::numeric_limits<int32_t>::min() && mirroredTime <= std::numeric_limits<int32_t>::max())
            written[t] = writeValue(*target, sourceValueAt(source, t), int32_t(mirroredTime));
    }

    if (element) {
        // Second pass: flags and easings; a segment that ended at K now starts at K's mirror.
        std::vector<Hold> holds;
        for (const auto& [t, mirrored] : written) {
            if (!mirrored)
                continue;
            const KeyframePtr original = source.existingKeyframeAtTimeInMS(t);
            if (original)
                mirrorRecordedFlags(*original, *mirrored);
            const ZLPropertyKeyframeEasingMode easing = original ? original->easingMode() : ZLPropertyKeyframeEasingMode::Linear;
            if (easing != ZLPropertyKeyframeEasingMode::Instant) {
                if (original) {
                    if (const KeyframePtr next = mirrored->nextKeyframe())
                        next->setEasingMode(ZLPropertyKeyframe::inverseOfEasingMode(easing));
                } else {
                    mirrored->setEasingMode(ZLPropertyKeyframe::inverseOfEasingMode(keyframes.front()->easingMode()));
                }
                continue;
            }
            if ((original->liveRecorded() && !original->liveRecordedStart()) || t == 0)
                continue;
            // In 64 bits: with T at the largest time, T + 1 alone does not fit in 32 bits.
            const int64_t holdTime = int64_t(T) + 1 - int64_t(t);
            if (holdTime >= 0 && holdTime <= std::numeric_limits<int32_t>::max())
                holds.push_back({ int32_t(holdTime), valueBeforeJump(source, *original, *element) });
        }

        // Third pass: after the jump back to K's value, the earlier value returns 1 ms later.
        for (const Hold& hold : holds) {
            if (const KeyframePtr keyframe = writeValue(*target, hold.value, hold.timeInMS))
                keyframe->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
        }
    }

    target->setRepeatBehavior(source.repeatBehavior());
    return target;
}

std::shared_ptr<ZLAnimation> ZLAnimation::animationByReversing(const std::shared_ptr<ZLAnimation>& source,
                                                               const std::shared_ptr<ZLAnimationsManager>& manager)
{
    const std::shared_ptr<ZLAnimation> reversed = manager->addNewEmptyAnimation();
    const int32_t T = source->durationInMS();
    const std::shared_ptr<ZLProject> project = source->project();

    for (const QString& identifier : source->identifiersForElementsWithTimelines()) {
        const std::shared_ptr<ZLElement> element = project ? project->elementForIdentifier(identifier) : nullptr;
        const ElementTimelinesPtr from = source->timelinesForElementIdentifier(identifier);
        const ElementTimelinesPtr to = ZLElementTimelines::create();
        if (!from)
            continue;
        auto reverse = [&](const TimelinePtr& timeline, void (ZLElementTimelines::*setter)(const TimelinePtr&)) {
            if (timeline)
                (to.get()->*setter)(ZLKeyedPropertyTimeline::timelineByReversingTimeline(*timeline, element, T, reversed));
        };
        reverse(from->contents(), &ZLElementTimelines::setContents);
        reverse(from->childrenZPositions(), &ZLElementTimelines::setChildrenZPositions);
        reverse(from->zRotation(), &ZLElementTimelines::setZRotation);
        reverse(from->opacity(), &ZLElementTimelines::setOpacity);
        reverse(from->xPosition(), &ZLElementTimelines::setXPosition);
        reverse(from->yPosition(), &ZLElementTimelines::setYPosition);
        reverse(from->xScale(), &ZLElementTimelines::setXScale);
        reverse(from->yScale(), &ZLElementTimelines::setYScale);
        reversed->addTimelineGroup(to, identifier);
    }
    return reversed;
}
