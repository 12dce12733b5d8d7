/*
 * Holds the parts of a video composition together so that they can be passed around as one value.
 * The static function fills an empty object through the setters and returns it; the parts can
 * still be replaced one by one afterwards. Copies share the asset, mix and layer, and only the
 * size is copied outright.
 */
#pragma once
// The pieces of a video composition bundled as one value: the asset, its audio mix, the
// animated layer drawn over it and the video size.
#include "platform/av/AudioMix.h"
#include "platform/av/TrackedAsset.h"
#include "platform/layers/Layer.h"

#include <QSizeF>
#include <memory>

class QBAVComposition {
public:
    static QBAVComposition compositionWithVideoSize(const QSizeF& videoSize,
                                                    std::shared_ptr<const platform::TrackedAsset> asset,
                                                    std::shared_ptr<const platform::AudioMix> audioMix,
                                                    std::shared_ptr<platform::Layer> animatedOverlay)
    {
        QBAVComposition composition;
        // The pointers are taken by value and moved on, so ownership passes without extra
        // reference counting. No part is checked, and a null pointer is stored as it is.
        composition.setAsset(std::move(asset));
        composition.setAudioMix(std::move(audioMix));
        composition.setAnimatedOverlay(std::move(animatedOverlay));
        composition.setVideoSize(videoSize);
        return composition;
    }

    const std::shared_ptr<const platform::TrackedAsset>& asset() const { return m_asset; }
    void setAsset(std::shared_ptr<const platform::TrackedAsset> asset) { m_asset = std::move(asset); }
    const std::shared_ptr<const platform::AudioMix>& audioMix() const { return m_audioMix; }
    void setAudioMix(std::shared_ptr<const platform::AudioMix> audioMix) { m_audioMix = std::move(audioMix); }
    const std::shared_ptr<platform::Layer>& animatedOverlay() const { return m_animatedOverlay; }
    void setAnimatedOverlay(std::shared_ptr<platform::Layer> layer) { m_animatedOverlay = std::move(layer); }
    QSizeF videoSize() const { return m_videoSize; }
    void setVideoSize(const QSizeF& size) { m_videoSize = size; }

private:
    std::shared_ptr<const platform::TrackedAsset> m_asset;
    std::shared_ptr<const platform::AudioMix> m_audioMix;
    // Unlike the asset and the mix, the layer is not const: a change made to it through one copy
    // shows in all.
    std::shared_ptr<platform::Layer> m_animatedOverlay;
    // Invalid (-1 by -1) until set, as a default QSizeF is.
    QSizeF m_videoSize;
};
