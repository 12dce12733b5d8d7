#pragma once
// The composition of a project's canvas for the export preview and the exporters: a canvas-sized
// overlay holding the preview package of the canvas, laid over the canvas video or, when the canvas
// has none, over a blank video. Animations are put on the overlay through the package. It never
// follows the model: the package, the overlay size and the video are those of the moment of
// creation; apply() changes only the animations, the duration and the video.
//
// The composition does not keep its project alive. Made and changed on the main thread; exporters
// read it on their own queue.
#include "kit/canvas/ZLPreviewPackage.h"
#include "media/composition/QFAVComposition.h"

#include <memory>

class ZLAnimation;
class ZLProject;

class CoreQFAVComposition : public QFAVComposition {
public:
    // Builds the canvas's package, an overlay of the canvas's size with the package's root layer at
    // its middle, and chooses the video: the canvas video's asset when the project's video manager
    // holds it (the duration becomes the video's), else a blank video of zero length.
    explicit CoreQFAVComposition(const std::shared_ptr<ZLProject>& project);
    // The same with the package of the canvas made ahead (from a source read of it, on a worker).
    CoreQFAVComposition(const std::shared_ptr<ZLProject>& project, ZLPreviewPackage canvasPackage);

    // Writing stores the value only; the overlay keeps the layers it was built with.
    const ZLPreviewPackage& previewPackage() const { return m_previewPackage; }
    void setPreviewPackage(const ZLPreviewPackage& package) { m_previewPackage = package; }

    bool masksToBounds() const { return m_masksToBounds; }
    // Makes the canvas's contents layer and the overlay clip (or not) what lies outside them.
    void setMasksToBounds(bool masks);

    std::shared_ptr<ZLProject> project() const { return m_project.lock(); }

    // Plays the animation from time zero of the composition (animations applied before stay), lasts
    // its export duration, and chooses the video again: the canvas video (the longer of the two
    // durations) or a blank video of the animation's export duration.
    void apply(const ZLAnimation& animation);
    // Lasts at least the animation's export duration (a longer duration stays) and chooses the
    // video again; the animations on the preview package are left as they are. A player shows the
    // new length once it is handed the composition again.
    void lastAtLeastAsLongAs(const ZLAnimation& animation);

private:
    void chooseVideo();

    ZLPreviewPackage m_previewPackage;
    bool m_masksToBounds = false;
    std::weak_ptr<ZLProject> m_project;
};
