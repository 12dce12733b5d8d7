#pragma once
// The rows of the timeline's two tables: one row per element that has animated properties (the
// canvas always), each followed by one row per animated property. An element's animated mask
// comes with its own rows just before the element. Elements are visited from the canvas down,
// front-most child first.
#include <memory>
#include <vector>

class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProject;

struct ZLTimelineRow {
    std::shared_ptr<ZLElement> element;            // the row's element (a property row: its owner)
    std::shared_ptr<ZLKeyedPropertyTimeline> timeline; // null for an element row

    bool isPropertyRow() const { return timeline != nullptr; }
    bool operator==(const ZLTimelineRow&) const = default;
};

class ZLTimelineRows {
public:
    static std::vector<ZLTimelineRow> rowsForProject(const ZLProject& project);

    // Index of the element's own row or of the timeline's row; -1 when there is none.
    static int indexOfElement(const std::vector<ZLTimelineRow>& rows, const ZLElement* element);
    static int indexOfTimeline(const std::vector<ZLTimelineRow>& rows, const ZLKeyedPropertyTimeline* timeline);
};
