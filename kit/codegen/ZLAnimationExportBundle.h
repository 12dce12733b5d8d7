#pragma once
// One animation prepared for code export: its timelines by element, its duration, its looping
// flags, the variant its name asks for and, once emitted, its generated add and remove code.
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class ZLAnimation;
class ZLElement;
class ZLElementTimelines;
class ZLKeyedPropertyTimeline;

enum class ZLAnimationExportBundleType : uint64_t {
    SingleFrameState = 0,
    StandardAnimation = 1,
    FrameSlicedAnimation = 2,
    PngGeneratorAnimation = 3,
    Reversed = 4,
};

class ZLAnimationExportBundle {
public:
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

    // An element (held weakly) with a value; the lists keep the order in which they were filled.
    template <class Value>
    struct ElementEntry {
        std::weak_ptr<ZLElement> element;
        Value value;
    };
    using TimelinesByElement = std::vector<ElementEntry<std::shared_ptr<ZLElementTimelines>>>;
    using TimelineListsByElement = std::vector<ElementEntry<std::vector<TimelinePtr>>>;

    std::shared_ptr<ZLAnimation> animation;
    ZLAnimationExportBundleType type = ZLAnimationExportBundleType::StandardAnimation;
    TimelinesByElement timelinesByElement;
    int32_t durationInMS = 0;
    bool hasLooping = false;
    bool hasOnlyLooping = true;
    float timeScalar = 0.0f;
    QString generatedAddCode;
    QString generatedRemoveCode;
    int32_t numberOfFrameSlices = 0;
    float generatePNGsDeltaTimeInMS = 0.0f;
    QString baseMethodName;
    std::vector<TimelinePtr> nonChangingTimelines;
    std::vector<TimelinePtr> changingTimelines;
    TimelineListsByElement nonChangingTimelinesByElement;
    TimelineListsByElement changingTimelinesByElement;
    QString structType;
    QString structArrayVariableName;

    // "<AniExpBundle name duration:1.50s(standardAnimation)>"
    QString description() const;
    static QString labelForType(ZLAnimationExportBundleType type);
};
