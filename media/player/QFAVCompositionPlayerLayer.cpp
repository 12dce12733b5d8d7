/*
 * Plays a composition on a media player and fits its video, background and overlay into this
 * layer's bounds. setComposition() discards the old player and builds a new one; the playback
 * calls then act on whichever player the video layer holds, which may be none. The container keeps
 * the video and synchronized layers alive, while this class holds them weakly. To draw a frame the
 * order is bounds, layout, video picture, then painting.
 */
#include "media/player/QFAVCompositionPlayerLayer.h"

#include "media/composition/QFAVComposition.h"
#include "media/composition/QFAssetHelpers.h"
#include "media/composition/QFVideoPlacement.h"
#include "platform/av/PlayerClockTimeSource.h"
#include "platform/av/PlayerLayer.h"
#include "platform/layers/SynchronizedLayer.h"

#include <QPainter>
#include <cmath>

using platform::MediaTime;

// The constructor is protected, so std::make_shared cannot reach it. setupLayers() runs once a
// shared_ptr owns the layer, because shared_from_this() has no owner to return inside a
// constructor.
std::shared_ptr<QFAVCompositionPlayerLayer> QFAVCompositionPlayerLayer::create(std::shared_ptr<const platform::HostTimeSource> host)
{
    std::shared_ptr<QFAVCompositionPlayerLayer> layer(new QFAVCompositionPlayerLayer(std::move(host)));
    layer->setupLayers();
    return layer;
}

QFAVCompositionPlayerLayer::QFAVCompositionPlayerLayer(std::shared_ptr<const platform::HostTimeSource> host)
    : m_canvasBackgroundLayer(std::make_shared<platform::Layer>())
    , m_containerLayer(std::make_shared<platform::Layer>())
    , m_host(std::move(host))
{
}

QFAVCompositionPlayerLayer::~QFAVCompositionPlayerLayer() = default;

void QFAVCompositionPlayerLayer::setupLayers()
{
    auto playerLayer = std::make_shared<platform::PlayerLayer>();
    // The player's pictures are upright already; they are stretched over the placement's frame.
    playerLayer->setContentsGravity(platform::ContentsGravity::Resize);
    // Held weakly, so the container has to take the layer below before the local shared_ptr goes;
    // otherwise playerLayer() would be null and rebuildPlayer() would dereference it.
    m_playerLayer = playerLayer;
    m_containerLayer = std::make_shared<platform::Layer>();
    m_containerLayer->addSublayer(playerLayer);
    addSublayer(m_containerLayer);
    m_canvasBackgroundLayer->setBackgroundColor(m_canvasBackgroundColor.value_or(platform::Fill()));
    m_containerLayer->insertSublayer(m_canvasBackgroundLayer, 1); // directly above the video
}

std::shared_ptr<platform::MediaPlayer> QFAVCompositionPlayerLayer::player() const
{
    const std::shared_ptr<platform::PlayerLayer> layer = playerLayer();
    return layer ? layer->player() : nullptr;
}

void QFAVCompositionPlayerLayer::setCanvasBackgroundColor(std::optional<platform::Fill> color)
{
    m_canvasBackgroundColor = std::move(color);
    m_canvasBackgroundLayer->setBackgroundColor(m_canvasBackgroundColor.value_or(platform::Fill()));
}

void QFAVCompositionPlayerLayer::setComposition(std::shared_ptr<QFAVComposition> composition)
{
    const std::shared_ptr<QFAVComposition> previous = std::exchange(m_composition, std::move(composition));
    // The composition still holds its overlay, so it is taken out by hand. This comes before
    // rebuildPlayer(), which adds the same overlay again when the same composition is set twice.
    if (previous && previous->animatedOverlay())
        previous->animatedOverlay()->removeFromSuperlayer();
    rebuildPlayer();
}

void QFAVCompositionPlayerLayer::rebuildPlayer()
{
    const std::shared_ptr<platform::PlayerLayer> videoLayer = playerLayer();
    if (std::shared_ptr<platform::MediaPlayer> old = videoLayer->player()) {
        // Tokens go back to the player that issued them, while it is still at hand. std::exchange
        // empties the member in the same step, so no stale token reaches the new player.
        if (m_boundaryObserverToken)
            old->removeTimeObserver(*std::exchange(m_boundaryObserverToken, std::nullopt));
        if (m_periodicObserverToken)
            old->removeTimeObserver(*std::exchange(m_periodicObserverToken, std::nullopt));
        // Someone who still holds the old player would otherwise have it playing on unseen.
        old->setRate(0.0);
        videoLayer->setPlayer(nullptr);
    }
    if (!m_composition)
        return;

    std::shared_ptr<const platform::TrackedAsset> asset = m_composition->asset();
    // A composition without an asset still gets a player, so its overlay has a clock to run on.
    if (!asset)
        asset = qf_blankVideoAssetWithDuration(m_composition->cmDuration());
    auto player = std::make_shared<platform::MediaPlayer>(asset, m_composition->audioMix(), m_host);
    videoLayer->setPlayer(player);

    // The end observers hold this layer weakly: a player never keeps its layer alive.
    std::weak_ptr<QFAVCompositionPlayerLayer> weakSelf =
        std::static_pointer_cast<QFAVCompositionPlayerLayer>(shared_from_this());
    m_boundaryObserverToken = player->addBoundaryTimeObserver({m_composition->cmDuration()}, [weakSelf] {
        if (std::shared_ptr<QFAVCompositionPlayerLayer> self = weakSelf.lock())
            self->notifyPlaybackEnded();
    });

    if (const std::shared_ptr<platform::Layer> overlay = m_composition->animatedOverlay()) {
        auto actions = std::make_shared<platform::LayerActions>();
        actions->insert(QStringLiteral("position"), QVariant());
        actions->insert(QStringLiteral("transform"), QVariant());
        overlay->setActions(actions);
        overlay->setMasksToBounds(true);
        // The overlay's animations run on this player's clock and so follow its seeks and pauses.
        // A new player has a clock of its own, hence a new synchronized layer.
        auto syncLayer = std::make_shared<platform::SynchronizedLayer>(
            std::make_shared<platform::PlayerClockTimeSource>(player->clock()));
        if (const std::shared_ptr<platform::SynchronizedLayer> old = m_syncLayer.lock())
            old->removeFromSuperlayer();
        m_syncLayer = syncLayer;
        syncLayer->setBounds(QRectF(0, 0, 0, 0));
        syncLayer->addSublayer(overlay);
        m_containerLayer->addSublayer(syncLayer);
    }

    player->setDidPlayToEndHandler([weakSelf] {
        if (std::shared_ptr<QFAVCompositionPlayerLayer> self = weakSelf.lock())
            self->notifyPlaybackEnded();
    });
    // The new composition may have another frame size and its overlay has no place yet, so the
    // layout is redone here at once.
    layoutContainer();
}

void QFAVCompositionPlayerLayer::layoutSublayers()
{
    Layer::layoutSublayers();
    layoutContainer();
}

// Fits the frame into this layer and keeps its proportions. A 1920 x 1080 frame in bounds of 960 x
// 960 gives ratios of 0.5 and about 0.89; the smaller one wins, so the container shows 960 x 540
// centred on (480, 480).
void QFAVCompositionPlayerLayer::layoutContainer()
{
    if (!m_composition)
        return;
    const QSizeF frame = m_composition->frameSize();
    const QSizeF bounds = this->bounds().size();
    double scale = std::min(bounds.width() / frame.width(), bounds.height() / frame.height());
    // A frame with a zero side cannot be fitted: it is shown unscaled (it covers nothing anyway).
    if (!std::isfinite(scale))
        scale = 1.0;
    m_containerLayer->setTransform(QTransform::fromScale(scale, scale));
    // The bounds stay in composition units and only the transform scales, so the layers inside are
    // placed without regard to the scale: for 1920 x 1080 their middle is (960, 540).
    m_containerLayer->setBounds(QRectF(QPointF(0, 0), frame));
    m_containerLayer->setPosition(QPointF(bounds.width() * 0.5, bounds.height() * 0.5));
    const QPointF middle(frame.width() * 0.5, frame.height() * 0.5);
    // The video lies where every other view of the canvas puts it.
    playerLayer()->setFrame(qf_videoFrameOnCanvas(frame));
    std::vector<std::shared_ptr<platform::Layer>> filled{m_canvasBackgroundLayer};
    if (m_composition->animatedOverlay())
        filled.push_back(m_composition->animatedOverlay());
    for (const std::shared_ptr<platform::Layer>& layer : filled) {
        layer->setBounds(m_containerLayer->bounds());
        layer->setPosition(middle);
    }
}

void QFAVCompositionPlayerLayer::setPeriodicNotificationBlock(std::optional<PeriodicNotificationBlock> block)
{
    m_periodicNotificationBlock = std::move(block);
    updatePeriodicObserver();
}

void QFAVCompositionPlayerLayer::updatePeriodicObserver()
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    if (!current)
        return;
    // The old observer goes before a new one is added, so at most one is registered. A setting
    // without a callable block just switches the notifications off.
    if (m_periodicObserverToken)
        current->removeTimeObserver(*std::exchange(m_periodicObserverToken, std::nullopt));
    if (m_periodicNotificationBlock && m_periodicNotificationBlock->block)
        m_periodicObserverToken = current->addPeriodicTimeObserver(m_periodicNotificationBlock->interval,
                                                                   m_periodicNotificationBlock->block);
}

void QFAVCompositionPlayerLayer::notifyPlaybackEnded()
{
    if (const std::shared_ptr<QFAVCompositionPlayerDelegate> delegate = compositionPlayerDelegate())
        delegate->compositionPlayerDidPlayToEnd(*this);
}

void QFAVCompositionPlayerLayer::play()
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    if (!current)
        return;
    const MediaTime duration = current->itemDuration();
    // Play at the end starts over: with a duration of 12 s and the current time at 12 s, it seeks
    // to zero before the rate is set. A duration that is not numeric gives no end to compare with,
    // so there is no rewind.
    if (duration.isNumeric() && current->currentTime() >= duration)
        current->seek(MediaTime::zero(), m_seekTolerance, m_seekTolerance);
    current->setRate(m_playbackRate);
}

void QFAVCompositionPlayerLayer::pause()
{
    if (const std::shared_ptr<platform::MediaPlayer> current = player())
        current->pause();
}

void QFAVCompositionPlayerLayer::stop()
{
    if (const std::shared_ptr<platform::MediaPlayer> current = player()) {
        current->setRate(0.0);
        current->seek(MediaTime::zero());
    }
}

void QFAVCompositionPlayerLayer::togglePlayPause()
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    if (current && current->rate() > 0.0)
        current->pause();
    else
        play();
}

bool QFAVCompositionPlayerLayer::isPlaying() const
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    return current && current->rate() > 0.0;
}

MediaTime QFAVCompositionPlayerLayer::currentTime() const
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    return current ? current->currentTime() : MediaTime::zero();
}

void QFAVCompositionPlayerLayer::skipForward(int64_t seconds)
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    if (!current)
        return;
    MediaTime target = platform::addTimes(current->currentTime(), MediaTime(seconds, 1));
    // An unset end time orders after every other time: no limit then.
    const MediaTime end = current->forwardPlaybackEndTime();
    // From 5 s, skipping 10 s with an end time of 12 s lands on 12 s, not 15 s.
    if (end.isNumeric() && end < target)
        target = end;
    current->seek(target);
}

void QFAVCompositionPlayerLayer::skipBackward(int64_t seconds)
{
    const std::shared_ptr<platform::MediaPlayer> current = player();
    if (!current)
        return;
    MediaTime target = platform::subtractTimes(current->currentTime(), MediaTime(seconds, 1));
    // From 4 s, skipping back 10 s gives -6 s, which is raised to zero.
    if (MediaTime::zero() >= target)
        target = MediaTime::zero();
    current->seek(target);
}

void QFAVCompositionPlayerLayer::seekToTime(const MediaTime& time)
{
    if (const std::shared_ptr<platform::MediaPlayer> current = player())
        current->seek(time, m_seekTolerance, m_seekTolerance);
}

void QFAVCompositionPlayerLayer::seekToTimeInSeconds(double seconds)
{
    // 1.2345 s becomes 1234.5, is cut to 1234 and is sought as 1234/1000.
    const double milliseconds = std::trunc(seconds * 1000.0);
    constexpr double int64Limit = 9223372036854775808.0; // 2^63
    // The range is checked before the cast, because converting a double that int64_t cannot hold
    // is undefined behaviour. 2^63 does not fit, so the upper test includes it; -2^63 does, so the
    // lower test lets it through.
    if (!std::isfinite(milliseconds) || milliseconds >= int64Limit || milliseconds < -int64Limit)
        return;
    seekToTime(MediaTime(int64_t(milliseconds), 1000));
}

void QFAVCompositionPlayerLayer::seekToDurationPercent(double fraction)
{
    if (!m_composition)
        return;
    // A fraction of 0.25 on an 8 s composition seeks to 2 s. The fraction is not clamped here.
    seekToTimeInSeconds(m_composition->cmDuration().seconds() * fraction);
}

void QFAVCompositionPlayerLayer::refreshVideo(platform::PictureWait wait)
{
    if (const std::shared_ptr<platform::PlayerLayer> layer = playerLayer())
        layer->refreshContents(wait);
}

bool QFAVCompositionPlayerLayer::showsExactVideoPicture() const
{
    const std::shared_ptr<platform::PlayerLayer> layer = playerLayer();
    return !layer || layer->showsExactPicture();
}

QImage QFAVCompositionPlayerLayer::renderFrame(const QSize& size, int threads, platform::PictureWait wait)
{
    if (size.isEmpty())
        return QImage();
    setBounds(QRectF(QPointF(0, 0), QSizeF(size)));
    setPosition(QPointF(size.width() * 0.5, size.height() * 0.5));
    // Layout comes after the new bounds and before drawing, or the tree would be drawn at the
    // scale of the previous size.
    layoutIfNeeded();
    refreshVideo(wait);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents; clearing it keeps the parts that no layer covers
    // transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    renderInBands(painter, threads);
    return image;
}
