/*
 * Adds an animation's keyframe animations to the layers of a preview package and takes them off
 * again. Both operations run the same walk: it goes over the identifiers of elements with
 * timelines, looks each up in the package, pairs the element's timelines with layers and hands
 * each usable pair to a visitor. Nothing records what was added, so removal has to rebuild every
 * key by the same call that made it.
 */
#include "kit/canvas/ZLPreviewAnimations.h"

#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/layers/KeyframeAnimation.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;
using LayerPtr = std::shared_ptr<platform::Layer>;

// The timelines of a bundle with the preview layer each one plays on, in the order they are handled.
std::vector<std::pair<TimelinePtr, LayerPtr>> timelinesWithLayers(const ZLElementTimelines& bundle,
                                                                   const ZLPreviewLayers& layers)
{
    // Only the timelines made: one not made yet has nothing to play.
    using Type = ZLKeyedPropertyType;
    // The list keeps a pair even for a timeline that was not made; its null pointer is dropped by
    // the check in forEachTimelineInPackage.
    return {
        {bundle.madeTimeline(Type::Rotation), layers.root},
        {bundle.madeTimeline(Type::Opacity), layers.root},
        {bundle.madeTimeline(Type::XPosition), layers.root},
        {bundle.madeTimeline(Type::YPosition), layers.root},
        {bundle.madeTimeline(Type::XScale), layers.xscale},
        {bundle.madeTimeline(Type::YScale), layers.yscale},
        {bundle.madeTimeline(Type::ImageContents), layers.contents},
        {bundle.madeTimeline(Type::ChildrenZPositions), layers.root},
    };
}

// Calls `visit` for every timeline of the animation whose element has layers in the package.
void forEachTimelineInPackage(const ZLAnimation& animation, const ZLPreviewPackage& package,
                              const std::function<void(const ZLKeyedPropertyTimeline&, platform::Layer&)>& visit)
{
    if (package.previewLayersByIdentifier.isEmpty())
        return;
    for (const QString& identifier : animation.identifiersForElementsWithTimelines()) {
        const auto bundle = animation.timelinesForElementIdentifier(identifier);
        const auto entry = package.previewLayersByIdentifier.constFind(identifier);
        // The iterator must be compared with the end before entry.value() is read below, as an end
        // iterator of a QHash cannot be dereferenced.
        if (!bundle || entry == package.previewLayersByIdentifier.cend())
            continue;
        for (const auto& [timeline, layer] : timelinesWithLayers(*bundle, entry.value())) {
            if (timeline && layer)
                visit(*timeline, *layer);
        }
    }
}

} // namespace

void ZLPreviewAnimations::applyToPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package,
                                                double beginTime)
{
    forEachTimelineInPackage(animation, package, [&](const ZLKeyedPropertyTimeline& timeline, platform::Layer& layer) {
        const auto keyframeAnimation = timeline.animation();
        if (!keyframeAnimation)
            return;
        keyframeAnimation->setBeginTime(beginTime);
        // Several timelines share the root layer, so the key has to differ by property as well as
        // by animation name; otherwise x translation and rotation would replace each other.
        layer.addAnimation(*keyframeAnimation, timeline.animationKeyForTimelineOnAnimationName(animation.name()));
    });
}

void ZLPreviewAnimations::removeFromPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package)
{
    forEachTimelineInPackage(animation, package, [&](const ZLKeyedPropertyTimeline& timeline, platform::Layer& layer) {
        const QString key = timeline.animationKeyForTimelineOnAnimationName(animation.name());
        if (!key.isEmpty())
            layer.removeAnimation(key);
    });
}
