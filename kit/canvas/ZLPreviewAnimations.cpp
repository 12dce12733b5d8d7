#include "kit/canvas/ZLPreviewAnimations.h"

#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/layers/KeyframeAnimation.h"

#include <functional>
#include <utility>
#include <vector>

namespace {

using PreviewLayer = ZLPreviewAnimationSource::Layer;

// Each property's timeline in the order they are handled, with the preview layer it plays on.
constexpr std::pair<ZLKeyedPropertyType, PreviewLayer> kTimelineLayers[] = {
    {ZLKeyedPropertyType::Rotation, PreviewLayer::root},         {ZLKeyedPropertyType::Opacity, PreviewLayer::root},
    {ZLKeyedPropertyType::XPosition, PreviewLayer::root},        {ZLKeyedPropertyType::YPosition, PreviewLayer::root},
    {ZLKeyedPropertyType::XScale, PreviewLayer::xscale},         {ZLKeyedPropertyType::YScale, PreviewLayer::yscale},
    {ZLKeyedPropertyType::ImageContents, PreviewLayer::contents}, {ZLKeyedPropertyType::ChildrenZPositions, PreviewLayer::root},
};

platform::Layer* previewLayerOf(const ZLPreviewLayers& layers, PreviewLayer layer)
{
    switch (layer) {
    case PreviewLayer::root:
        return layers.root.get();
    case PreviewLayer::xscale:
        return layers.xscale.get();
    case PreviewLayer::yscale:
        return layers.yscale.get();
    case PreviewLayer::contents:
        return layers.contents.get();
    }
    return nullptr;
}

// Calls `visit` for every timeline made of the animation (one not made yet has nothing to play)
// whose element has layers in the package (any element, without a package), with those layers.
void forEachTimeline(const ZLAnimation& animation, const ZLPreviewPackage* package,
                     const std::function<void(const QString& identifier, const ZLKeyedPropertyTimeline&, PreviewLayer)>& visit)
{
    if (package && package->previewLayersByIdentifier.isEmpty())
        return;
    for (const QString& identifier : animation.identifiersForElementsWithTimelines()) {
        const auto bundle = animation.timelinesForElementIdentifier(identifier);
        if (!bundle || (package && !package->previewLayersByIdentifier.contains(identifier)))
            continue;
        for (const auto& [type, layer] : kTimelineLayers)
            if (const auto timeline = bundle->madeTimeline(type))
                visit(identifier, *timeline, layer);
    }
}

} // namespace

void ZLPreviewAnimations::applyToPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package,
                                                double beginTime)
{
    applyToPreviewPackage(sourceOf(animation), package, beginTime);
}

ZLPreviewAnimationSource ZLPreviewAnimations::sourceOf(const ZLAnimation& animation)
{
    ZLPreviewAnimationSource source;
    forEachTimeline(animation, nullptr, [&](const QString& identifier, const ZLKeyedPropertyTimeline& timeline, PreviewLayer layer) {
        if (auto keyframeAnimation = timeline.animation())
            source.entries.push_back({identifier, layer, std::move(keyframeAnimation),
                                      timeline.animationKeyForTimelineOnAnimationName(animation.name())});
    });
    return source;
}

void ZLPreviewAnimations::applyToPreviewPackage(const ZLPreviewAnimationSource& source, const ZLPreviewPackage& package,
                                                double beginTime)
{
    for (const auto& entry : source.entries) {
        const auto layers = package.previewLayersByIdentifier.constFind(entry.identifier);
        platform::Layer* layer = layers == package.previewLayersByIdentifier.cend() ? nullptr : previewLayerOf(layers.value(), entry.layer);
        if (!layer)
            continue;
        entry.animation->setBeginTime(beginTime);
        layer->addAnimation(*entry.animation, entry.key);
    }
}

void ZLPreviewAnimations::removeFromPreviewPackage(const ZLAnimation& animation, const ZLPreviewPackage& package)
{
    forEachTimeline(animation, &package, [&](const QString& identifier, const ZLKeyedPropertyTimeline& timeline, PreviewLayer layer) {
        const QString key = timeline.animationKeyForTimelineOnAnimationName(animation.name());
        platform::Layer* target = previewLayerOf(package.previewLayersByIdentifier.value(identifier), layer);
        if (!key.isEmpty() && target)
            target->removeAnimation(key);
    });
}
