#include "app/timeline/ZLTimelineRows.h"

#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"

namespace {
// The element's rows, when it has animated properties or `always`; a pointer to the element is
// taken only for a row (most elements of a large canvas have none).
void appendElementRows(std::vector<ZLTimelineRow>& rows, const ZLElement& element, bool always)
{
    const auto timelines = ZLElementKeyframes::nonEmptyTimelines(element);
    if (timelines.empty() && !always)
        return;
    const auto shared = std::const_pointer_cast<ZLElement>(element.shared_from_this());
    rows.push_back({ shared, nullptr });
    for (const auto& timeline : timelines)
        rows.push_back({ shared, timeline });
}

// The rows of `element` (its mask's first) and then of its children, front-most first.
void appendSubtreeRows(std::vector<ZLTimelineRow>& rows, const ZLElement& element, const ZLElement& canvas)
{
    if (const std::shared_ptr<ZLElement> mask = element.mask())
        appendElementRows(rows, *mask, false);
    appendElementRows(rows, element, &element == &canvas);
    for (std::size_t i = element.subelementCount(); i-- > 0;) {
        if (const std::shared_ptr<ZLElement>& child = element.subelementAt(i))
            appendSubtreeRows(rows, *child, canvas);
    }
}
} // namespace

std::vector<ZLTimelineRow> ZLTimelineRows::rowsForProject(const ZLProject& project)
{
    std::vector<ZLTimelineRow> rows;
    if (const auto canvas = project.canvas())
        appendSubtreeRows(rows, *canvas, *canvas);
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
