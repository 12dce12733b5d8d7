#pragma once
// The layer of the canvas element. From the back it shows its own contents (the still of the
// canvas video), the player layer of the canvas video (z position 0) and a synchronized layer
// (z position 1000) that holds the canvas element's live layer and through it every element
// layer. The synchronized layer takes its time from the timing player, the document's animation
// clock, so playing, stopping and seeking the player moves the element animations with the video.
//
// Main thread only.
#include "platform/av/PlayerVideoOutput.h"
#include "platform/layers/Layer.h"
#include "platform/layers/SynchronizedLayer.h"

#include <QImage>
#include <QSizeF>
#include <memory>
#include <optional>

class ZLLayer;

namespace platform {
class PlayerClock;
class PlayerVideoOutput;
}

// Shows the canvas video over its frame, stretched to fill it (the aspect ratio is not kept): on
// each display tick the picture of the player's current time, decoded ahead of the clock while it
// plays and exactly after a seek; a picture that takes longer than a display frame to decode
// shows at a later tick, the nearest picture held standing in. Until the first tick it shows
// nothing.
class ZLCanvasPlayerLayer : public platform::Layer {
public:
    ZLCanvasPlayerLayer();
    QString className() const override { return QStringLiteral("ZLCanvasPlayerLayer"); }

    std::shared_ptr<platform::PlayerClock> player() const { return m_player; }
    // Another player gets a new decoder; the same one keeps its pictures.
    void setPlayer(const std::shared_ptr<platform::PlayerClock>& player);

    // The video frame shown; none clears it.
    std::optional<QImage> frameImage() const;
    void setFrameImage(const std::optional<QImage>& frame);

    using Wait = platform::PictureWait;
    // The picture at the player's current time; none without a player, an item or a picture.
    // AtMostAFrame: the nearest picture held when it takes longer (PlayerVideoOutput::pictureToShowNow).
    std::optional<QImage> pictureForCurrentTime(Wait wait = Wait::UntilDecoded);
    // Shows the picture at the player's current time, waiting at most a frame, while the layer
    // has an area to show it in.
    void showPictureForCurrentTime();
    // Whether the picture last shown is the one for its time, not one standing in for it.
    bool showsExactPicture() const;
    // The decoder of the player's pictures (none without a player).
    std::shared_ptr<platform::PlayerVideoOutput> videoOutput() const { return m_videoOutput; }

protected:
    ZLCanvasPlayerLayer(const ZLCanvasPlayerLayer& other) = default;
    std::shared_ptr<platform::Layer> makeCopy() const override;

private:
    std::shared_ptr<platform::PlayerClock> m_player;
    std::shared_ptr<platform::PlayerVideoOutput> m_videoOutput;
};

class ZLCanvasLayer : public platform::Layer {
public:
    // No view layer, no synchronized layer; the player layer is made on first use.
    ZLCanvasLayer() = default;
    QString className() const override { return QStringLiteral("ZLCanvasLayer"); }

    // The canvas element's live layer. Storing it changes no tree: the next setPlayer moves it.
    std::shared_ptr<ZLLayer> viewLayer() const { return m_viewLayer; }
    void setViewLayer(const std::shared_ptr<ZLLayer>& layer) { m_viewLayer = layer; }

    // The synchronized layer made by the last setPlayer; none before.
    std::shared_ptr<platform::SynchronizedLayer> syncLayer() const { return m_syncLayer; }

    // Made on the first read (z position 0, added as a sublayer); the same layer afterwards.
    std::shared_ptr<ZLCanvasPlayerLayer> playerLayer();
    // Replaces the stored reference only.
    void setPlayerLayer(const std::shared_ptr<ZLCanvasPlayerLayer>& layer) { m_playerLayer = layer; }

    // Rebinds the tree to `player`: the view layer moves into a new synchronized layer that runs
    // on the player's clock, and the player layer shows the player over the canvas as every
    // view places the canvas video (qf_videoFrameOnCanvas: the whole canvas, also after the
    // canvas is resized); the zero rectangle without a video (no `videoSize`, or an empty one).
    // A null player changes nothing.
    void setPlayer(const std::shared_ptr<platform::PlayerClock>& player, const std::optional<QSizeF>& videoSize);
    // Keeps the player layer over the canvas's bounds.
    void layoutSublayers() override;

    // The video frame at the player's current time, while it has a player with an item; none
    // otherwise or when there is no picture there.
    std::optional<QImage> grabFrame();
    // The display's tick: the player layer shows the frame of the player's current time.
    void displayLinkTick();

    // The still of the canvas video (the layer's contents bitmap), none when there is none.
    std::optional<QImage> contents() const;
    void setContents(const std::optional<QImage>& image);

protected:
    // Copies (presentation copies) get none of the canvas layer's own fields.
    ZLCanvasLayer(const ZLCanvasLayer& other);
    std::shared_ptr<platform::Layer> makeCopy() const override;

private:
    void placePlayerLayer();

    std::shared_ptr<platform::SynchronizedLayer> m_syncLayer;
    std::shared_ptr<ZLLayer> m_viewLayer;
    std::shared_ptr<ZLCanvasPlayerLayer> m_playerLayer;
    bool m_hasVideo = false;
};
