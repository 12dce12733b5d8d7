/*
 * Reads an element's animated values at a time and writes keyframes, going through whatever
 * timelines the element currently holds. Float reads go by property type and fall back to zero;
 * the writers choose their timeline by a member function pointer. Float writes pass one shared
 * gate that drops non-finite and nearly unchanged values, while image contents and child order go
 * straight to the timeline. Changing the anchor joins both sides: it reads the pose, moves the
 * anchor, then writes the translation that is left over.
 */
#include "kit/model/ZLElementKeyframes.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <algorithm>
#include <cmath>

namespace {

using TimelinePtr = ZLElementKeyframes::TimelinePtr;
using KeyframePtr = ZLElementKeyframes::KeyframePtr;
using TimelineOf = const TimelinePtr& (ZLElementTimelines::*)() const;

// Writes smaller than this leave the timeline as it is.
constexpr double kWriteThreshold = 0.0001;

// The accessor hands out a reference, but the answer is a copy of the pointer, so the timeline
// stays alive through a write even if the element's timelines are replaced meanwhile.
TimelinePtr timelineOf(const ZLElement& element, TimelineOf accessor)
{
    const auto timelines = element.timelines();
    return timelines ? (timelines.get()->*accessor)() : nullptr;
}

// Read without making the timeline: the values of every selected element are read at once.
double floatAt(const ZLElement& element, ZLKeyedPropertyType type, int32_t timeInMS)
{
    const auto timelines = element.timelines();
    // Missing timelines and an empty answer both become 0.0. That is neutral for an offset or a
    // rotation but not for scale or opacity, so callers that may be in setup mode must check the
    // mode first.
    return timelines ? timelines->floatValueAtTimeInMS(type, timeInMS).value_or(0.0) : 0.0;
}

// NaN and infinities are refused as the setup setters refuse NaN: they could not be saved.
KeyframePtr writeFloat(ZLElement& element, TimelineOf accessor, double value, int32_t timeInMS, bool liveRecorded,
                       bool clampToUnit = false)
{
    if (!std::isfinite(value))
        return nullptr;
    const TimelinePtr timeline = timelineOf(element, accessor);
    // A missing timeline counts as a current value of 0. It ends in null either way, here for a
    // tiny value or at the null check below for a larger one.
    const double current = timeline ? timeline->floatValueAtTimeInMS(timeInMS) : 0.0;
    if (std::fabs(value - current) < kWriteThreshold)
        return nullptr;
    // Clamping follows the test, so 1.5 over a current 1.0 differs by 0.5, passes, and writes a
    // keyframe holding 1.0.
    if (clampToUnit)
        value = std::clamp(value, 0.0, 1.0);
    if (!timeline)
        return nullptr;
    const KeyframePtr keyframe = timeline->setFloatPropertyValueAtTimeInMS(value, timeInMS);
    // Set for false as well as true, so the keyframe carries the flag of the latest write.
    if (keyframe)
        keyframe->setLiveRecorded(liveRecorded);
    return keyframe;
}

void stripTimelines(ZLElement& element)
{
    const auto& layer = element.viewLayer();
    // A layer that plays nothing and is not shown at a time of its own (selected in animate mode)
    // shows its element's setup values already: it has nothing to sync again.
    const bool showsMoreThanSetup = layer && (layer->selected() || layer->playsAnimations());
    // Must come after the question above, which asks the layer whether it still plays animations.
    if (layer)
        layer->removeAllAnimations();
    element.setTimelines(nullptr);
    // The flag is true only when there is a layer, so no second null check is needed. Marking
    // follows the removal of the timelines, so that a later sync finds the setup values.
    if (showsMoreThanSetup)
        layer->setDirty(true);
}

} // namespace

QPointF ZLElementKeyframes::scaleAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    return QPointF(floatAt(element, ZLKeyedPropertyType::XScale, timeInMS),
                   floatAt(element, ZLKeyedPropertyType::YScale, timeInMS));
}

double ZLElementKeyframes::zRotationAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    return floatAt(element, ZLKeyedPropertyType::Rotation, timeInMS);
}

double ZLElementKeyframes::opacityAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    return floatAt(element, ZLKeyedPropertyType::Opacity, timeInMS);
}

QPointF ZLElementKeyframes::translationAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    return QPointF(floatAt(element, ZLKeyedPropertyType::XPosition, timeInMS),
                   floatAt(element, ZLKeyedPropertyType::YPosition, timeInMS));
}

// A setup position of (100, 50) with an offset of (20, 0) gives (120, 50).
QPointF ZLElementKeyframes::positionAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    return element.position() + translationAtTimeInMS(element, timeInMS);
}

std::optional<QStringList> ZLElementKeyframes::childrenZPositionsAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    const TimelinePtr timeline = timelineOf(element, &ZLElementTimelines::childrenZPositions);
    if (!timeline)
        return std::nullopt;
    return timeline->arrayValueAtTimeInMS(timeInMS);
}

// Nothing can mean no timelines or no keyed order at this time; the answer does not tell the two
// apart.
std::optional<QStringList> ZLElementKeyframes::keyedChildrenZPositionsAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    const TimelinePtr timeline = timelineOf(element, &ZLElementTimelines::childrenZPositions);
    return timeline ? timeline->keyedArrayValueAtTimeInMS(timeInMS) : std::nullopt;
}

std::optional<QString> ZLElementKeyframes::imageContentsAtTimeInMS(const ZLElement& element, int32_t timeInMS)
{
    const TimelinePtr timeline = timelineOf(element, &ZLElementTimelines::contents);
    if (!timeline)
        return std::nullopt;
    return timeline->stringValueAtTimeInMS(timeInMS);
}

// Each axis has its own timeline and passes the gate alone: going from (1, 1) to (2, 1) writes x,
// while the y call returns null.
KeyframePtr ZLElementKeyframes::setXScaleAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::xScale, value, timeInMS, liveRecorded);
}

KeyframePtr ZLElementKeyframes::setYScaleAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::yScale, value, timeInMS, liveRecorded);
}

// Takes an offset, not a position: to show an element with setup x 100 at x 120, pass 20.
KeyframePtr ZLElementKeyframes::setXTranslationAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::xPosition, value, timeInMS, liveRecorded);
}

KeyframePtr ZLElementKeyframes::setYTranslationAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::yPosition, value, timeInMS, liveRecorded);
}

KeyframePtr ZLElementKeyframes::setZRotationAtTimeInMS(ZLElement& element, double radians, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::zRotation, radians, timeInMS, liveRecorded);
}

// The last argument turns the clamp on; the other float writers leave it off.
KeyframePtr ZLElementKeyframes::setOpacityAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded)
{
    return writeFloat(element, &ZLElementTimelines::opacity, value, timeInMS, liveRecorded, true);
}

// No comparison with the current value is made here, so an unchanged identifier is still handed to
// the timeline.
KeyframePtr ZLElementKeyframes::setImageContentsAtTimeInMS(ZLElement& element, const QString& imageSetIdentifier, int32_t timeInMS)
{
    const TimelinePtr timeline = timelineOf(element, &ZLElementTimelines::contents);
    return timeline ? timeline->setStringPropertyValueAtTimeInMS(imageSetIdentifier, timeInMS) : nullptr;
}

KeyframePtr ZLElementKeyframes::setChildrenZPositionsAtTimeInMS(ZLElement& element, const QStringList& childIdentifiers,
                                                                int32_t timeInMS)
{
    const TimelinePtr timeline = timelineOf(element, &ZLElementTimelines::childrenZPositions);
    if (!timeline)
        return nullptr;
    const KeyframePtr keyframe = timeline->setArrayPropertyValueAtTimeInMS(childIdentifiers, timeInMS);
    // There is nothing between two orders of children to ease through, so the order switches at
    // once.
    if (keyframe)
        keyframe->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
    return keyframe;
}

void ZLElementKeyframes::setAnchorPointAtTimeInMS(ZLElement& element, const QPointF& anchorPoint, int32_t timeInMS)
{
    // The pose has to be read before setAnchorPoint, which also moves the setup position that
    // positionAtTimeInMS adds in.
    const QPointF positionAtTime = positionAtTimeInMS(element, timeInMS);
    const QSizeF size = element.size();
    const QPointF anchor = element.anchorPoint();
    const double rotation = zRotationAtTimeInMS(element, timeInMS);
    const QPointF scale = scaleAtTimeInMS(element, timeInMS);
    // For a 100 by 100 element at (60, 50) with scale 2 and no rotation, moving the anchor from
    // (0.5, 0.5) to (0, 0) needs the position (60 - 100, 50 - 100) = (-40, -50).
    const QPointF target = PositionKeepingPlaceForAnchorChange(positionAtTime, size, anchor, anchorPoint, scale, rotation);

    element.setAnchorPoint(anchorPoint);
    // Read again after the anchor change, because the offsets must be measured from the new setup
    // position. If that is now (0, 0), the target (-40, -50) is written as it stands. Without
    // timelines both writes do nothing and only the anchor change remains.
    const QPointF setupPosition = element.position();
    setXTranslationAtTimeInMS(element, target.x() - setupPosition.x(), timeInMS, false);
    setYTranslationAtTimeInMS(element, target.y() - setupPosition.y(), timeInMS, false);
}

void ZLElementKeyframes::removeAllTimelines(ZLElement& element)
{
    stripTimelines(element);
    // The mask has timelines and a layer of its own. Children are not visited here.
    if (const auto mask = element.mask())
        stripTimelines(*mask);
}

std::vector<TimelinePtr> ZLElementKeyframes::nonEmptyTimelines(const ZLElement& element)
{
    std::vector<TimelinePtr> result;
    const auto timelines = element.timelines();
    if (!timelines)
        return result;
    // Only timelines made can hold keyframes: the others are not made for asking.
    using Type = ZLKeyedPropertyType;
    // The order of this list is the order of the result.
    for (const Type type : { Type::XPosition, Type::YPosition, Type::XScale, Type::YScale, Type::Rotation, Type::Opacity,
                             Type::ImageContents, Type::ChildrenZPositions }) {
        const TimelinePtr& timeline = timelines->madeTimeline(type);
        if (timeline && !timeline->isEmpty())
            result.push_back(timeline);
    }
    return result;
}
