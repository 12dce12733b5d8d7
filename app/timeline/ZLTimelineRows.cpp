#include "app/timeline/ZLTimelineRows.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"

namespace {
void appendElementRows(std::vector<ZLTimelineRow>& rows, const std::shared_ptr<ZLElement>& element, bool always)
{
    const auto timelines = ZLElementKeyframes::nonEmptyTimelines(*element);
    if (timelines.empty() && !always)
        return;
    rows.push_back({ element, nullptr });
    for (const auto& timeline : timelines)
        rows.push_back({ element, timeline });
}
} // namespace

std::vector<ZLTimelineRow> ZLTimelineRows::rowsForProject(const ZLProject& project)
{
    std::vector<ZLTimelineRow> rows;
    const auto canvas = project.canvas();
    if (!canvas)
        return rows;
    for (const auto& element : canvas->reversedElementAndAllDescendants()) {
        if (!element)
            continue;
        if (const std::shared_ptr<ZLElement> mask = element->mask())
            appendElementRows(rows, mask, false);
        appendElementRows(rows, element, element == std::static_pointer_cast<ZLElement>(canvas));
    }
    return rows;
}

int ZLTimelineRows::indexOfElement(const std::vector<ZLTimelineRow>& rows, const ZLElement* element)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].timeline && rows[i].element.get() == element)
            return int(i);
    return -1;
}

int ZLTimelineRows::indexOfTimeline(const std::vector<ZLTimelineRow>& rows, const ZLKeyedPropertyTimeline* timeline)
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].timeline.get() == timeline)
            return int(i);
    return -1;
}
