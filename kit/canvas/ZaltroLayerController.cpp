#include "kit/canvas/ZaltroLayerController.h"

#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/canvas/ZaltroEditor.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"

#include <optional>

std::shared_ptr<ZaltroLayerController> ZaltroLayerController::create(const std::shared_ptr<ZaltroDocument>& document)
{
    auto controller = std::make_shared<ZaltroLayerController>(Token{}, document);
    if (const std::shared_ptr<ZLProject> project = document ? document->project() : nullptr)
        project->addChangeListener(controller);
    return controller;
}

ZaltroLayerController::ZaltroLayerController(Token, const std::shared_ptr<ZaltroDocument>& document)
    : m_document(document)
{
}

ZaltroLayerController::~ZaltroLayerController()
{
    if (m_displayLink)
        m_displayLink->invalidate();
}

// ---- display link ---------------------------------------------------------------------------------

std::shared_ptr<ZLDisplaylinkAdapter> ZaltroLayerController::displayLink()
{
    if (!m_displayLink) {
        m_displayLink = ZLDisplaylinkAdapter::displayLinkWithTarget(shared_from_this(), &ZaltroLayerController::displayLinkCall);
        m_displayLink->addToRunLoop();
    }
    return m_displayLink;
}

void ZaltroLayerController::startDisplayLink() { displayLink()->setPaused(false); }

void ZaltroLayerController::stopDisplayLink() { displayLink()->setPaused(true); }

void ZaltroLayerController::invalidateDisplayLink() { displayLink()->invalidate(); }

// ---- the tick -------------------------------------------------------------------------------------

namespace {

// In animate mode a selected element is shown still at the visual time, so that it can be edited
// where it is shown (only its image animates); the others play the shown animation. Selecting or
// deselecting it may have shown it so already, with nothing changed since: then that stands.
void syncInAnimateMode(ZLLayer& layer, bool selected, int32_t visualTimeInMS)
{
    if (selected ? layer.showsStillAtTimeInMS(visualTimeInMS) : layer.showsPlaying())
        return;
    layer.removeAllAnimations();
    if (selected) {
        layer.applyImageContentsFromSelectedZLAnimation();
        layer.syncAllExceptImageContentsWithElementAtTimeInMS(visualTimeInMS);
    } else {
        layer.applySelectedZLAnimation();
    }
}

} // namespace

void ZaltroLayerController::displayLinkCall()
{
    const std::shared_ptr<ZaltroDocument> document = m_document.lock();
    const std::shared_ptr<ZLProject> project = document ? document->project() : nullptr;
    const std::shared_ptr<ZLProjectPreferences> preferences = project ? project->preferences() : nullptr;
    if (!preferences)
        return;
    const double zoomScale = preferences->canvasZoomLevel();
    const std::shared_ptr<ZLElementSelectionManager> selection = document->selectionManager();

    // Only the layers queued since the last tick: those that became dirty, and those whose element
    // entered the project's table while dirty. A layer made dirty while another syncs waits in the
    // new queue for the next tick, unless it is still to come in this one.
    const std::vector<std::weak_ptr<ZLLayer>> queue = project->takeDirtyLayers();
    const bool setupMode = project->isSetupMode();
    const int32_t visualTimeInMS = setupMode ? 0 : document->visualTimeInMS();
    const ZLImageContentsLayer::ImageLookups imageLookups;
    // The layers synced share their ancestors: each of those is stamped once for the changes below
    // it (nothing copies or draws the tree before the syncs are done).
    std::optional<platform::Layer::SharedPathStamps> sharedPathStamps(std::in_place);
    std::size_t next = 0;
    try {
        for (; next < queue.size(); ++next) {
            const std::shared_ptr<ZLLayer> layer = queue[next].lock();
            const std::shared_ptr<ZLElement> element = layer ? layer->element() : nullptr;
            if (!element || element->project() != project)
                continue; // gone, or queued again on the project it moved to
            if (!layer->dirty() || element->viewLayer() != layer || !project->tableHoldsElement(*element)) {
                // Synced already, or out of the tree: queued again when its element comes back.
                layer->leftSyncQueue();
                continue;
            }
            const std::shared_ptr<SelectionBorderLayer> border = layer->borderLayer();
            if (setupMode) {
                if (border)
                    border->setBorderMode(SelectionBorderLayer::BorderMode::setup);
                layer->syncWithModel();
            } else if (element->isCanvas()) {
                // The canvas has no animated values, and its layer takes no animation: its own
                // values (the background colour) show in animate mode as in setup mode, also when
                // a project opens in animate mode.
                layer->syncWithModel();
            } else {
                if (border)
                    border->setBorderMode(SelectionBorderLayer::BorderMode::animate);
                syncInAnimateMode(*layer, selection && selection->elementIsSelected(element), visualTimeInMS);
            }
            if (border)
                border->syncWithBorderedLayer(zoomScale);
            layer->setDirty(false);
            layer->leftSyncQueue();
        }
    } catch (...) {
        // The layers not synced yet stay queued (and marked so) for the next tick.
        for (std::size_t i = next; i < queue.size(); ++i) {
            if (const std::shared_ptr<ZLLayer> layer = queue[i].lock())
                project->queueDirtyLayer(layer);
        }
        throw;
    }
    sharedPathStamps.reset();

    // The ghosts follow on every tick, dirty or not.
    if (const std::shared_ptr<GhostLayerManager> ghosts = document->ghostManager())
        ghosts->syncGhostLayers();
    if (const std::shared_ptr<ZaltroEditor> editor = m_editorLayer.lock())
        editor->refreshAnchorPointLayer();

    // The canvas video shows the frame of the clock's time.
    const std::shared_ptr<ZLCanvasElement> canvas = project->canvas();
    if (const std::shared_ptr<ZLCanvasLayer> canvasLayer = canvas ? canvas->canvasLayer() : nullptr)
        canvasLayer->displayLinkTick();
}

// ---- keyframe callbacks ---------------------------------------------------------------------------

void ZaltroLayerController::markLayersDirtyForTimeline(const TimelinePtr& timeline)
{
    const std::shared_ptr<ZLElement> element = timeline ? timeline->element() : nullptr;
    if (!element)
        return;
    if (element->viewLayer())
        element->viewLayer()->setDirty(true);
    if (timeline->propertyType() != ZLKeyedPropertyType::ChildrenZPositions)
        return;
    for (const std::shared_ptr<ZLElement>& child : element->subelements()) {
        if (child->viewLayer())
            child->viewLayer()->setDirty(true);
    }
}

void ZaltroLayerController::timelineAddedKeyframe(const TimelinePtr& timeline, const KeyframePtr&)
{
    markLayersDirtyForTimeline(timeline);
}

void ZaltroLayerController::timelineChangedKeyframe(const TimelinePtr& timeline, const KeyframePtr&)
{
    markLayersDirtyForTimeline(timeline);
}

void ZaltroLayerController::timelineDeletedKeyframe(const TimelinePtr& timeline, const KeyframePtr&)
{
    markLayersDirtyForTimeline(timeline);
}

void ZaltroLayerController::timelineChangedRepeatBehavior(const TimelinePtr& timeline)
{
    markLayersDirtyForTimeline(timeline);
}
