#include "kit/timelines/ZLAnimation.h"

#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/ZLLayer.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLKeyframeList.h"
#include "platform/av/MediaTime.h"
#include "platform/foundation/Uuid.h"

#include <algorithm>
#include <limits>

namespace {

// The canvas video's duration; invalid when there is no video or no document to ask.
platform::MediaTime canvasVideoDuration(const ZLProject& project)
{
    const std::shared_ptr<ZaltroDocument> document = project.document();
    const std::shared_ptr<ZLCompositionManager> compositions = document ? document->compositionManager() : nullptr;
    const std::optional<platform::MediaAsset> video = compositions ? compositions->videoAsset() : std::nullopt;
    return video ? video->duration() : platform::MediaTime::invalid();
}

} // namespace

ZLAnimation::ZLAnimation()
    : ZLAnimation(platform::newUuidString(), QStringLiteral("Untitled Animation"))
{
}

ZLAnimation::ZLAnimation(QString identifier, QString name)
    : m_name(std::move(name))
    , m_identifier(std::move(identifier))
    , m_masterKeyframesTimeline(ZLKeyedPropertyTimeline::create(nullptr, ZLKeyedPropertyType::KeyAll, nullptr))
{
}

ZLAnimation::~ZLAnimation() = default;

std::shared_ptr<ZLAnimation> ZLAnimation::create()
{
    auto animation = std::make_shared<ZLAnimation>();
    animation->m_masterKeyframesTimeline->setZlanimation(animation);
    return animation;
}

ZLAnimation::TimelinePtr ZLAnimation::masterKeyframesTimeline() const
{
    // The constructor cannot hand out a shared pointer to itself, so the Key All timeline is
    // linked to its animation on first use; its edits then drop this animation's file.
    if (!m_masterKeyframesTimeline->zlanimation()) {
        if (const auto self = std::const_pointer_cast<ZLAnimation>(weak_from_this().lock()))
            m_masterKeyframesTimeline->setZlanimation(self);
    }
    return m_masterKeyframesTimeline;
}

void ZLAnimation::setMasterKeyframesTimeline(const TimelinePtr& timeline)
{
    if (!timeline)
        return;
    m_masterKeyframesTimeline = timeline;
    if (const auto self = weak_from_this().lock())
        m_masterKeyframesTimeline->setZlanimation(self);
}

// ---------------------------------------------------------------------------------------------
// Bundles

std::vector<ZLAnimation::ElementTimelinesPtr> ZLAnimation::allElementTimelines() const
{
    std::vector<ElementTimelinesPtr> bundles;
    bundles.reserve(std::size_t(m_elementTimelinesByElementIdentifier.size()));
    for (const ElementTimelinesPtr& bundle : m_elementTimelinesByElementIdentifier)
        bundles.push_back(bundle);
    return bundles;
}

std::vector<QString> ZLAnimation::identifiersForElementsWithTimelines() const
{
    std::vector<QString> identifiers;
    identifiers.reserve(std::size_t(m_elementTimelinesByElementIdentifier.size()));
    for (auto it = m_elementTimelinesByElementIdentifier.cbegin(); it != m_elementTimelinesByElementIdentifier.cend(); ++it)
        identifiers.push_back(it.key());
    return identifiers;
}

ZLAnimation::ElementTimelinesPtr ZLAnimation::timelinesForElementIdentifier(const QString& identifier) const
{
    return m_elementTimelinesByElementIdentifier.value(identifier);
}

void ZLAnimation::addTimelineGroup(const ElementTimelinesPtr& timelines, const QString& elementIdentifier)
{
    if (!timelines)
        return;
    m_elementTimelinesByElementIdentifier.insert(elementIdentifier, timelines);
    ZLKeyframeList::noteChange();
    // Edits to the bundle drop this animation's package file even before it is first shown.
    if (const auto self = weak_from_this().lock())
        timelines->setAnimationOfTimelines(self);
}

void ZLAnimation::removeTimelineGroup(const QString& elementIdentifier)
{
    if (m_elementTimelinesByElementIdentifier.remove(elementIdentifier) > 0)
        ZLKeyframeList::noteChange();
}

void ZLAnimation::clearTimelineGroups()
{
    m_elementTimelinesByElementIdentifier.clear();
    ZLKeyframeList::noteChange();
}

bool ZLAnimation::loops() const
{
    return std::any_of(m_elementTimelinesByElementIdentifier.cbegin(), m_elementTimelinesByElementIdentifier.cend(),
                       [](const ElementTimelinesPtr& bundle) { return bundle->hasLooping(); });
}

bool ZLAnimation::hasKeyframes() const
{
    for (const ElementTimelinesPtr& bundle : m_elementTimelinesByElementIdentifier) {
        if (bundle->anyTimeline([](const TimelinePtr& timeline) { return !timeline->isEmpty(); }))
            return true;
    }
    return false;
}

ZLAnimation::ElementTimelinesPtr ZLAnimation::retrieveOrCreateTimelinesForElement(const ZLElement& element)
{
    // One look-up for both finding and making: a missing slot is made empty, then filled (or
    // taken out again should making the bundle fail, so that no empty slot is ever listed).
    ElementTimelinesPtr& bundle = m_elementTimelinesByElementIdentifier[element.identifier()];
    if (!bundle) {
        try {
            bundle = ZLElementTimelines::create();
        } catch (...) {
            m_elementTimelinesByElementIdentifier.remove(element.identifier());
            throw;
        }
        ZLKeyframeList::noteChange();
    }
    return bundle;
}

void ZLAnimation::addKeyAll(int32_t timeInMS)
{
    masterKeyframesTimeline()->setFloatPropertyValueAtTimeInMS(0.0, timeInMS);
}

// ---------------------------------------------------------------------------------------------
// Showing the animation

void ZLAnimation::applyAnimationWithRootElement(const std::shared_ptr<ZLElement>& root)
{
    if (!root || !project())
        return;
    const bool setupMode = project()->isSetupMode();
    masterKeyframesTimeline()->setProject(root->project());
    const std::vector<ElementPtr> elements = root->elementAndAllDescendants();
    // Room for every element at once: the first showing of a large canvas makes them all.
    m_elementTimelinesByElementIdentifier.reserve(
        std::max(m_elementTimelinesByElementIdentifier.size(), qsizetype(elements.size())));
    for (const ElementPtr& element : elements) {
        retrieveOrCreateTimelinesForElement(*element)->applyToElement(element);
        if (const std::shared_ptr<ZLImageElement> mask = element->mask())
            retrieveOrCreateTimelinesForElement(*mask)->applyToElement(mask);
    }
    prepareLayersUnder(*root, setupMode);
}

void ZLAnimation::prepareLayersUnder(const ZLElement& root, bool setupMode) const
{
    const std::shared_ptr<ZLProject> owner = project();
    const std::shared_ptr<ZaltroDocument> document = owner ? owner->document() : nullptr;
    const bool canSyncToPlayhead = document && document->timeManager();
    for (const ElementPtr& element : root.elementAndAllDescendantsIncludingMasks()) {
        const std::shared_ptr<ZLLayer>& layer = element->viewLayer();
        if (!layer)
            continue;
        if (!layer->selected() && !setupMode) {
            // Every animation goes on, the image's too, after the layer is synced and cleared: the
            // layer controller's next tick does that for every dirty layer in animate mode, once.
            // A layer that plays nothing and gets nothing to play shows its setup values already.
            if (layer->playsAnimations() || playsSomethingOn(*element))
                layer->setDirty(true);
            continue;
        }
        layer->applyImageContentsFromSelectedZLAnimation();
        if (layer->selected()) {
            // A selected element stays editable at the playhead instead of playing.
            layer->removeManuallySyncedAnimations();
            if (!setupMode && canSyncToPlayhead)
                layer->syncAllExceptImageContentsWithElementAtTimeInMS(document->visualTimeInMS());
        }
    }
}

bool ZLAnimation::playsSomethingOn(const ZLElement& element) const
{
    // The elements shown are linked to their bundles here already.
    const ElementTimelinesPtr bundle = element.timelines();
    if (bundle && bundle->anyTimeline([](const TimelinePtr& timeline) { return !timeline->isEmpty(); }))
        return true;
    // A child plays its place in its parent's stacking order from the parent's keyframes.
    const std::shared_ptr<ZLElement> parent = element.parentElement();
    ElementTimelinesPtr parentBundle = parent ? parent->timelines() : nullptr;
    if (parent && !parentBundle)
        parentBundle = timelinesForElementIdentifier(parent->identifier());
    const TimelinePtr order = parentBundle ? parentBundle->madeTimeline(ZLKeyedPropertyType::ChildrenZPositions) : nullptr;
    return order && !order->isEmpty();
}

void ZLAnimation::elementInsertedSubelementAtIndex(const ElementPtr& parent, const ElementPtr& child, uint64_t index)
{
    (void)parent;
    (void)index;
    const std::shared_ptr<ZLAnimationsManager> manager = animationsManager();
    if (!child || !manager || manager->selectedAnimation().get() != this)
        return;
    retrieveOrCreateTimelinesForElement(*child)->applyToElement(child);
    if (const std::shared_ptr<ZLLayer>& layer = child->viewLayer())
        layer->setDirty(true);
}

// ---------------------------------------------------------------------------------------------
// Durations

int32_t ZLAnimation::durationInMS() const
{
    int32_t duration = -1;
    {
        const std::lock_guard<std::mutex> lock(m_bundlesDurationMutex);
        const uint64_t changeCount = ZLKeyframeList::changeCount();
        if (m_bundlesDuration.changeCount != changeCount) {
            for (const ElementTimelinesPtr& bundle : m_elementTimelinesByElementIdentifier)
                duration = std::max(duration, bundle->maxDurationInMS());
            m_bundlesDuration = {changeCount, duration};
        }
        duration = m_bundlesDuration.durationInMS;
    }
    return durationIncludingCanvasVideo(duration);
}

int32_t ZLAnimation::exportDurationInMS() const
{
    int32_t duration = -1;
    for (const ElementTimelinesPtr& bundle : m_elementTimelinesByElementIdentifier)
        duration = std::max(duration, bundle->maxExportDurationInMS());
    return durationIncludingCanvasVideo(duration);
}

int32_t ZLAnimation::durationIncludingCanvasVideo(int32_t bundlesDurationInMS) const
{
    const std::shared_ptr<ZLProject> owner = project();
    if (!owner)
        return bundlesDurationInMS;
    const platform::MediaTime video = canvasVideoDuration(*owner);
    // An invalid or infinite video length does not lengthen the animation.
    if (!video.isNumeric())
        return std::max(bundlesDurationInMS, 0);
    const int64_t videoInMS = std::clamp<int64_t>(video.milliseconds(), 0, std::numeric_limits<int32_t>::max());
    return std::max(bundlesDurationInMS, int32_t(videoInMS));
}

QString ZLAnimation::description() const
{
    return QStringLiteral("Animation: ") + m_name;
}
