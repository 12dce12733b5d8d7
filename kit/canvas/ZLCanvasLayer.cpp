/*
 * Ties the canvas to a player: one layer shows the decoded video pictures, another holds the
 * element tree under the player's clock. Setting a player binds the video layer first, then wraps
 * the stored view layer in a fresh synchronized layer, so the view layer has to be stored before
 * that call. Afterwards each display tick pulls a picture into the video layer, while layout only
 * refits its frame. Grabbing a frame takes the same decoding path but waits for the picture.
 */
#include "kit/canvas/ZLCanvasLayer.h"

#include "kit/canvas/ZLLayer.h"
#include "media/composition/QFVideoPlacement.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerClockTimeSource.h"
#include "platform/av/PlayerVideoOutput.h"

namespace {

// Distinct z positions keep the elements above the video, whatever order the two sublayers are
// added in.
constexpr double kPlayerLayerZPosition = 0.0;
constexpr double kSyncLayerZPosition = 1000.0;

} // namespace

// ---- ZLCanvasPlayerLayer --------------------------------------------------------------------------

ZLCanvasPlayerLayer::ZLCanvasPlayerLayer() { setContentsGravity(platform::ContentsGravity::Resize); }

std::shared_ptr<platform::Layer> ZLCanvasPlayerLayer::makeCopy() const
{
    return std::shared_ptr<platform::Layer>(new ZLCanvasPlayerLayer(*this));
}

std::optional<QImage> ZLCanvasPlayerLayer::frameImage() const
{
    const QImage frame = Layer::contents();
    if (frame.isNull())
        return std::nullopt;
    return frame;
}

void ZLCanvasPlayerLayer::setFrameImage(const std::optional<QImage>& frame) { Layer::setContents(frame.value_or(QImage())); }

void ZLCanvasPlayerLayer::setPlayer(const std::shared_ptr<platform::PlayerClock>& player)
{
    if (player == m_player)
        return;
    m_player = player;
    // The output is bound to one player, so it is replaced together with it; a null player drops
    // both.
    m_videoOutput = player ? std::make_shared<platform::PlayerVideoOutput>(player) : nullptr;
    stampChange(); // copies take both
}

std::optional<QImage> ZLCanvasPlayerLayer::pictureForCurrentTime(Wait wait)
{
    if (!m_player || !m_videoOutput || !m_player->currentItem())
        return std::nullopt;
    const QImage picture = m_videoOutput->pictureForCurrentTime(wait);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

void ZLCanvasPlayerLayer::showPictureForCurrentTime()
{
    // Without a canvas video the layer has no area: nothing is decoded for it.
    if (bounds().isEmpty())
        return;
    // The display never waits on a decode: a picture not decoded within a frame's time shows at
    // a later tick, the nearest one held standing in until then.
    setFrameImage(pictureForCurrentTime(Wait::AtMostAFrame));
}

// With no output nothing can be standing in, so the answer is true.
bool ZLCanvasPlayerLayer::showsExactPicture() const { return !m_videoOutput || m_videoOutput->shownPictureIsExact(); }

// ---- ZLCanvasLayer --------------------------------------------------------------------------------

ZLCanvasLayer::ZLCanvasLayer(const ZLCanvasLayer& other)
    : platform::Layer(other)
{
}

std::shared_ptr<platform::Layer> ZLCanvasLayer::makeCopy() const { return std::shared_ptr<platform::Layer>(new ZLCanvasLayer(*this)); }

std::shared_ptr<ZLCanvasPlayerLayer> ZLCanvasLayer::playerLayer()
{
    // The pointer is tested rather than the tree, so a layer put in through setPlayerLayer is
    // returned as it is and not added here.
    if (!m_playerLayer) {
        auto layer = std::make_shared<ZLCanvasPlayerLayer>();
        layer->setZPosition(kPlayerLayerZPosition);
        addSublayer(layer);
        m_playerLayer = layer;
    }
    return m_playerLayer;
}

void ZLCanvasLayer::setPlayer(const std::shared_ptr<platform::PlayerClock>& player, const std::optional<QSizeF>& videoSize)
{
    if (!player)
        return;
    // The view layer leaves the old synchronized layer before that one is dropped; m_viewLayer
    // keeps it alive until it is added to the new one.
    if (m_viewLayer)
        m_viewLayer->removeFromSuperlayer();
    if (m_syncLayer) {
        m_syncLayer->removeFromSuperlayer();
        m_syncLayer.reset();
    }
    const std::shared_ptr<ZLCanvasPlayerLayer> shown = playerLayer();
    shown->setPlayer(player);
    // The size only decides whether there is a video; 1920 x 0 counts as empty, which gives the
    // player layer a zero frame, and its ticks then decode nothing.
    m_hasVideo = videoSize.has_value() && !videoSize->isEmpty();
    placePlayerLayer();

    auto syncLayer = std::make_shared<platform::SynchronizedLayer>(std::make_shared<platform::PlayerClockTimeSource>(player));
    syncLayer->setZPosition(kSyncLayerZPosition);
    if (m_viewLayer)
        syncLayer->addSublayer(m_viewLayer);
    addSublayer(syncLayer);
    m_syncLayer = std::move(syncLayer);
}

void ZLCanvasLayer::layoutSublayers()
{
    platform::Layer::layoutSublayers();
    placePlayerLayer();
}

void ZLCanvasLayer::placePlayerLayer()
{
    // The player's pictures are upright already; they are stretched over the frame that every
    // view of the canvas gives the video.
    if (m_playerLayer)
        m_playerLayer->setFrame(m_hasVideo ? qf_videoFrameOnCanvas(bounds().size()) : QRectF());
}

std::optional<QImage> ZLCanvasLayer::grabFrame()
{
    // The default wait lasts until the picture is decoded. Reading through playerLayer() may
    // create the layer, which without a player answers none.
    return playerLayer()->pictureForCurrentTime();
}

void ZLCanvasLayer::displayLinkTick()
{
    // Tests the member instead of calling playerLayer(), so a tick never creates the layer.
    if (m_playerLayer)
        m_playerLayer->showPictureForCurrentTime();
}

std::optional<QImage> ZLCanvasLayer::contents() const
{
    const QImage still = Layer::contents();
    if (still.isNull())
        return std::nullopt;
    return still;
}

void ZLCanvasLayer::setContents(const std::optional<QImage>& image) { Layer::setContents(image.value_or(QImage())); }
