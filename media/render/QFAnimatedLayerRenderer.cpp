/*
 * Draws a layer tree's animation frame by frame, as a loop that alternates between the thread pool
 * and the main thread. A pool step reports progress and queues the next frame's setup; the main
 * thread sets the layer's time and copies the tree; a pool task draws the copy, stores the image
 * and takes the next step. No lock guards the shared members, because each stage queues the next
 * one only after its own writes are done.
 */
#include "media/render/QFAnimatedLayerRenderer.h"

#include "media/composition/QFNumberText.h"
#include "media/layers/QFLayerHelpers.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"

#include <cmath>

namespace dispatch = platform::dispatch;

namespace {

// The whole frames of fps * duration; 0 for a count that is negative or cannot be counted.
int64_t wholeFrames(double frames)
{
    // A double holds 2^63 exactly but not the largest int64_t, so the limit is compared with >=;
    // converting a value at or above it would be undefined.
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(frames) || frames < 0.0 || frames >= int64Limit)
        return 0;
    return int64_t(std::trunc(frames));
}

} // namespace

std::shared_ptr<QFAnimatedLayerRenderer> QFAnimatedLayerRenderer::create()
{
    // The constructor is protected, so std::make_shared cannot reach it. The shared pointer must
    // exist before a render starts, since the steps call shared_from_this().
    return std::shared_ptr<QFAnimatedLayerRenderer>(new QFAnimatedLayerRenderer());
}

QFAnimatedLayerRenderer::~QFAnimatedLayerRenderer() = default;

// The flag is read at the start of each step, so a frame already set up is still drawn and stored
// before the cancelled report goes out.
void QFAnimatedLayerRenderer::cancelExport() { m_shouldCancelExport.store(true); }

void QFAnimatedLayerRenderer::render(std::shared_ptr<platform::Layer> layerToRender, double duration, int64_t fps,
                                     std::optional<QSizeF> maximumSize, QFRenderBlock<QFRenderedImages> renderBlock)
{
    const double frames = double(fps) * duration;
    const int64_t numberOfFrames = wholeFrames(frames);
    // For example, 30 fps over 2.51 s gives about 75.3 frames: 75 are rendered and the remainder
    // of 0.3 prints the warning. 30 fps over 2.5 s gives 75 and prints nothing.
    if (frames - double(numberOfFrames) > 0.01 && std::isfinite(frames) && frames > 0.0) {
        platform::console::print(QStringLiteral("* WARNING: %1 fps doesn't divide evenly into a render of %2 seconds")
                                     .arg(QString::number(fps), qf_numberText(duration)));
    }
    renderWithTimeOffsetDelta(std::move(layerToRender), 1.0 / double(fps), numberOfFrames, maximumSize,
                              std::move(renderBlock));
}

void QFAnimatedLayerRenderer::renderWithTimeOffsetDelta(std::shared_ptr<platform::Layer> layerToRender,
                                                        double timeOffsetDelta, int64_t numberOfFrames,
                                                        std::optional<QSizeF> maximumSize,
                                                        QFRenderBlock<QFRenderedImages> renderBlock)
{
    m_layerToRender = std::move(layerToRender);
    m_timeOffsetDelta = timeOffsetDelta;
    m_numberOfFrames = std::max<int64_t>(numberOfFrames, 0);
    m_renderBlock = std::move(renderBlock);
    m_renderedImages.clear();
    m_maximumSize = maximumSize;
    // Layers are changed on the main thread only: stop the layer's clock there, so that its local
    // time stands at its time offset.
    const std::shared_ptr<platform::Layer> layer = m_layerToRender;
    // The call waits, so the clock stands still before the first step is queued.
    dispatch::performOnMain([layer] {
        if (layer)
            layer->setSpeed(0.0f);
    }, true);
    dispatch::globalAsync([self = shared_from_this()] { self->renderNextFrame(); });
}

void QFAnimatedLayerRenderer::renderNextFrame()
{
    const std::shared_ptr<QFAnimatedLayerRenderer> self = shared_from_this();
    if (m_shouldCancelExport.load()) {
        dispatch::mainAsync([self] { self->reportFinal(QFRenderState<QFRenderedImages>::cancelled()); });
        return;
    }
    // The number of stored images doubles as the frame counter, which works because a frame is
    // stored before the next step begins.
    const int64_t done = int64_t(m_renderedImages.size());
    // A render of no frames is complete from the start.
    const float fraction = m_numberOfFrames > 0 ? float(done) / float(m_numberOfFrames) : 1.0f;
    // Queued ahead of the completed report or the next frame's setup, so reports keep their order.
    // Four frames give 0, 0.25, 0.5, 0.75 and 1.
    dispatch::mainAsync([self, fraction] {
        if (self->m_renderBlock)
            self->m_renderBlock(QFRenderState<QFRenderedImages>::progress(fraction));
    });
    // Frames count from 1: with four frames, done = 3 sets up frame 4, and done = 4 ends the
    // render.
    if (done + 1 > m_numberOfFrames) {
        dispatch::mainAsync([self] { self->reportFinal(QFRenderState<QFRenderedImages>::completed(self->m_renderedImages)); });
        return;
    }
    dispatch::mainAsync([self, k = done + 1] { self->renderFrame(k); });
}

void QFAnimatedLayerRenderer::renderFrame(int64_t k)
{
    const std::shared_ptr<QFAnimatedLayerRenderer> self = shared_from_this();
    // Without a layer, a render of one or more frames ends here, after its progress(0).
    if (!m_layerToRender) {
        reportFinal(QFRenderState<QFRenderedImages>::cancelled());
        return;
    }
    // Multiplying from zero, rather than adding a step each time, keeps rounding errors from
    // piling up: at 1/30 s, frame 45 is shown at 1.5 s.
    m_layerToRender->setTimeOffset(double(k) * m_timeOffsetDelta);
    const double scale = qf_scaleToFit(m_layerToRender->bounds().size(), m_maximumSize);
    QFLayerSnapshot snapshot = qf_snapshot(*m_layerToRender, true);
    dispatch::globalAsync([self, snapshot = std::move(snapshot), scale] {
        QImage image = qf_render(snapshot, scale);
        if (image.isNull() || dispatch::stopRequested()) {
            // A frame that cannot be drawn ends the render, as does a stop (the application is
            // ending), which leaves the frame half drawn; there is no failure report, and a
            // completed one would pass a short film off as whole.
            dispatch::mainAsync([self] { self->reportFinal(QFRenderState<QFRenderedImages>::cancelled()); });
            return;
        }
        // Must come before the next step, which would otherwise count one image too few and set up
        // the same frame again.
        self->m_renderedImages.push_back(std::move(image));
        self->renderNextFrame();
    });
}

void QFAnimatedLayerRenderer::reportFinal(const QFRenderState<QFRenderedImages>& state)
{
    // The block is taken out of the member before it is called, so a later report finds none, and
    // what it captured is let go when this function returns.
    const QFRenderBlock<QFRenderedImages> block = std::move(m_renderBlock);
    m_renderBlock = nullptr;
    if (block)
        block(state);
}
