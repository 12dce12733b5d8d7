/*
 * Converts animations to and from JSON and moves them in and out of a package's animations folder.
 * Writing has two stages: recordOf copies live objects into records, level by level, and the
 * serialize functions build JSON from those records alone. Reading goes straight from JSON to live
 * objects; a bad key, name or value throws SerializationError through the nested calls, and
 * readAnimationsDirectory catches it per file, so one bad file costs one animation. The name
 * tables serve both directions, and an animation's identifier also decides its file name, which is
 * why reading ends by settling duplicate identifiers.
 */
#include "kit/timelines/ZLAnimationFile.h"

#include "kit/document/SerializationError.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonValue;
using Mode = ZLPropertyKeyframeEasingMode;
using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
using Type = ZLKeyedPropertyType;

// Why an animation does not read, for people: "the key "time_in_ms" is missing or has the wrong type".
QString reasonOf(const SerializationError& error)
{
    // A reason attached to the error is preferred even for the kind missing: a time_in_ms that is
    // too large is thrown as a missing key with detail added, and the plain wording below would
    // hide that the key is there.
    if (!error.reason().isEmpty())
        return error.reason();
    if (error.kind() == SerializationError::Kind::missing)
        return QStringLiteral("the key \"%1\" is missing or has the wrong type").arg(error.key());
    return error.description();
}

const ZLLeftOutParts::Reason kUnreadableAnimation{QStringLiteral("1 animation file cannot be read"),
                                                  QStringLiteral("%1 animation files cannot be read")};
const ZLLeftOutParts::Reason kNotAnAnimationFile{QStringLiteral("1 entry of the animations folder is no regular file"),
                                                 QStringLiteral("%1 entries of the animations folder are no regular files")};

// An animation file that does not read: a line for the list of what was left out, and a console
// line (when there is a list, only for the first of its reason).
void noteLeftOut(const QString& fileName, const QString& reason, ZLLeftOutParts* leftOut,
                 const ZLLeftOutParts::Reason& why = kUnreadableAnimation)
{
    const QString consoleLine =
        QStringLiteral("WARNING: the animation file \"%1\" cannot be read (%2); the animation is left out").arg(fileName, reason);
    if (!leftOut) {
        platform::console::print(consoleLine);
        return;
    }
    leftOut->add(why, QStringLiteral("The animation file \"%1\": %2.").arg(fileName, reason), consoleLine);
}

// Something other than a regular file among the animations (another program's doing): named like
// an animation that does not read. A folder is taken out of the tree; a pipe, link or device never
// was in it. A save then writes the directory without it.
void noteNotAFile(const platform::FileWrapper& directory, const QString& name, ZLLeftOutParts* leftOut)
{
    // The type is asked of the directory by name rather than of a child wrapper, because a link,
    // pipe or device has no child in the tree to ask.
    const QString what = platform::FileWrapper::describeEntryType(directory.entryStatus(name).type);
    noteLeftOut(name, QStringLiteral("it is %1, not a regular file, and no save keeps it").arg(what), leftOut, kNotAnAnimationFile);
}

// The names on disk that the directory's tree left out (links, pipes, devices).
QStringList namesLeftOutOfTree(const platform::FileWrapper& directory)
{
    // A directory without a source path has nothing on disk to compare the tree with, so the list
    // is empty.
    const std::optional<QString> path = directory.sourcePath();
    if (!path)
        return {};
    QStringList names;
    // System is needed for pipes, sockets, device files and broken links, and Hidden for names
    // that start with a dot; without these flags QDir would leave them out and they would go
    // unreported.
    const QDir::Filters everything = QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot;
    for (const QString& name : QDir(*path).entryList(everything, QDir::Name)) {
        if (!directory.child(name))
            names.append(name);
    }
    return names;
}

// Files larger than this do not keep their read buffer for the next file.
constexpr qsizetype kLargeFileBytes = 16 * 1024 * 1024;

// These texts are the stored form and are used both ways, by nameOf when writing and by lookUp
// when reading. Changing a text makes files that already hold the old one fail to read; a new mode
// needs a row here, or it is written as "instant".
const std::pair<Mode, const char*> kEasingNames[] = {
    { Mode::Instant, "instant" },       { Mode::Linear, "linear" },       { Mode::EaseIn, "ease_in" },
    { Mode::EaseOut, "ease_out" },      { Mode::EaseInOut, "ease_in_out" }, { Mode::Anticipate, "anticipate" },
    { Mode::Overshoot, "overshoot" },   { Mode::AnticOver, "antic_over" },
};

// Used in both directions like the easing names; a behavior without a row would be written as
// "never".
const std::pair<Repeat, const char*> kRepeatNames[] = {
    { Repeat::Never, "never" },
    { Repeat::Forever, "forever" },
    { Repeat::ForeverAutoreverse, "autoreverse" },
};

// Type 8 has no key of its own: it is written as "z_positions", which reads as type 3.
const std::pair<Type, const char*> kPropertyKeys[] = {
    { Type::ImageContents, "image_contents" }, { Type::Opacity, "opacity" },   { Type::Rotation, "rotation" },
    { Type::ChildrenZPositions, "z_positions" }, { Type::XScale, "x_scale" }, { Type::YScale, "y_scale" },
    { Type::XPosition, "x_translation" },      { Type::YPosition, "y_translation" }, { Type::KeyAll, "keyall" },
};

const std::pair<ZLValueType, const char*> kValueTypeNames[] = {
    { ZLValueType::Float, "float" },
    { ZLValueType::String, "string" },
    { ZLValueType::Array, "array" },
};

// The comparison is exact and case-sensitive, so "Linear" does not find "linear". No match gives
// nullopt rather than a default, which leaves it to the caller to reject the file instead of
// quietly playing something else.
template <class Enum, std::size_t N>
std::optional<Enum> lookUp(const std::pair<Enum, const char*> (&table)[N], const QString& name)
{
    for (const auto& [value, text] : table) {
        if (name == QLatin1String(text))
            return value;
    }
    return std::nullopt;
}

// The reverse of lookUp, but it cannot fail: a value without a row gets the fallback text. As the
// fallbacks passed in this file are themselves rows of their tables, the text written can be read
// again, though as the fallback's value.
template <class Enum, std::size_t N>
QString nameOf(const std::pair<Enum, const char*> (&table)[N], Enum value, const char* fallback)
{
    for (const auto& [candidate, text] : table) {
        if (candidate == value)
            return QString::fromLatin1(text);
    }
    return QString::fromLatin1(fallback);
}

// An absent key and a value of another type end in the same error, which is why reasonOf words it
// as "missing or has the wrong type".
QString requiredString(const JsonObject& json, const char* key)
{
    std::optional<QString> value = json.string(key);
    if (!value)
        throw SerializationError::missing(QString::fromLatin1(key));
    return std::move(*value);
}

// An object whose member values are all objects, or null.
const JsonObject* objectOfObjects(const JsonValue* value)
{
    const JsonObject* object = value ? value->object() : nullptr;
    if (!object)
        return nullptr;
    // An empty object passes, because all_of holds when there are no members; an animation without
    // bundles therefore reads. One member of another kind rejects the whole object.
    const bool allObjects = std::all_of(object->begin(), object->end(),
                                        [](const JsonObject::Member& member) { return member.value.isObject(); });
    return allObjects ? object : nullptr;
}

// The members a keyframe object is read from, found in one pass over the object rather than
// one search per key: a large animation holds many thousands of keyframes.
class KeyframeMembers {
public:
    // The enumerators index both kNames and m_values, so their order must match kNames exactly and
    // FieldCount must stay last. A field put in the middle of one list but not the other would
    // read its neighbour's value.
    enum Field { Time, Easing, Identifier, Recorded, RecordedStart, RecordedEnd, ValueType, FloatValue, StringValue, ArrayValue, FieldCount };

    explicit KeyframeMembers(const JsonObject& json)
    {
        // Members with an unknown key match no name and are ignored. The field names differ from
        // one another, so the search can stop at the first match.
        for (const JsonObject::Member& member : json) {
            for (int field = 0; field < FieldCount; ++field) {
                if (member.key == kNames[field]) {
                    m_values[field] = &member.value;
                    break;
                }
            }
        }
    }

    // Null when the object has no such key, which lets a caller tell an absent value from one of
    // the wrong type.
    const JsonValue* value(Field field) const { return m_values[field]; }

    QString requiredString(Field field) const
    {
        const QString* string = m_values[field] ? m_values[field]->stringPointer() : nullptr;
        if (!string)
            throw missing(field);
        return *string;
    }

    bool requiredBool(Field field) const
    {
        const std::optional<bool> value = m_values[field] ? m_values[field]->boolean() : std::nullopt;
        if (!value)
            throw missing(field);
        return *value;
    }

    static SerializationError missing(Field field) { return SerializationError::missing(kNames[field].toString()); }

private:
    static constexpr QStringView kNames[FieldCount] = {
        u"time_in_ms",     u"easing_mode", u"identifier",  u"recorded",     u"recorded_start",
        u"recorded_end",   u"value_type",  u"float_value", u"string_value", u"array_value",
    };
    // Borrowed pointers into the object given to the constructor, which must outlive this one and
    // stay unchanged meanwhile. The empty braces start them as null, and null stands for an absent
    // key.
    std::array<const JsonValue*, FieldCount> m_values {};
};

// One item that is not a string refuses the whole array, so no shortened list gets through. An
// empty array is a valid result, an empty list, and differs from nullopt.
std::optional<QStringList> stringArray(const JsonValue* value)
{
    const JsonArray* array = value ? value->array() : nullptr;
    if (!array)
        return std::nullopt;
    QStringList strings;
    strings.reserve(qsizetype(array->size()));
    for (const JsonValue& item : *array) {
        const QString* string = item.stringPointer();
        if (!string)
            return std::nullopt;
        strings.append(*string);
    }
    return strings;
}

// A number (whole or not) whose size no 32-bit integer reaches; a fraction within range is
// refused as no whole number rather than out of range.
bool isBeyondInt32(const JsonValue& value)
{
    // A raw number counts as too large at once, without being converted to a double and measured.
    if (value.isRawNumber())
        return true;
    const std::optional<double> number = value.isNumber() ? value.number() : std::nullopt;
    // 3000000000 is above 2147483647 and gives true; 12.5 gives false, and deserializeKeyframe
    // then reports it as no whole number.
    return number && std::abs(*number) > double(std::numeric_limits<int32_t>::max());
}

// Reads the one value key that belongs to the keyframe's value type, so setValueType has to be
// called first. Value keys of the other types are not looked at: a "string" keyframe that also
// carries a float_value still reads, and the float is dropped.
void readKeyframeValue(const KeyframeMembers& json, ZLPropertyKeyframe& keyframe)
{
    switch (keyframe.valueType()) {
    case ZLValueType::String:
        keyframe.setStringPropertyValue(json.requiredString(KeyframeMembers::StringValue));
        return;
    case ZLValueType::Array: {
        std::optional<QStringList> strings = stringArray(json.value(KeyframeMembers::ArrayValue));
        if (!strings)
            throw KeyframeMembers::missing(KeyframeMembers::ArrayValue);
        keyframe.setArrayPropertyValue(*strings);
        return;
    }
    case ZLValueType::Float:
        break;
    }
    const JsonValue* value = json.value(KeyframeMembers::FloatValue);
    const std::optional<double> number = value ? value->number() : std::nullopt;
    if (!number)
        throw KeyframeMembers::missing(KeyframeMembers::FloatValue);
    // Tested before the number is stored, so a value the timeline could not hold never reaches the
    // keyframe. The error carries the key and the offending value for the message shown to people.
    if (!ZLKeyedPropertyTimeline::isStorableFloatValue(*number))
        throw SerializationError::invalid(QStringLiteral("Invalid float_value found in json: "), *value)
            .outOfRange(QStringLiteral("float_value"), *value);
    keyframe.setFloatPropertyValue(*number);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Names

QString ZLAnimationFile::stringFromEasingMode(ZLPropertyKeyframeEasingMode mode)
{
    return nameOf(kEasingNames, mode, "instant");
}

std::optional<ZLPropertyKeyframeEasingMode> ZLAnimationFile::easingModeFromString(const QString& name)
{
    return lookUp(kEasingNames, name);
}

QString ZLAnimationFile::stringFromRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior behavior)
{
    return nameOf(kRepeatNames, behavior, "never");
}

std::optional<ZLKeyedPropertyTimelineRepeatBehavior> ZLAnimationFile::repeatBehaviorFromString(const QString& name)
{
    return lookUp(kRepeatNames, name);
}

QString ZLAnimationFile::stringFromPropertyType(ZLKeyedPropertyType type)
{
    // The fallback is what gives type 8 its text, as it has no row in the table.
    return nameOf(kPropertyKeys, type, "z_positions");
}

std::optional<ZLKeyedPropertyType> ZLAnimationFile::propertyTypeFromString(const QString& name)
{
    return lookUp(kPropertyKeys, name);
}

// ---------------------------------------------------------------------------------------------
// Keyframes

ZLKeyframeRecord ZLAnimationFile::recordOf(const ZLPropertyKeyframe& keyframe)
{
    // Takes the keyframe's state over into a record, from which serializeKeyframe can work without
    // the live object.
    ZLKeyframeRecord record;
    record.timeInMS = keyframe.timeInMS();
    record.easingMode = keyframe.easingMode();
    record.identifier = keyframe.identifier();
    record.recorded = keyframe.liveRecorded();
    record.recordedStart = keyframe.liveRecordedStart();
    record.recordedEnd = keyframe.liveRecordedEnd();
    record.valueType = keyframe.valueType();
    // Fills the one value member that matches the type and leaves the others at their defaults.
    // serializeKeyframe switches on the same type, so it does not read the unfilled ones.
    switch (keyframe.valueType()) {
    case ZLValueType::String:
        record.stringValue = keyframe.stringPropertyValue();
        break;
    case ZLValueType::Array:
        record.arrayValue = keyframe.arrayPropertyValue();
        break;
    default:
        record.floatValue = keyframe.floatPropertyValue();
        break;
    }
    return record;
}

JsonObject ZLAnimationFile::serializeKeyframe(const ZLPropertyKeyframe& keyframe) { return serializeKeyframe(recordOf(keyframe)); }

JsonObject ZLAnimationFile::serializeKeyframe(const ZLKeyframeRecord& keyframe)
{
    JsonObject json;
    // Seven members common to every keyframe and one value member make eight.
    json.reserve(8);
    json.insert(QStringLiteral("time_in_ms"), keyframe.timeInMS);
    json.insert(QStringLiteral("easing_mode"), stringFromEasingMode(keyframe.easingMode));
    json.insert(QStringLiteral("identifier"), keyframe.identifier);
    json.insert(QStringLiteral("recorded"), keyframe.recorded);
    json.insert(QStringLiteral("recorded_start"), keyframe.recordedStart);
    json.insert(QStringLiteral("recorded_end"), keyframe.recordedEnd);
    json.insert(QStringLiteral("value_type"), nameOf(kValueTypeNames, keyframe.valueType, "float"));
    // Exactly one value key is written, the one readKeyframeValue will look for. A type without a
    // name stays consistent too: nameOf writes it as "float" and the default case below writes
    // float_value.
    switch (keyframe.valueType) {
    case ZLValueType::String:
        json.insert(QStringLiteral("string_value"), keyframe.stringValue);
        break;
    case ZLValueType::Array: {
        JsonArray strings;
        strings.reserve(std::size_t(keyframe.arrayValue.size()));
        for (const QString& string : keyframe.arrayValue)
            strings.emplace_back(string);
        json.insert(QStringLiteral("array_value"), std::move(strings));
        break;
    }
    default:
        json.insert(QStringLiteral("float_value"), keyframe.floatValue);
        break;
    }
    return json;
}

// Builds a keyframe that belongs to no timeline yet. The keys are checked in a fixed order, time,
// easing, identifier, flags, value, and the first bad one throws, so an object with several
// problems reports just one of them.
std::shared_ptr<ZLPropertyKeyframe> ZLAnimationFile::deserializeKeyframe(const JsonObject& object)
{
    using Field = KeyframeMembers::Field;
    const KeyframeMembers json(object);
    auto keyframe = std::make_shared<ZLPropertyKeyframe>();

    const JsonValue* timeValue = json.value(Field::Time);
    const std::optional<int64_t> time = timeValue ? timeValue->integer() : std::nullopt;
    // The range is checked on the 64-bit value, before the narrowing cast below, which would
    // otherwise change the time. 1500 passes; 3000000000 is reported as out of range, 12.5 as not
    // whole, and the text "1500" or an absent key simply as missing.
    if (!time || *time < std::numeric_limits<int32_t>::min() || *time > std::numeric_limits<int32_t>::max()) {
        if (timeValue && isBeyondInt32(*timeValue))
            throw KeyframeMembers::missing(Field::Time).outOfRange(QStringLiteral("time_in_ms"), *timeValue);
        if (timeValue && timeValue->isNumber())
            throw KeyframeMembers::missing(Field::Time).notWholeNumber(QStringLiteral("time_in_ms"), *timeValue);
        throw KeyframeMembers::missing(Field::Time);
    }
    keyframe->setTimeInMS(int32_t(*time));

    // Only the name is read and checked here; the easing is set after the recorded flags, whose
    // setters would replace it.
    const QString easingName = json.requiredString(Field::Easing);
    const std::optional<Mode> easing = easingModeFromString(easingName);
    if (!easing)
        throw SerializationError::invalid(QStringLiteral("Invalid easing_mode found in json: "), JsonValue(easingName));

    keyframe->setIdentifier(json.requiredString(Field::Identifier));

    // The flag setters would choose an easing of their own (linear or instant); the keyframe
    // is in no timeline yet, so they only store, and the stored easing is set after them.
    keyframe->setLiveRecorded(json.requiredBool(Field::Recorded));
    keyframe->setLiveRecordedStart(json.requiredBool(Field::RecordedStart));
    keyframe->setLiveRecordedEnd(json.requiredBool(Field::RecordedEnd));
    keyframe->setEasingMode(*easing);

    const QString valueTypeName = json.requiredString(Field::ValueType);
    const std::optional<ZLValueType> valueType = lookUp(kValueTypeNames, valueTypeName);
    // An unknown type is refused here because it decides which value key to read next; falling
    // back to float would look for a key the file need not have.
    if (!valueType)
        throw SerializationError::invalid(QStringLiteral("Invalid type found in json: "), JsonValue(valueTypeName));
    keyframe->setValueType(*valueType);
    readKeyframeValue(json, *keyframe);
    return keyframe;
}

// ---------------------------------------------------------------------------------------------
// Timelines

ZLTimelineRecord ZLAnimationFile::recordOf(const ZLKeyedPropertyTimeline& timeline)
{
    ZLTimelineRecord record;
    record.repeatBehavior = timeline.repeatBehavior();
    record.propertyType = timeline.propertyType();
    // Sorted so that the keyframes stand in the file in time order, whatever order the timeline
    // keeps them in.
    const auto sorted = timeline.keyframesSortedByTime();
    record.keyframes.reserve(sorted.size());
    for (const auto& keyframe : sorted)
        record.keyframes.push_back(recordOf(*keyframe));
    return record;
}

JsonObject ZLAnimationFile::serializeTimeline(const ZLKeyedPropertyTimeline& timeline) { return serializeTimeline(recordOf(timeline)); }

JsonObject ZLAnimationFile::serializeTimeline(const ZLTimelineRecord& timeline)
{
    JsonArray keyframes;
    keyframes.reserve(timeline.keyframes.size());
    for (const ZLKeyframeRecord& keyframe : timeline.keyframes)
        keyframes.emplace_back(serializeKeyframe(keyframe));
    JsonObject json;
    json.insert(QStringLiteral("repeat_behavior"), stringFromRepeatBehavior(timeline.repeatBehavior));
    json.insert(QStringLiteral("property_type"), stringFromPropertyType(timeline.propertyType));
    json.insert(QStringLiteral("keyframes"), std::move(keyframes));
    return json;
}

// Reads one timeline, for an element's bundle or, with a null element, for Key All. The object
// stays local until it is returned, so an error in a late keyframe drops the half-built timeline
// with nothing pointing to it. Project and element are set last, once the contents are complete.
std::shared_ptr<ZLKeyedPropertyTimeline> ZLAnimationFile::deserializeTimeline(const JsonObject& json,
                                                                              const std::shared_ptr<ZLProject>& project,
                                                                              const std::shared_ptr<ZLElement>& element)
{
    auto timeline = std::make_shared<ZLKeyedPropertyTimeline>();

    const QString repeatName = requiredString(json, "repeat_behavior");
    const std::optional<Repeat> repeat = repeatBehaviorFromString(repeatName);
    // A known name is required; a missing repeat_behavior is not taken to mean "never".
    if (!repeat)
        throw SerializationError::invalid(QStringLiteral("Invalid repeat_behavior found in json: "), JsonValue(repeatName));
    timeline->setRepeatBehavior(*repeat);

    const QString typeName = requiredString(json, "property_type");
    const std::optional<Type> type = propertyTypeFromString(typeName);
    if (!type)
        throw SerializationError::invalid(QStringLiteral("Invalid property_type found in json: "), JsonValue(typeName));
    timeline->setPropertyType(*type);

    const JsonArray* keyframeObjects = json.array("keyframes");
    // Checked for all items up front, so the loop below can dereference item.object() without a
    // test. An empty array passes and gives an empty timeline; one item of another kind refuses
    // the timeline before a keyframe is built.
    if (!keyframeObjects || !std::all_of(keyframeObjects->begin(), keyframeObjects->end(),
                                         [](const JsonValue& item) { return item.isObject(); }))
        throw SerializationError::missing(QStringLiteral("keyframes"));
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> keyframes;
    keyframes.reserve(keyframeObjects->size());
    for (const JsonValue& item : *keyframeObjects)
        keyframes.push_back(deserializeKeyframe(*item.object()));
    // Sorts by time (stable) and keeps the first of several keyframes at one time.
    timeline->setKeyframes(keyframes);

    timeline->setProject(project);
    timeline->setElement(element);
    return timeline;
}

// ---------------------------------------------------------------------------------------------
// Element entries

std::vector<ZLTimelineRecord> ZLAnimationFile::recordOf(const ZLElementTimelines& timelines)
{
    // One record per timeline that has keyframes. An empty result is meaningful: the animation's
    // recordOf leaves such an element out altogether.
    std::vector<ZLTimelineRecord> records;
    // A timeline not made yet is empty, and empty timelines are not written.
    timelines.forEachTimeline([&](const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) {
        if (!timeline->isEmpty())
            records.push_back(recordOf(*timeline));
    });
    return records;
}

JsonObject ZLAnimationFile::serializeElementTimelines(const ZLElementTimelines& timelines)
{
    return serializeElementTimelines(recordOf(timelines));
}

JsonObject ZLAnimationFile::serializeElementTimelines(const std::vector<ZLTimelineRecord>& timelines)
{
    JsonObject entry;
    // The type's text is written twice, as the key in this entry and as property_type inside the
    // timeline. On reading, the key picks the bundle's setter and property_type sets the
    // timeline's own type, so both are needed.
    for (const ZLTimelineRecord& timeline : timelines)
        entry.insert(stringFromPropertyType(timeline.propertyType), serializeTimeline(timeline));
    return entry;
}

std::shared_ptr<ZLElementTimelines> ZLAnimationFile::deserializeElementTimelines(const JsonObject& json,
                                                                                 const std::shared_ptr<ZLProject>& project,
                                                                                 const std::shared_ptr<ZLElement>& element)
{
    using Setter = void (ZLElementTimelines::*)(const ZLElementTimelines::TimelinePtr&);
    // Pairs a key of the entry with the bundle's setter for it, so that one loop can serve the
    // eight timelines.
    struct Slot {
        const char* key;
        Setter set;
    };
    // Key All has no slot, because it belongs to the animation and not to an element. A new
    // animatable property needs a row here as well as one in kPropertyKeys, otherwise it would be
    // written but skipped on reading.
    static const Slot kSlots[] = {
        { "x_translation", &ZLElementTimelines::setXPosition },
        { "y_translation", &ZLElementTimelines::setYPosition },
        { "x_scale", &ZLElementTimelines::setXScale },
        { "y_scale", &ZLElementTimelines::setYScale },
        { "rotation", &ZLElementTimelines::setZRotation },
        { "opacity", &ZLElementTimelines::setOpacity },
        { "z_positions", &ZLElementTimelines::setChildrenZPositions },
        { "image_contents", &ZLElementTimelines::setContents },
    };
    // A new bundle already holds a new empty timeline of each type, with no element, project
    // or animation: those stay for the absent keys.
    auto bundle = ZLElementTimelines::create();
    // The loop walks the slots and not the JSON members, so a key without a slot is ignored rather
    // than refused.
    for (const Slot& slot : kSlots) {
        if (const JsonValue* value = json.find(QLatin1StringView(slot.key))) {
            const JsonObject* object = value->object();
            // ZLAnimation::deserialize has already refused entries with such members; this test
            // covers callers that hand over an entry directly.
            if (!object)
                throw SerializationError::invalid(QStringLiteral("Timeline Groups JSON is malformed"), JsonValue(json));
            ((*bundle).*slot.set)(deserializeTimeline(*object, project, element));
        }
    }
    return bundle;
}

// ---------------------------------------------------------------------------------------------
// Animations

ZLAnimationRecord ZLAnimationFile::recordOf(const ZLAnimation& animation)
{
    // Gathers all that the file needs from the live animation, so serializeAnimation, jsonData and
    // addFileForAnimation can work later from the record alone.
    ZLAnimationRecord record;
    record.identifier = animation.identifier();
    record.name = animation.name();
    // An empty Key All timeline leaves keyAll unset, and serializeAnimation then writes null for
    // it.
    if (const ZLAnimation::TimelinePtr master = animation.masterKeyframesTimeline(); !master->isEmpty())
        record.keyAll = recordOf(*master);
    // Element identifiers in order, so that one animation always gives the same text.
    std::vector<QString> identifiers = animation.identifiersForElementsWithTimelines();
    std::sort(identifiers.begin(), identifiers.end());
    record.elements.reserve(identifiers.size());
    for (const QString& identifier : identifiers) {
        // The identifiers come from this same animation, so there is a bundle to dereference for
        // each. Showing an animation makes bundles for elements it does not animate; those have no
        // keyframes, give no records and so add nothing to the file.
        std::vector<ZLTimelineRecord> timelines = recordOf(*animation.timelinesForElementIdentifier(identifier));
        if (!timelines.empty())
            record.elements.push_back({identifier, std::move(timelines)});
    }
    return record;
}

JsonObject ZLAnimationFile::serializeAnimation(const ZLAnimationRecord& animation)
{
    JsonObject json;
    json.insert(QStringLiteral("identifier"), animation.identifier);
    json.insert(QStringLiteral("name"), animation.name);
    // The key is written even without a Key All timeline, as null, because deserialize treats an
    // absent keyall_timeline as an error but accepts null.
    json.insert(QStringLiteral("keyall_timeline"), animation.keyAll ? JsonValue(serializeTimeline(*animation.keyAll)) : JsonValue());
    JsonObject elementTimelines;
    for (const ZLAnimationRecord::ElementEntry& entry : animation.elements)
        elementTimelines.insert(entry.elementIdentifier, serializeElementTimelines(entry.timelines));
    // Inserted even when it has no members: the reader requires the key and accepts an empty
    // object.
    json.insert(QStringLiteral("element_timelines"), std::move(elementTimelines));
    return json;
}

QByteArray ZLAnimationFile::jsonData(const ZLAnimationRecord& animation)
{
    // An animation gives at least an object with its four keys, so empty bytes can only mean
    // failure; addFileForAnimation relies on this. Catching here turns a value that JSON cannot
    // express into that result instead of an exception in the middle of a save.
    try {
        return platform::JsonWriter::write(JsonValue(serializeAnimation(animation)));
    } catch (const platform::JsonError& error) {
        platform::console::print(QStringLiteral("Got an error: ") + QString::fromStdString(error.what()));
        return QByteArray();
    }
}

JsonObject ZLAnimation::serialize() const { return ZLAnimationFile::serializeAnimation(ZLAnimationFile::recordOf(*this)); }

QByteArray ZLAnimation::jsonData() const { return ZLAnimationFile::jsonData(ZLAnimationFile::recordOf(*this)); }

std::shared_ptr<ZLAnimation> ZLAnimation::deserialize(const JsonObject& json, const std::shared_ptr<ZLProject>& project)
{
    // Starts as a new animation with a generated identifier and an empty Key All timeline, which
    // the values read below replace. It is held only by this local pointer, so a throw at any
    // point releases it.
    auto animation = ZLAnimation::create();

    const std::optional<QString> identifier = json.string("identifier");
    if (!identifier)
        throw SerializationError::missing(QStringLiteral("identifier"));
    // The identifier names the animation's file in the package.
    if (!platform::isCanonicalUuidString(*identifier))
        throw SerializationError::invalid(QStringLiteral("Invalid identifier found in json: "), JsonValue(*identifier));
    animation->setIdentifier(*identifier);

    const std::optional<QString> name = json.string("name");
    if (!name)
        throw SerializationError::missing(QStringLiteral("name"));
    animation->setName(*name);

    const JsonValue* keyAll = json.find("keyall_timeline");
    if (!keyAll)
        throw SerializationError::missing(QStringLiteral("keyall_timeline"));
    // A null, as written for an empty Key All, skips this and keeps the empty timeline the
    // animation was created with. The element argument is null because Key All belongs to no
    // element.
    if (const JsonObject* keyAllObject = keyAll->object())
        animation->setMasterKeyframesTimeline(ZLAnimationFile::deserializeTimeline(*keyAllObject, project, nullptr));

    const JsonObject* elementTimelines = objectOfObjects(json.find("element_timelines"));
    if (!elementTimelines)
        throw SerializationError::missing(QStringLiteral("element_timelines"));
    for (const JsonObject::Member& member : *elementTimelines) {
        // A job reading a large animation stops here once it is cancelled.
        platform::throwIfCancelled();
        // The shape is checked before the element is looked up, so a malformed entry refuses the
        // whole animation even when its element is not in the project.
        const JsonObject* entry = objectOfObjects(&member.value);
        if (!entry)
            throw SerializationError::invalid(QStringLiteral("Timeline Groups JSON is malformed"), member.value);
        // An entry whose element is not in the project's tree is passed over without an error, and
        // a later save of this animation no longer contains it. This is why the element tree must
        // be loaded first: against an empty tree every bundle would be dropped, and with a null
        // project likewise.
        const std::shared_ptr<ZLElement> element = project ? project->elementForIdentifier(member.key) : nullptr;
        if (!element)
            continue;
        animation->addTimelineGroup(ZLAnimationFile::deserializeElementTimelines(*entry, project, element), member.key);
    }

    animation->setProject(project);
    return animation;
}

// ---------------------------------------------------------------------------------------------
// Package entries

ZLPackageEntryLimit ZLAnimationFile::fileLimit()
{
    return {QStringLiteral("animation file"), maximumFileBytes};
}

std::optional<QString> ZLAnimationFile::fileSizeProblem(const QString& fileName, qint64 bytes)
{
    return packageFileSizeProblem(fileName, bytes, fileLimit());
}

QString ZLAnimationFile::fileNameForAnimation(const ZLAnimation& animation) { return fileNameForAnimation(animation.identifier()); }

// The one place that builds the name. Writing uses it to find the entry to replace, and
// readAnimationsDirectory compares against it to tell whether an animation lies in its own file;
// the two must agree.
QString ZLAnimationFile::fileNameForAnimation(const QString& identifier) { return identifier + QStringLiteral(".json"); }

bool ZLAnimationFile::addFileForAnimation(platform::FileWrapper& animationsDirectory, const ZLAnimation& animation)
{
    return addFileForAnimation(animationsDirectory, recordOf(animation));
}

bool ZLAnimationFile::addFileForAnimation(platform::FileWrapper& animationsDirectory, const ZLAnimationRecord& animation)
{
    // The identifier becomes the file name, and deserialize refuses an identifier that is not
    // canonical, so a file written with one could not be read again.
    if (!platform::isCanonicalUuidString(animation.identifier)) {
        platform::console::print(QStringLiteral("error: the animation identifier \"%1\" cannot name a file")
                                     .arg(animation.identifier));
        return false;
    }
    // The text is made before the directory is touched. If it cannot be written, the function
    // returns here and the earlier entry of this animation stays in place.
    const QByteArray text = jsonData(animation);
    if (text.isEmpty() || !animationsDirectory.isDirectory())
        return false;
    const QString name = fileNameForAnimation(animation.identifier);
    // The old entry is taken out first so that its name is free for the new one; the save then
    // holds one file for this animation.
    if (const std::shared_ptr<platform::FileWrapper> existing = animationsDirectory.child(name))
        animationsDirectory.removeFileWrapper(existing);
    platform::console::print(QStringLiteral("writing ") + name);
    animationsDirectory.addRegularFile(text, name);
    return true;
}

// Works in three steps: it reports what is no regular file, builds an animation from each
// remaining entry, and then settles identifiers so that no two share a file. A name found in
// `parsed` uses the object given there instead of the file's bytes. The directory is changed on
// the way, losing entries that a save must not keep or must write anew.
std::vector<std::shared_ptr<ZLAnimation>> ZLAnimationFile::readAnimationsDirectory(platform::FileWrapper& animationsDirectory,
                                                                                   const std::shared_ptr<ZLProject>& project,
                                                                                   QSet<QString> takenIdentifiers,
                                                                                   ZLLeftOutParts* leftOut,
                                                                                   const std::map<QString, JsonObject>* parsed)
{
    std::vector<std::shared_ptr<ZLAnimation>> animations;
    if (!animationsDirectory.isDirectory())
        return animations;
    // These names are not in the tree, so the loop over the entries below cannot come across them.
    for (const QString& name : namesLeftOutOfTree(animationsDirectory))
        noteNotAFile(animationsDirectory, name, leftOut);
    // A copy: entries may be removed while reading.
    const std::map<QString, std::shared_ptr<platform::FileWrapper>> entries = animationsDirectory.fileWrappers();
    // Runs parallel to `animations`: index i in both means the same file. The two are appended to
    // together at the end of the loop, and the paths that skip a file append to neither; the
    // identifier step below depends on this.
    std::vector<std::pair<QString, std::shared_ptr<platform::FileWrapper>>> readEntries;
    // One buffer for every file: each is read into the memory the one before it used.
    QByteArray contents;
    for (const auto& [fileName, wrapper] : entries) {
        if (!wrapper->isRegularFile()) {
            noteNotAFile(animationsDirectory, fileName, leftOut);
            animationsDirectory.removeFileWrapper(wrapper);
            continue;
        }
        const auto given = parsed ? parsed->find(fileName) : std::map<QString, JsonObject>::const_iterator();
        // Without `parsed`, `given` is a default iterator that must not be compared or
        // dereferenced; testing the pointer first keeps it unused.
        const bool isGiven = parsed && given != parsed->end();
        // A given object makes reading the file needless. Otherwise a failed read gives nullopt,
        // the animation stays null, and the test after the try block reports it.
        const std::optional<JsonObject> json = isGiven ? std::nullopt : qf_toJSON(*wrapper, contents);
        // The bytes of a large file are let go once parsed: the tree and the animation built
        // from it need the memory more than the next file does.
        if (contents.capacity() > kLargeFileBytes)
            contents = QByteArray();
        std::shared_ptr<ZLAnimation> animation;
        try {
            // Passed by reference: the parsed tree of a large animation is never copied.
            if (isGiven)
                animation = ZLAnimation::deserialize(given->second, project);
            else if (json)
                animation = ZLAnimation::deserialize(*json, project);
        } catch (const SerializationError& error) {
            // Only this animation is lost, and its entry stays in the directory, unlike a folder,
            // which was removed above. An exception of a type not caught here leaves the function
            // and ends the whole read.
            noteLeftOut(fileName, reasonOf(error), leftOut);
            continue;
        }
        if (!animation) {
            noteLeftOut(fileName, QStringLiteral("it holds no JSON object (it is empty, damaged or cannot be read)"), leftOut);
            continue;
        }
        animations.push_back(std::move(animation));
        readEntries.emplace_back(fileName, wrapper);
    }

    // Of two animations with one identifier, the one stored under its own name keeps it: the
    // animations in their own files claim their identifiers first, the others after them.
    const auto inItsOwnFile = [&](std::size_t i) { return readEntries[i].first == fileNameForAnimation(*animations[i]); };
    // Suppose A.json (index 0) and B.json (index 1) both hold the identifier B. The first pass
    // picks index 1 and the second index 0, so the order is 1, 0: B.json keeps B, and the
    // animation from A.json gets a new identifier. Within a pass the order of the file names is
    // kept.
    std::vector<std::size_t> claimOrder;
    for (const bool ownFile : { true, false }) {
        for (std::size_t i = 0; i < animations.size(); ++i) {
            if (inItsOwnFile(i) == ownFile)
                claimOrder.push_back(i);
        }
    }
    for (const std::size_t i : claimOrder) {
        // An animation in its own file can still lose its identifier, when the caller's set
        // already holds it. The file name test below uses the identifier as it stands by then, so
        // the old entry is dropped in that case too.
        ZLAnimation& animation = *animations[i];
        // A second animation with a taken identifier would share the first one's file.
        if (takenIdentifiers.contains(animation.identifier()))
            animation.setIdentifier(platform::newUuidString());
        // The set is this function's own copy, passed by value, so the caller's set does not grow;
        // the caller finds the final identifiers in the returned animations.
        takenIdentifiers.insert(animation.identifier());
        // An entry that is not under the animation's own name would never be replaced or
        // removed by later edits, and one read from `parsed` holds what the file does not: it is
        // dropped here and written under that name on saving.
        if (readEntries[i].first != fileNameForAnimation(animation) || (parsed && parsed->count(readEntries[i].first)))
            animationsDirectory.removeFileWrapper(readEntries[i].second);
    }
    // Still in the order of the file names: claimOrder decided who keeps an identifier, not where
    // an animation stands in the result.
    return animations;
}
