#pragma once
// The animations of format 14 to 18 packages: one directory per animation holding "name.data"
// (the name as UTF-8), "keyall.data" (the Key All timeline archive) and one directory per
// animated element with up to eight timeline archives. These read-only records decode the
// archives and convert into the current animation, bundles, timelines and keyframes. Nothing
// here fails: every unreadable entry falls back to its default. A file that is there but cannot
// be read or decoded (a timeline, the name) is named as left out, in the parts a read collects
// (ZLLeftOutParts::Collecting) or else on the console.
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyedPropertyType.h"
#include "platform/foundation/KeyedCodable.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class ZLAnimation;
class ZLElementTimelines;
class ZLPropertyKeyframe;

namespace platform {
class FileWrapper;
class KeyedUnarchiver;
} // namespace platform

// A keyframe record (archived as "ZLPropertyKeyframe").
class MockKeyframe : public platform::KeyedCodable {
public:
    // The record, or none when it holds none of "float", "imageName" (a string) and "array".
    static std::shared_ptr<MockKeyframe> decode(platform::KeyedUnarchiver& coder);
    QString className() const override;
    void encodeWithCoder(platform::KeyedArchiver& archiver) const override;

    // A new keyframe in no timeline. Times outside the 32-bit range are clamped into it.
    std::shared_ptr<ZLPropertyKeyframe> zlkeyframe() const;

    // "instant", "linear", "easeIn", "easeOut", "easeInOut", "anticipate", "overshoot",
    // "anticOver"; any other name is instant.
    static ZLPropertyKeyframeEasingMode easingModeFromString(const QString& name);

    ZLValueType valueType = ZLValueType::Float;
    double floatPropertyValue = 0.0;
    QString stringPropertyValue;
    QStringList arrayPropertyValue;
    int64_t timeInMS = 0;
    bool recorded = false;
    bool recordedStart = false;
    bool recordedEnd = false;
    ZLPropertyKeyframeEasingMode easingMode = ZLPropertyKeyframeEasingMode::Instant;
    QString identifier;
};

// A timeline record (archived as "ZLKeyedPropertyTimeline").
class MockTimeline : public platform::KeyedCodable {
public:
    // The record, or none when "repeat_behavior" or "property_type" is absent, not a string or
    // unknown; an unknown property type prints
    // "ATTENTION****************FOUND BUG IN LOADED propertyType: <name>".
    static std::shared_ptr<MockTimeline> decode(platform::KeyedUnarchiver& coder);
    // The timeline stored as the root of a timeline archive; none for anything else (including
    // bytes that are no keyed archive).
    static std::shared_ptr<MockTimeline> fromArchivedData(const QByteArray& data);
    QString className() const override;
    void encodeWithCoder(platform::KeyedArchiver& archiver) const override;

    // A new timeline with no element, animation or project, holding the converted keyframes.
    std::shared_ptr<ZLKeyedPropertyTimeline> zltimeline() const;

    static std::optional<ZLKeyedPropertyTimelineRepeatBehavior> repeatBehaviorFromString(const QString& name);
    // "zPosition" is the children z positions (3); no name gives the z position (8).
    static std::optional<ZLKeyedPropertyType> propertyTypeFromString(const QString& name);

    ZLKeyedPropertyTimelineRepeatBehavior repeatBehavior = ZLKeyedPropertyTimelineRepeatBehavior::Never;
    ZLKeyedPropertyType propertyType = ZLKeyedPropertyType::ImageContents;
    std::vector<std::shared_ptr<MockKeyframe>> keyframes;
};

class MockAnimation {
public:
    // Reads an animation directory. Its identifier is the directory's file name (`fileName`,
    // else the wrapper's own), or a fresh UUID when that is no canonical UUID string, since it
    // names the animation's file. Without a readable UTF-8 "name.data" nothing else is read:
    // the animation is then "Untitled Animation" with a fresh identifier and no timelines.
    explicit MockAnimation(const platform::FileWrapper& directory, const QString& fileName = {});

    // A new animation that shares the element bundles of this record.
    std::shared_ptr<ZLAnimation> zlanimation() const;

    QString identifier;
    QString name = QStringLiteral("Untitled Animation");
    std::shared_ptr<MockTimeline> keyAllTimeline;
    std::map<QString, std::shared_ptr<ZLElementTimelines>> timelinesByElementIdentifier;

private:
    static std::shared_ptr<ZLElementTimelines> readElementDirectory(const platform::FileWrapper& directory,
                                                                    const QString& directoryName, const QString& animationName);
};
