#include "kit/canvas/GhostLayerManager.h"

#include "kit/canvas/NullActions.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "platform/graphics/CGGeometry.h"

#include <optional>

namespace {

constexpr float kGhostOpacity = 0.5f;

QSizeF sizeOf(const QPointF& scale) { return QSizeF(scale.x(), scale.y()); }

} // namespace

// The ghost shares ownership of its element, so the element stays valid for syncing and removal
// even if the project drops it meanwhile.
GhostLayerManager::GhostLayer::GhostLayer(ElementPtr element, const QPointF& initialPosition, double initialRotation,
                                          const QSizeF& initialScale)
    : m_element(std::move(element))
    , m_initialPosition(initialPosition)
    , m_initialRotation(initialRotation)
    , m_initialScale(initialScale)
{
}

// The copy constructor is protected, so std::make_shared cannot reach it; it copies the Layer part
// alone.
std::shared_ptr<platform::Layer> GhostLayerManager::GhostLayer::makeCopy() const
{
    return std::shared_ptr<platform::Layer>(new GhostLayer(*this));
}

GhostLayerManager::GhostLayerManager(const std::shared_ptr<ZaltroDocument>& document)
    : m_document(document)
{
}

// No value means "use the setup values", which differs from time 0: callers test whether a time is
// present, so a playhead at 0 still reads the animated values.
std::optional<int32_t> GhostLayerManager::animationTime() const
{
    const auto document = this->document();
    const auto project = document ? document->project() : nullptr;
    if (!project || project->isSetupMode())
        return std::nullopt;
    const auto timeManager = document->timeManager();
    return timeManager ? timeManager->playheadPositionInMS() : 0;
}

QPointF GhostLayerManager::positionFor(const ZLElement& element) const
{
    const auto document = this->document();
    if (!document || !document->project())
        return QPointF(0.0, 0.0);
    if (const auto time = animationTime())
        return element.convertToCanvas(element.anchorPointInPts(), *time);
    return element.convertToCanvas(element.anchorPointInPts());
}

double GhostLayerManager::rotationFor(const ZLElement& element) const
{
    const auto document = this->document();
    if (!document || !document->project())
        return 0.0;
    if (const auto time = animationTime())
        return element.netRotationAtTimeInMS(*time);
    return element.netRotation();
}

QSizeF GhostLayerManager::scaleFor(const ZLElement& element) const
{
    const auto document = this->document();
    if (!document || !document->project())
        return QSizeF(0.0, 0.0);
    if (const auto time = animationTime())
        return sizeOf(element.netScaleAtTimeInMS(*time));
    return sizeOf(element.netScale());
}

void GhostLayerManager::createGhostLayersFrom(const std::vector<ElementPtr>& elements)
{
    createGhostLayersFrom(elements, true, true, true);
}

void GhostLayerManager::createGhostLayersFrom(const std::vector<ElementPtr>& elements, bool keepPosition,
                                              bool keepRotation, bool keepScale)
{
    // The ghosted elements are the document's selection, which is what callers pass.
    (void)elements;
    // The flags are stored first because createGhostLayers() ends in a sync that reads them. They
    // stay changed even when no ghost can be made.
    m_keepOriginalPosition = keepPosition;
    m_keepOriginalRotation = keepRotation;
    m_keepOriginalScale = keepScale;
    createGhostLayers();
}

void GhostLayerManager::createGhostLayers()
{
    const auto document = this->document();
    const auto project = document ? document->project() : nullptr;
    if (!project)
        return;
    const auto selection = document->selectionManager();
    const auto canvas = project->canvas();
    const auto canvasLayer = canvas ? canvas->viewLayer() : nullptr;
    if (!selection || !canvasLayer)
        return;

    for (const ElementPtr& element : selection->selectedElements()) {
        // An element without a live layer has nothing to snapshot and gets no ghost.
        const auto& liveLayer = element->viewLayer();
        if (!liveLayer)
            continue;
        const auto& contents = liveLayer->contentsLayer();
        auto ghost = std::make_shared<GhostLayer>(element, positionFor(*element), rotationFor(*element),
                                                  scaleFor(*element));
        // The bounds take the unscaled size because the transform applies the scale: a 100 x 50
        // element at scale 2 keeps these bounds and shows as 200 x 100. Scaled bounds would count
        // the scale twice.
        ghost->setBounds(QRectF(QPointF(0.0, 0.0), element->size()));
        ghost->setOpacity(kGhostOpacity);
        // syncGhostLayers() positions the ghost by the element's anchor point on the canvas, so
        // both need the same anchor point to line up.
        ghost->setAnchorPoint(contents->anchorPoint());
        ghost->setContentsScale(contents->contentsScale());
        // A snapshot of the model layer; an image that cannot be made leaves the ghost empty.
        const QImage snapshot = contents->renderToImage(1.0, platform::LayerTime::model());
        if (!snapshot.isNull())
            ghost->setContents(snapshot);
        ghost->setActions(nullLayerActions());
        canvasLayer->addSublayer(ghost);
        liveLayer->setSelected(false);
        // Syncing and removal go through this list, so a ghost left out of it would stay on the
        // canvas unmoved. The move empties the pointer and therefore comes last.
        m_ghostLayers.push_back(std::move(ghost));
    }
    // The new ghosts get their position and transform only here; until then they hold just size
    // and contents.
    syncGhostLayers();
}

void GhostLayerManager::syncGhostLayers()
{
    for (const GhostLayerPtr& ghost : m_ghostLayers) {
        const ElementPtr& element = ghost->element();
        if (!element)
            continue;
        // With the flags false, true, true, for example, the ghost stays at its captured point
        // while its rotation and scale are read from the element again.
        const QPointF position = m_keepOriginalPosition ? positionFor(*element) : ghost->initialPosition();
        const double rotation = m_keepOriginalRotation ? rotationFor(*element) : ghost->initialRotation();
        const QSizeF scale = m_keepOriginalScale ? scaleFor(*element) : ghost->initialScale();
        // Position and transform are set outright, not added to the previous ones, so repeated
        // ticks do not build up: a scale of 2 stays 2.
        ghost->setPosition(position);
        // Scale first, then rotation (row vectors: the left factor applies first).
        ghost->setTransform(QTransform::fromScale(scale.width(), scale.height()) * platform::cg::makeRotation(rotation));
    }
}

void GhostLayerManager::removeGhostLayers()
{
    // The list is emptied before any layer is touched, so hasGhostLayers() is already false during
    // the changes below, while the local vector keeps the ghosts alive for the loop.
    const std::vector<GhostLayerPtr> ghosts = std::move(m_ghostLayers);
    m_ghostLayers.clear();
    for (const GhostLayerPtr& ghost : ghosts) {
        ghost->removeFromSuperlayer();
        if (ghost->element() && ghost->element()->viewLayer())
            ghost->element()->viewLayer()->setDirty(true);
    }
    const auto document = this->document();
    const auto selection = document ? document->selectionManager() : nullptr;
    if (!selection)
        return;
    // This has to be a copy taken before deselecting, since the manager's own list no longer holds
    // these elements afterwards. The cycle runs even when there were no ghosts to remove.
    const std::vector<ElementPtr> selected = selection->selectedElements();
    selection->deselectAllElements();
    selection->selectElements(selected);
}
