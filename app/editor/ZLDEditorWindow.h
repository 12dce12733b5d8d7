#pragma once
// What the canvas and the layer outline need of their window: live-record warnings, imports of
// dropped files, the element pasteboard and the element commands of the context menus.
#include "app/ui/ZLDPaneWindow.h"
#include "kit/timelines/ZLLiveRecorder.h"

#include <QPointF>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

class ZLElement;

class ZLDEditorWindow : public virtual ZLDPaneWindow {
public:
    // In animate mode, when the playhead lies inside live-recorded keyframes of `timelines` on a
    // selected element: tells the user and answers true.
    virtual bool warnIfNecessaryForTimelines(LiveRecordTimelineType timelines) = 0;
    // Imports the files and inserts one image element per image set at `position` under `parent`.
    virtual void receivedDroppedImageURLsAtPosition(const QStringList& filePaths, QPointF position,
                                                    const std::shared_ptr<ZLElement>& parent, int64_t index) = 0;
    // The element pasteboard (the drag pasteboard of the process).
    virtual void copyElements(const std::vector<std::shared_ptr<ZLElement>>& elements) = 0;
    virtual void paste() = 0;

    // Element commands, on the document's selection.
    virtual void duplicateElements() = 0;
    virtual void duplicateElementsInPlace() = 0;
    virtual void deleteSelection() = 0;
    virtual void groupElements() = 0;
    virtual void ungroupElements() = 0;
    virtual void renameElement() = 0;
    virtual void deleteMask() = 0;
    virtual void toggleMaskVisibility() = 0;
};
