#include "media/render/QFAVCompositionExporter.h"

#include "media/composition/QFAssetHelpers.h"
#include "platform/av/AssetImageGenerator.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <cmath>

namespace dispatch = platform::dispatch;

namespace {

// ceil(fps * seconds); 0 for a count that is not positive or cannot be counted.
int64_t frameCount(int32_t fps, const platform::MediaTime& duration)
{
    if (!duration.isNumeric())
        return 0;
    const double frames = std::ceil(double(fps) * (double(duration.value()) / double(duration.timescale())));
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(frames) || frames <= 0.0 || frames >= int64Limit)
        return 0;
    return int64_t(frames);
}

} // namespace

QFAVCompositionExporter::QFAVCompositionExporter() = default;

QFAVCompositionExporter::~QFAVCompositionExporter() = default;

void QFAVCompositionExporter::renderFrames(int32_t fps, std::optional<QSizeF> maximumSize,
                                           QFRenderBlock<QFRenderedImages> callback)
{
    const std::shared_ptr<QFAVComposition> composition = m_compositionToExport;
    if (!composition || !composition->asset())
        return;
    m_cancelled.store(false);
    auto report = [callback](QFRenderState<QFRenderedImages> state) {
        dispatch::mainAsync([callback, state = std::move(state)] {
            if (callback)
                callback(state);
        });
    };

    const std::shared_ptr<const platform::TrackedAsset> asset = composition->asset();
    std::optional<platform::VideoComposition> videoComposition;
    // Layer trees change on the main thread only.
    dispatch::performOnMain([&] {
        videoComposition = qf_passThroughVideoCompositionWithVideoAsset(*asset, composition->frameSize(),
                                                                        composition->animatedOverlay(), true);
    }, true);
    m_imgGenerator = std::make_unique<platform::AssetImageGenerator>(asset);
    m_imgGenerator->setAppliesPreferredTrackTransform(true);
    m_imgGenerator->setVideoComposition(videoComposition);
    m_imgGenerator->setMaximumSize(maximumSize);

    const int64_t frames = frameCount(fps, asset->duration());
    QFRenderedImages images;
    if (frames == 0) {
        report(QFRenderState<QFRenderedImages>::progress(1.0f));
        report(QFRenderState<QFRenderedImages>::completed(images));
        return;
    }
    for (int64_t i = 0; i < frames; ++i) {
        if (m_cancelled.load()) {
            report(QFRenderState<QFRenderedImages>::cancelled());
            return;
        }
        try {
            images.push_back(m_imgGenerator->copyImageAt(platform::MediaTime(i, fps)));
        } catch (const platform::MediaError& error) {
            platform::console::print(error.message());
        }
        const int64_t handled = i + 1;
        report(QFRenderState<QFRenderedImages>::progress(float(handled) / float(frames)));
        if (handled == frames)
            report(QFRenderState<QFRenderedImages>::completed(images));
    }
}
