#pragma once
// One keyframe of a property timeline: a time in whole milliseconds, a value (float, string or
// array, by the timeline's value type), the easing of the segment that ends here and the flags
// that mark keyframes written by live recording. The class also holds the easing vocabulary:
// names, inverses, timing functions and the layer key path of each animatable property.
#include "kit/timelines/ZLAnimationTimingFunction.h"
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <memory>

class ZLKeyedPropertyTimeline;

class ZLPropertyKeyframe : public std::enable_shared_from_this<ZLPropertyKeyframe> {
public:
    // A keyframe with no timeline and no identifier.
    ZLPropertyKeyframe();
    // A keyframe of `timeline`: a fresh identifier and the timeline's value type; time 0,
    // linear easing, no flags, empty values.
    explicit ZLPropertyKeyframe(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    static std::shared_ptr<ZLPropertyKeyframe> create(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);

    ZLPropertyKeyframe(const ZLPropertyKeyframe&) = delete;
    ZLPropertyKeyframe& operator=(const ZLPropertyKeyframe&) = delete;

    std::shared_ptr<ZLKeyedPropertyTimeline> timeline() const { return m_timeline.lock(); }
    void setTimeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) { m_timeline = timeline; }

    ZLValueType valueType() const { return m_valueType; }
    void setValueType(ZLValueType type) { m_valueType = type; }

    const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    int32_t timeInMS() const { return m_timeInMS; }
    // Stores the time and posts a changed-keyframe callback. Registers no undo and does not
    // re-sort the timeline: the caller does (ZLKeyedPropertyTimeline::updateKeyframeSort).
    // Refused, answering false, when another keyframe of its timeline holds that time.
    bool setTimeInMS(int32_t timeInMS);

    ZLPropertyKeyframeEasingMode easingMode() const { return m_easingMode; }
    // Undoable; posts a changed-keyframe callback.
    void setEasingMode(ZLPropertyKeyframeEasingMode mode);

    bool liveRecorded() const { return m_liveRecorded; }
    // YES makes the easing linear, or instant when the previous keyframe is live-recorded too
    // and lies 250 ms or more earlier (the value was held during the gap).
    void setLiveRecorded(bool liveRecorded);
    bool liveRecordedStart() const { return m_liveRecordedStart; }
    void setLiveRecordedStart(bool start);   // YES makes the easing instant
    bool liveRecordedEnd() const { return m_liveRecordedEnd; }
    void setLiveRecordedEnd(bool end);       // YES makes the easing instant

    // The opening and closing keyframes of the live-recorded run that holds this keyframe.
    std::shared_ptr<ZLPropertyKeyframe> liveRecordedFirstKF() const;
    std::shared_ptr<ZLPropertyKeyframe> liveRecordedLastKF() const;

    // Position in the timeline's time-sorted keyframes; ZLKeyedPropertyTimeline::NotFound when
    // the keyframe has no timeline or is not in it.
    int64_t index() const;
    std::shared_ptr<ZLPropertyKeyframe> nextKeyframe() const;
    std::shared_ptr<ZLPropertyKeyframe> prevKeyframe() const;

    const ZLAnimationTimingFunction* timingFunction() const { return timingFunctionForEasingMode(m_easingMode); }

    // Plain stored values: they neither post nor register undo. Float values are stored
    // relative to the element's setup value (see ZLKeyedPropertyTimeline).
    double floatPropertyValue() const { return m_floatValue; }
    void setFloatPropertyValue(double value) { m_floatValue = value; }
    const QString& stringPropertyValue() const { return m_stringValue; }
    void setStringPropertyValue(const QString& value) { m_stringValue = value; }
    const QStringList& arrayPropertyValue() const { return m_arrayValue; }
    void setArrayPropertyValue(const QStringList& value) { m_arrayValue = value; }

    // The value as an object: a double for floats, a QString, a QStringList; invalid for an
    // unknown value type.
    QVariant propertyValue() const;

    bool valueIsEqualToKeyframeValue(const ZLPropertyKeyframe& other) const;
    bool isEqualToSetupValue() const;

    QString description() const { return debugDescription(); }
    QString debugDescription() const;

    // -1 and 0 give the same linear function; modes outside -1..6 give null.
    static const ZLAnimationTimingFunction* timingFunctionForEasingMode(ZLPropertyKeyframeEasingMode mode);
    // 0 and every mode outside -1..6 give "linear".
    static QString stringFromEasingMode(ZLPropertyKeyframeEasingMode mode);
    // Exact, case-sensitive; every other string gives Linear.
    static ZLPropertyKeyframeEasingMode easingModeFromString(const QString& name);
    static ZLPropertyKeyframeEasingMode inverseOfEasingMode(ZLPropertyKeyframeEasingMode mode);
    // The layer key path the property animates; empty for Key All and unknown types.
    static QString keyPathForPropertyType(ZLKeyedPropertyType type);

    // An array value as "%@" prints it: "(", one quoted-when-needed string per line, ")".
    static QString describeArrayValue(const QStringList& values);

private:
    friend class ZLKeyedPropertyTimeline;

    std::weak_ptr<ZLKeyedPropertyTimeline> m_timeline;
    bool m_listed = false;   // held in its timeline's keyframe list
    ZLValueType m_valueType = ZLValueType::Float;
    int32_t m_timeInMS = 0;
    ZLPropertyKeyframeEasingMode m_easingMode = ZLPropertyKeyframeEasingMode::Linear;
    bool m_liveRecorded = false;
    bool m_liveRecordedStart = false;
    bool m_liveRecordedEnd = false;
    QString m_identifier;
    double m_floatValue = 0.0;
    QStringList m_arrayValue;
    QString m_stringValue;
};
