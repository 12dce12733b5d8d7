#pragma once
// The keyframes of one animatable property of one element in one animation, kept sorted by
// time with at most one keyframe per time, and the property's repeat behaviour. Every edit
// registers its inverse on the project's undo manager and is posted through the project's
// change broadcast. Float values are stored relative to the element's setup value (a factor
// for opacity and scale, an offset for rotation, as is for the rest); reading converts back
// and eases between the keyframes around a time with the sampled curves of ZLEasingTables.
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyType.h"
#include "kit/timelines/ZLKeyframeList.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class ZLAnimation;
class ZLElement;
class ZLProject;
class ZLPropertyKeyframe;
class ZLTimelineExportAccess;
namespace platform { class KeyframeAnimation; }

enum class ZLKeyedPropertyTimelineRepeatBehavior : int64_t {
    Never = 0,
    Forever = 1,
    ForeverAutoreverse = 2,
};

// Relative storage pushes setup values off zero by this much, so a factor can always be formed.
extern const double MultiplicativeThreshold;   // 0.05

// A caller-held hint for sampling one timeline at increasing times (playback, exports): the
// segment found last time is tried first. Any cursor works with any timeline; a stale one
// only costs a search. Keep one per thread; the timeline itself is never written by sampling.
struct ZLTimelineCursor {
    ZLKeyframeList::Position position;
};

class ZLKeyedPropertyTimeline : public std::enable_shared_from_this<ZLKeyedPropertyTimeline> {
public:
    using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;
    // The index answer for "no such keyframe".
    static constexpr int64_t NotFound = std::numeric_limits<int64_t>::max();

    // Empty, repeat never, nothing else set (the file reader sets the rest).
    ZLKeyedPropertyTimeline();
    // initForElement:withType:inAnimation: — the project comes from the element.
    ZLKeyedPropertyTimeline(const std::shared_ptr<ZLElement>& element, ZLKeyedPropertyType type,
                            const std::shared_ptr<ZLAnimation>& animation);
    ~ZLKeyedPropertyTimeline();
    static std::shared_ptr<ZLKeyedPropertyTimeline> create(const std::shared_ptr<ZLElement>& element,
                                                           ZLKeyedPropertyType type,
                                                           const std::shared_ptr<ZLAnimation>& animation);

    ZLKeyedPropertyTimeline(const ZLKeyedPropertyTimeline&) = delete;
    ZLKeyedPropertyTimeline& operator=(const ZLKeyedPropertyTimeline&) = delete;

    // --- identity (the animation, element and project are weak references)
    std::shared_ptr<ZLAnimation> zlanimation() const { return m_animation.lock(); }
    void setZlanimation(const std::shared_ptr<ZLAnimation>& animation) { m_animation = animation; }
    std::shared_ptr<ZLElement> element() const { return m_element.lock(); }
    void setElement(const std::shared_ptr<ZLElement>& element) { m_element = element; }
    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }
    void setProject(const std::shared_ptr<ZLProject>& project) { m_project = project; }
    ZLKeyedPropertyType propertyType() const { return m_propertyType; }
    void setPropertyType(ZLKeyedPropertyType type) { m_propertyType = type; }

    ZLValueType valueType() const;
    bool isFloatProperty() const;
    bool isStringProperty() const;
    bool isArrayProperty() const;
    bool isMultiplicativeProperty() const;
    bool isAdditiveProperty() const;
    bool isInstantTransition() const;
    QString displayString() const;

    static ZLValueType valueTypeForPropertyType(ZLKeyedPropertyType type);
    // Empty (null) for a type outside 0..9.
    static QString stringFromPropertyType(ZLKeyedPropertyType type);
    static ZLKeyedPropertyType propertyTypeFromString(const QString& name);
    // The float properties of elements: 1, 2 and 4..7.
    static bool propertyTypeIsFloat(ZLKeyedPropertyType type);

    // The element's setup value for this property: a double, a QString or a QStringList;
    // invalid without an element (reads as 0).
    QVariant setupValue() const;

    std::set<ZLPropertyKeyframeEasingMode> usedEasingModes() const;

    // --- repeat behaviour
    ZLKeyedPropertyTimelineRepeatBehavior repeatBehavior() const { return m_repeatBehavior; }
    // Undoable; posts timelineChangedRepeatBehavior.
    void setRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior behavior);
    bool repeats() const;
    bool autoreverses() const;

    // --- keyframe access (times in whole milliseconds)
    std::vector<KeyframePtr> keyframesSortedByTime() const;
    int32_t keyframesCount() const;
    bool isEmpty() const { return m_keyframes.empty(); }
    int32_t durationInMS() const;
    int32_t exportDurationInMS() const;
    KeyframePtr existingKeyframeAtTimeInMS(int32_t timeInMS) const;
    int64_t firstKeyframeIndexAtOrAfterTimeInMS(int32_t timeInMS) const;
    int64_t firstKeyframeIndexAtOrBeforeTimeInMS(int32_t timeInMS) const;
    KeyframePtr existingKeyframeAtKeyframeIndex(int64_t index) const;
    KeyframePtr keyframeAtOrAfterTimeInMS(int32_t timeInMS) const;
    KeyframePtr keyframeAtOrBeforeTimeInMS(int32_t timeInMS) const;
    KeyframePtr keyframeClosestToTimeInMS(int32_t timeInMS) const;
    std::vector<KeyframePtr> keyframesBetweenStartTime(int32_t startTimeInMS, int32_t endTimeInMS) const;
    bool timeInMSIsBeforeFirstKeyframe(int32_t timeInMS) const;
    bool timeInMSIsInMiddleOfLiveRecording(int32_t timeInMS) const;
    QVariant keyframeValueAtOrBeforeTimeInMS(int32_t timeInMS) const;
    QVariant keyframeValueAtOrAfterTimeInMS(int32_t timeInMS) const;
    // The index of `keyframe` in time order, NotFound when it is not in this timeline.
    int64_t indexOfKeyframe(const ZLPropertyKeyframe& keyframe) const;

    // --- edits; each answers the keyframe written, where there is one
    KeyframePtr retrieveOrCreateKeyframeAtTimeInMS(int32_t timeInMS);
    // Whether a float value can be kept in a timeline: finite and within single precision,
    // since values are sampled and saved at that precision.
    static bool isStorableFloatValue(double value);
    // An absolute float value; stored relative to the setup value. Refused (nothing written,
    // null answered) when the value or its stored form is not storable.
    KeyframePtr setFloatPropertyValueAtTimeInMS(double value, int32_t timeInMS);
    // A stored (relative) float value, unchanged; used by undo. Refused as above.
    KeyframePtr _setFloatPropertyValueAtTimeInMS(double storedValue, int32_t timeInMS);
    KeyframePtr setArrayPropertyValueAtTimeInMS(const QStringList& value, int32_t timeInMS);
    KeyframePtr setStringPropertyValueAtTimeInMS(const QString& value, int32_t timeInMS);
    // Writes the timeline's own current value at the time as a keyframe.
    KeyframePtr setExistingValueAtTimeInMS(int32_t timeInMS);
    // A copy 1 ms after the keyframe, with its value and easing.
    KeyframePtr duplicateKeyframe(const KeyframePtr& keyframe);
    // Moves the keyframe closest to `fromTimeInMS`. A move onto a time that holds another
    // keyframe is refused (answers null): a timeline never holds two keyframes at one time.
    KeyframePtr moveKeyframeAtTimeInMS(int32_t fromTimeInMS, int32_t toTimeInMS);
    void deleteKeyframe(const KeyframePtr& keyframe);
    // Puts a deleted keyframe back (the inverse of deleteKeyframe). A keyframe that now sits
    // at its time is deleted first (undoably), so the times stay distinct.
    void _addKeyframeFromDeletion(const KeyframePtr& keyframe);
    void removeAllKeyframes();
    // Replaces the keyframes (file reading; no undo). The list is sorted by time; of several
    // keyframes at one time only the first is kept and the others are reported on the console.
    void setKeyframes(const std::vector<KeyframePtr>& keyframes);
    // Re-sorts after keyframe times were changed directly (ZLPropertyKeyframe::setTimeInMS).
    void updateKeyframeSort();
    bool validateTimeForKeyframesAreSorted() const;
    // Key All pinning: writes this timeline's current values at the animation's Key All
    // keyframes around the time, so a change between two of them does not leak past them.
    void createKeyallsIfNeededAround(int32_t timeInMS);
    // A new timeline of `element` in `animation` that shows the value `timeline` shows at t at
    // mirrorTimeInMS - t (ZLReversedAnimation.cpp). `element` may be null (a deleted element).
    static std::shared_ptr<ZLKeyedPropertyTimeline> timelineByReversingTimeline(
        const ZLKeyedPropertyTimeline& timeline, const std::shared_ptr<ZLElement>& element,
        int32_t mirrorTimeInMS, const std::shared_ptr<ZLAnimation>& animation);

    // --- values at a time
    int32_t effectiveTimeForTimeInMS(int32_t timeInMS) const;
    static double floatParsedByThreshold(double value);
    // Absolute value of a float property; reads the setup value from the element.
    double floatValueAtTimeInMS(int32_t timeInMS) const;
    // The same with the setup value given by the caller (no element lookup) and an optional
    // cursor for sequential times. Allocation-free; safe on several threads at once.
    double floatValueAtTimeInMS(int32_t timeInMS, double setupValue, ZLTimelineCursor* cursor = nullptr) const;
    // The absolute value a float timeline of the type shows for `element` while it has no
    // keyframes: the element's setup value, in single precision as timelines keep it (0 without
    // an element). What a timeline not made yet would answer, found without making it.
    static double floatValueWithoutKeyframes(const ZLElement* element, ZLKeyedPropertyType type);
    QString stringValueAtTimeInMS(int32_t timeInMS) const;
    QStringList arrayValueAtTimeInMS(int32_t timeInMS) const;
    // The array of the keyframe in effect at the time; nullopt where none is (the setup value holds).
    std::optional<QStringList> keyedArrayValueAtTimeInMS(int32_t timeInMS) const;
    QVariant valueAtTimeInMS(int32_t timeInMS) const;
    // A keyframe's absolute value: for floats stored × m + a in single precision.
    QVariant valueOfKeyframe(const ZLPropertyKeyframe& keyframe) const;
    static double interpolateFloatForEffectiveTimeInMS(int32_t timeInMS, int32_t startTimeInMS, double startValue,
                                                       int32_t endTimeInMS, double endValue,
                                                       ZLKeyedPropertyType type, ZLPropertyKeyframeEasingMode easing);

    // --- playback (ZLTimelineAnimations.cpp)
    // A new layer-engine keyframe animation that plays this timeline from the item's time zero;
    // null for an element without a parent, the Key All timeline or a timeline without keyframes.
    std::shared_ptr<platform::KeyframeAnimation> animation() const;
    // The layer key "<animation name>_<qualifier>"; empty for a type without a qualifier.
    QString animationKeyForTimelineOnAnimationName(const QString& animationName) const;
    // "ImageContents", "Opacity", "Rotation", "ZPosition" (3 and 8), "Scale.X", "Scale.Y",
    // "Translation.X", "Translation.Y"; empty for the others.
    static QString animationQualifierForPropertyType(ZLKeyedPropertyType type);
    // From the governing repeat behaviour: the timeline's own, or for children z positions that
    // of the parent's children-z-positions timeline in the same animation.
    bool autoreversesFromCurrentRepeatBehavior() const;
    float repeatCountFromCurrentRepeatBehavior() const;

    QString description() const { return debugDescription(); }
    QString debugDescription() const;

private:
    friend class ZLTimelineExportAccess;   // the EXPORT_ helpers, reachable only on an export copy
    friend class ZLPropertyKeyframe;       // posts and undo registrations of keyframe setters

    struct Relative {
        float setup;    // S
        float parsed;   // P
        float factor;   // m
        float offset;   // a
    };
    Relative relativeFor(double setupValue) const;
    double setupFloatValue() const;
    double storedValueFor(double absoluteValue) const;
    double floatValueAtEffectiveTime(int32_t effectiveTimeInMS, const Relative& relative, ZLTimelineCursor* cursor) const;
    KeyframePtr writeStoredFloat(double storedValue, int32_t timeInMS);
    int64_t indexOfKeyframe(const ZLPropertyKeyframe& keyframe, int32_t storedTime) const;
    // Keeps the list's copy of a keyframe's time equal to the keyframe's (setTimeInMS).
    void keyframeTimeDidChange(const ZLPropertyKeyframe& keyframe, int32_t oldTimeInMS);
    void insertKeyframe(int64_t index, const KeyframePtr& keyframe);
    void eraseKeyframe(int64_t index);
    void registerUndo(const void* target, std::function<void()> action) const;
    void postAdded(const KeyframePtr& keyframe) const;
    void postChanged(const KeyframePtr& keyframe) const;
    void postDeleted(const KeyframePtr& keyframe) const;
    void postRepeatBehaviorChanged() const;
    ZLPropertyKeyframeEasingMode defaultEasingMode() const;
    std::shared_ptr<ZLKeyedPropertyTimeline> masterTimeline() const;

    std::weak_ptr<ZLAnimation> m_animation;
    std::weak_ptr<ZLElement> m_element;
    std::weak_ptr<ZLProject> m_project;
    ZLKeyedPropertyType m_propertyType = ZLKeyedPropertyType::ImageContents;
    ZLKeyedPropertyTimelineRepeatBehavior m_repeatBehavior = ZLKeyedPropertyTimelineRepeatBehavior::Never;
    ZLKeyframeList m_keyframes;
};
