/*
 * Collects the image sets a project refers to in two passes that share one result list: the canvas
 * tree first, then the animations' keyframes. Both passes hand identifiers to one lambda, which
 * looks them up in the project's image set manager and drops unknown and repeated ones. Without a
 * project or manager the list is empty; a missing canvas or animations manager skips only its own
 * pass.
 */
#include "kit/codegen/ZLImageExporter.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Cancellation.h"

#include <algorithm>

std::vector<std::shared_ptr<ImageSet>> ZLImageExporter::exportableImageSetsForProject(const std::shared_ptr<ZLProject>& project)
{
    std::vector<std::shared_ptr<ImageSet>> result;
    if (!project)
        return result;
    const std::shared_ptr<ImageSetManager> images = project->imageSetManager();
    if (!images)
        return result;
    auto addImageSet = [&](const QString& identifier) {
        const std::shared_ptr<ImageSet> imageSet = images->imageSetByIdentifier(identifier);
        // Compares pointers, so two identifiers that lead to the same object add it once. The
        // linear search keeps the order of first meeting.
        if (imageSet && std::find(result.begin(), result.end(), imageSet) == result.end())
            result.push_back(imageSet);
    };
    if (const std::shared_ptr<ZLCanvasElement> canvas = project->canvas()) {
        for (const std::shared_ptr<ZLElement>& element : canvas->elementAndAllDescendantsIncludingMasks()) {
            platform::throwIfCancelled();
            if (const auto image = std::dynamic_pointer_cast<ZLImageElement>(element); image && element->isImage())
                addImageSet(image->imageIdentifier());
        }
    }
    if (const std::shared_ptr<ZLAnimationsManager> animations = project->animationsManager()) {
        for (const std::shared_ptr<ZLAnimation>& animation : animations->allAnimations()) {
            for (const std::shared_ptr<ZLElementTimelines>& timelines : animation->allElementTimelines()) {
                // Image identifiers are read from the string values of the contents timeline, so
                // an element without one has nothing to add.
                if (!timelines->contents())
                    continue;
                platform::throwIfCancelled();
                for (const auto& keyframe : timelines->contents()->keyframesSortedByTime())
                    addImageSet(keyframe->stringPropertyValue());
            }
        }
    }
    return result;
}
