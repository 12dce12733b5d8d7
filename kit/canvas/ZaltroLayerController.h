#pragma once
// Keeps a document's live layers in step with the model. A display link calls displayLinkCall()
// on the main thread once per display frame; each call re-syncs the live layers marked dirty since
// the last call (the project queues them as they become dirty, so no call walks every element),
// by the mode (setup or animate) and by whether its element is selected, and brings the
// element's selection border up to date for the canvas zoom, and then lets the ghost layers
// follow, and then places the editor's anchor-point marker. As a change listener of the
// project, it marks live layers dirty when keyframes or repeat behaviours change; every other
// change reaches it through the dirty flags that the model and the application set.
//
// Made by the document right after its composition manager; main thread only.
#include "kit/model/ZLChangeListener.h"

#include <memory>

class ZaltroDocument;
class ZaltroEditor;
class ZLDisplaylinkAdapter;

class ZaltroLayerController : public ZLChangeListener, public std::enable_shared_from_this<ZaltroLayerController> {
    struct Token {};

public:
    // Holds the document weakly and registers with its project (when it has one) as a change
    // listener. The display link is made on first use.
    static std::shared_ptr<ZaltroLayerController> create(const std::shared_ptr<ZaltroDocument>& document);
    ZaltroLayerController(Token, const std::shared_ptr<ZaltroDocument>& document);
    ~ZaltroLayerController() override;
    ZaltroLayerController(const ZaltroLayerController&) = delete;
    ZaltroLayerController& operator=(const ZaltroLayerController&) = delete;

    std::shared_ptr<ZaltroDocument> document() const { return m_document.lock(); }

    // The display link that calls displayLinkCall(), made (paused) on first use.
    std::shared_ptr<ZLDisplaylinkAdapter> displayLink();
    void startDisplayLink();
    void stopDisplayLink();
    // Stops the display link for good (made first if it never was).
    void invalidateDisplayLink();

    // The editor root layer whose anchor-point marker the tick places; held weakly, none at first.
    std::shared_ptr<ZaltroEditor> editorLayer() const { return m_editorLayer.lock(); }
    void setEditorLayer(const std::shared_ptr<ZaltroEditor>& editor) { m_editorLayer = editor; }

    // The tick. Nothing without the document, its project or the project's preferences.
    void displayLinkCall();

    // --- ZLChangeListener: the timeline's element is marked dirty, and for a children-z-positions
    // timeline also every child of that element.
    void timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr& keyframe) override;
    void timelineChangedRepeatBehavior(const TimelinePtr& timeline) override;

private:
    static void markLayersDirtyForTimeline(const TimelinePtr& timeline);

    std::shared_ptr<ZLDisplaylinkAdapter> m_displayLink;
    std::weak_ptr<ZaltroDocument> m_document;
    std::weak_ptr<ZaltroEditor> m_editorLayer;
};
