#pragma once
// Makes the deep copy of a project on which code generation and exports run (ZLExportCopy):
// the element tree and every animation are copied through their stored forms, so the copy
// shares no element, animation, timeline or keyframe with the original; identifiers and names
// stay the same. The image library, the video assets, the preferences and the document are
// shared, read-only. copy(project) runs on the main thread; copy(snapshot) makes the copy from a
// snapshot taken on the main thread (ZLProjectSnapshot) on any one thread. The copy may then be
// used on one other thread.
#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/timelines/ZLExportCopy.h"

#include <memory>

class ZLProject;

class ZLProjectExportCopier {
public:
    // Throws SerializationError when the project holds something its stored form cannot carry.
    static ZLExportCopy copy(const std::shared_ptr<ZLProject>& project);
    // Throws SerializationError as above, std::invalid_argument for an unfinished snapshot, and
    // platform::Cancelled when the job making it on this thread is cancelled.
    static ZLExportCopy copy(const ZLProjectSnapshot& snapshot);
    // The same, taking what the snapshot read instead of copying it.
    static ZLExportCopy copy(ZLProjectSnapshot&& snapshot);

private:
    static ZLExportCopy copy(const ZLProjectSnapshot& snapshot, platform::JsonArray subtrees);
    static void fill(ZLProject& copied, const ZLProjectSnapshot& snapshot, platform::JsonArray subtrees);
};
