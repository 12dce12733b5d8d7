#pragma once
// An element's side of its timelines in the animation being shown: its values at a time and
// the keyframe writers used in animate mode. Without timelines (setup mode) the readers answer
// zero values (the setup position for positionAtTimeInMS, nothing for image and z order) and
// the writers write nothing.
#include <QPointF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLPropertyKeyframe;

class ZLElementKeyframes {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

    // --- values at a time (absolute; the setup value where a property has no keyframes)
    static QPointF scaleAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    static double zRotationAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    static double opacityAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    // Offset from the setup position.
    static QPointF translationAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    static QPointF positionAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    static std::optional<QStringList> childrenZPositionsAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    // The children's order that a keyframe sets at the time; nullopt where the setup order holds.
    static std::optional<QStringList> keyedChildrenZPositionsAtTimeInMS(const ZLElement& element, int32_t timeInMS);
    static std::optional<QString> imageContentsAtTimeInMS(const ZLElement& element, int32_t timeInMS);

    // --- float keyframe writers: the keyframe written, or null when the value is not finite,
    // lies within 0.0001 of the current value at the time, or no animation is shown.
    static KeyframePtr setXScaleAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded);
    static KeyframePtr setYScaleAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded);
    static KeyframePtr setXTranslationAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded);
    static KeyframePtr setYTranslationAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded);
    static KeyframePtr setZRotationAtTimeInMS(ZLElement& element, double radians, int32_t timeInMS, bool liveRecorded);
    // The value is clamped into [0, 1] after the 0.0001 test.
    static KeyframePtr setOpacityAtTimeInMS(ZLElement& element, double value, int32_t timeInMS, bool liveRecorded);

    // --- step writers
    static KeyframePtr setImageContentsAtTimeInMS(ZLElement& element, const QString& imageSetIdentifier, int32_t timeInMS);
    static KeyframePtr setChildrenZPositionsAtTimeInMS(ZLElement& element, const QStringList& childIdentifiers, int32_t timeInMS);

    // Moves the anchor point and keeps the element in place on the canvas at the time: the
    // setup position follows the anchor, and translation keyframes at the time make up the rest.
    static void setAnchorPointAtTimeInMS(ZLElement& element, const QPointF& anchorPoint, int32_t timeInMS);

    // Unlinks the element (and its mask) from the shown animation's timelines and strips the
    // live layers' animations.
    static void removeAllTimelines(ZLElement& element);
    // The timelines with keyframes: x and y position, x and y scale, rotation, opacity, image
    // contents, children z positions.
    static std::vector<TimelinePtr> nonEmptyTimelines(const ZLElement& element);
};
