/*
 * Keeps one property's keyframes in time order, edits them with undo and change broadcast, and
 * computes the property's value at a time. Scale and opacity are stored as factors of the
 * element's setup value and rotation as an offset from it: storedValueFor converts on writing,
 * relativeFor supplies the way back. A value edit pins the neighbouring Key All times, finds or
 * makes the keyframe, writes it, posts the change and registers the inverse. A read folds the time
 * by the repeat behaviour, finds the surrounding segment and blends with the later keyframe's
 * easing. Edits need a timeline owned by a shared_ptr.
 */
#include "kit/timelines/ZLKeyedPropertyTimeline.h"

#include "kit/model/ZLLeftOutParts.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLEasingTables.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "kit/timelines/ZLTimeDifference.h"
#include "kit/timelines/ZLTimelineModelAccess.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/foundation/Console.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>

// The smallest magnitude floatParsedByThreshold lets through. It keeps storedValueFor from
// dividing by a setup value of 0 or one close to it.
const double MultiplicativeThreshold = 0.05;

namespace {

using Type = ZLKeyedPropertyType;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using KeyframePtr = ZLKeyedPropertyTimeline::KeyframePtr;

// These limits guard time arithmetic such as timeInMS + 1 or twice the duration against 32-bit
// overflow.
constexpr int32_t kMaxTime = std::numeric_limits<int32_t>::max();
constexpr int32_t kMinTime = std::numeric_limits<int32_t>::min();

struct PropertyTypeInfo {
    const char* name;
    const char* label;
};

// infoFor uses the numeric value of the property type as the index, so the rows must stay in the
// order of the enum, and a new type needs both a row here and a wider range check there.
const PropertyTypeInfo g_propertyTypes[] = {
    { "imageContents", "Image Source:" },
    { "opacity", "Opacity:" },
    { "zRotation", "Rotation:" },
    { "child zPos", "Z-Position:" },
    { "scale.x", "X Scale:" },
    { "scale.y", "Y Scale:" },
    { "position.x", "X Translation:" },
    { "position.y", "Y Translation:" },
    { "zPos", "Z-Position:" },
    { "Key All", "Key All" },
};

// A value outside 0..9 gives nullptr, which displayString and stringFromPropertyType turn into an
// empty string.
const PropertyTypeInfo* infoFor(Type type)
{
    const auto value = int64_t(type);
    return value >= 0 && value <= 9 ? &g_propertyTypes[value] : nullptr;
}

bool isOneOf(Type type, std::initializer_list<Type> types)
{
    return std::find(types.begin(), types.end(), type) != types.end();
}

} // namespace

// --- creation and identity

ZLKeyedPropertyTimeline::ZLKeyedPropertyTimeline() = default;

// The project comes from the element. Without an element it stays empty, and then registerUndo and
// the post functions do nothing until a project is set.
ZLKeyedPropertyTimeline::ZLKeyedPropertyTimeline(const std::shared_ptr<ZLElement>& element, ZLKeyedPropertyType type,
                                                 const std::shared_ptr<ZLAnimation>& animation)
    : m_animation(animation)
    , m_element(element)
    , m_project(element ? ZLTimelineModelAccess::projectOfElement(*element) : nullptr)
    , m_propertyType(type)
{
}

ZLKeyedPropertyTimeline::~ZLKeyedPropertyTimeline() = default;

std::shared_ptr<ZLKeyedPropertyTimeline> ZLKeyedPropertyTimeline::create(const std::shared_ptr<ZLElement>& element,
                                                                         ZLKeyedPropertyType type,
                                                                         const std::shared_ptr<ZLAnimation>& animation)
{
    return makePooledShared<ZLKeyedPropertyTimeline>(element, type, animation);
}

// Whatever is neither the image nor the stacking order counts as Float, including ZPosition and
// KeyAll.
ZLValueType ZLKeyedPropertyTimeline::valueTypeForPropertyType(ZLKeyedPropertyType type)
{
    if (type == Type::ImageContents)
        return ZLValueType::String;
    if (type == Type::ChildrenZPositions)
        return ZLValueType::Array;
    return ZLValueType::Float;
}

ZLValueType ZLKeyedPropertyTimeline::valueType() const { return valueTypeForPropertyType(m_propertyType); }

// Wider than propertyTypeIsFloat, which leaves out ZPosition and KeyAll. Those two therefore take
// the float path in valueAtTimeInMS, setExistingValueAtTimeInMS and duplicateKeyframe.
bool ZLKeyedPropertyTimeline::isFloatProperty() const
{
    return propertyTypeIsFloat(m_propertyType) || isOneOf(m_propertyType, { Type::ZPosition, Type::KeyAll });
}

bool ZLKeyedPropertyTimeline::isStringProperty() const { return m_propertyType == Type::ImageContents; }
bool ZLKeyedPropertyTimeline::isArrayProperty() const { return m_propertyType == Type::ChildrenZPositions; }

// Keyframes of these types hold a factor on the setup value: an X scale shown as 3 over a setup of
// 2 is stored as 1.5. Types that are neither multiplicative nor additive, such as the positions,
// are stored as given.
bool ZLKeyedPropertyTimeline::isMultiplicativeProperty() const
{
    return isOneOf(m_propertyType, { Type::Opacity, Type::XScale, Type::YScale });
}

bool ZLKeyedPropertyTimeline::isAdditiveProperty() const { return m_propertyType == Type::Rotation; }

bool ZLKeyedPropertyTimeline::isInstantTransition() const
{
    return isOneOf(m_propertyType, { Type::ImageContents, Type::ChildrenZPositions, Type::ZPosition });
}

bool ZLKeyedPropertyTimeline::propertyTypeIsFloat(ZLKeyedPropertyType type)
{
    return isOneOf(type, { Type::Opacity, Type::Rotation, Type::XScale, Type::YScale, Type::XPosition, Type::YPosition });
}

QString ZLKeyedPropertyTimeline::displayString() const
{
    const PropertyTypeInfo* info = infoFor(m_propertyType);
    return info ? QString::fromLatin1(info->label) : QString();
}

QString ZLKeyedPropertyTimeline::stringFromPropertyType(ZLKeyedPropertyType type)
{
    const PropertyTypeInfo* info = infoFor(type);
    return info ? QString::fromLatin1(info->name) : QString();
}

// Not the inverse of stringFromPropertyType: "child zPos" and "zPos", which that method can
// return, are not in this list. An unknown name falls back to XPosition instead of reporting a
// failure, so a caller cannot tell it from a real "position.x".
ZLKeyedPropertyType ZLKeyedPropertyTimeline::propertyTypeFromString(const QString& name)
{
    static const std::pair<const char*, Type> names[] = {
        { "opacity", Type::Opacity },
        { "zPosition", Type::ChildrenZPositions },
        { "zRotation", Type::Rotation },
        { "imageContents", Type::ImageContents },
        { "position.x", Type::XPosition },
        { "position.y", Type::YPosition },
        { "scale.x", Type::XScale },
        { "scale.y", Type::YScale },
        { "Key All", Type::KeyAll },
    };
    for (const auto& [text, type] : names) {
        if (name == QLatin1String(text))
            return type;
    }
    return Type::XPosition;
}

QVariant ZLKeyedPropertyTimeline::setupValue() const
{
    const auto element = m_element.lock();
    return element ? ZLTimelineModelAccess::setupValueOfElement(*element, m_propertyType) : QVariant();
}

std::set<ZLPropertyKeyframeEasingMode> ZLKeyedPropertyTimeline::usedEasingModes() const
{
    std::set<Mode> modes;
    m_keyframes.forEach([&modes](const KeyframePtr& keyframe) { modes.insert(keyframe->easingMode()); });
    return modes;
}

// --- repeat behaviour

void ZLKeyedPropertyTimeline::setRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior behavior)
{
    const Repeat oldBehavior = m_repeatBehavior;
    // The old behaviour is captured before the write. Running the inverse comes through here again
    // and registers the opposite step in turn. A timeline not owned by a shared_ptr is changed
    // without an undo record, since the lock is then empty.
    if (auto self = weak_from_this().lock())
        registerUndo(this, [self, oldBehavior] { self->setRepeatBehavior(oldBehavior); });
    m_repeatBehavior = behavior;
    postRepeatBehaviorChanged();
}

bool ZLKeyedPropertyTimeline::repeats() const
{
    return m_repeatBehavior == Repeat::Forever || m_repeatBehavior == Repeat::ForeverAutoreverse;
}

bool ZLKeyedPropertyTimeline::autoreverses() const { return m_repeatBehavior == Repeat::ForeverAutoreverse; }

// --- keyframe access

std::vector<KeyframePtr> ZLKeyedPropertyTimeline::keyframesSortedByTime() const { return m_keyframes.toVector(); }

int32_t ZLKeyedPropertyTimeline::keyframesCount() const
{
    return int32_t(std::min<int64_t>(m_keyframes.size(), kMaxTime));
}

// Measured from time 0 to the last keyframe, not from the first: keyframes at 500 and 2000 last
// 2000 ms.
int32_t ZLKeyedPropertyTimeline::durationInMS() const
{
    return m_keyframes.empty() ? 0 : m_keyframes.backTime();
}

int32_t ZLKeyedPropertyTimeline::exportDurationInMS() const
{
    // Worked out in 64 bits because doubling can leave the 32-bit range: an autoreversing span of
    // 1500000000 doubles to 3000000000 and is clamped to 2147483647.
    const int64_t duration = durationInMS();
    const int64_t exportDuration = autoreverses() ? 2 * duration : duration;
    return int32_t(std::clamp<int64_t>(exportDuration, kMinTime, kMaxTime));
}

KeyframePtr ZLKeyedPropertyTimeline::existingKeyframeAtTimeInMS(int32_t timeInMS) const
{
    const int64_t index = m_keyframes.lowerBound(timeInMS);
    if (index < m_keyframes.size() && m_keyframes.timeAt(index) == timeInMS)
        return m_keyframes.at(index);
    return nullptr;
}

int64_t ZLKeyedPropertyTimeline::firstKeyframeIndexAtOrAfterTimeInMS(int32_t timeInMS) const
{
    const int64_t index = m_keyframes.lowerBound(timeInMS);
    return index < m_keyframes.size() ? index : NotFound;
}

int64_t ZLKeyedPropertyTimeline::firstKeyframeIndexAtOrBeforeTimeInMS(int32_t timeInMS) const
{
    // upperBound gives the first keyframe later than the time, so the one before it is at or
    // before the time. With keyframes at 0, 100 and 200, both 100 and 150 give upperBound 2 and
    // index 1, while -5 gives 0 - 1 and so NotFound.
    const int64_t index = m_keyframes.upperBound(timeInMS) - 1;
    return index >= 0 ? index : NotFound;
}

KeyframePtr ZLKeyedPropertyTimeline::existingKeyframeAtKeyframeIndex(int64_t index) const
{
    // This range check lets the two lookups below pass NotFound straight in and get a null
    // keyframe back.
    if (index < 0 || index >= m_keyframes.size())
        return nullptr;
    return m_keyframes.at(index);
}

KeyframePtr ZLKeyedPropertyTimeline::keyframeAtOrAfterTimeInMS(int32_t timeInMS) const
{
    return existingKeyframeAtKeyframeIndex(firstKeyframeIndexAtOrAfterTimeInMS(timeInMS));
}

KeyframePtr ZLKeyedPropertyTimeline::keyframeAtOrBeforeTimeInMS(int32_t timeInMS) const
{
    return existingKeyframeAtKeyframeIndex(firstKeyframeIndexAtOrBeforeTimeInMS(timeInMS));
}

KeyframePtr ZLKeyedPropertyTimeline::keyframeClosestToTimeInMS(int32_t timeInMS) const
{
    const int64_t after = m_keyframes.lowerBound(timeInMS);
    const KeyframePtr later = existingKeyframeAtKeyframeIndex(after);
    const KeyframePtr earlier = existingKeyframeAtKeyframeIndex(after - 1);
    if (!earlier || !later)
        return earlier ? earlier : later;
    // An exact hit is found as `later` at distance 0. A tie goes to the earlier keyframe: between
    // 100 and 200, time 150 gives 100. The distances are 64-bit because two int32 times can lie
    // further apart than int32 can hold.
    const int64_t toEarlier = int64_t(timeInMS) - earlier->timeInMS();
    const int64_t toLater = int64_t(later->timeInMS()) - timeInMS;
    return toEarlier <= toLater ? earlier : later;
}

// Both ends are included. With a start later than the end, the first candidate is already past the
// end and the result is empty.
std::vector<KeyframePtr> ZLKeyedPropertyTimeline::keyframesBetweenStartTime(int32_t startTimeInMS, int32_t endTimeInMS) const
{
    std::vector<KeyframePtr> result;
    for (int64_t i = m_keyframes.lowerBound(startTimeInMS); i < m_keyframes.size(); ++i) {
        const KeyframePtr& keyframe = m_keyframes.at(i);
        if (keyframe->timeInMS() > endTimeInMS)
            break;
        result.push_back(keyframe);
    }
    return result;
}

// An empty timeline answers true, as there is no keyframe that the time could have reached.
bool ZLKeyedPropertyTimeline::timeInMSIsBeforeFirstKeyframe(int32_t timeInMS) const
{
    return m_keyframes.empty() || m_keyframes.front()->timeInMS() > timeInMS;
}

// Finds the recorded run around the time by walking both ways from the keyframe at or before it.
// With recorded keyframes at 100 (start), 120 and 140 (end), time 130 begins at 120, finds 100 and
// 140, and answers true. Time 150 begins at 140, finds the end 140 and answers false.
bool ZLKeyedPropertyTimeline::timeInMSIsInMiddleOfLiveRecording(int32_t timeInMS) const
{
    const int64_t index = firstKeyframeIndexAtOrBeforeTimeInMS(timeInMS);
    if (index == NotFound || !m_keyframes.at(index)->liveRecorded())
        return false;
    // A missing start or end counts as time 0.
    int32_t startTime = 0;
    for (int64_t i = index; i >= 0; --i) {
        const KeyframePtr& keyframe = m_keyframes.at(i);
        if (keyframe->liveRecordedStart())
            startTime = keyframe->timeInMS();
        // A start does not stop the walk, but the end keyframe of an earlier recording does, so
        // its start is not taken for this one's. The keyframe at `index` is tested as well: if it
        // is an end, the walk stops there.
        if (!keyframe->liveRecorded() || keyframe->liveRecordedEnd())
            break;
    }
    int32_t endTime = 0;
    for (int64_t i = index; i < m_keyframes.size(); ++i) {
        const KeyframePtr& keyframe = m_keyframes.at(i);
        if (keyframe->liveRecordedEnd())
            endTime = keyframe->timeInMS();
        // The start test skips `index` itself, because the run being measured may begin at that
        // keyframe. A start further on belongs to the next recording.
        if (!keyframe->liveRecorded() || (i != index && keyframe->liveRecordedStart()))
            break;
    }
    return startTime <= timeInMS && timeInMS <= endTime;
}

QVariant ZLKeyedPropertyTimeline::keyframeValueAtOrBeforeTimeInMS(int32_t timeInMS) const
{
    const KeyframePtr keyframe = keyframeAtOrBeforeTimeInMS(timeInMS);
    return keyframe ? keyframe->propertyValue() : setupValue();
}

QVariant ZLKeyedPropertyTimeline::keyframeValueAtOrAfterTimeInMS(int32_t timeInMS) const
{
    const KeyframePtr keyframe = keyframeAtOrAfterTimeInMS(timeInMS);
    return keyframe ? keyframe->propertyValue() : setupValue();
}

int64_t ZLKeyedPropertyTimeline::indexOfKeyframe(const ZLPropertyKeyframe& keyframe) const
{
    return indexOfKeyframe(keyframe, keyframe.timeInMS());
}

// The list files each keyframe under a time of its own, which can lag behind the keyframe's.
// `storedTime` is the time the list still knows, so during a time change the caller passes the old
// one.
int64_t ZLKeyedPropertyTimeline::indexOfKeyframe(const ZLPropertyKeyframe& keyframe, int32_t storedTime) const
{
    // Turns away a keyframe of another timeline, or one already removed, without a search. This
    // relies on insertKeyframe, eraseKeyframe and setKeyframes keeping m_listed in step with the
    // list.
    if (!keyframe.m_listed || keyframe.timeline().get() != this)
        return NotFound;
    for (int64_t i = m_keyframes.lowerBound(storedTime); i < m_keyframes.size() && m_keyframes.timeAt(i) == storedTime; ++i) {
        if (m_keyframes.at(i).get() == &keyframe)
            return i;
    }
    // While keyframe times are being changed and not yet re-sorted the search can miss: walk
    // the list.
    int64_t index = 0;
    int64_t found = NotFound;
    m_keyframes.forEach([&](const KeyframePtr& candidate) {
        if (found == NotFound && candidate.get() == &keyframe)
            found = index;
        ++index;
    });
    return found;
}

// --- edits

KeyframePtr ZLKeyedPropertyTimeline::retrieveOrCreateKeyframeAtTimeInMS(int32_t timeInMS)
{
    // The index serves twice: it finds an existing keyframe, and otherwise it is the place where a
    // new one keeps the list in time order.
    const int64_t index = m_keyframes.lowerBound(timeInMS);
    if (index < m_keyframes.size() && m_keyframes.timeAt(index) == timeInMS)
        return m_keyframes.at(index);

    // The new keyframe's set-up posts nothing and registers nothing; the caller posts.
    const auto project = m_project.lock();
    // The pause and the undo switch are taken back below in reverse order. An early return added
    // between the two blocks would leave the project silent and without undo.
    if (project) {
        ZLTimelineModelAccess::pauseNotifications(*project);
        ZLTimelineModelAccess::disableUndoRegistration(*project);
    }
    auto keyframe = ZLPropertyKeyframe::create(shared_from_this());
    keyframe->setTimeInMS(timeInMS);
    keyframe->setEasingMode(defaultEasingMode());
    if (project) {
        ZLTimelineModelAccess::enableUndoRegistration(*project);
        ZLTimelineModelAccess::resumeNotifications(*project);
    }
    // Inserted after its time is set, because insertKeyframe hands the keyframe's current time to
    // the list.
    insertKeyframe(index, keyframe);
    return keyframe;
}

// Refuses NaN, infinity and magnitudes beyond single precision. Edits and reads pass values
// through float, where a larger number would no longer be finite.
bool ZLKeyedPropertyTimeline::isStorableFloatValue(double value)
{
    return std::isfinite(value) && std::fabs(value) <= double(std::numeric_limits<float>::max());
}

KeyframePtr ZLKeyedPropertyTimeline::setFloatPropertyValueAtTimeInMS(double value, int32_t timeInMS)
{
    const double stored = storedValueFor(value);
    // Both forms are tested, since the division can push a storable value out of range: 1e38 over
    // a setup factor of 0.05 becomes 2e39. The test comes before the Key All pins, so a refused
    // write changes nothing.
    if (!isStorableFloatValue(value) || !isStorableFloatValue(stored))
        return nullptr;
    // Pins come before the write, because they record the values the curve shows now, and the new
    // keyframe would alter those.
    createKeyallsIfNeededAround(timeInMS);
    // An edit stores its value in single precision, so that what the edit leaves, what redo
    // gives back and what a save writes are the same number.
    return writeStoredFloat(double(float(stored)), timeInMS);
}

// Takes a value already in stored form, so storedValueFor must not run on it again: over a setup
// scale of 2, a stored 1.5 would turn into 0.75.
KeyframePtr ZLKeyedPropertyTimeline::_setFloatPropertyValueAtTimeInMS(double storedValue, int32_t timeInMS)
{
    // Used by undo: the Key All pins of the original write have their own undo records.
    return writeStoredFloat(storedValue, timeInMS);
}

KeyframePtr ZLKeyedPropertyTimeline::writeStoredFloat(double storedValue, int32_t timeInMS)
{
    if (!isStorableFloatValue(storedValue))
        return nullptr;
    // Looked up before the call that may create the keyframe. Afterwards a found and a new
    // keyframe look alike, and the choice between the two kinds of inverse below would be lost.
    const KeyframePtr existing = existingKeyframeAtTimeInMS(timeInMS);
    const double oldValue = existing ? existing->floatPropertyValue() : 0.0;
    const KeyframePtr keyframe = retrieveOrCreateKeyframeAtTimeInMS(timeInMS);
    // Stored as it comes, and undone with the value that was there, as it was: a value read from
    // a package in double precision (0.05) comes back by undo as itself, not rounded to single.
    keyframe->setFloatPropertyValue(storedValue);
    auto self = shared_from_this();
    if (existing) {
        postChanged(keyframe);
        // The inverse finds the keyframe by its time and writes the old value, which registers an
        // inverse of its own. A new keyframe is undone by deletion instead. Both closures hold the
        // timeline strongly, so it lives as long as the undo record does.
        registerUndo(keyframe.get(), [self, oldValue, timeInMS] { self->_setFloatPropertyValueAtTimeInMS(oldValue, timeInMS); });
    } else {
        postAdded(keyframe);
        registerUndo(keyframe.get(), [self, keyframe] { self->deleteKeyframe(keyframe); });
    }
    return keyframe;
}

KeyframePtr ZLKeyedPropertyTimeline::setArrayPropertyValueAtTimeInMS(const QStringList& value, int32_t timeInMS)
{
    createKeyallsIfNeededAround(timeInMS);
    const KeyframePtr existing = existingKeyframeAtTimeInMS(timeInMS);
    const QStringList oldValue = existing ? existing->arrayPropertyValue() : QStringList();
    const KeyframePtr keyframe = retrieveOrCreateKeyframeAtTimeInMS(timeInMS);
    keyframe->setArrayPropertyValue(value);
    // A stacking order cannot be blended, so the default easing given at creation is replaced by
    // Instant. This also resets the easing of a keyframe that was already there.
    keyframe->setEasingMode(Mode::Instant);
    auto self = shared_from_this();
    if (existing) {
        postChanged(keyframe);
        registerUndo(keyframe.get(), [self, oldValue, timeInMS] { self->setArrayPropertyValueAtTimeInMS(oldValue, timeInMS); });
    } else {
        postAdded(keyframe);
        registerUndo(keyframe.get(), [self, keyframe] { self->deleteKeyframe(keyframe); });
    }
    return keyframe;
}

KeyframePtr ZLKeyedPropertyTimeline::setStringPropertyValueAtTimeInMS(const QString& value, int32_t timeInMS)
{
    createKeyallsIfNeededAround(timeInMS);
    const KeyframePtr existing = existingKeyframeAtTimeInMS(timeInMS);
    const QString oldValue = existing ? existing->stringPropertyValue() : QString();
    const KeyframePtr keyframe = retrieveOrCreateKeyframeAtTimeInMS(timeInMS);
    keyframe->setStringPropertyValue(value);
    // Applies to an existing keyframe too: writing a new string sets its easing back to the
    // project's default.
    keyframe->setEasingMode(defaultEasingMode());
    auto self = shared_from_this();
    if (existing) {
        postChanged(keyframe);
        registerUndo(keyframe.get(), [self, oldValue, timeInMS] { self->setStringPropertyValueAtTimeInMS(oldValue, timeInMS); });
    } else {
        postAdded(keyframe);
        registerUndo(keyframe.get(), [self, keyframe] { self->deleteKeyframe(keyframe); });
    }
    return keyframe;
}

// Makes a keyframe of what the property shows at the time, or of the setup value when no keyframe
// decides it. For floats, the absolute value that is read is converted back to stored form by the
// setter. createKeyallsIfNeededAround uses this to pin values.
KeyframePtr ZLKeyedPropertyTimeline::setExistingValueAtTimeInMS(int32_t timeInMS)
{
    if (isStringProperty())
        return setStringPropertyValueAtTimeInMS(stringValueAtTimeInMS(timeInMS), timeInMS);
    if (isArrayProperty())
        return setArrayPropertyValueAtTimeInMS(arrayValueAtTimeInMS(timeInMS), timeInMS);
    if (isFloatProperty())
        return setFloatPropertyValueAtTimeInMS(floatValueAtTimeInMS(timeInMS), timeInMS);
    return nullptr;
}

KeyframePtr ZLKeyedPropertyTimeline::duplicateKeyframe(const KeyframePtr& keyframe)
{
    // The copy goes 1 ms after the original, which the largest time has no room for.
    if (!keyframe || keyframe->timeInMS() == kMaxTime)
        return nullptr;
    const int32_t timeInMS = keyframe->timeInMS() + 1;
    KeyframePtr copy;
    if (isArrayProperty()) {
        copy = setArrayPropertyValueAtTimeInMS(keyframe->arrayPropertyValue(), timeInMS);
    } else if (isStringProperty()) {
        copy = setStringPropertyValueAtTimeInMS(keyframe->stringPropertyValue(), timeInMS);
    } else if (isFloatProperty()) {
        // The setter takes its argument as an absolute value and converts it, so the stored value
        // is written once more directly. Over a setup scale of 2, a stored 1.5 would otherwise end
        // up as 0.75. A keyframe already at that time is overwritten.
        copy = setFloatPropertyValueAtTimeInMS(keyframe->floatPropertyValue(), timeInMS);
        if (copy)
            copy->setFloatPropertyValue(keyframe->floatPropertyValue());
    }
    if (!copy)
        return nullptr;
    copy->setEasingMode(keyframe->easingMode());
    return copy;
}

KeyframePtr ZLKeyedPropertyTimeline::moveKeyframeAtTimeInMS(int32_t fromTimeInMS, int32_t toTimeInMS)
{
    // Refused before anything is written when the target time holds another keyframe.
    const KeyframePtr occupant = existingKeyframeAtTimeInMS(toTimeInMS);
    // The keyframe nearest to the source time is the one to be moved, so finding that very
    // keyframe at the target is no conflict.
    if (occupant && occupant != keyframeClosestToTimeInMS(fromTimeInMS))
        return nullptr;
    createKeyallsIfNeededAround(toTimeInMS);
    // Looked up after the pins, because a pin can add a keyframe nearer to the source time than
    // the one found before. The occupant is therefore compared once more.
    const KeyframePtr keyframe = keyframeClosestToTimeInMS(fromTimeInMS);
    if (!keyframe || (occupant && occupant != keyframe))
        return nullptr;

    const int32_t originalTime = keyframe->timeInMS();
    // Taken while the list still files the keyframe under its old time.
    const int64_t oldIndex = indexOfKeyframe(*keyframe);
    keyframe->setTimeInMS(toTimeInMS);
    // The inverse moves the keyframe back to where it was, which is not `fromTimeInMS` when
    // the nearest keyframe was taken.
    auto self = shared_from_this();
    registerUndo(keyframe.get(), [self, toTimeInMS, originalTime] { self->moveKeyframeAtTimeInMS(toTimeInMS, originalTime); });
    if (oldIndex != NotFound) {
        // Taken out and put back so that its place follows its new time. The target index is
        // computed after the erase, when the list no longer counts the moved keyframe: moving 100
        // to 300 among 0, 100, 200 leaves 0, 200, and index 2 gives 0, 200, 300.
        eraseKeyframe(oldIndex);
        insertKeyframe(m_keyframes.lowerBound(toTimeInMS), keyframe);
    }
    return keyframe;
}

void ZLKeyedPropertyTimeline::deleteKeyframe(const KeyframePtr& keyframe)
{
    if (!keyframe)
        return;
    const int64_t index = indexOfKeyframe(*keyframe);
    // A keyframe that is not in this list is ignored, so deleting the same one twice registers and
    // posts nothing the second time.
    if (index == NotFound)
        return;
    auto self = shared_from_this();
    // The closure keeps the removed keyframe alive, so undo brings back the same object rather
    // than a copy.
    registerUndo(keyframe.get(), [self, keyframe] { self->_addKeyframeFromDeletion(keyframe); });
    eraseKeyframe(index);
    postDeleted(keyframe);
    // A timeline without a span cannot repeat. Undone with the deletion: the keyframe comes back
    // with the repeat the timeline had.
    const bool spanless = m_keyframes.empty() || (m_keyframes.size() == 1 && m_keyframes.timeAt(int64_t(0)) == 0);
    // The two cases are an empty timeline and one whose single keyframe is at time 0. A single
    // keyframe at 500 still spans 0 to 500 and may go on repeating.
    if (spanless && m_repeatBehavior != Repeat::Never) {
        const Repeat oldBehavior = m_repeatBehavior;
        m_repeatBehavior = Repeat::Never;
        registerUndo(this, [self, oldBehavior] { self->setRepeatBehavior(oldBehavior); });
    }
}

void ZLKeyedPropertyTimeline::_addKeyframeFromDeletion(const KeyframePtr& keyframe)
{
    if (!keyframe)
        return;
    const KeyframePtr occupant = existingKeyframeAtTimeInMS(keyframe->timeInMS());
    if (occupant == keyframe)
        return;
    // Times are unique in the list, so whatever took the place meanwhile is removed first, through
    // deleteKeyframe and thus with an undo record of its own.
    if (occupant)
        deleteKeyframe(occupant);
    auto self = shared_from_this();
    keyframe->setTimeline(self);
    insertKeyframe(m_keyframes.lowerBound(keyframe->timeInMS()), keyframe);
    postAdded(keyframe);
    registerUndo(keyframe.get(), [self, keyframe] { self->deleteKeyframe(keyframe); });
}

void ZLKeyedPropertyTimeline::removeAllKeyframes()
{
    // Walks a copy, since deleteKeyframe erases from m_keyframes during the loop. Each removal has
    // its own undo record and its own notification.
    for (const KeyframePtr& keyframe : m_keyframes.toVector())
        deleteKeyframe(keyframe);
}

namespace {

const ZLLeftOutParts::Reason kKeyframeAtTakenTime{
    QStringLiteral("1 keyframe was left out: its timeline has another keyframe at the same time"),
    QStringLiteral("%1 keyframes were left out: their timelines have another keyframe at the same time")};

// A second keyframe at one time, dropped: its console line, or (while a read collects what it
// leaves out) a part left out, whose console line only the first of them prints.
void noteDroppedKeyframe(ZLKeyedPropertyType propertyType, int64_t timeInMS)
{
    const auto consoleLine = [propertyType, timeInMS] {
        return QStringLiteral("WARNING: dropped a second %1 keyframe at %2 ms")
            .arg(ZLKeyedPropertyTimeline::stringFromPropertyType(propertyType))
            .arg(timeInMS);
    };
    ZLLeftOutParts* leftOut = ZLLeftOutParts::collecting();
    if (!leftOut) {
        platform::console::print(consoleLine());
        return;
    }
    // A million of them are counted without a sentence each.
    leftOut->add(
        kKeyframeAtTakenTime,
        [propertyType, timeInMS] {
            return QStringLiteral("A second %1 keyframe at %2 ms.").arg(ZLKeyedPropertyTimeline::stringFromPropertyType(propertyType)).arg(timeInMS);
        },
        consoleLine);
}

} // namespace

// Replaces the whole list and registers no undo. Null pointers are skipped, the rest are put in
// time order, and times are made unique before the list takes them.
void ZLKeyedPropertyTimeline::setKeyframes(const std::vector<KeyframePtr>& keyframes)
{
    std::vector<KeyframePtr> distinct;
    distinct.reserve(keyframes.size());
    std::copy_if(keyframes.begin(), keyframes.end(), std::back_inserter(distinct), [](const KeyframePtr& k) { return bool(k); });
    // Stored keyframes are in time order already: the sort is paid for only when they are not.
    const auto earlier = [](const KeyframePtr& a, const KeyframePtr& b) { return a->timeInMS() < b->timeInMS(); };
    // The sort has to be stable: among equal times the keyframe given first must stay first,
    // because the pass below keeps the first.
    if (!std::is_sorted(distinct.begin(), distinct.end(), earlier))
        std::stable_sort(distinct.begin(), distinct.end(), earlier);
    // Of several keyframes at one time the first is kept; the others are dropped in place.
    auto kept = distinct.begin();
    // `kept` marks the end of the accepted part, and later keyframes move forward over dropped
    // ones. Times 0, 100, 100, 200 drop the third entry, move 200 to index 2 and cut off the tail,
    // leaving 0, 100, 200.
    for (auto keyframe = distinct.begin(); keyframe != distinct.end(); ++keyframe) {
        if (kept != distinct.begin() && (*(kept - 1))->timeInMS() == (*keyframe)->timeInMS()) {
            noteDroppedKeyframe(m_propertyType, (*keyframe)->timeInMS());
            continue;
        }
        if (kept != keyframe)
            *kept = std::move(*keyframe);
        ++kept;
    }
    distinct.erase(kept, distinct.end());
    const auto self = shared_from_this();
    // The old keyframes are unmarked before the new ones are marked. One that is in both lists
    // thus ends up marked, and one left out is refused by indexOfKeyframe.
    m_keyframes.forEach([](const KeyframePtr& keyframe) { keyframe->m_listed = false; });
    for (const KeyframePtr& keyframe : distinct) {
        keyframe->setTimeline(self);
        keyframe->m_listed = true;
    }
    // Without a project nothing is posted (a timeline being read): the list takes the keyframes.
    if (!m_project.lock()) {
        m_keyframes.assign(std::move(distinct));
        return;
    }
    // Copied rather than moved, because `distinct` is walked again below. Notifications start
    // after the list is complete, so a listener does not meet a half-filled timeline.
    m_keyframes.assign(distinct);
    for (const KeyframePtr& keyframe : distinct)
        postAdded(keyframe);
}

// Restores the time order after keyframe times were changed in place. Keyframes at equal times
// keep their order and are not dropped, unlike in setKeyframes.
void ZLKeyedPropertyTimeline::updateKeyframeSort()
{
    std::vector<KeyframePtr> keyframes = m_keyframes.toVector();
    std::stable_sort(keyframes.begin(), keyframes.end(),
        [](const KeyframePtr& a, const KeyframePtr& b) { return a->timeInMS() < b->timeInMS(); });
    m_keyframes.assign(keyframes);
}

void ZLKeyedPropertyTimeline::keyframeTimeDidChange(const ZLPropertyKeyframe& keyframe, int32_t oldTimeInMS)
{
    // Searched by the old time, because the list still files the keyframe under it until
    // updateTime runs. A keyframe that is not in the list is passed over.
    const int64_t index = indexOfKeyframe(keyframe, oldTimeInMS);
    if (index != NotFound)
        m_keyframes.updateTime(index, keyframe.timeInMS());
}

// The caller must pass the index that keeps the list in time order, normally the lowerBound of the
// keyframe's time, as nothing is checked here.
void ZLKeyedPropertyTimeline::insertKeyframe(int64_t index, const KeyframePtr& keyframe)
{
    keyframe->m_listed = true;
    m_keyframes.insert(index, keyframe, keyframe->timeInMS());
}

void ZLKeyedPropertyTimeline::eraseKeyframe(int64_t index)
{
    // Cleared before the erase, since afterwards this index belongs to the next keyframe or to
    // none.
    m_keyframes.at(index)->m_listed = false;
    m_keyframes.erase(index);
}

bool ZLKeyedPropertyTimeline::validateTimeForKeyframesAreSorted() const
{
    bool sorted = true;
    const ZLPropertyKeyframe* previous = nullptr;
    m_keyframes.forEach([&](const KeyframePtr& keyframe) {
        // Equal times count as unsorted, because a timeline holds at most one keyframe per time.
        // The keyframes' own times are compared here, not those kept by the list.
        if (previous && previous->timeInMS() >= keyframe->timeInMS())
            sorted = false;
        previous = keyframe.get();
    });
    return sorted;
}

// Keeps an edit between two Key All times from changing the curve beyond them. With Key All
// keyframes at 0, 1000 and 2000, an edit at 1500 first keys the present values at 1000 and 2000.
void ZLKeyedPropertyTimeline::createKeyallsIfNeededAround(int32_t timeInMS)
{
    const auto master = masterTimeline();
    // This also ends the recursion: pinning calls the setters, which come back here with a time at
    // which the master timeline has a keyframe. The master timeline itself needs no pins.
    if (!master || master.get() == this || master->existingKeyframeAtTimeInMS(timeInMS))
        return;
    const Mode easing = defaultEasingMode();
    // Looks strictly before and after the time. The comparisons with the limits keep timeInMS - 1
    // and timeInMS + 1 from overflowing.
    const KeyframePtr before = timeInMS > kMinTime ? master->keyframeAtOrBeforeTimeInMS(timeInMS - 1) : nullptr;
    const KeyframePtr after = timeInMS < kMaxTime ? master->keyframeAtOrAfterTimeInMS(timeInMS + 1) : nullptr;
    // With instant easing the new keyframe holds the old value up to its time anyway.
    if (easing != Mode::Instant && before)
        setExistingValueAtTimeInMS(before->timeInMS());
    if (after)
        setExistingValueAtTimeInMS(after->timeInMS());
}

// --- values at a time

int32_t ZLKeyedPropertyTimeline::effectiveTimeForTimeInMS(int32_t timeInMS) const
{
    if (timeInMS == 0)
        return 0;
    const int32_t duration = durationInMS();
    // A time up to and including the last keyframe is left as it is, so the end of the first pass
    // shows the last keyframe instead of wrapping to 0. Negative times also pass unchanged while
    // the duration is not negative.
    if (duration >= timeInMS || m_repeatBehavior == Repeat::Never)
        return timeInMS;
    if (duration == 0)
        return 0;
    // Here timeInMS > duration, so the division cannot overflow.
    const int32_t remainder = timeInMS % duration;
    if (m_repeatBehavior != Repeat::ForeverAutoreverse)
        return remainder;
    // Odd passes run backwards. With a duration of 1000, time 1300 has completed 1 span and maps
    // to 1000 - 300 = 700, while 2300 has completed 2 and maps to 300.
    const int32_t completedSpans = timeInMS / duration;
    return completedSpans % 2 != 0 ? duration - remainder : remainder;
}

// Moves a value near zero out to 0.05 or -0.05, keeping its sign, with 0 counted as positive. A
// setup opacity of 0 thus scales by 0.05: an absolute 0.5 is stored as about 10 and reads back as
// about 0.5.
double ZLKeyedPropertyTimeline::floatParsedByThreshold(double value)
{
    if (value > -MultiplicativeThreshold && value < 0.0)
        return -MultiplicativeThreshold;
    if (value >= 0.0 && value < MultiplicativeThreshold)
        return MultiplicativeThreshold;
    return value;
}

// Collects what turns stored values into shown ones: shown = offset + factor * stored. `setup`
// stays without the threshold because it is shown as it is where no keyframe applies. Rotation
// takes the threshold too: a setup of 0 gives an offset of 0.05, so 30 is stored as 29.95 and read
// back as 30.
ZLKeyedPropertyTimeline::Relative ZLKeyedPropertyTimeline::relativeFor(double setupValue) const
{
    Relative relative;
    relative.setup = float(setupValue);
    relative.parsed = float(floatParsedByThreshold(double(relative.setup)));
    relative.factor = isMultiplicativeProperty() ? relative.parsed : 1.0f;
    relative.offset = isAdditiveProperty() ? relative.parsed : 0.0f;
    return relative;
}

namespace {

double setupFloatValueOf(const ZLElement* element, ZLKeyedPropertyType type)
{
    return element ? ZLTimelineModelAccess::setupFloatValueOfElement(*element, type) : 0.0;
}

} // namespace

double ZLKeyedPropertyTimeline::setupFloatValue() const
{
    return setupFloatValueOf(m_element.lock().get(), m_propertyType);
}

// Must give the same number as floatValueAtTimeInMS on an empty timeline, including the rounding
// to single precision, because ZLElementTimelines answers with it for a timeline it has not made.
double ZLKeyedPropertyTimeline::floatValueWithoutKeyframes(const ZLElement* element, ZLKeyedPropertyType type)
{
    return double(float(setupFloatValueOf(element, type)));
}

// The inverse of the read formula. It uses the same single-precision `parsed` value that the
// readers multiply by or add, so that the two steps cancel out.
double ZLKeyedPropertyTimeline::storedValueFor(double absoluteValue) const
{
    const Relative relative = relativeFor(setupFloatValue());
    if (isMultiplicativeProperty())
        return absoluteValue / double(relative.parsed);
    if (isAdditiveProperty())
        return absoluteValue - double(relative.parsed);
    return absoluteValue;
}

namespace {

// Callers of the plain reader sample in time order during playback and export: each thread
// keeps the segment it found last for a few recent timelines, so the next sample usually needs
// no search. An entry that belongs to another timeline (or an old one at the same address) is
// only a wrong guess: the reader checks the position before it uses it.
ZLTimelineCursor& recentCursorFor(const ZLKeyedPropertyTimeline* timeline)
{
    struct Entry {
        const ZLKeyedPropertyTimeline* timeline = nullptr;
        ZLTimelineCursor cursor;
    };
    // Being thread_local, the entries need no lock. The slot comes from the timeline's address
    // without its low four bits, which vary little between aligned objects. Two timelines that
    // share a slot push each other out, which costs a search and does not change the result.
    static thread_local std::array<Entry, 64> entries;
    Entry& entry = entries[(reinterpret_cast<std::uintptr_t>(timeline) >> 4) % entries.size()];
    if (entry.timeline != timeline)
        entry = Entry { timeline, {} };
    return entry.cursor;
}

} // namespace

double ZLKeyedPropertyTimeline::floatValueAtTimeInMS(int32_t timeInMS) const
{
    return floatValueAtTimeInMS(timeInMS, setupFloatValue(), &recentCursorFor(this));
}

double ZLKeyedPropertyTimeline::floatValueAtTimeInMS(int32_t timeInMS, double setupValue, ZLTimelineCursor* cursor) const
{
    const Relative relative = relativeFor(setupValue);
    // With no keyframes the bare setup value is shown, without threshold, factor or offset. The
    // call below relies on the list not being empty.
    if (m_keyframes.empty())
        return double(relative.setup);
    return floatValueAtEffectiveTime(effectiveTimeForTimeInMS(timeInMS), relative, cursor);
}

// Expects a time already folded by effectiveTimeForTimeInMS and a list that is not empty. An exact
// hit gives that keyframe's value, a time past the last keyframe holds the last value, an Instant
// keyframe ahead holds the value before it, and other times are interpolated.
double ZLKeyedPropertyTimeline::floatValueAtEffectiveTime(int32_t timeInMS, const Relative& relative,
                                                          ZLTimelineCursor* cursor) const
{
    using Position = ZLKeyframeList::Position;
    // The keyframe at or before the time: first the cursor's, then the one after it (the
    // next segment during playback), else a search.
    auto segmentStartsAt = [&](Position p) {
        // contains() comes first, because a remembered position may be out of date and must not be
        // used to read a time.
        if (!m_keyframes.contains(p) || m_keyframes.timeAt(p) > timeInMS)
            return false;
        // The position fits when the next keyframe is later than the time or there is none. With
        // keyframes at 0, 100 and 200, the one at 100 fits times 100 to 199.
        const Position next = m_keyframes.next(p);
        return !next.isValid() || m_keyframes.timeAt(next) > timeInMS;
    };
    Position before;
    if (cursor && segmentStartsAt(cursor->position))
        before = cursor->position;
    else if (cursor && segmentStartsAt(m_keyframes.next(cursor->position)))
        before = m_keyframes.next(cursor->position);
    else
        before = m_keyframes.lastAtOrBefore(timeInMS);
    if (cursor)
        cursor->position = before;

    // Null when the time lies before the first keyframe.
    const ZLPropertyKeyframe* kb = before.isValid() ? m_keyframes.at(before).get() : nullptr;
    const double m = double(relative.factor);
    const double a = double(relative.offset);
    // A hit on a keyframe returns here, ahead of the opacity clamp and the rounding to single
    // precision further down.
    if (kb && m_keyframes.timeAt(before) == timeInMS)
        return a + m * kb->floatPropertyValue();
    // Without a keyframe before the time, the segment ends at the first keyframe of the list.
    const Position after = before.isValid() ? m_keyframes.next(before) : Position { 0, 0 };
    // `after` is missing just when `before` is the last keyframe, so `kb` is set here. An empty
    // list would break this, and the caller has ruled that out.
    if (!after.isValid())
        return a + m * kb->floatPropertyValue();
    const ZLPropertyKeyframe* ka = m_keyframes.at(after).get();
    if (ka->easingMode() == Mode::Instant)
        return kb ? a + m * kb->floatPropertyValue() : double(relative.setup);

    // The later keyframe's easing governs the segment.
    const int32_t startTime = kb ? m_keyframes.timeAt(before) : 0;
    // Ahead of the first keyframe the segment starts at time 0 from the setup value. An X position
    // with setup 0 and a first linear keyframe of 100 at 1000 ms shows 25 at 250 ms.
    float startValue = kb ? float(kb->floatPropertyValue()) * relative.factor + relative.offset : relative.setup;
    float endValue = float(ka->floatPropertyValue()) * relative.factor + relative.offset;
    // The two ends are clamped before the blend, not its result: a stored factor of 3 over a setup
    // opacity of 0.5 is 1.5, and the segment then runs towards 1.
    if (m_propertyType == Type::Opacity) {
        startValue = std::clamp(startValue, 0.0f, 1.0f);
        endValue = std::clamp(endValue, 0.0f, 1.0f);
    }
    const double value = interpolateFloatForEffectiveTimeInMS(timeInMS, startTime, double(startValue), m_keyframes.timeAt(after),
                                                              double(endValue), m_propertyType, ka->easingMode());
    return double(float(value));
}

double ZLKeyedPropertyTimeline::interpolateFloatForEffectiveTimeInMS(int32_t timeInMS, int32_t startTimeInMS, double startValue,
                                                                     int32_t endTimeInMS, double endValue,
                                                                     ZLKeyedPropertyType, ZLPropertyKeyframeEasingMode easing)
{
    // If the span is not positive, the fraction stays 0, which avoids a division by zero.
    const int32_t span = timeDifference(endTimeInMS, startTimeInMS);
    float fraction = 0.0f;
    if (span > 0)
        fraction = float(timeDifference(timeInMS, startTimeInMS)) / float(span);
    // A time before the segment's start shows the start value; the table is never read
    // below its first entry.
    fraction = std::max(fraction, 0.0f);
    const float scaled = 1000.0f * fraction;
    const double rounded = double(scaled) + 0.5;
    // The fraction is rounded to thousandths. From 1000 on, the end value is returned exactly, so
    // the highest table index is 999: a fraction of 0.9996 gives 1000.1 and ends here, and 0.2504
    // gives 250.9 and index 250. Unknown easings and Instant also show the end value.
    if (rounded >= 1000.0 || !zlEasingModeIsKnown(easing) || easing == Mode::Instant)
        return endValue;
    const auto index = int32_t(rounded);
    // Linear has no table and keeps the fraction as it is, so its motion is not limited to steps
    // of a thousandth.
    double factor = double(fraction);
    if (const double* table = zlTimingFunctionDataForEasingMode(easing))
        factor = double(float(table[index]));
    return (endValue - startValue) * factor + startValue;
}

QString ZLKeyedPropertyTimeline::stringValueAtTimeInMS(int32_t timeInMS) const
{
    // Strings are not blended: the last keyframe at or before the folded time holds, whatever its
    // easing, and ahead of the first one the setup value shows.
    const KeyframePtr keyframe = keyframeAtOrBeforeTimeInMS(effectiveTimeForTimeInMS(timeInMS));
    return keyframe ? keyframe->stringPropertyValue() : setupValue().toString();
}

QStringList ZLKeyedPropertyTimeline::arrayValueAtTimeInMS(int32_t timeInMS) const
{
    return keyedArrayValueAtTimeInMS(timeInMS).value_or(setupValue().toStringList());
}

// The empty optional lets a caller tell a time before the first keyframe from a keyframe whose
// list is empty. arrayValueAtTimeInMS fills that gap with the setup value.
std::optional<QStringList> ZLKeyedPropertyTimeline::keyedArrayValueAtTimeInMS(int32_t timeInMS) const
{
    const KeyframePtr keyframe = keyframeAtOrBeforeTimeInMS(effectiveTimeForTimeInMS(timeInMS));
    return keyframe ? std::optional<QStringList>(keyframe->arrayPropertyValue()) : std::nullopt;
}

QVariant ZLKeyedPropertyTimeline::valueAtTimeInMS(int32_t timeInMS) const
{
    if (isStringProperty())
        return stringValueAtTimeInMS(timeInMS);
    if (isArrayProperty())
        return arrayValueAtTimeInMS(timeInMS);
    if (isFloatProperty())
        return floatValueAtTimeInMS(timeInMS);
    return QVariant();
}

// Gives a keyframe's value as shown, not as stored: a scale factor of 1.5 over a setup of 2 comes
// back as 3. Opacity is not clamped here. Strings and arrays have no relative form and are
// returned directly.
QVariant ZLKeyedPropertyTimeline::valueOfKeyframe(const ZLPropertyKeyframe& keyframe) const
{
    if (!isFloatProperty())
        return keyframe.propertyValue();
    const Relative relative = relativeFor(setupFloatValue());
    const float value = float(keyframe.floatPropertyValue()) * relative.factor + relative.offset;
    return QVariant(value);
}

QString ZLKeyedPropertyTimeline::debugDescription() const
{
    const auto element = m_element.lock();
    QString text = QStringLiteral("%1.%2: ")
                       .arg(element ? ZLTimelineModelAccess::nameOfElement(*element) : QStringLiteral("(null)"),
                            stringFromPropertyType(m_propertyType));
    // A plain keyframe at 500 prints as <500>. A recording from 100 to 140 prints on a line of its
    // own as <START:L_100><L_120><L_140:END>, and the repeat behaviour closes the text.
    m_keyframes.forEach([&text](const KeyframePtr& keyframe) {
        const QString time = QString::number(keyframe->timeInMS());
        if (!keyframe->liveRecorded()) {
            text += QStringLiteral("<%1>").arg(time);
            return;
        }
        text += keyframe->liveRecordedStart() ? QStringLiteral("\n<START:") : QStringLiteral("<");
        text += QStringLiteral("L_") + time;
        text += keyframe->liveRecordedEnd() ? QStringLiteral(":END>\n") : QStringLiteral(">");
    });
    switch (m_repeatBehavior) {
    case Repeat::Forever:
        text += QStringLiteral("forever");
        break;
    case Repeat::ForeverAutoreverse:
        text += QStringLiteral("forever_autoreverse");
        break;
    default:
        text += QStringLiteral("never");
        break;
    }
    return text;
}

// --- the model: undo, change broadcast, preferences, Key All

void ZLKeyedPropertyTimeline::registerUndo(const void* target, std::function<void()> action) const
{
    // Without a project the action is dropped, so edits to a timeline that has none cannot be
    // undone.
    if (const auto project = m_project.lock())
        ZLTimelineModelAccess::registerUndo(*project, target, std::move(action));
}

void ZLKeyedPropertyTimeline::postAdded(const KeyframePtr& keyframe) const
{
    const auto project = m_project.lock();
    // The broadcast hands over a shared pointer to this timeline, so one that no shared_ptr owns
    // posts nothing. The cast is needed because weak_from_this() in a const method yields a
    // pointer to const. The three functions below work the same way.
    const auto self = std::const_pointer_cast<ZLKeyedPropertyTimeline>(weak_from_this().lock());
    if (project && self)
        ZLTimelineModelAccess::postTimelineAddedKeyframe(*project, self, keyframe);
}

void ZLKeyedPropertyTimeline::postChanged(const KeyframePtr& keyframe) const
{
    const auto project = m_project.lock();
    const auto self = std::const_pointer_cast<ZLKeyedPropertyTimeline>(weak_from_this().lock());
    if (project && self)
        ZLTimelineModelAccess::postTimelineChangedKeyframe(*project, self, keyframe);
}

void ZLKeyedPropertyTimeline::postDeleted(const KeyframePtr& keyframe) const
{
    const auto project = m_project.lock();
    const auto self = std::const_pointer_cast<ZLKeyedPropertyTimeline>(weak_from_this().lock());
    if (project && self)
        ZLTimelineModelAccess::postTimelineDeletedKeyframe(*project, self, keyframe);
}

void ZLKeyedPropertyTimeline::postRepeatBehaviorChanged() const
{
    const auto project = m_project.lock();
    const auto self = std::const_pointer_cast<ZLKeyedPropertyTimeline>(weak_from_this().lock());
    if (project && self)
        ZLTimelineModelAccess::postTimelineChangedRepeatBehavior(*project, self);
}

// Falls back to Linear without a project. The result also decides whether
// createKeyallsIfNeededAround pins the earlier Key All time, which it leaves out for Instant.
ZLPropertyKeyframeEasingMode ZLKeyedPropertyTimeline::defaultEasingMode() const
{
    const auto project = m_project.lock();
    return project ? ZLTimelineModelAccess::defaultEasingMode(*project) : Mode::Linear;
}

// Null when the animation is gone or was not set, in which case no Key All pins are made. The
// result can be this very timeline, which createKeyallsIfNeededAround tests for.
std::shared_ptr<ZLKeyedPropertyTimeline> ZLKeyedPropertyTimeline::masterTimeline() const
{
    const auto animation = m_animation.lock();
    return animation ? animation->masterKeyframesTimeline() : nullptr;
}
