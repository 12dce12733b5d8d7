#pragma once
// Turns a composition into a list of frame images: the composition's video with its animated
// overlay drawn over it, at a given frame rate, from time zero. (Writing the composition as a
// movie file is not part of this class yet.)
//
// A frame run works on the caller's thread and returns when it has ended; its reports reach the
// callback on the main thread, in order: progress k / n after each of the n frames, then completed
// with the frames, or cancelled once when a cancel request is seen before a frame. A frame that
// cannot be made is printed to the console and left out.
#include "media/composition/QFAVComposition.h"
#include "media/composition/QFRenderState.h"

#include <QSizeF>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace platform {
class AssetImageGenerator;
}

class QFAVCompositionExporter {
public:
    QFAVCompositionExporter();
    virtual ~QFAVCompositionExporter();
    QFAVCompositionExporter(const QFAVCompositionExporter&) = delete;
    QFAVCompositionExporter& operator=(const QFAVCompositionExporter&) = delete;

    std::shared_ptr<QFAVComposition> compositionToExport() const { return m_compositionToExport; }
    void setCompositionToExport(std::shared_ptr<QFAVComposition> composition) { m_compositionToExport = std::move(composition); }

    // Renders the frames at i / fps seconds for i = 0 .. n - 1, n = ceil(fps * the asset's duration),
    // each scaled down to fit maximumSize when given. The composition's overlay is centred over the
    // video and taken into the run's own layer tree (on the main thread). Returns without any
    // report when there is no composition or it has no asset. A run of no frames reports
    // progress(1) and completed with no frames.
    void renderFrames(int32_t fps = 30, std::optional<QSizeF> maximumSize = std::nullopt,
                      QFRenderBlock<QFRenderedImages> callback = {});

    // Asks a running frame run to stop before its next frame; callable from any thread, also when
    // nothing runs. The next run starts uncancelled.
    void cancelExport() { m_cancelled.store(true); }

private:
    std::shared_ptr<QFAVComposition> m_compositionToExport;
    std::atomic<bool> m_cancelled{false};
    std::unique_ptr<platform::AssetImageGenerator> m_imgGenerator;
};
