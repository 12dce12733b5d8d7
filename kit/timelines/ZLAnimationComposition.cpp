/*
 * Turns an animation into a playable composition: the canvas becomes a package of preview layers,
 * the animation is put on those layers, and the overlay holding them is joined with a video asset.
 * The length is settled first from the animation and then from the canvas video, and the asset
 * comes last because it has to fill the final length.
 */
#include "kit/timelines/ZLAnimationComposition.h"

#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "media/composition/QFAVComposition.h"
#include "media/composition/QFAssetHelpers.h"
#include "media/utilities/QFGeometry.h"
#include "platform/av/TrackedAsset.h"
#include "platform/layers/KeyframeAnimation.h"

std::shared_ptr<QFAVComposition> createQFAVComposition(const ZLAnimation& animation)
{
    const std::shared_ptr<ZLProject> project = animation.project();
    const std::shared_ptr<ZLCanvasElement> canvas = project ? project->canvas() : nullptr;
    if (!canvas)
        return std::make_shared<QFAVComposition>();

    const ZLPreviewPackage package = createPreviewPackage(*canvas);
    ZLPreviewAnimations::applyToPreviewPackage(animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
    auto overlay = std::make_shared<platform::Layer>();
    overlay->setBounds(QRectF(QPointF(0, 0), canvas->size()));
    overlay->addSublayer(package.rootLayer);
    package.rootLayer->setPosition(qf_middle(*overlay));

    std::shared_ptr<QFAVComposition> composition =
        QFAVComposition::compositionWith(overlay, animation.exportDurationInMS() / 1000.0);
    if (const std::shared_ptr<platform::TrackedAsset> video = openCanvasVideo(*canvas)) {
        // Raised before the asset is chosen, since the asset is asked to last this long: a 4000 ms
        // animation over a 10 s video gives 10 s, over a 3 s video 4 s.
        composition->setCmDuration(std::max(composition->cmDuration(), video->duration()));
        composition->setAsset(qf_videoAssetLastingAtLeast(video, composition->cmDuration()));
    } else {
        composition->setAsset(qf_blankVideoAssetWithDuration(composition->cmDuration()));
    }
    return composition;
}
