#pragma once
// A layer that shows a media player's video: refreshContents() puts the picture at the player's
// current time into the layer's contents, fitted inside its bounds with the aspect kept (waiting
// at most a display frame for it, if asked: showsExactPicture() then tells whether a picture held
// stands in for it). The layer owns its player.
#include "platform/av/MediaPlayer.h"
#include "platform/layers/Layer.h"

#include <memory>

namespace platform {

class PlayerLayer : public Layer {
public:
    PlayerLayer() { setContentsGravity(ContentsGravity::ResizeAspect); }
    QString className() const override { return QStringLiteral("PlayerLayer"); }

    std::shared_ptr<MediaPlayer> player() const { return m_player; }
    // Null detaches the player (and clears the picture).
    void setPlayer(std::shared_ptr<MediaPlayer> player)
    {
        m_player = std::move(player);
        stampChange(); // copies take it
        if (!m_player)
            setContents(QImage());
    }
    void refreshContents(PictureWait wait = PictureWait::UntilDecoded)
    {
        setContents(m_player ? m_player->currentVideoFrame(wait) : QImage());
    }
    bool showsExactPicture() const { return !m_player || m_player->currentVideoFrameIsExact(); }

protected:
    PlayerLayer(const PlayerLayer& other) = default;
    std::shared_ptr<Layer> makeCopy() const override { return std::shared_ptr<Layer>(new PlayerLayer(*this)); }

private:
    std::shared_ptr<MediaPlayer> m_player;
};

} // namespace platform
