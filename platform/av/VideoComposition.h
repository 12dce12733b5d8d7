#pragma once
// How the video frames of an asset are composed: the frame rate and size of the result, which
// track shows with which transform over which time, and optionally a layer tree that the frames
// are drawn into (the video layer inside the parent layer, with the other layers of the parent
// drawn over the video).
#include "platform/av/MediaComposition.h"
#include "platform/av/MediaTime.h"

#include <QSizeF>
#include <QTransform>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

class Layer;

struct VideoCompositionLayerInstruction {
    int32_t trackID = 0;
    // The transform of the track's picture from time zero on.
    QTransform transform;
    // An opacity that the track takes at a time (none: fully opaque throughout).
    std::optional<std::pair<float, MediaTime>> opacityAt;
};

struct VideoCompositionInstruction {
    MediaTimeRange timeRange;
    // Front-most first.
    std::vector<VideoCompositionLayerInstruction> layerInstructions;
};

struct VideoCompositionAnimationTool {
    std::shared_ptr<Layer> videoLayer;
    std::shared_ptr<Layer> parentLayer;
    // True: the parent layer's y = 0 edge is the top row of the frame, as the layer engine draws.
    // False: the tree is drawn with its y axis turned upwards (y = 0 at the bottom row).
    bool parentGeometryFlipped = false;
};

struct VideoComposition {
    MediaTime frameDuration = MediaTime(1, 30);
    QSizeF renderSize;
    std::vector<VideoCompositionInstruction> instructions;
    std::optional<VideoCompositionAnimationTool> animationTool;
};

} // namespace platform
