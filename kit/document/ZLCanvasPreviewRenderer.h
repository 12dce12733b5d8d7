#pragma once
// The package's "QuickLook" images of a canvas: the canvas at one pixel per point and two
// thumbnails fitted into squares of 512 and 1024 pixels, all JPEG. The canvas's layer tree is
// copied on the main thread as its layers show it, without the selection borders drawn over it;
// drawing, scaling and encoding run on a worker, so a save only waits for what is not done yet,
// and a canvas that did not change since the last start is not drawn again. The copy is kept once
// the worker is done with it, and the next start brings it up to date in place: the layers of a
// large canvas are not made anew (in fresh memory) each time, and those that did not change are
// not visited. A start in steps copies a little per turn of the event loop (the first copy of a
// large canvas makes every layer), so that the window answers meanwhile.
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"

#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>

class QTimer;
class ZLCanvasElement;
class ZLElement;
struct ZLCanvasPreviewScene;

struct ZLCanvasPreviewFiles {
    QByteArray preview;        // "Preview.jpg"
    QByteArray thumbnail;      // "Thumbnail.jpg", within 512 pixels
    QByteArray largeThumbnail; // "Thumbnail@2x.jpg", within 1024 pixels
};

class ZLCanvasPreviewRenderer {
public:
    ZLCanvasPreviewRenderer();
    ~ZLCanvasPreviewRenderer();
    ZLCanvasPreviewRenderer(const ZLCanvasPreviewRenderer&) = delete;
    ZLCanvasPreviewRenderer& operator=(const ZLCanvasPreviewRenderer&) = delete;

    // Starts making the images of `canvas` as its layers show it now (main thread), replacing
    // any images started before; a copy being made in steps is finished at once.
    void start(const ZLCanvasElement& canvas);
    // Starts making the images of `canvas` once its tree is copied, the copy made in steps of
    // layersPerStep() layers, one per turn of the event loop (main thread, with an event loop):
    // a change of the canvas meanwhile is taken in by the next step, and the images show the
    // canvas as the last step leaves it. Nothing when a copy is being made in steps already.
    void startInSteps(const ZLCanvasElement& canvas);
    // As startInSteps, without starting the images: the copy is kept for the next start (which
    // then only brings it up to date), as a canvas just opened has it made ahead of its first
    // change. A startInSteps() meanwhile makes the images once the copy is complete.
    void copyAheadInSteps(const ZLCanvasElement& canvas);
    // True from startInSteps() until its copy is complete and the images start (discard() only
    // pauses the steps: the next start goes on from where they stopped).
    bool isCopyingInSteps() const { return m_copyingInSteps; }
    // The most layers a step copies (made anew or brought up to date).
    std::size_t layersPerStep() const { return m_layersPerStep; }
    void setLayersPerStep(std::size_t layers) { m_layersPerStep = std::max<std::size_t>(layers, 1); }
    // True from start() until discard() or take().
    bool hasStarted() const { return m_files.valid(); }
    // True while a worker draws the images of the last start (before they are encoded).
    bool isDrawing() const;
    // The images of the last start, waiting for them if they are not made yet; none when nothing
    // was started, or when the canvas cannot be drawn (no area, larger than a canvas can be) or
    // the images cannot be encoded.
    std::optional<ZLCanvasPreviewFiles> take();
    // The images of the last start, still to come, for a wait elsewhere (another thread); not
    // valid when nothing was started. The renderer forgets them, as take() does.
    std::shared_future<std::optional<ZLCanvasPreviewFiles>> takeStarted();
    // Forgets the images started (the canvas changed); a worker still making them finishes alone.
    // A copy being made in steps stops where it is, kept for the next start.
    void discard();
    // How many layers the last start made anew for its copy (the others were brought up to date
    // or kept); for a start in steps, all its steps so far.
    std::size_t layersMadeByLastStart() const { return m_layersMade; }

private:
    // Brings the scene's copy of the canvas's tree up to date, as far as `steps` allow.
    void copyTree(ZLCanvasPreviewScene& scene, const ZLCanvasElement& canvas, platform::Layer::PresentationRefresh& steps);
    // Starts (or goes on with) a copy in steps.
    void beginSteps(const ZLCanvasElement& canvas);
    // The next step of a copy in steps; the images start once it is complete, when asked for.
    void copyNextStep();
    // The scene a copy may be written into: the one being copied in steps, or the last one once
    // its worker no longer reads it, or a new one.
    std::shared_ptr<ZLCanvasPreviewScene> sceneToCopyInto();
    // Hands the scene, its copy complete, to a worker that draws and encodes the images.
    void startDrawing(const std::shared_ptr<ZLCanvasPreviewScene>& scene, const ZLCanvasElement& canvas);

    std::shared_future<std::optional<ZLCanvasPreviewFiles>> m_files;
    // The scene of the last start, for the next one to bring up to date once the worker is done.
    std::shared_ptr<ZLCanvasPreviewScene> m_scene;
    std::size_t m_layersMade = 0;
    bool m_copyingInSteps = false;
    bool m_drawWhenCopied = false;
    std::weak_ptr<const ZLElement> m_canvasInSteps;
    std::size_t m_layersPerStep = 5000; // a few milliseconds
    std::unique_ptr<QTimer> m_stepTimer; // made on the first start in steps
    platform::dispatch::JobStop m_drawingStop; // asked when the renderer goes
};
