#pragma once
// The stored values of an animation, read from it as it stands: plain values (the strings shared,
// not copied) that can be written out later, on another thread, while the animation goes on
// changing. What ZLAnimationFile writes for the animation, its timelines and keyframes.
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

struct ZLKeyframeRecord {
    int32_t timeInMS = 0;
    ZLPropertyKeyframeEasingMode easingMode = ZLPropertyKeyframeEasingMode::Linear;
    QString identifier;
    bool recorded = false;
    bool recordedStart = false;
    bool recordedEnd = false;
    ZLValueType valueType = ZLValueType::Float;
    // The value of the value type; the others stay empty.
    double floatValue = 0;
    QString stringValue;
    QStringList arrayValue;
};

struct ZLTimelineRecord {
    ZLKeyedPropertyTimelineRepeatBehavior repeatBehavior = ZLKeyedPropertyTimelineRepeatBehavior::Never;
    ZLKeyedPropertyType propertyType = ZLKeyedPropertyType::XPosition;
    std::vector<ZLKeyframeRecord> keyframes;   // in time order
};

struct ZLAnimationRecord {
    // An element's bundle: its timelines that hold keyframes, in the bundle's order.
    struct ElementEntry {
        QString elementIdentifier;
        std::vector<ZLTimelineRecord> timelines;
    };

    QString identifier;
    QString name;
    std::optional<ZLTimelineRecord> keyAll;   // none when the Key All timeline is empty
    std::vector<ElementEntry> elements;       // in identifier order; none without keyframes
};
