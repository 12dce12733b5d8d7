// The canvas layer: its player layer, the synchronized layer that each player makes, and the
// element animations that run on the player's clock inside it.
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"
#include "tests/kit/canvas/ZLLayerTestSupport.h"

namespace {

using layertest::LayerFixture;

// The item is made from a duration alone, 240000 ms, so the player has a current item but no video
// to take frames from. Its clock reads the host passed in, so a test that keeps the host decides
// how far time moves while the player runs.
std::shared_ptr<platform::PlayerClock> playerWithItem(const std::shared_ptr<const platform::HostTimeSource>& host)
{
    auto player = std::make_shared<platform::PlayerClock>(host);
    player->replaceItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(240000)));
    return player;
}

TEST(ZLCanvasLayerTest, ThePlayerLayerIsMadeOnceOnFirstUse)
{
    auto layer = std::make_shared<ZLCanvasLayer>();
    // These checks come before the first playerLayer() call, because that call makes the layer and
    // adds it as a sublayer; made any later, the count would be 1 instead of 0.
    EXPECT_EQ(layer->viewLayer(), nullptr);
    EXPECT_EQ(layer->syncLayer(), nullptr);
    EXPECT_EQ(layer->sublayerCount(), 0u);
    EXPECT_EQ(layer->grabFrame(), std::nullopt) << "no player yet";
    const std::shared_ptr<ZLCanvasPlayerLayer> player = layer->playerLayer();
    ASSERT_TRUE(player);
    EXPECT_EQ(player->zPosition(), 0.0);
    EXPECT_EQ(player->contentsGravity(), platform::ContentsGravity::Resize);
    EXPECT_EQ(layer->sublayers(), std::vector<std::shared_ptr<platform::Layer>>{player});
    // A second call returns the same object, so callers may ask for the player layer again without
    // adding another sublayer.
    EXPECT_EQ(layer->playerLayer(), player);
}

TEST(ZLCanvasLayerTest, EachPlayerGetsANewSynchronizedLayerHoldingTheViewLayer)
{
    LayerFixture fx;
    const std::shared_ptr<ZLCanvasLayer> canvasLayer = fx.canvas()->canvasLayer();
    ASSERT_EQ(canvasLayer->viewLayer(), fx.canvas()->viewLayer());
    EXPECT_EQ(fx.canvas()->viewLayer()->superlayer(), nullptr) << "nothing is attached before the first player";

    auto host = std::make_shared<platform::ManualHostClock>();
    // The second argument is the size of the video. With none given, the synchronized layer is
    // still made, but the player layer gets an empty frame.
    canvasLayer->setPlayer(playerWithItem(host), std::nullopt);
    const auto first = canvasLayer->syncLayer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->zPosition(), 1000.0);
    EXPECT_EQ(canvasLayer->playerLayer()->frame(), QRectF(0, 0, 0, 0)) << "no video: the player layer shows nothing";

    // Both players share one host clock, yet the second still gets a synchronized layer of its
    // own. The view layer moves across to it, and the first one ends up with neither a superlayer
    // nor sublayers.
    const auto player = playerWithItem(host);
    canvasLayer->setPlayer(player, QSizeF(1080, 1920));
    const auto second = canvasLayer->syncLayer();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(first->superlayer(), nullptr);
    EXPECT_EQ(first->sublayerCount(), 0u);
    EXPECT_EQ(fx.canvas()->viewLayer()->superlayer(), second);
    // The order matters here: the player layer comes first and the synchronized layer after it,
    // matching their z positions of 0 and 1000, so elements are drawn over the video.
    EXPECT_EQ(canvasLayer->sublayers(), (std::vector<std::shared_ptr<platform::Layer>>{canvasLayer->playerLayer(), second}));
    EXPECT_EQ(canvasLayer->playerLayer()->player(), player);
    // The video covers the canvas, whatever its own size, and goes on covering it when the
    // canvas is resized.
    EXPECT_EQ(canvasLayer->playerLayer()->frame(), QRectF(QPointF(0, 0), fx.canvas()->size()));
    fx.canvas()->setSize(QSizeF(300, 200));
    // The player layer follows the canvas through layout, so layout is run by hand before the
    // frame is read.
    canvasLayer->layoutIfNeeded();
    EXPECT_EQ(canvasLayer->playerLayer()->frame(), QRectF(0, 0, 300, 200));

    // A size passed along with a null player is ignored too.
    canvasLayer->setPlayer(nullptr, QSizeF(10, 10));
    EXPECT_EQ(canvasLayer->syncLayer(), second) << "no player: nothing changes";
}

TEST(ZLCanvasLayerTest, ElementAnimationsRunOnThePlayersTime)
{
    LayerFixture fx;
    auto element = fx.addPlaced(ZLElement::create(), QStringLiteral("E"), QPointF(100, 100), QSizeF(10, 10));
    fx.selectAnimation();
    ZLElementKeyframes::setXScaleAtTimeInMS(*element, 4.0, 2000, false);
    // The keyframe was set straight on the model, so the old animations are dropped and the
    // selected one is applied again to build it from the new key.
    element->viewLayer()->removeAllAnimations();
    element->viewLayer()->applySelectedZLAnimation();

    auto host = std::make_shared<platform::ManualHostClock>();
    const auto player = playerWithItem(host);
    fx.canvas()->canvasLayer()->setPlayer(player, std::nullopt);
    // A lambda rather than a stored value, because each call must take the presentation value
    // afresh at the current layer time.
    const auto xScale = [&] {
        return element->viewLayer()->xScaleLayer()->presentationValues(platform::LayerTime::now()).transform.m11();
    };
    // The last step goes back from 2000 to 1000 ms, so the value has to follow the player's time
    // in both directions. The expected scale comes from the model's own interpolation, which ties
    // the layer and the model together.
    for (const int64_t ms : {0, 500, 2000, 1000}) {
        player->seekToMilliseconds(ms);
        EXPECT_NEAR(xScale(), ZLElementKeyframes::scaleAtTimeInMS(*element, int32_t(ms)).x(), 1e-6) << ms << " ms";
    }
    // The loop leaves the player at 1000 ms. Without this seek, 1500 ms of playing would end at
    // 2500 ms rather than at the 1500 ms compared below.
    player->seekToMilliseconds(0);
    player->setRate(1.0);
    host->advanceMilliseconds(1500);
    EXPECT_NEAR(xScale(), ZLElementKeyframes::scaleAtTimeInMS(*element, 1500).x(), 1e-6) << "playing moves the animations";
}

TEST(ZLCanvasLayerTest, StillsAndFrames)
{
    auto layer = std::make_shared<ZLCanvasLayer>();
    QImage still(4, 3, QImage::Format_ARGB32);
    still.fill(Qt::red);
    layer->setContents(still);
    ASSERT_TRUE(layer->contents());
    EXPECT_EQ(layer->contents()->size(), QSize(4, 3));
    layer->setContents(std::nullopt);
    EXPECT_EQ(layer->contents(), std::nullopt);

    auto host = std::make_shared<platform::ManualHostClock>();
    const auto player = playerWithItem(host);
    // A video size is passed although the item has no video: the size sets the layout only, and
    // grabFrame() still finds nothing.
    layer->setPlayer(player, QSizeF(4, 3));
    EXPECT_EQ(layer->grabFrame(), std::nullopt) << "an item without a video has no frame";
    layer->displayLinkTick();
    EXPECT_EQ(layer->playerLayer()->frameImage(), std::nullopt);
    layer->playerLayer()->setFrameImage(still);
    EXPECT_EQ(layer->grabFrame(), std::nullopt) << "frames come from the video, not from what the layer shows";
    // The player stays set and loses only its item, which is a different case from having no
    // player at all.
    player->replaceItem(std::nullopt);
    EXPECT_EQ(layer->grabFrame(), std::nullopt) << "no current item";
}

TEST(ZLCanvasLayerTest, ACopyHasNoneOfTheCanvasLayersOwnFields)
{
    LayerFixture fx;
    const std::shared_ptr<ZLCanvasLayer> canvasLayer = fx.canvas()->canvasLayer();
    canvasLayer->setPlayer(playerWithItem(std::make_shared<platform::ManualHostClock>()), QSizeF(10, 10));
    const auto copy = std::dynamic_pointer_cast<ZLCanvasLayer>(canvasLayer->presentation(platform::LayerTime::now()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->viewLayer(), nullptr);
    // The copied tree has as many sublayers as the original, but the copy's own fields stay null.
    // Code working on a presentation copy cannot reach the synchronized layer or the view layer
    // through these accessors.
    EXPECT_EQ(copy->syncLayer(), nullptr);
    EXPECT_EQ(copy->bounds(), canvasLayer->bounds());
    EXPECT_EQ(copy->sublayerCount(), canvasLayer->sublayerCount()) << "the platform copies the tree";
}

} // namespace
