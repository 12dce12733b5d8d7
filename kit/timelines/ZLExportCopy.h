#pragma once
// A deep copy of a project, taken on the main thread for work that runs elsewhere (code
// generation, exports). Such work may change timelines (extending them to a duration); the
// helpers that do so are reached only through a ZLExportCopy, and only for timelines of the
// copied project, so an export can never write into the user's document.
//
// A ZLExportCopy is made only by the project's deep copy (ZLProjectExportCopier), which must
// link every timeline of the copy to the copied project.
#include "kit/timelines/ZLTimelineExportAccess.h"

#include <memory>

class ZLKeyedPropertyTimeline;
class ZLProject;

class ZLExportCopy {
public:
    const std::shared_ptr<ZLProject>& project() const { return m_project; }

    // True when the timeline is linked (through its project, animation or element) to the
    // copied project and to no other.
    bool ownsTimeline(const ZLKeyedPropertyTimeline& timeline) const;
    // The export helpers for a timeline of this copy. Throws std::invalid_argument for a
    // timeline that does not belong to the copy.
    ZLTimelineExportAccess timeline(const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) const;

private:
    explicit ZLExportCopy(std::shared_ptr<ZLProject> copiedProject);

    friend class ZLProjectExportCopier;   // the deep copy
    friend class ZLExportCopyTesting;     // tests

    std::shared_ptr<ZLProject> m_project;
};
