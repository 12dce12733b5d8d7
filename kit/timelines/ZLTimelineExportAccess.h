#pragma once
// The timeline operations of the code generator and the exporters. Made only by ZLExportCopy
// for a timeline of the copied project (see ZLExportCopy.h).
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

class ZLKeyedPropertyTimeline;

class ZLTimelineExportAccess {
public:
    // When the timeline does not repeat and ends before the time: writes its current value at
    // the time as a keyframe (floats and image contents; children z positions stay as they are).
    void EXPORT_setDurationInTimeInMS(int32_t timeInMS) const;
    // Every keyframe has the value the timeline has at time 0.
    bool EXPORT_isNonChanging() const;
    // Every keyframe's absolute value (its own time's value) equals the number exactly.
    bool EXPORT_allKeyframeValuesEqualFloat(double value) const;
    bool EXPORT_allKeyframeValuesEqualArray(const QStringList& value) const;
    bool EXPORT_allKeyframeValuesEqualString(const QString& value) const;
    // The value's type in generated code.
    QString EXPORT_propertyTypeAsString() const;
    // The value at a time as source text; empty for an unknown property type.
    QString EXPORT_propertyValueAsStringAtTimeInMS(int32_t timeInMS) const;

    const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline() const { return m_timeline; }

private:
    friend class ZLExportCopy;
    explicit ZLTimelineExportAccess(std::shared_ptr<ZLKeyedPropertyTimeline> timeline);

    std::shared_ptr<ZLKeyedPropertyTimeline> m_timeline;
};
