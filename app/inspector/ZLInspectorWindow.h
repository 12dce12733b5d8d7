#pragma once
// What the inspector's panes need of their window: live-record warnings and image imports.
#include "app/ui/ZLDPaneWindow.h"
#include "kit/timelines/ZLLiveRecorder.h"

#include <QStringList>
#include <memory>
#include <vector>

class ImageSet;

class ZLInspectorWindow : public virtual ZLDPaneWindow {
public:
    // In animate mode, when the playhead lies inside live-recorded keyframes of `timelines` on a
    // selected element: tells the user and answers true.
    virtual bool warnIfNecessaryForTimelines(LiveRecordTimelineType timelines) = 0;
    // Imports image files into the project's image library; answers the image sets added.
    virtual std::vector<std::shared_ptr<ImageSet>> addImagesAsMask(const QStringList& filePaths, bool asMask) = 0;
};
