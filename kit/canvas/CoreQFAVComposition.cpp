/*
 * Builds the layers and picks the video for showing or exporting a canvas. Construction hangs the
 * package's root layer in an overlay; apply() and lastAtLeastAsLongAs() later change the duration.
 * Each then calls chooseVideo(), which reads that duration and may lengthen it, so the duration
 * has to be set before the video is chosen.
 */
#include "kit/canvas/CoreQFAVComposition.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/composition/QFAssetHelpers.h"
#include "platform/av/TrackedAsset.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/Layer.h"

#include <algorithm>

namespace {

// The media asset of the canvas video, when the canvas has one and its project's video manager
// holds it; none otherwise.
std::optional<platform::MediaAsset> canvasVideo(const ZLCanvasElement& canvas)
{
    const auto project = canvas.project();
    const auto manager = project ? project->videoManager() : nullptr;
    if (!manager || !canvas.videoIdentifier())
        return std::nullopt;
    const auto asset = manager->assetForIdentifier(canvas.videoIdentifier());
    return asset ? asset->avAsset() : std::nullopt;
}

} // namespace

CoreQFAVComposition::CoreQFAVComposition(const std::shared_ptr<ZLProject>& project)
    : CoreQFAVComposition(project, project && project->canvas() ? createPreviewPackage(*project->canvas()) : ZLPreviewPackage())
{
}

CoreQFAVComposition::CoreQFAVComposition(const std::shared_ptr<ZLProject>& project, ZLPreviewPackage canvasPackage)
    : m_project(project)
{
    // Returning early leaves the package empty, with no overlay set and no video chosen.
    const auto canvas = project ? project->canvas() : nullptr;
    if (!canvas || !canvasPackage.rootLayer)
        return;
    m_previewPackage = std::move(canvasPackage);

    auto overlay = std::make_shared<platform::Layer>();
    overlay->setBounds(QRectF(QPointF(0.0, 0.0), canvas->size()));
    overlay->addSublayer(m_previewPackage.rootLayer);
    // The middle of the bounds' size; the bounds' origin is not added.
    m_previewPackage.rootLayer->setPosition(QPointF(overlay->bounds().width() / 2.0, overlay->bounds().height() / 2.0));
    setAnimatedOverlay(overlay);
    chooseVideo();
}

void CoreQFAVComposition::setMasksToBounds(bool masks)
{
    m_masksToBounds = masks;
    if (m_previewPackage.contentsLayer)
        m_previewPackage.contentsLayer->setMasksToBounds(masks);
    if (const auto overlay = animatedOverlay())
        overlay->setMasksToBounds(masks);
}

void CoreQFAVComposition::apply(const ZLAnimation& animation)
{
    ZLPreviewAnimations::applyToPreviewPackage(animation, m_previewPackage, platform::KeyframeAnimation::kBeginTimeAtZero);
    // Replaces the duration, so a short animation applied after a long one shortens the
    // composition again: 2500 ms gives 2.5 s, unless the canvas video is longer.
    setCmDuration(platform::MediaTime::fromSeconds(animation.exportDurationInMS() / 1000.0, 1000));
    chooseVideo();
}

void CoreQFAVComposition::lastAtLeastAsLongAs(const ZLAnimation& animation)
{
    const auto duration = platform::MediaTime::fromSeconds(animation.exportDurationInMS() / 1000.0, 1000);
    // A duration of 5 s stays 5 s for a 3 s animation and becomes 8 s for an 8 s one.
    setCmDuration(std::max(cmDuration(), duration));
    chooseVideo();
}

// Looks the video up afresh, so one that the manager gained since the last call is picked up; once
// the project is gone, the blank video is used.
void CoreQFAVComposition::chooseVideo()
{
    const auto project = this->project();
    const auto canvas = project ? project->canvas() : nullptr;
    const auto video = canvas ? canvasVideo(*canvas) : std::nullopt;
    if (video) {
        // An animation that goes on past the video's end goes on over blank frames.
        setCmDuration(std::max(cmDuration(), video->duration()));
        // Uses the duration just raised: a 4 s video with a 6 s animation has to last 6 s, while
        // with a 2.5 s animation the composition takes the video's 4 s.
        setAsset(qf_videoAssetLastingAtLeast(platform::TrackedAsset::fromMediaAsset(*video), cmDuration()));
        return;
    }
    setAsset(qf_blankVideoAssetWithDuration(cmDuration()));
}
