#pragma once
// A video asset with an animated layer tree drawn over it, an optional audio mix and a duration:
// what the framework plays, writes as a movie or renders frame by frame. Subclasses may add their
// own fields and constructors; the accessors, frameSize() and createBlankVideoAsset() are not
// meant to be replaced, and the framework reads them without dispatch.
#include "platform/av/AudioMix.h"
#include "platform/av/MediaTime.h"
#include "platform/av/TrackedAsset.h"

#include <QSizeF>
#include <QString>
#include <memory>

namespace platform {
class Layer;
}

class QFAVComposition {
public:
    // No overlay, no asset, no audio mix, a zero duration.
    QFAVComposition();
    virtual ~QFAVComposition();
    QFAVComposition(const QFAVComposition&) = delete;
    QFAVComposition& operator=(const QFAVComposition&) = delete;

    // A new plain composition (never a subclass) with `animatedLayer` as overlay, no audio mix, the
    // duration at a timescale of 1000 and a blank video of that duration as asset (the empty asset
    // when the blank video cannot be made, for a negative or endless duration among others).
    static std::shared_ptr<QFAVComposition> compositionWith(std::shared_ptr<platform::Layer> animatedLayer,
                                                           double durationInSeconds);

    // The layer tree drawn over the video; its bounds give the frame size.
    std::shared_ptr<platform::Layer> animatedOverlay() const { return m_animatedOverlay; }
    void setAnimatedOverlay(std::shared_ptr<platform::Layer> layer) { m_animatedOverlay = std::move(layer); }
    // The video under the overlay: normally a looped blank video.
    std::shared_ptr<const platform::TrackedAsset> asset() const { return m_asset; }
    void setAsset(std::shared_ptr<const platform::TrackedAsset> asset) { m_asset = std::move(asset); }
    std::shared_ptr<const platform::AudioMix> audioMix() const { return m_audioMix; }
    void setAudioMix(std::shared_ptr<const platform::AudioMix> mix) { m_audioMix = std::move(mix); }
    platform::MediaTime cmDuration() const { return m_cmDuration; }
    void setCmDuration(const platform::MediaTime& duration) { m_cmDuration = duration; }

    // The overlay's bounds size, else the asset's displayed video size, else 0 by 0; each side
    // rounded to a whole number (halves away from zero) and made even by taking 1 from an odd one;
    // a side greater than 0 that would so come out as 0 gives 2. A side that is not finite or too
    // large to be counted exactly gives 0.
    QSizeF frameSize() const;

    // A blank video of the composition's duration.
    std::shared_ptr<platform::TrackedAsset> createBlankVideoAsset() const;

    // Six lines: a title, then the overlay, asset, audio mix, duration and frame size.
    QString debugDescription() const;

private:
    std::shared_ptr<platform::Layer> m_animatedOverlay;
    std::shared_ptr<const platform::TrackedAsset> m_asset;
    std::shared_ptr<const platform::AudioMix> m_audioMix;
    platform::MediaTime m_cmDuration = platform::MediaTime::zero();
};
