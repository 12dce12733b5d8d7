#pragma once
// Plays a composition: its video (or a blank video of its duration) on a media player, with its
// animated overlay in a synchronized layer on the player's clock, above an optional background
// colour. The layer tree, back to front: this layer > container (scaled to fit the composition's
// frame into this layer's bounds, centred) > video layer, background layer, synchronized layer >
// overlay. Whoever shows it calls renderFrame() (or refreshVideo() and render()) for each frame.
// Main thread only.
#include "media/player/QFAVCompositionPlayer.h"
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaPlayer.h"
#include "platform/av/MediaTime.h"
#include "platform/layers/Layer.h"

#include <QImage>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class PlayerLayer;
class SynchronizedLayer;
}

class QFAVCompositionPlayerLayer : public platform::Layer, public QFAVCompositionPlayer {
public:
    struct PeriodicNotificationBlock {
        platform::MediaTime interval;
        std::function<void(const platform::MediaTime&)> block;
    };

    // A player layer with its container, video and background layers and no player. Players made
    // later run on `host` (tests pass a manual clock).
    static std::shared_ptr<QFAVCompositionPlayerLayer> create(
        std::shared_ptr<const platform::HostTimeSource> host = platform::SystemHostClock::shared());
    ~QFAVCompositionPlayerLayer() override;
    QString className() const override { return QStringLiteral("QFAVCompositionPlayerLayer"); }

    // ---- QFAVCompositionPlayer ------------------------------------------------------------------
    void seekToDurationPercent(double fraction) override;
    std::shared_ptr<QFAVComposition> composition() const override { return m_composition; }
    // Also for the same composition again: takes the previous overlay out of the tree and rebuilds
    // the player.
    void setComposition(std::shared_ptr<QFAVComposition> composition) override;
    void togglePlayPause() override;
    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    std::optional<platform::Fill> canvasBackgroundColor() const override { return m_canvasBackgroundColor; }
    void setCanvasBackgroundColor(std::optional<platform::Fill> color) override;
    std::shared_ptr<QFAVCompositionPlayerDelegate> compositionPlayerDelegate() const override
    {
        return m_compositionPlayerDelegate.lock();
    }
    void setCompositionPlayerDelegate(const std::shared_ptr<QFAVCompositionPlayerDelegate>& delegate) override
    {
        m_compositionPlayerDelegate = delegate;
    }

    // ---- playback -------------------------------------------------------------------------------
    float playbackRate() const { return m_playbackRate; }
    // Takes effect at the next play().
    void setPlaybackRate(float rate) { m_playbackRate = rate; }
    platform::MediaTime seekTolerance() const { return m_seekTolerance; }
    void skipForward(int64_t seconds = 10);
    void skipBackward(int64_t seconds = 10);
    // Time zero without a player.
    platform::MediaTime currentTime() const;
    // Milliseconds of `seconds`, truncated toward zero; a time that is not finite or does not fit
    // is ignored.
    void seekToTimeInSeconds(double seconds);
    void seekToTime(const platform::MediaTime& time);
    const std::optional<PeriodicNotificationBlock>& periodicNotificationBlock() const { return m_periodicNotificationBlock; }
    void setPeriodicNotificationBlock(std::optional<PeriodicNotificationBlock> block);

    // ---- tree and drawing -----------------------------------------------------------------------
    std::shared_ptr<platform::Layer> containerLayer() const { return m_containerLayer; }
    std::shared_ptr<platform::Layer> canvasBackgroundLayer() const { return m_canvasBackgroundLayer; }
    std::shared_ptr<platform::PlayerLayer> playerLayer() const { return m_playerLayer.lock(); }
    std::shared_ptr<platform::SynchronizedLayer> syncLayer() const { return m_syncLayer.lock(); }
    // The current player; null before a composition is set and after none is set.
    std::shared_ptr<platform::MediaPlayer> player() const;
    bool hasBoundaryObserver() const { return m_boundaryObserverToken.has_value(); }
    bool hasPeriodicObserver() const { return m_periodicObserverToken.has_value(); }

    void layoutSublayers() override;
    // Puts the video picture at the current time into the video layer, waiting for its decode as
    // `wait` says.
    void refreshVideo(platform::PictureWait wait = platform::PictureWait::UntilDecoded);
    // The whole tree at the player's current time, drawn at `size` (the layer's bounds are set to
    // it first); by up to `threads` threads drawing bands of it (the same pixels), for a frame
    // shown at once. AtMostAFrame: a video picture not decoded within a display frame is drawn
    // from the nearest one held (showsExactVideoPicture() is false until a later frame has it).
    QImage renderFrame(const QSize& size, int threads = 1, platform::PictureWait wait = platform::PictureWait::UntilDecoded);
    bool showsExactVideoPicture() const;

protected:
    explicit QFAVCompositionPlayerLayer(std::shared_ptr<const platform::HostTimeSource> host);

private:
    void setupLayers();
    void rebuildPlayer();
    void layoutContainer();
    void updatePeriodicObserver();
    void notifyPlaybackEnded();

    std::optional<platform::Fill> m_canvasBackgroundColor;
    std::shared_ptr<platform::Layer> m_canvasBackgroundLayer;
    std::weak_ptr<QFAVCompositionPlayerDelegate> m_compositionPlayerDelegate;
    std::optional<platform::MediaPlayer::TimeObserverToken> m_periodicObserverToken;
    std::optional<PeriodicNotificationBlock> m_periodicNotificationBlock;
    std::shared_ptr<QFAVComposition> m_composition;
    float m_playbackRate = 1.0f;
    platform::MediaTime m_seekTolerance = platform::MediaTime(1, 1000);
    std::weak_ptr<platform::PlayerLayer> m_playerLayer;
    std::weak_ptr<platform::SynchronizedLayer> m_syncLayer;
    std::optional<platform::MediaPlayer::TimeObserverToken> m_boundaryObserverToken;
    std::shared_ptr<platform::Layer> m_containerLayer;
    std::shared_ptr<const platform::HostTimeSource> m_host;
};
