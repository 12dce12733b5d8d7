/*
 * Reads an animation folder of an older package and turns it into the current model. The
 * MockAnimation constructor reads the name first, then the key-all timeline and one folder per
 * element; each timeline file goes through MockTimeline::fromArchivedData, which decodes the
 * records and fills in the string arrays in a second step. Element timelines are converted to
 * model timelines while they are read, the key-all timeline only in zlanimation(). A file that is
 * present but unreadable is reported and left out, and the reading goes on, except for the name
 * file, without which nothing more is read.
 */
#include "kit/document/legacy/MockAnimation.h"

#include "kit/document/KeyedCoderExtensions.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/legacy/LegacyArchives.h"
#include "kit/document/legacy/LegacyKeyframeArrays.h"
#include "kit/model/ZLLeftOutParts.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Uuid.h"

#include <QStringDecoder>
#include <algorithm>
#include <limits>

namespace {

const QString kNameFile = QStringLiteral("name.data");
const QString kKeyAllFile = QStringLiteral("keyall.data");

// Called by both encodeWithCoder() methods: the records can be decoded but not archived again.
[[noreturn]] void readOnly()
{
    throw platform::KeyedArchiveError(QStringLiteral("legacy animation records are read-only"));
}

// None for bytes that are not valid UTF-8, rather than text with replacement characters in it.
std::optional<QString> utf8Text(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end an error; otherwise the decoder would keep it
    // and wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens on this conversion to QString, so hasError() must be asked after it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

using TimelineSetter = void (ZLElementTimelines::*)(const std::shared_ptr<ZLKeyedPropertyTimeline>&);

// Ties a file name to the ZLElementTimelines setter that receives its timeline, so
// readElementDirectory can treat all properties in one loop.
struct PropertyFile {
    const char* fileName;
    TimelineSetter set;
};

// The file name alone decides which setter is used. The property type comes from the record inside
// the file, and the two are not compared.
const PropertyFile kPropertyFiles[] = {
    {"xTranslation.data", &ZLElementTimelines::setXPosition},
    {"yTranslation.data", &ZLElementTimelines::setYPosition},
    {"xScale.data", &ZLElementTimelines::setXScale},
    {"yScale.data", &ZLElementTimelines::setYScale},
    {"zRotation.data", &ZLElementTimelines::setZRotation},
    {"opacity.data", &ZLElementTimelines::setOpacity},
    {"zPosition.data", &ZLElementTimelines::setChildrenZPositions},
    {"imageContents.data", &ZLElementTimelines::setContents},
};

const ZLLeftOutParts::Reason kUndecodableTimeline{
    QStringLiteral("1 timeline file of an older animation holds no timeline that can be read"),
    QStringLiteral("%1 timeline files of older animations hold no timeline that can be read")};
const ZLLeftOutParts::Reason kUnreadableName{
    QStringLiteral("1 older animation was left out: its name file cannot be read"),
    QStringLiteral("%1 older animations were left out: their name files cannot be read")};

// Names a part of an old animation that the update leaves out: in the parts being collected
// (the open alert), else on the console.
void noteLeftOut(const ZLLeftOutParts::Reason& reason, const QString& line)
{
    if (ZLLeftOutParts* leftOut = ZLLeftOutParts::collecting())
        leftOut->add(reason, line, QStringLiteral("WARNING: ") + line);
    else
        platform::console::print(QStringLiteral("WARNING: ") + line);
}

// The timeline archived in the directory's file `name` (at `path` in the animation); none when
// the file is missing or holds none. One that is there but cannot be read or decoded is named
// as left out of the animation `animationName`.
std::shared_ptr<MockTimeline> timelineOfFile(const platform::FileWrapper& directory, const QString& name, const QString& path,
                                             const QString& animationName)
{
    std::optional<ZLPackageEntryProblem> problem;
    const std::optional<QByteArray> data = packageEntryContents(directory, name, &problem);
    const QString file = QStringLiteral("The timeline file \"%1\" of the animation \"%2\" is left out: ").arg(path, animationName);
    if (!data) {
        // A missing file is normal and passes in silence; other problems are reported with their
        // reason.
        if (problem && problem->kind != ZLPackageEntryProblem::Kind::Missing)
            noteLeftOut(leftOutReasonFor(problem->kind, QStringLiteral("timeline file"), QStringLiteral("timeline files"),
                                         QStringLiteral("an older animation")),
                        file + problem->reason);
        return nullptr;
    }
    std::shared_ptr<MockTimeline> timeline = MockTimeline::fromArchivedData(*data);
    if (!timeline)
        noteLeftOut(kUndecodableTimeline, file + QStringLiteral("it holds no timeline that can be read."));
    return timeline;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Keyframes

std::shared_ptr<MockKeyframe> MockKeyframe::decode(platform::KeyedUnarchiver& coder)
{
    auto keyframe = std::make_shared<MockKeyframe>();
    const std::optional<QString> imageName = stringForKey(coder, QStringLiteral("imageName"));
    // "float" is tested first, so a record that also holds an "imageName" is a float keyframe.
    // LegacyKeyframeArrays::keyframeArrays tests in the same order, and the two must stay alike,
    // or its entries would no longer fit the keyframes.
    if (coder.containsValueForKey(QStringLiteral("float"))) {
        keyframe->valueType = ZLValueType::Float;
        keyframe->floatPropertyValue = cgFloatForKey(coder, QStringLiteral("float"), 0.0);
    } else if (imageName) {
        keyframe->valueType = ZLValueType::String;
        keyframe->stringPropertyValue = *imageName;
    } else if (coder.containsValueForKey(QStringLiteral("array"))) {
        // The strings are filled in by MockTimeline::fromArchivedData.
        keyframe->valueType = ZLValueType::Array;
    } else {
        // Without a value of a known kind there is no keyframe to build.
        return nullptr;
    }
    // From here on a missing member does not reject the keyframe: the time falls back to 0, the
    // flags to false, the easing to "instant", and the identifier to a new UUID, which then
    // differs from one decoding to the next.
    keyframe->timeInMS = coder.decodeInt64(QStringLiteral("time")).value_or(0);
    keyframe->recorded = coder.decodeBool(QStringLiteral("recorded")).value_or(false);
    keyframe->recordedStart = coder.decodeBool(QStringLiteral("recordedStart")).value_or(false);
    keyframe->recordedEnd = coder.decodeBool(QStringLiteral("recordedEnd")).value_or(false);
    keyframe->easingMode = easingModeFromString(stringForKey(coder, QStringLiteral("easingMode"), QStringLiteral("instant")));
    keyframe->identifier = stringForKey(coder, QStringLiteral("identifier"), platform::newUuidString());
    return keyframe;
}

QString MockKeyframe::className() const { return LegacyArchives::keyframeClassName; }

void MockKeyframe::encodeWithCoder(platform::KeyedArchiver&) const { readOnly(); }

// The match is exact, including case. A name that is not in the table gives Instant, the same mode
// as a missing one, so an odd easing does not cost the keyframe.
ZLPropertyKeyframeEasingMode MockKeyframe::easingModeFromString(const QString& name)
{
    using Mode = ZLPropertyKeyframeEasingMode;
    static const std::pair<const char*, Mode> names[] = {
        {"instant", Mode::Instant},       {"linear", Mode::Linear},         {"easeIn", Mode::EaseIn},
        {"easeOut", Mode::EaseOut},       {"easeInOut", Mode::EaseInOut},   {"anticipate", Mode::Anticipate},
        {"overshoot", Mode::Overshoot},   {"anticOver", Mode::AnticOver},
    };
    for (const auto& [text, mode] : names) {
        if (name == QLatin1String(text))
            return mode;
    }
    return Mode::Instant;
}

std::shared_ptr<ZLPropertyKeyframe> MockKeyframe::zlkeyframe() const
{
    auto keyframe = std::make_shared<ZLPropertyKeyframe>();
    // The archive holds 64-bit times, the model 32-bit ones. A time of 3000000000 becomes
    // 2147483647; the bare cast would turn it into a negative time.
    const int64_t time = std::clamp<int64_t>(timeInMS, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    keyframe->setTimeInMS(int32_t(time));
    keyframe->setEasingMode(easingMode);
    keyframe->setIdentifier(identifier);
    keyframe->setLiveRecorded(recorded);
    keyframe->setLiveRecordedStart(recordedStart);
    keyframe->setLiveRecordedEnd(recordedEnd);
    keyframe->setValueType(valueType);
    switch (valueType) {
    case ZLValueType::String:
        keyframe->setStringPropertyValue(stringPropertyValue);
        break;
    case ZLValueType::Array:
        keyframe->setArrayPropertyValue(arrayPropertyValue);
        break;
    // decode() sets only Float, String and Array, so of its keyframes just the float ones come
    // here.
    default:
        keyframe->setFloatPropertyValue(floatPropertyValue);
        break;
    }
    return keyframe;
}

// ---------------------------------------------------------------------------------------------
// Timelines

std::optional<ZLKeyedPropertyTimelineRepeatBehavior> MockTimeline::repeatBehaviorFromString(const QString& name)
{
    using Repeat = ZLKeyedPropertyTimelineRepeatBehavior;
    if (name == u"never")
        return Repeat::Never;
    if (name == u"forever")
        return Repeat::Forever;
    if (name == u"forever_autoreverse")
        return Repeat::ForeverAutoreverse;
    // Unlike an unknown easing name, an unknown repeat name has no fallback: decode() then refuses
    // the whole timeline.
    return std::nullopt;
}

std::optional<ZLKeyedPropertyType> MockTimeline::propertyTypeFromString(const QString& name)
{
    using Type = ZLKeyedPropertyType;
    // These are the names inside the records, which differ from the file names: "position.x"
    // stands in the record, "xTranslation.data" on the file.
    static const std::pair<const char*, Type> names[] = {
        {"imageContents", Type::ImageContents}, {"opacity", Type::Opacity},       {"zRotation", Type::Rotation},
        {"zPosition", Type::ChildrenZPositions}, {"scale.x", Type::XScale},       {"scale.y", Type::YScale},
        {"position.x", Type::XPosition},        {"position.y", Type::YPosition}, {"Key All", Type::KeyAll},
    };
    for (const auto& [text, type] : names) {
        if (name == QLatin1String(text))
            return type;
    }
    return std::nullopt;
}

// Both the repeat behavior and the property type must be present and known, otherwise the result
// is null and the file counts as holding no timeline.
std::shared_ptr<MockTimeline> MockTimeline::decode(platform::KeyedUnarchiver& coder)
{
    const std::optional<QString> repeatName = stringForKey(coder, QStringLiteral("repeat_behavior"));
    const std::optional<ZLKeyedPropertyTimelineRepeatBehavior> repeat
        = repeatName ? repeatBehaviorFromString(*repeatName) : std::nullopt;
    // Covers a missing member as well as an unknown name.
    if (!repeat)
        return nullptr;
    const std::optional<QString> typeName = stringForKey(coder, QStringLiteral("property_type"));
    if (!typeName)
        return nullptr;
    const std::optional<ZLKeyedPropertyType> type = propertyTypeFromString(*typeName);
    if (!type) {
        platform::console::print(QStringLiteral("ATTENTION****************FOUND BUG IN LOADED propertyType: ") + *typeName);
        return nullptr;
    }
    auto timeline = std::make_shared<MockTimeline>();
    timeline->repeatBehavior = *repeat;
    timeline->propertyType = *type;
    timeline->keyframes = arrayForKey<MockKeyframe>(coder, QStringLiteral("keyframes"), {LegacyArchives::keyframeClassName}, {});
    return timeline;
}

// Decodes a timeline file in two steps: the unarchiver builds the records, then the strings of
// array keyframes are read from the same bytes. Null when the data cannot be decoded or its root
// is no timeline.
std::shared_ptr<MockTimeline> MockTimeline::fromArchivedData(const QByteArray& data)
{
    std::shared_ptr<MockTimeline> timeline;
    try {
        platform::KeyedUnarchiver unarchiver(data, LegacyArchives::registry());
        timeline = std::dynamic_pointer_cast<MockTimeline>(
            unarchiver.decodeObject(QStringLiteral("root"), {LegacyArchives::timelineClassName}));
    } catch (const std::exception&) {
        return nullptr;
    }
    if (!timeline)
        return nullptr;
    // The second parse of the bytes is needed only for array keyframes, so timelines of floats or
    // images skip it.
    const bool holdsArrays = std::any_of(timeline->keyframes.begin(), timeline->keyframes.end(),
                                         [](const auto& keyframe) { return keyframe->valueType == ZLValueType::Array; });
    if (holdsArrays) {
        const std::vector<std::optional<QStringList>> arrays = LegacyKeyframeArrays::keyframeArrays(data);
        // Entries and keyframes are paired by position, which means something only when the counts
        // agree. Otherwise no strings are filled in, rather than giving a keyframe another one's
        // order.
        if (arrays.size() == timeline->keyframes.size()) {
            for (size_t i = 0; i < arrays.size(); ++i) {
                // For a float keyframe followed by an array keyframe naming b, a, the entries are
                // none and (b, a): index 0 is passed over, and index 1 receives the list. Both
                // sides must agree that the keyframe is an array.
                if (arrays[i] && timeline->keyframes[i]->valueType == ZLValueType::Array)
                    timeline->keyframes[i]->arrayPropertyValue = *arrays[i];
            }
        }
    }
    return timeline;
}

QString MockTimeline::className() const { return LegacyArchives::timelineClassName; }

void MockTimeline::encodeWithCoder(platform::KeyedArchiver&) const { readOnly(); }

// Makes a new timeline with new keyframes on each call, so two results share no keyframe objects
// and the record stays as it was.
std::shared_ptr<ZLKeyedPropertyTimeline> MockTimeline::zltimeline() const
{
    auto timeline = std::make_shared<ZLKeyedPropertyTimeline>();
    timeline->setRepeatBehavior(repeatBehavior);
    timeline->setPropertyType(propertyType);
    std::vector<std::shared_ptr<ZLPropertyKeyframe>> converted;
    converted.reserve(keyframes.size());
    for (const std::shared_ptr<MockKeyframe>& keyframe : keyframes)
        converted.push_back(keyframe->zlkeyframe());
    timeline->setKeyframes(converted);
    return timeline;
}

// ---------------------------------------------------------------------------------------------
// Animations

MockAnimation::MockAnimation(const platform::FileWrapper& directory, const QString& fileName)
    : identifier(platform::newUuidString())
{
    // A plain file or an empty folder is not reported; the record is left with just its new
    // identifier.
    if (!directory.isDirectory() || directory.fileWrappers().empty())
        return;
    // A copy of the map, so the entries erased below stay in the folder itself.
    std::map<QString, std::shared_ptr<platform::FileWrapper>> children = directory.fileWrappers();
    // The name given by the caller comes first, then the folder's own file name, then its
    // preferred one. It serves as identifier and in the reports.
    QString directoryName = fileName.isEmpty() ? directory.filename() : fileName;
    if (directoryName.isEmpty())
        directoryName = directory.preferredFilename();
    std::optional<ZLPackageEntryProblem> problem;
    const std::optional<QByteArray> nameData = packageEntryContents(directory, kNameFile, &problem);
    const std::optional<QString> text = nameData ? utf8Text(*nameData) : std::nullopt;
    // When nameData is missing, the condition below has made sure that `problem` is set before its
    // reason is read.
    if (!text) {
        // Without a name nothing else is read: a name file that is there but unreadable drops
        // the animation's timelines, which is said.
        if (nameData || (problem && problem->kind != ZLPackageEntryProblem::Kind::Missing))
            noteLeftOut(kUnreadableName, QStringLiteral("The animation folder \"%1\" is left out: its name file \"%2\" %3")
                                             .arg(directoryName, kNameFile,
                                                  nameData ? QStringLiteral("is no UTF-8 text.")
                                                           : QStringLiteral("cannot be read: ") + problem->reason));
        return;
    }
    // Keeps the identifier of the animation across the update. A folder whose name is no canonical
    // UUID keeps the new one made in the initializer list.
    if (platform::isCanonicalUuidString(directoryName))
        identifier = directoryName;
    name = *text;
    children.erase(kNameFile);

    // Looked up first, so that a folder without the file leaves keyAllTimeline unset and
    // zlanimation() makes one instead. The file lies directly in the animation folder, hence its
    // name is also its path.
    if (const auto keyAll = children.find(kKeyAllFile); keyAll != children.end()) {
        keyAllTimeline = timelineOfFile(directory, kKeyAllFile, kKeyAllFile, name);
        children.erase(keyAll);
    }
    // What is left is one folder per element, named by the element's identifier. Plain files among
    // the entries are passed over without a note.
    for (const auto& [elementIdentifier, child] : children) {
        if (child->isDirectory())
            timelinesByElementIdentifier[elementIdentifier] = readElementDirectory(*child, elementIdentifier, name);
    }
}

// Reads the files listed in kPropertyFiles from one element's folder and converts them at once.
// Other files in the folder are not looked at.
std::shared_ptr<ZLElementTimelines> MockAnimation::readElementDirectory(const platform::FileWrapper& directory,
                                                                        const QString& directoryName, const QString& animationName)
{
    auto bundle = ZLElementTimelines::create();
    for (const PropertyFile& file : kPropertyFiles) {
        const QString fileName = QLatin1String(file.fileName);
        // Null for a file that is missing, unreadable or undecodable. An empty timeline is then
        // set in its place, so each setter of the table is called and one bad file does not affect
        // the other properties.
        const std::shared_ptr<MockTimeline> record
            = timelineOfFile(directory, fileName, directoryName + QLatin1Char('/') + fileName, animationName);
        ((*bundle).*file.set)(record ? record->zltimeline() : std::make_shared<ZLKeyedPropertyTimeline>());
    }
    return bundle;
}

// Builds the model animation from what the constructor read. Each call converts the key-all
// timeline anew but passes on the same element bundles, which were converted during reading.
std::shared_ptr<ZLAnimation> MockAnimation::zlanimation() const
{
    auto animation = ZLAnimation::create();
    animation->setIdentifier(identifier);
    animation->setName(name);
    // Without a usable key-all file the animation still gets a master timeline, created here with
    // the type KeyAll.
    animation->setMasterKeyframesTimeline(keyAllTimeline
                                              ? keyAllTimeline->zltimeline()
                                              : ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::KeyAll, animation));
    // The key is the name of the element's folder. Whether the project has an element with that
    // identifier is not checked here.
    for (const auto& [elementIdentifier, bundle] : timelinesByElementIdentifier)
        animation->addTimelineGroup(bundle, elementIdentifier);
    return animation;
}
