/*
 * Gives out the helpers that change timelines for an export, but only after ownsTimeline() has
 * compared the projects reached through the timeline itself, its animation and its element with
 * the copied project.
 */
#include "kit/timelines/ZLExportCopy.h"

#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLTimelineModelAccess.h"

#include <stdexcept>

ZLExportCopy::ZLExportCopy(std::shared_ptr<ZLProject> copiedProject)
    : m_project(std::move(copiedProject))
{
}

bool ZLExportCopy::ownsTimeline(const ZLKeyedPropertyTimeline& timeline) const
{
    if (!m_project)
        return false;
    // Every project the timeline is linked to must be the copy; at least one link must exist.
    bool linked = false;
    auto check = [&](const std::shared_ptr<ZLProject>& project) {
        // A missing link says nothing either way, so it passes. A timeline with no links at all
        // passes the three checks and is then refused by `linked`.
        if (!project)
            return true;
        linked = true;
        return project == m_project;
    };
    const auto animation = timeline.zlanimation();
    const auto element = timeline.element();
    // The order matters: && evaluates from left to right, so `linked` is read after the checks
    // that set it.
    return check(timeline.project())
        && check(animation ? ZLTimelineModelAccess::projectOfAnimation(*animation) : nullptr)
        && check(element ? ZLTimelineModelAccess::projectOfElement(*element) : nullptr)
        && linked;
}

ZLTimelineExportAccess ZLExportCopy::timeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) const
{
    if (!timeline || !ownsTimeline(*timeline))
        throw std::invalid_argument("export helpers are only for timelines of the export copy");
    return ZLTimelineExportAccess(timeline);
}
