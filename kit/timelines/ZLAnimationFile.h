#pragma once
// The stored form of an animation: one JSON file per animation in the package folder
// "animations", named by the animation identifier with ".json". Keyframes, timelines and
// element entries are written and read here; ZLAnimation::serialize, jsonData and deserialize
// build on them. Readers throw SerializationError; the first error ends the whole read.
//
// Reading keeps the stored data sound: keyframes are put in time order (stable), of several
// keyframes at one time only the first in the file is kept (with a warning), a keyframe's
// stored easing survives its live-record flags, and an animation identifier must be a
// canonical UUID string, since it becomes a file name.
#include "kit/timelines/ZLAnimationRecord.h"
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyedPropertyType.h"
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

class ZLAnimation;
struct ZLPackageEntryLimit;
class ZLElement;
class ZLElementTimelines;
class ZLLeftOutParts;
class ZLProject;
class ZLPropertyKeyframe;

namespace platform {
class FileWrapper;
}

class ZLAnimationFile {
public:
    // --- names used in the file
    static QString stringFromEasingMode(ZLPropertyKeyframeEasingMode mode);   // "instant" outside 0..6
    static std::optional<ZLPropertyKeyframeEasingMode> easingModeFromString(const QString& name);
    static QString stringFromRepeatBehavior(ZLKeyedPropertyTimelineRepeatBehavior behavior);   // "never" outside 1, 2
    static std::optional<ZLKeyedPropertyTimelineRepeatBehavior> repeatBehaviorFromString(const QString& name);
    // "z_positions" for types 3 and 8 and outside 0..9.
    static QString stringFromPropertyType(ZLKeyedPropertyType type);
    // "z_positions" reads as type 3.
    static std::optional<ZLKeyedPropertyType> propertyTypeFromString(const QString& name);

    // --- records: the stored values read now, to be written out later on any thread (each
    // serialize... of a keyframe, timeline, bundle or animation writes its record)
    static ZLKeyframeRecord recordOf(const ZLPropertyKeyframe& keyframe);
    static ZLTimelineRecord recordOf(const ZLKeyedPropertyTimeline& timeline);
    // The bundle's timelines that hold keyframes.
    static std::vector<ZLTimelineRecord> recordOf(const ZLElementTimelines& timelines);
    static ZLAnimationRecord recordOf(const ZLAnimation& animation);

    // --- keyframes
    static platform::JsonObject serializeKeyframe(const ZLPropertyKeyframe& keyframe);
    static platform::JsonObject serializeKeyframe(const ZLKeyframeRecord& keyframe);
    // A new keyframe in no timeline. Flags are read first, then the stored easing is set, so the
    // easing in the file is the easing read.
    static std::shared_ptr<ZLPropertyKeyframe> deserializeKeyframe(const platform::JsonObject& json);

    // --- timelines
    static platform::JsonObject serializeTimeline(const ZLKeyedPropertyTimeline& timeline);
    static platform::JsonObject serializeTimeline(const ZLTimelineRecord& timeline);
    // A new timeline with the project and element (none for Key All) set, keyframes in time
    // order; no owning animation.
    static std::shared_ptr<ZLKeyedPropertyTimeline> deserializeTimeline(const platform::JsonObject& json,
                                                                        const std::shared_ptr<ZLProject>& project,
                                                                        const std::shared_ptr<ZLElement>& element);

    // --- element entries
    // The entry of a bundle: one member per timeline with keyframes; empty when none has any.
    static platform::JsonObject serializeElementTimelines(const ZLElementTimelines& timelines);
    static platform::JsonObject serializeElementTimelines(const std::vector<ZLTimelineRecord>& timelines);
    // A new bundle; absent keys give new empty timelines with no element, project or animation.
    static std::shared_ptr<ZLElementTimelines> deserializeElementTimelines(const platform::JsonObject& json,
                                                                           const std::shared_ptr<ZLProject>& project,
                                                                           const std::shared_ptr<ZLElement>& element);

    // --- animations (ZLAnimation::serialize and jsonData write the animation's record)
    static platform::JsonObject serializeAnimation(const ZLAnimationRecord& animation);
    // serializeAnimation() as pretty-printed JSON text; empty bytes (and "Got an error: " on the
    // console) when it cannot be written, e.g. for a non-finite keyframe value.
    static QByteArray jsonData(const ZLAnimationRecord& animation);

    // --- package entries
    // The animation's file name: its identifier and ".json".
    static QString fileNameForAnimation(const ZLAnimation& animation);
    static QString fileNameForAnimation(const QString& identifier);

    // Adds the animation's file to the "animations" directory wrapper, encoded first: an entry
    // that cannot be written (a non-finite value, an identifier that is not a canonical UUID)
    // answers false and leaves the directory as it was. An existing entry of the same name is
    // replaced only after the new one was encoded.
    static bool addFileForAnimation(platform::FileWrapper& animationsDirectory, const ZLAnimation& animation);
    // The same from the animation's record, on any thread.
    static bool addFileForAnimation(platform::FileWrapper& animationsDirectory, const ZLAnimationRecord& animation);

    // The largest animation file read: 512 MB. We write about 340 bytes per keyframe, so it
    // holds some 1.5 million keyframes, fifteen times the largest project we measure (100,000
    // keyframes) and more than an hour of live recording of six properties at 60 per second.
    // Reading takes at its peak four to six times the file's size in memory (1.5 to 2.1 KB
    // per keyframe), so some 3 GB at this size. A larger file is refused before any of it is
    // read.
    static constexpr qint64 maximumFileBytes = 512'000'000;
    static ZLPackageEntryLimit fileLimit();
    // Why an animation file of `bytes` bytes is not read (naming its size); none when it is.
    static std::optional<QString> fileSizeProblem(const QString& fileName, qint64 bytes);

    // Reads every regular file of an "animations" directory (whatever its name, in name order)
    // against the project; a file that cannot be read is skipped with a console line (given
    // `leftOut`, only the first of each reason's), named with its reason in `leftOut`, and stays in the directory. Any other entry (a folder, pipe,
    // link or device) is named so too and taken out of the directory wrapper.
    // An animation whose identifier is already taken — by an identifier in `takenIdentifiers`
    // or by an animation read before it — gets a fresh UUID, and its old entry is removed from
    // the directory wrapper, so the next save writes it under its new name.
    // `parsed`, when given, holds files already parsed (and changed) by file name: they are read
    // from there instead of their entries, and their entries are removed from the directory
    // wrapper, so that the next save writes them.
    static std::vector<std::shared_ptr<ZLAnimation>> readAnimationsDirectory(platform::FileWrapper& animationsDirectory,
                                                                             const std::shared_ptr<ZLProject>& project,
                                                                             QSet<QString> takenIdentifiers = {},
                                                                             ZLLeftOutParts* leftOut = nullptr,
                                                                             const std::map<QString, platform::JsonObject>* parsed = nullptr);
};
