#pragma once
// What a view that shows a composition player needs, without the widget: it makes one player layer
// for its whole life, keeps it filling the view's bounds (centred, y growing downwards) and draws
// it for each frame. The application's widget owns one and forwards its size and paint events.
#include "media/player/QFAVCompositionPlayerLayer.h"

#include <QImage>
#include <QRectF>
#include <memory>

class QFAVCompositionPlayerView {
public:
    explicit QFAVCompositionPlayerView(const QRectF& frame = QRectF(),
                                       std::shared_ptr<const platform::HostTimeSource> host = platform::SystemHostClock::shared());

    // Always the view's own player layer; assigning another player leaves it in place.
    std::shared_ptr<QFAVCompositionPlayer> compositionPlayer() const { return m_playerLayer; }
    void setCompositionPlayer(const std::shared_ptr<QFAVCompositionPlayer>&) {}
    std::shared_ptr<QFAVCompositionPlayerLayer> playerLayer() const { return m_playerLayer; }

    bool isFlipped() const { return true; }
    QRectF bounds() const { return m_bounds; }
    // Resizes the view and lays the player layer out anew.
    void setBounds(const QRectF& bounds);
    void layout();
    // The view's picture at the player's current time, drawn by up to `threads` threads, waiting
    // for the video's picture as `wait` says (QFAVCompositionPlayerLayer::renderFrame).
    QImage renderFrame(int threads = 1, platform::PictureWait wait = platform::PictureWait::UntilDecoded);
    bool showsExactVideoPicture() const { return m_playerLayer->showsExactVideoPicture(); }

private:
    void setupPlayerLayer();

    std::shared_ptr<QFAVCompositionPlayerLayer> m_playerLayer;
    QRectF m_bounds;
};
