#pragma once
// The image sets an export must write beside its output: every image an image element or mask
// shows and every image an image-contents keyframe of any animation switches to.
#include <memory>
#include <vector>

class ImageSet;
class ZLProject;

class ZLImageExporter {
public:
    // Each image set once, in the order first met (tree order, then animations by name). Visits
    // every element: stops at a cancel of the job running it (platform::Cancelled).
    static std::vector<std::shared_ptr<ImageSet>> exportableImageSetsForProject(const std::shared_ptr<ZLProject>& project);
};
