#pragma once
// Renders the animations of a layer tree into frame images without any video: the layer's own
// clock is stopped and its time offset stepped from frame to frame. Frame k (from 1) shows the
// layer at k time steps; time zero itself is not rendered.
//
// One frame is in flight at a time. Book-keeping runs on the global thread pool; each frame is
// set up on the main thread (the time offset is set and the tree copied with its values of that
// moment) and drawn on a pool thread, one task per frame. Every report reaches the render block
// on the main thread: progress(0), progress after each frame up to progress(1), then completed
// with the frames in time order, or cancelled once after a cancel request (or when a frame cannot
// be drawn: a film with a missing frame is not reported as completed). After the render the
// layer keeps speed 0 and the time offset of the last frame set up.
//
// Renderers are shared objects (make them with create()); every queued step holds the renderer,
// which therefore lives until its render has ended. One renderer serves one render; a cancel is
// never withdrawn.
#include "media/composition/QFRenderState.h"

#include <QSizeF>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class Layer;
}

class QFAnimatedLayerRenderer : public std::enable_shared_from_this<QFAnimatedLayerRenderer> {
public:
    static std::shared_ptr<QFAnimatedLayerRenderer> create();
    virtual ~QFAnimatedLayerRenderer();
    QFAnimatedLayerRenderer(const QFAnimatedLayerRenderer&) = delete;
    QFAnimatedLayerRenderer& operator=(const QFAnimatedLayerRenderer&) = delete;

    // Asks the running render to stop at its next step; callable from any thread.
    void cancelExport();

    // Renders fps * duration frames (truncated) at steps of 1 / fps seconds. A remainder of more
    // than 0.01 frame prints "* WARNING: <fps> fps doesn't divide evenly into a render of
    // <duration> seconds". A frame count that is negative or not a finite number renders nothing.
    // Returns at once; the layer is changed on the main thread only.
    void render(std::shared_ptr<platform::Layer> layerToRender, double duration, int64_t fps,
                std::optional<QSizeF> maximumSize, QFRenderBlock<QFRenderedImages> renderBlock);
    // The same with an explicit time step and frame count; nothing is printed.
    void renderWithTimeOffsetDelta(std::shared_ptr<platform::Layer> layerToRender, double timeOffsetDelta,
                                   int64_t numberOfFrames, std::optional<QSizeF> maximumSize,
                                   QFRenderBlock<QFRenderedImages> renderBlock);

protected:
    QFAnimatedLayerRenderer() = default;

private:
    // One step of the render, on the pool: report progress, then finish or set up the next frame.
    void renderNextFrame();
    // On the main thread: set the time offset of frame k and hand its drawing to the pool.
    void renderFrame(int64_t k);
    // On the main thread: report `state` (when there is a render block) and drop the block.
    void reportFinal(const QFRenderState<QFRenderedImages>& state);

    std::shared_ptr<platform::Layer> m_layerToRender;
    double m_timeOffsetDelta = 0.0;
    int64_t m_numberOfFrames = 0;
    QFRenderBlock<QFRenderedImages> m_renderBlock;
    QFRenderedImages m_renderedImages;
    std::atomic<bool> m_shouldCancelExport{false};
    std::optional<QSizeF> m_maximumSize;
};
