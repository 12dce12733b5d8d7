#include "kit/canvas/ZLLayer.h"

#include "kit/canvas/NullActions.h"
#include "kit/canvas/SelectionBorderBatch.h"
#include "kit/canvas/SelectionBorderElementDataSource.h"
#include "kit/canvas/SelectionBorderLayer.h"
#include "kit/canvas/ZLContentsLayer.h"
#include "kit/canvas/ZLScaleLayer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/utilities/ZLBlockPool.h"
#include "platform/graphics/CGGeometry.h"
#include "platform/layers/KeyframeAnimation.h"

namespace {

template <class Kind>
std::shared_ptr<platform::Layer> makeContentsLayer(ZLContentsLayer*& contents)
{
    auto layer = makePooledShared<Kind>();
    contents = layer.get();
    return layer;
}

} // namespace

struct ZLLayer::AnimationContext {
    std::shared_ptr<ZLElement> element;
    QString animationName;
    std::shared_ptr<ZLElementTimelines> timelines;
};

// ---- construction -------------------------------------------------------------------------------

ZLLayer::ZLLayer(const std::shared_ptr<ZLElement>& element)
    : m_element(element)
    , m_xScaleLayer(makePooledShared<ZLScaleLayer>())
    , m_yScaleLayer(makePooledShared<ZLScaleLayer>())
{
    m_contentsLayer = element && element->isText() ? makeContentsLayer<ZLTextContentsLayer>(m_contents)
                                                   : makeContentsLayer<ZLImageContentsLayer>(m_contents);
    m_contents->setZllayer(this);

    for (platform::Layer* layer : {static_cast<platform::Layer*>(this), m_xScaleLayer.get(), m_yScaleLayer.get(), m_contentsLayer.get()}) {
        layer->setActions(nullLayerActions());
        layer->setContentsGravity(platform::ContentsGravity::Center);
    }
    Layer::addSublayer(m_xScaleLayer);
    m_xScaleLayer->addSublayer(m_yScaleLayer);
    m_yScaleLayer->addSublayer(m_contentsLayer);

    syncWithModel();
}

ZLLayer::ZLLayer(const ZLLayer& other)
    : platform::Layer(other)
    , m_element(other.m_element)
{
}

ZLLayer::~ZLLayer()
{
    // The contents layer may outlive this layer (someone may hold it): its back-reference ends here.
    if (m_contents && m_contents->zllayer() == this)
        m_contents->setZllayer(nullptr);
}

std::shared_ptr<platform::Layer> ZLLayer::makeCopy() const
{
    // Copies are made by the ten thousand (the canvas preview): the object and its count come
    // from the pool, not from two allocations.
    return makePooledSharedWith<ZLLayer>([this](void* block) { return new (block) ZLLayer(*this); });
}

bool ZLLayer::assignOwnProperties(const platform::Layer& source)
{
    if (!isExactly<ZLLayer>(source))
        return false;
    assignLayerProperties(source);
    // An earlier copy mostly names the element already: written only when it changed (a write
    // of the same one still counts its references up and down).
    const std::weak_ptr<ZLElement>& element = static_cast<const ZLLayer&>(source).m_element;
    if (m_element.owner_before(element) || element.owner_before(m_element))
        m_element = element;
    return true;
}

QString ZLLayer::debugDescription() const
{
    const std::shared_ptr<ZLElement> element = this->element();
    return description() + QStringLiteral(".") + (element ? element->name() : QString());
}

// ---- dirty marking --------------------------------------------------------------------------------

void ZLLayer::setDirty(bool dirty)
{
    m_dirty = dirty;
    m_animateLook = AnimateLook::unknown;
    queueForSync();
}

void ZLLayer::noteShownStillAtTimeInMS(int32_t timeInMS)
{
    m_animateLook = AnimateLook::still;
    m_stillAtTimeInMS = timeInMS;
}

void ZLLayer::noteShownPlaying()
{
    m_animateLook = AnimateLook::playing;
}

void ZLLayer::queueForSync()
{
    if (!m_dirty || m_queuedForSync)
        return;
    const std::shared_ptr<ZLElement> element = this->element();
    const std::shared_ptr<ZLProject> project = element ? element->project() : nullptr;
    // Elements being made or read have no project yet and mark their layers dirty at every
    // value set: those stop here, before a reference to the layer is taken.
    if (!project)
        return;
    std::shared_ptr<ZLLayer> self = std::static_pointer_cast<ZLLayer>(weak_from_this().lock()); // none while constructing
    if (!self)
        return;
    project->queueDirtyLayer(self);
    m_queuedForSync = true;
}

void ZLLayer::elementProjectChanged()
{
    m_queuedForSync = false;
    queueForSync();
}

// ---- selection ------------------------------------------------------------------------------------

void ZLLayer::setSelected(bool selected)
{
    m_selected = selected;
    replaceBorder();
    const std::shared_ptr<ZLElement> element = this->element();
    if (element && !selectionChangesLook(*element)) {
        if (m_borderLayer)
            m_borderLayer->syncWithBorderedLayer(m_borderDataSource->canvasZoom());
        return;
    }
    setDirty(true);
}

std::shared_ptr<SelectionBorderLayer> ZLLayer::takeSelectionBorder()
{
    m_selected = false;
    return std::move(m_borderLayer);
}

bool ZLLayer::selectionChangesLook(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
    return !project || !project->isSetupMode();
}

void ZLLayer::replaceBorder()
{
    if (m_borderLayer) {
        m_borderLayer->removeFromSuperlayer();
        m_borderLayer.reset();
    }
    const std::shared_ptr<ZLElement> element = this->element();
    const std::shared_ptr<ZLProject> project = element ? element->project() : nullptr;
    if (!project || !m_selected || isPresentationCopy())
        return;
    const std::shared_ptr<ZLCanvasElement> canvas = project->canvas();
    const std::shared_ptr<ZLLayer> host = canvas ? canvas->viewLayer() : nullptr;
    if (!host)
        return;
    m_borderLayer = makeBorder(element, project->isSetupMode());
    host->addSublayer(m_borderLayer);
}

std::shared_ptr<SelectionBorderLayer> ZLLayer::makeBorder(const std::shared_ptr<ZLElement>& element, bool setupMode)
{
    const auto mode = setupMode ? SelectionBorderLayer::BorderMode::setup : SelectionBorderLayer::BorderMode::animate;
    if (!m_borderDataSource)
        m_borderDataSource = std::make_shared<SelectionBorderElementDataSource>(element);
    const auto pattern = element->isMask() ? SelectionBorderLayer::BorderPattern::dashed : SelectionBorderLayer::BorderPattern::solid;
    auto border = makePooledShared<SelectionBorderLayer>(m_borderDataSource, pattern, mode);
    border->setBorderMode(mode);
    return border;
}

void ZLLayer::selectWithBorderIn(SelectionBorderBatch& borders)
{
    m_selected = true;
    const std::shared_ptr<ZLElement> element = this->element();
    m_borderLayer = makeBorder(element, true);
    m_borderLayer->placeAt(SelectionBorderElementDataSource::pointsThrough(*element, element->elementToCanvasTransform()), borders.canvasZoom());
    borders.hold(m_borderLayer);
}

// ---- syncing --------------------------------------------------------------------------------------

void ZLLayer::syncWithModel()
{
    const std::shared_ptr<ZLElement> element = this->element();
    if (!element || !m_contents)
        return; // presentation copies show what they were copied with
    if (element->isCanvas()) {
        setBackgroundColor(platform::Fill(element->backgroundColor()));
        return;
    }
    if (const std::shared_ptr<ZLElement> parent = element->parentElement())
        syncChildZPositionsWithModel(parent->viewLayer().get(), *parent);
    m_contentsLayer->setBounds(QRectF(QPointF(0.0, 0.0), element->size()));
    m_contentsLayer->setAnchorPoint(element->anchorPoint());
    setPosition(element->position());
    syncMask(*element);
    syncVisibility(*element, element->opacity());
    syncTransforms(element->scale(), element->zRotation());
    m_contents->syncContentsWith(*element);
}

void ZLLayer::syncAllExceptImageContentsWithElementAtTimeInMS(int32_t timeInMS)
{
    const std::shared_ptr<ZLElement> element = this->element();
    if (!element || !m_contents || element->isCanvas())
        return;
    if (const std::shared_ptr<ZLElement> parent = element->parentElement()) {
        // Without a keyframe the setup order holds: that one is set once per parent, not rebuilt
        // from the children's identifiers for every child that syncs.
        if (const std::optional<QStringList> order = ZLElementKeyframes::keyedChildrenZPositionsAtTimeInMS(*parent, timeInMS))
            syncChildZPositionsWithOrder(parent->viewLayer().get(), *parent, *order);
        else
            syncChildZPositionsWithModel(parent->viewLayer().get(), *parent);
    }
    m_contentsLayer->setBounds(QRectF(QPointF(0.0, 0.0), element->size()));
    m_contentsLayer->setAnchorPoint(element->anchorPoint());
    setPosition(ZLElementKeyframes::positionAtTimeInMS(*element, timeInMS));
    syncMask(*element);
    syncVisibility(*element, ZLElementKeyframes::opacityAtTimeInMS(*element, timeInMS));
    syncTransforms(ZLElementKeyframes::scaleAtTimeInMS(*element, timeInMS),
                   ZLElementKeyframes::zRotationAtTimeInMS(*element, timeInMS));
}

void ZLLayer::childOrderChanged()
{
    m_childZOrder = ChildZOrder::unknown;
    m_childZOrderShown.clear();
}

void ZLLayer::syncChildZPositionsWithModel(ZLLayer* parentLayer, const ZLElement& parent)
{
    if (parentLayer && parentLayer->m_childZOrder == ChildZOrder::setup)
        return;
    // Set together: the path above the children is stamped once, not once for each child.
    const std::size_t count = parent.subelementCount();
    std::vector<std::pair<platform::Layer*, double>> zPositions;
    zPositions.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (const std::shared_ptr<ZLLayer>& layer = parent.subelementAt(i)->viewLayer())
            zPositions.emplace_back(layer.get(), double(i));
    }
    platform::Layer::setZPositions(zPositions);
    if (parentLayer) {
        parentLayer->m_childZOrder = ChildZOrder::setup;
        parentLayer->m_childZOrderShown.clear();
    }
}

void ZLLayer::syncChildZPositionsWithOrder(ZLLayer* parentLayer, const ZLElement& parent, const QStringList& order)
{
    // Equal lists usually share their data, which makes the comparison immediate.
    if (parentLayer && parentLayer->m_childZOrder == ChildZOrder::timed && parentLayer->m_childZOrderShown == order)
        return;
    // The first place of each identifier, as a search of the list from its start finds it.
    QHash<QString, qsizetype> placeByIdentifier;
    placeByIdentifier.reserve(order.size());
    for (qsizetype i = order.size(); i > 0; --i)
        placeByIdentifier.insert(order[i - 1], i - 1);
    const std::size_t count = parent.subelementCount();
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<ZLElement>& sibling = parent.subelementAt(i);
        const auto place = placeByIdentifier.constFind(sibling->identifier());
        if (place != placeByIdentifier.cend() && sibling->viewLayer())
            sibling->viewLayer()->setZPosition(double(*place));
    }
    if (parentLayer) {
        parentLayer->m_childZOrder = ChildZOrder::timed;
        parentLayer->m_childZOrderShown = order;
    }
}

void ZLLayer::syncMask(const ZLElement& element)
{
    const std::shared_ptr<ZLImageElement> mask = element.mask();
    m_contentsLayer->setMask(mask && !mask->hidden() ? mask->viewLayer() : nullptr);
}

// The children of a hidden element are hidden by their own layers when its layer cannot hide them
// alone (its opacity is keyed: playback could show it), else by its layer. When that changes
// (keys added or removed while hidden, or a keyed element hidden or shown) their layers sync anew.
void ZLLayer::noteWhetherItHidesTheSubtree(const ZLElement& element)
{
    const bool childrenHideThemselves = element.hidden() && !element.hidesSubtreeByItsLayer();
    if (childrenHideThemselves == m_childrenHideThemselves)
        return;
    m_childrenHideThemselves = childrenHideThemselves;
    for (const std::shared_ptr<ZLElement>& child : element.subelements()) {
        if (child->viewLayer())
            child->viewLayer()->setDirty(true);
    }
}

void ZLLayer::syncVisibility(const ZLElement& element, double opacity)
{
    // Hidden elements keep their place in the tree; the layer's own hidden flag is never used. One
    // inside a hidden parent is hidden by the parent's layer and keeps its own opacity.
    if (!element.isMask()) {
        setOpacity(element.hidden() && !element.isHiddenByParent() ? 0.0f : float(opacity));
        noteWhetherItHidesTheSubtree(element);
        return;
    }
    if (element.hidden()) {
        setOpacity(float(opacity));
        removeFromSuperlayer();
        return;
    }
    const std::shared_ptr<ZLElement> owner = element.parentElement();
    const std::shared_ptr<platform::Layer> self = weak_from_this().lock(); // none while constructing
    if (owner && owner->viewLayer() && self)
        owner->viewLayer()->contentsLayer()->setMask(self);
    setOpacity(float(opacity));
}

void ZLLayer::syncTransforms(const QPointF& scale, double rotation)
{
    // Compared exactly, as the layers compare their transforms (a NaN is set again each time).
    if (scale.x() != m_shownScale.x() || scale.y() != m_shownScale.y()) {
        m_xScaleLayer->setTransform(QTransform::fromScale(scale.x(), 1.0));
        m_yScaleLayer->setTransform(QTransform::fromScale(1.0, scale.y()));
        m_shownScale = scale;
    }
    setTransform(platform::cg::makeRotation(rotation));
}

// ---- animations -----------------------------------------------------------------------------------

bool ZLLayer::animationContext(AnimationContext& context, bool evenForCanvas) const
{
    context.element = element();
    if (!m_contents || !context.element || (context.element->isCanvas() && !evenForCanvas))
        return false; // a presentation copy takes no animations
    const std::shared_ptr<ZLProject> project = context.element->project();
    const std::shared_ptr<ZLAnimationsManager> manager = project ? project->animationsManager() : nullptr;
    const std::shared_ptr<ZLAnimation> animation = manager ? manager->selectedAnimation() : nullptr;
    context.timelines = context.element->timelines();
    if (!animation || !context.timelines)
        return false;
    context.animationName = animation->name();
    return true;
}

platform::Layer& ZLLayer::layerForTimeline(const ZLKeyedPropertyTimeline& timeline)
{
    switch (timeline.propertyType()) {
    case ZLKeyedPropertyType::ImageContents:
        return *m_contentsLayer;
    case ZLKeyedPropertyType::XScale:
        return *m_xScaleLayer;
    case ZLKeyedPropertyType::YScale:
        return *m_yScaleLayer;
    default:
        return *this;
    }
}

void ZLLayer::applyImageContentsFromSelectedZLAnimation()
{
    AnimationContext context;
    if (!animationContext(context))
        return;
    // A contents timeline not made yet is empty: it plays nothing, and is not made for asking.
    if (!context.timelines->hasTimeline(ZLKeyedPropertyType::ImageContents))
        return;
    syncWithModel();
    const std::shared_ptr<ZLKeyedPropertyTimeline>& contents = context.timelines->madeTimeline(ZLKeyedPropertyType::ImageContents);
    if (const std::shared_ptr<platform::KeyframeAnimation> animation = contents ? contents->animation() : nullptr)
        m_contentsLayer->addAnimation(*animation, contents->animationKeyForTimelineOnAnimationName(context.animationName));
    setDirty(true);
}

void ZLLayer::removeImageContentsAnimation()
{
    AnimationContext context;
    if (!animationContext(context, true))
        return;
    if (const std::shared_ptr<ZLKeyedPropertyTimeline> contents = context.timelines->contents())
        m_contentsLayer->removeAnimation(contents->animationKeyForTimelineOnAnimationName(context.animationName));
}

void ZLLayer::applySelectedZLAnimation()
{
    AnimationContext context;
    if (!animationContext(context))
        return;
    syncWithModel();
    context.timelines->forEachTimeline([&](const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) {
        if (const std::shared_ptr<platform::KeyframeAnimation> animation = timeline->animation())
            layerForTimeline(*timeline).addAnimation(*animation, timeline->animationKeyForTimelineOnAnimationName(context.animationName));
    });
    setDirty(true);
}

void ZLLayer::removeManuallySyncedAnimations()
{
    AnimationContext context;
    if (!animationContext(context))
        return;
    // A layer that plays nothing has nothing to take off (the usual case when a whole canvas of
    // still elements is selected): its timelines' animations are not built to find that out.
    if (playsAnimations()) {
        context.timelines->forEachTimeline([&](const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline) {
            // Only timelines that yield an animation can have one on the layers.
            if (timeline->propertyType() != ZLKeyedPropertyType::ImageContents && timeline->animation())
                layerForTimeline(*timeline).removeAnimation(timeline->animationKeyForTimelineOnAnimationName(context.animationName));
        });
    }
    setDirty(true);
}

// ---- tree -----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<ZLLayer>> ZLLayer::contentsSublayers() const
{
    std::vector<std::shared_ptr<ZLLayer>> layers;
    if (!m_contentsLayer)
        return layers;
    for (const std::shared_ptr<platform::Layer>& sublayer : m_contentsLayer->sublayers()) {
        if (auto live = std::dynamic_pointer_cast<ZLLayer>(sublayer))
            layers.push_back(std::move(live));
    }
    return layers;
}

void ZLLayer::insertSublayerIntoContents(const std::shared_ptr<ZLLayer>& layer, std::size_t index)
{
    if (m_contentsLayer)
        m_contentsLayer->insertSublayer(layer, index);
}

void ZLLayer::insertSublayersIntoContents(const std::vector<std::pair<std::shared_ptr<platform::Layer>, std::size_t>>& layers)
{
    if (m_contentsLayer)
        m_contentsLayer->insertSublayers(layers);
}

void ZLLayer::addSublayer(const std::shared_ptr<platform::Layer>& layer)
{
    if (m_contentsLayer && std::dynamic_pointer_cast<ZLLayer>(layer))
        m_contentsLayer->addSublayer(layer);
    else
        Layer::addSublayer(layer);
}

void ZLLayer::removeFromSuperlayer()
{
    if (m_borderLayer)
        m_borderLayer->removeFromSuperlayer();
    Layer::removeFromSuperlayer();
}

void ZLLayer::removeAllAnimations()
{
    Layer::removeAllAnimations();
    for (const std::shared_ptr<platform::Layer>& part : {m_xScaleLayer, m_yScaleLayer, m_contentsLayer}) {
        if (part)
            part->removeAllAnimations();
    }
}

bool ZLLayer::playsAnimations() const
{
    if (hasAnimations())
        return true;
    for (const std::shared_ptr<platform::Layer>& part : {m_xScaleLayer, m_yScaleLayer, m_contentsLayer}) {
        if (part && part->hasAnimations())
            return true;
    }
    return false;
}

std::shared_ptr<platform::Layer> ZLLayer::hitTest(const QPointF& pointInSuperlayer)
{
    std::shared_ptr<platform::Layer> hit = Layer::hitTest(pointInSuperlayer);
    if (!hit)
        return hit;
    const std::shared_ptr<platform::Layer> model = modelLayer();
    const auto* liveModel = dynamic_cast<const ZLLayer*>(model.get());
    if (liveModel && hit->modelLayer() == liveModel->m_contentsLayer)
        return shared_from_this();
    return hit;
}
