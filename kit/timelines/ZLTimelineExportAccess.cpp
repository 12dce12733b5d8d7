/*
 * Answers questions about one keyed timeline for generated code and exports, and can lengthen that
 * timeline. The value calls pick the string, array or float reading by asking the timeline for its
 * kind. The check for a constant timeline takes the value at time 0 as reference and hands it to
 * the comparison for that kind, which walks the keyframes and stops at the first difference.
 */
#include "kit/timelines/ZLTimelineExportAccess.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Strings.h"

using Type = ZLKeyedPropertyType;

ZLTimelineExportAccess::ZLTimelineExportAccess(std::shared_ptr<ZLKeyedPropertyTimeline> timeline)
    : m_timeline(std::move(timeline))
{
}

// The method is const, yet it edits the shared timeline: constness covers only the pointer held
// here. A non-repeating timeline of 800 ms asked for 1000 gets a keyframe at 1000; asked for 800
// or less it stays untouched.
void ZLTimelineExportAccess::EXPORT_setDurationInTimeInMS(int32_t timeInMS) const
{
    ZLKeyedPropertyTimeline& timeline = *m_timeline;
    if (timeline.repeats() || timeline.durationInMS() >= timeInMS)
        return;
    // The value is read before the keyframe is written, so the new keyframe holds what the
    // timeline already gave at that time.
    if (timeline.isStringProperty())
        timeline.setStringPropertyValueAtTimeInMS(timeline.stringValueAtTimeInMS(timeInMS), timeInMS);
    else if (timeline.isFloatProperty())
        timeline.setFloatPropertyValueAtTimeInMS(timeline.floatValueAtTimeInMS(timeInMS), timeInMS);
}

// A timeline of a known kind without keyframes counts as non-changing, since the comparison loops
// then find no difference.
bool ZLTimelineExportAccess::EXPORT_isNonChanging() const
{
    const ZLKeyedPropertyTimeline& timeline = *m_timeline;
    if (timeline.isStringProperty())
        return EXPORT_allKeyframeValuesEqualString(timeline.stringValueAtTimeInMS(0));
    if (timeline.isArrayProperty())
        return EXPORT_allKeyframeValuesEqualArray(timeline.arrayValueAtTimeInMS(0));
    if (timeline.isFloatProperty())
        return EXPORT_allKeyframeValuesEqualFloat(timeline.floatValueAtTimeInMS(0));
    return false;
}

bool ZLTimelineExportAccess::EXPORT_allKeyframeValuesEqualFloat(double value) const
{
    for (const auto& keyframe : m_timeline->keyframesSortedByTime()) {
        // Read through the timeline at the keyframe's time, unlike the string and array variants,
        // which read the keyframe itself. There is no tolerance, so even a rounding difference
        // makes the answer false.
        if (m_timeline->floatValueAtTimeInMS(keyframe->timeInMS()) != value)
            return false;
    }
    return true;
}

bool ZLTimelineExportAccess::EXPORT_allKeyframeValuesEqualArray(const QStringList& value) const
{
    for (const auto& keyframe : m_timeline->keyframesSortedByTime()) {
        if (keyframe->arrayPropertyValue() != value)
            return false;
    }
    return true;
}

bool ZLTimelineExportAccess::EXPORT_allKeyframeValuesEqualString(const QString& value) const
{
    for (const auto& keyframe : m_timeline->keyframesSortedByTime()) {
        if (keyframe->stringPropertyValue() != value)
            return false;
    }
    return true;
}

QString ZLTimelineExportAccess::EXPORT_propertyTypeAsString() const
{
    switch (m_timeline->propertyType()) {
    case Type::ImageContents:
        return QStringLiteral("NSString *");
    case Type::ChildrenZPositions:
        return QStringLiteral("NSArray *");
    case Type::ZPosition:
        return QStringLiteral("NSUInteger");
    // Any type not listed above, an unknown one included, is declared as CGFloat.
    default:
        return QStringLiteral("CGFloat");
    }
}

QString ZLTimelineExportAccess::EXPORT_propertyValueAsStringAtTimeInMS(int32_t timeInMS) const
{
    const ZLKeyedPropertyTimeline& timeline = *m_timeline;
    if (timeline.isStringProperty())
        return timeline.stringValueAtTimeInMS(timeInMS);
    if (timeline.isArrayProperty())
        return ZLPropertyKeyframe::describeArrayValue(timeline.arrayValueAtTimeInMS(timeInMS));
    if (timeline.isFloatProperty())
        return platform::strings::formatDouble(timeline.floatValueAtTimeInMS(timeInMS), 3);
    return QString();
}
