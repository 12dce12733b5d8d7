/*
 * Runs a composition player on a host clock that the tests move by hand, and checks its times, its
 * notifications, its layer tree and the pixels it draws. Player time follows that clock, and the
 * player's observers run when checkTimes is called, so a test moves the clock first and reads the
 * state afterwards. The tests of control, tree and geometry use a Fixture that joins clock and
 * layer. The two drawing tests build a view instead, encode a short movie with ffmpeg and compare
 * rendered pixels with the colours due at that player time.
 */
#include "media/composition/QFAVComposition.h"
#include "media/player/QFAVCompositionPlayerLayer.h"
#include "media/player/QFAVCompositionPlayerView.h"

#include "platform/av/PlayerLayer.h"
#include "platform/layers/KeyframeAnimation.h"
#include "platform/layers/SynchronizedLayer.h"
#include "tests/media/MediaTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::Layer;
using platform::ManualHostClock;
using platform::MediaTime;

namespace {

// Both sources of an end report arrive at this one callback, so a single run to the end can raise
// the count by more than one.
class CountingDelegate : public QFAVCompositionPlayerDelegate {
public:
    void compositionPlayerDidPlayToEnd(QFAVCompositionPlayer&) override { ++ends; }
    int ends = 0;
};

struct Fixture {
    std::shared_ptr<ManualHostClock> host = std::make_shared<ManualHostClock>();
    // Members are initialised in the order they are declared, so host has to stay above layer,
    // whose initialiser passes it on.
    std::shared_ptr<QFAVCompositionPlayerLayer> layer = QFAVCompositionPlayerLayer::create(host);

    // Moves host time on and lets the player run its observers.
    void advance(int64_t milliseconds)
    {
        // The clock moves before checkTimes, which then sees the new time; the other way round the
        // observers would lag one step behind. There is no player before a composition is set or
        // after it is set to null, so the call is guarded and advance() also works on an empty
        // fixture.
        host->advanceMilliseconds(milliseconds);
        if (layer->player())
            layer->player()->checkTimes();
    }
    int64_t nowMs() const { return layer->currentTime().milliseconds(); }
};

// Takes a raw pointer because the question is often about a layer that has left the tree. The
// caller keeps that layer alive with its own shared pointer.
bool inTree(const std::shared_ptr<Layer>& root, const Layer* layer)
{
    return root->isAncestorOf(layer);
}

} // namespace

TEST(QFAVCompositionPlayerTest, PlaysFromZeroStopsAtTheEndAndTellsTheDelegateTwice)
{
    Fixture f;
    auto delegate = std::make_shared<CountingDelegate>();
    f.layer->setCompositionPlayerDelegate(delegate);
    // Setting a composition makes the player but does not start it, which the two checks below pin
    // down.
    f.layer->setComposition(QFAVComposition::compositionWith(mediatest::overlayOfSize(64, 48), 4.0));
    ASSERT_TRUE(f.layer->player());
    EXPECT_FALSE(f.layer->isPlaying());

    f.layer->play();
    EXPECT_TRUE(f.layer->isPlaying());
    EXPECT_EQ(f.layer->player()->rate(), 1.0);
    // At rate 1.0 host time and player time move alike: 1500 ms on the host clock bring the player
    // from 0 to 1500 ms.
    f.advance(1500);
    EXPECT_EQ(f.nowMs(), 1500);

    // A new rate waits for the next play().
    f.layer->setPlaybackRate(2.0f);
    EXPECT_EQ(f.layer->player()->rate(), 1.0);
    f.layer->pause();
    f.layer->play();
    EXPECT_EQ(f.layer->player()->rate(), 2.0);
    // The rate has to be back at 1 for the sums below: after the restart, 250 ms of host time must
    // give 250 ms of player time, where rate 2 would give 500.
    f.layer->setPlaybackRate(1.0f);
    f.layer->play();

    // 1500 + 3000 would be 4500 ms, past the 4-second end, so the time is held at 4000 and
    // playback stops by itself.
    f.advance(3000);
    EXPECT_EQ(f.nowMs(), 4000);
    EXPECT_FALSE(f.layer->isPlaying());
    // The boundary at the composition's duration and the item's end both report.
    EXPECT_EQ(delegate->ends, 2);
    // Host time goes on after the end, but a player that has stopped must not report its end
    // again.
    f.advance(500);
    EXPECT_EQ(delegate->ends, 2);

    // At the end, play starts again from zero; togglePlayPause pauses and resumes in place.
    f.layer->play();
    EXPECT_EQ(f.nowMs(), 0);
    // A position other than zero is needed here: at 250 ms a resume in place can be told from a
    // fresh start.
    f.advance(250);
    f.layer->togglePlayPause();
    EXPECT_FALSE(f.layer->isPlaying());
    f.layer->togglePlayPause();
    EXPECT_TRUE(f.layer->isPlaying());
    EXPECT_EQ(f.nowMs(), 250);

    // Unlike a pause, stop() also returns to zero, and togglePlayPause() can start playback again
    // from there.
    f.layer->stop();
    EXPECT_FALSE(f.layer->isPlaying());
    EXPECT_EQ(f.nowMs(), 0);
    f.layer->togglePlayPause();
    EXPECT_TRUE(f.layer->isPlaying());

    // The delegate is held weakly.
    delegate.reset();
    EXPECT_EQ(f.layer->compositionPlayerDelegate(), nullptr);
}

TEST(QFAVCompositionPlayerTest, SeeksAndSkipsLandWhereExpected)
{
    // Each row starts on a fixture of its own with a 20-second composition, seeks to fromMs, runs
    // the action and compares the time it ends at.
    struct Case {
        const char* name;
        int64_t fromMs;
        // Gets the whole layer, so that a row can also change the player before it skips.
        std::function<void(QFAVCompositionPlayerLayer&)> action;
        int64_t expectedMs;
    };
    // A skip is 10 seconds: 15000 goes back to 5000 and 3000 goes on to 13000, while 4000 - 10000
    // is held at 0. With a forward end time of 5 s the same skip from 3000 stops at 5000. 1.2345 s
    // is 1234.5 ms and is cut, not rounded, to 1234. Half of 20 s is 10000. Values that make no
    // usable time leave the position at 700.
    const Case cases[] = {
        {"skip back past zero", 4000, [](QFAVCompositionPlayerLayer& l) { l.skipBackward(); }, 0},
        {"skip back", 15000, [](QFAVCompositionPlayerLayer& l) { l.skipBackward(); }, 5000},
        {"skip forward without end time", 3000, [](QFAVCompositionPlayerLayer& l) { l.skipForward(); }, 13000},
        {"skip forward to the end time", 3000,
         [](QFAVCompositionPlayerLayer& l) {
             // Five units of one second each. The end time belongs to the player, so it can be set
             // only once the composition has made one.
             l.player()->setForwardPlaybackEndTime(MediaTime(5, 1));
             l.skipForward();
         },
         5000},
        {"seconds truncate to milliseconds", 0, [](QFAVCompositionPlayerLayer& l) { l.seekToTimeInSeconds(1.2345); }, 1234},
        {"not a number is ignored", 700, [](QFAVCompositionPlayerLayer& l) { l.seekToTimeInSeconds(std::nan("")); }, 700},
        {"too large is ignored", 700, [](QFAVCompositionPlayerLayer& l) { l.seekToTimeInSeconds(1e300); }, 700},
        {"half the duration", 0, [](QFAVCompositionPlayerLayer& l) { l.seekToDurationPercent(0.5); }, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // The composition comes before the seek, because without a player a seek has nothing to
        // move.
        f.layer->setComposition(QFAVComposition::compositionWith(mediatest::overlayOfSize(64, 48), 20.0));
        f.layer->seekToTime(MediaTime::fromMilliseconds(c.fromMs));
        c.action(*f.layer);
        EXPECT_EQ(f.nowMs(), c.expectedMs);
    }

    // Without a composition nothing moves and nothing fails.
    Fixture empty;
    // No player exists here, so each of these calls has to return without touching one, and the
    // current time reads as zero.
    empty.layer->seekToDurationPercent(0.5);
    empty.layer->skipForward();
    empty.layer->play();
    EXPECT_FALSE(empty.layer->isPlaying());
    EXPECT_EQ(empty.layer->currentTime(), MediaTime::zero());
}

TEST(QFAVCompositionPlayerTest, EachCompositionGetsANewPlayerAndSynchronizedLayer)
{
    Fixture f;
    auto firstOverlay = mediatest::overlayOfSize(64, 48);
    auto first = QFAVComposition::compositionWith(firstOverlay, 2.0);
    f.layer->setComposition(first);
    // Held by a shared pointer, so the old layer outlives its removal from the tree and the later
    // comparisons are never made against a reused address.
    const std::shared_ptr<platform::SynchronizedLayer> firstSync = f.layer->syncLayer();
    ASSERT_TRUE(firstSync);
    // The synchronized layer is the last sublayer, which puts the overlay above the video and the
    // canvas background.
    EXPECT_EQ(f.layer->containerLayer()->sublayers().back(), firstSync);
    EXPECT_EQ(firstOverlay->superlayer(), firstSync);
    EXPECT_TRUE(firstOverlay->masksToBounds());
    // Asserted rather than expected, since the next two lines dereference the actions.
    ASSERT_TRUE(firstOverlay->actions());
    EXPECT_TRUE(firstOverlay->actions()->contains("position"));
    EXPECT_TRUE(firstOverlay->actions()->contains("transform"));

    // The same composition again: its overlay moves into a second synchronized layer.
    const auto firstPlayer = f.layer->player();
    // Passing the composition already set is not taken as "no change": player and synchronized
    // layer are both rebuilt.
    f.layer->setComposition(first);
    const std::shared_ptr<platform::SynchronizedLayer> again = f.layer->syncLayer();
    EXPECT_NE(again, firstSync);
    EXPECT_NE(f.layer->player(), firstPlayer);
    // A layer has one superlayer at a time, so finding the overlay under the second synchronized
    // layer also shows that it left the first.
    EXPECT_EQ(firstOverlay->superlayer(), again);
    EXPECT_FALSE(inTree(f.layer, firstSync.get()));

    // A new overlay replaces the old one, which leaves the tree.
    auto secondOverlay = mediatest::overlayOfSize(32, 32);
    f.layer->setComposition(QFAVComposition::compositionWith(secondOverlay, 2.0));
    EXPECT_FALSE(inTree(f.layer, firstOverlay.get()));
    EXPECT_FALSE(inTree(f.layer, again.get()));
    EXPECT_EQ(secondOverlay->superlayer(), f.layer->syncLayer());

    // Without an overlay the last synchronized layer stays, empty.
    const auto lastSync = f.layer->syncLayer();
    auto bare = QFAVComposition::compositionWith(nullptr, 2.0);
    // Unlike the replacements above, this change keeps the synchronized layer. That its sublayer
    // count is zero shows that the previous overlay was still taken out.
    f.layer->setComposition(bare);
    EXPECT_EQ(f.layer->syncLayer(), lastSync);
    EXPECT_TRUE(inTree(f.layer, lastSync.get()));
    EXPECT_EQ(lastSync->sublayerCount(), 0u);

    // None: no player, no observers, nothing playing.
    f.layer->setPeriodicNotificationBlock(QFAVCompositionPlayerLayer::PeriodicNotificationBlock{MediaTime(1, 10), [](const MediaTime&) {}});
    // The observer is there as soon as the block is set on a player, before anything plays.
    EXPECT_TRUE(f.layer->hasPeriodicObserver());
    // Started on purpose, so that the isPlaying() check below shows that removing the composition
    // ends playback.
    f.layer->play();
    f.layer->setComposition(nullptr);
    EXPECT_EQ(f.layer->player(), nullptr);
    EXPECT_FALSE(f.layer->hasBoundaryObserver());
    EXPECT_FALSE(f.layer->hasPeriodicObserver());
    EXPECT_FALSE(f.layer->isPlaying());
    EXPECT_EQ(f.layer->currentTime(), MediaTime::zero());
}

TEST(QFAVCompositionPlayerTest, TheContainerFitsTheFrameIntoTheLayer)
{
    Fixture f;
    f.layer->setBounds(QRectF(0, 0, 400, 300));
    f.layer->setComposition(QFAVComposition::compositionWith(mediatest::overlayOfSize(800, 800), 1.0));
    // The container's geometry is worked out in layout, so a layout pass runs before anything is
    // read.
    f.layer->layoutIfNeeded();
    const auto container = f.layer->containerLayer();
    // The scale is the smaller of 400 / 800 = 0.5 and 300 / 800 = 0.375, so the whole frame stays
    // visible: 800 x 0.375 fills the height of 300 and leaves bars at the sides.
    EXPECT_EQ(container->transform(), QTransform::fromScale(0.375, 0.375));
    EXPECT_EQ(container->position(), QPointF(200, 150));
    // The bounds stay in frame pixels and only the transform scales. The layers inside can
    // therefore use frame coordinates whatever the size of the outer layer.
    EXPECT_EQ(container->bounds(), QRectF(0, 0, 800, 800));
    for (const std::shared_ptr<Layer>& layer : std::vector<std::shared_ptr<Layer>>{
             f.layer->playerLayer(), f.layer->canvasBackgroundLayer(), f.layer->composition()->animatedOverlay()}) {
        // Half of the 800 x 800 frame, in the container's coordinates and not in those of the
        // outer layer.
        EXPECT_EQ(layer->position(), QPointF(400, 400));
        EXPECT_EQ(layer->bounds(), QRectF(0, 0, 800, 800));
    }
    // The synchronized layer is given no size of its own; the overlay inside it carries the
    // bounds.
    EXPECT_EQ(f.layer->syncLayer()->bounds(), QRectF());
}

TEST(QFAVCompositionPlayerTest, PeriodicBlocksRunWhilePlaying)
{
    Fixture f;
    f.layer->setComposition(QFAVComposition::compositionWith(mediatest::overlayOfSize(64, 48), 10.0));
    std::vector<int64_t> times;
    f.layer->setPeriodicNotificationBlock(QFAVCompositionPlayerLayer::PeriodicNotificationBlock{
        MediaTime(1, 2), [&](const MediaTime& time) { times.push_back(time.milliseconds()); }});
    // The interval is 1/2 s, so 600 ms would be enough for a call if the player were running.
    // Paused, its time stays at zero.
    f.advance(600);
    EXPECT_TRUE(times.empty()); // paused
    f.layer->play();
    f.advance(200);
    f.advance(400);
    f.advance(600);
    // The steps bring the player to 200, 600 and 1200 ms. The 500 mark is passed in the second
    // step and the 1000 mark in the third, and the block gets the time at which the player was
    // checked, not the mark itself.
    EXPECT_EQ(times, (std::vector<int64_t>{600, 1200}));
    f.layer->setPeriodicNotificationBlock(std::nullopt);
    // This goes to 1800 ms, past the 1500 mark, so a block still installed would have been called.
    f.advance(600);
    EXPECT_EQ(times.size(), 2u);
}

TEST(QFAVCompositionPlayerTest, DrawsTheVideoUnderTheBackgroundUnderTheOverlayOnThePlayersClock)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("red.mov");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:r=10:d=2", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", movie});
    // A missing ffmpeg, a run over 60 seconds and a failed encode all end the test here, before
    // the movie is opened.
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    // A white 8 x 8 square that moves from x = 0 to x = 40 over two seconds of player time.
    auto overlay = mediatest::overlayOfSize(64, 48);
    auto square = std::make_shared<Layer>();
    // With the anchor in the top left corner, position is that corner, so the pixel ranges below
    // follow straight from it.
    square->setAnchorPoint(QPointF(0, 0));
    square->setBounds(QRectF(0, 0, 8, 8));
    square->setPosition(QPointF(0, 20));
    square->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
    overlay->addSublayer(square);
    platform::KeyframeAnimation move(QStringLiteral("position.x"));
    move.setValues({0.0, 40.0});
    move.setDuration(2.0);
    // The move counts from time zero of the player's clock, so x is 40 * t / 2: 0 at the start and
    // 20 after one second.
    move.setBeginTime(platform::KeyframeAnimation::kBeginTimeAtZero);
    square->addAnimation(move, QStringLiteral("move"));
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(movie));
    composition->setAnimatedOverlay(overlay);
    // This composition is put together by hand, so its length has to be set here to match the
    // movie.
    composition->setCmDuration(MediaTime(2, 1));

    auto host = std::make_shared<ManualHostClock>();
    QFAVCompositionPlayerView view(QRectF(0, 0, 128, 96), host);
    auto player = view.compositionPlayer();
    // The view hands out the same player at every call and ignores an attempt to set none.
    EXPECT_EQ(player, view.compositionPlayer());
    view.setCompositionPlayer(nullptr);
    EXPECT_EQ(view.compositionPlayer(), player);
    player->setComposition(composition);

    // H.264 with yuv420p is lossy and stores colour at reduced resolution, so a pixel may be off
    // by up to 39 per channel.
    auto near = [](QRgb pixel, QRgb expected) {
        return std::abs(qRed(pixel) - qRed(expected)) < 40 && std::abs(qGreen(pixel) - qGreen(expected)) < 40
            && std::abs(qBlue(pixel) - qBlue(expected)) < 40;
    };
    // Scaled by 2: the square is at (0..16, 40..56) at time zero, (40..56, 40..56) at one second.
    QImage frame = view.renderFrame();
    ASSERT_EQ(frame.size(), QSize(128, 96));
    // Three sample points: (8, 48) is the middle of the square at time zero, (48, 48) its middle
    // after one second, and (100, 10) lies outside its path and shows what is beneath.
    EXPECT_TRUE(near(frame.pixel(8, 48), qRgb(255, 255, 255))) << std::hex << frame.pixel(8, 48);
    EXPECT_TRUE(near(frame.pixel(48, 48), qRgb(255, 0, 0))) << std::hex << frame.pixel(48, 48);
    EXPECT_TRUE(near(frame.pixel(100, 10), qRgb(255, 0, 0))) << std::hex << frame.pixel(100, 10);

    player->play();
    // No checkTimes() is needed: the frame is drawn for the time the clock gives when it is
    // rendered.
    host->advanceMilliseconds(1000);
    frame = view.renderFrame();
    EXPECT_TRUE(near(frame.pixel(8, 48), qRgb(255, 0, 0))) << std::hex << frame.pixel(8, 48);
    EXPECT_TRUE(near(frame.pixel(48, 48), qRgb(255, 255, 255))) << std::hex << frame.pixel(48, 48);

    // An opaque background hides the video, not the overlay.
    player->setCanvasBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::blue)));
    // The clock has not moved since the last frame, so the square is where it was and only the
    // background differs.
    frame = view.renderFrame();
    EXPECT_TRUE(near(frame.pixel(100, 10), qRgb(0, 0, 255))) << std::hex << frame.pixel(100, 10);
    EXPECT_TRUE(near(frame.pixel(48, 48), qRgb(255, 255, 255))) << std::hex << frame.pixel(48, 48);
    player->setCanvasBackgroundColor(std::nullopt);
    frame = view.renderFrame();
    EXPECT_TRUE(near(frame.pixel(100, 10), qRgb(255, 0, 0))) << std::hex << frame.pixel(100, 10);
}

// Drawn for the screen, a frame never waits on the video's decode: after a seek it shows the
// picture held (the one before the seek) while the one for the new time is decoded, says so, and
// shows the new one at a later frame; drawn for an export, it waits for the exact picture.
TEST(QFAVCompositionPlayerTest, AFrameForTheScreenShowsThePictureHeldUntilTheNewOneIsDecoded)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("red-then-blue.mp4");
    QProcess ffmpeg;
    // The filter joins one second of red and one of blue, so the colour tells which side of 1.0 s
    // a picture comes from.
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                            "color=c=red:s=64x48:r=10:d=1[a];color=c=blue:s=64x48:r=10:d=1[b];[a][b]concat=n=2:v=1", "-c:v",
                            "libx264", "-pix_fmt", "yuv420p", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(movie));
    composition->setCmDuration(MediaTime(2, 1));
    auto host = std::make_shared<ManualHostClock>();
    QFAVCompositionPlayerView view(QRectF(0, 0, 64, 48), host);
    auto player = std::static_pointer_cast<QFAVCompositionPlayerLayer>(view.compositionPlayer());
    player->setComposition(composition);
    const auto isRed = [](const QImage& frame) { return qRed(frame.pixel(32, 24)) > 200 && qBlue(frame.pixel(32, 24)) < 60; };
    const auto isBlue = [](const QImage& frame) { return qBlue(frame.pixel(32, 24)) > 200 && qRed(frame.pixel(32, 24)) < 60; };

    // This draw waits for its picture, and it also leaves a red one in hand, which the first pass
    // below expects to see standing in for blue.
    ASSERT_TRUE(isRed(view.renderFrame()));
    // The times change sides at each pass: blue, red, blue. The picture held at the start of a
    // pass thus has the other colour and cannot be mistaken for the new one.
    for (const double seconds : {1.5, 0.5, 1.2}) {
        SCOPED_TRACE(seconds);
        player->seekToTimeInSeconds(seconds);
        const bool wantBlue = seconds >= 1.0;
        bool exact = false;
        // Runs again and again while events are pumped, drawing one frame per call. A frame that
        // is not exact must show the old colour; the wait ends at the first exact frame with the
        // new colour, and an exact frame with the wrong one keeps it waiting until the time limit.
        const auto drawn = [&] {
            const QImage frame = view.renderFrame(1, platform::PictureWait::AtMostAFrame);
            // Asked after the draw, as the answer belongs to the frame just rendered.
            exact = view.showsExactVideoPicture();
            if (!exact)
                EXPECT_TRUE(wantBlue ? isRed(frame) : isBlue(frame)) << "the picture held stands in";
            return exact && (wantBlue ? isBlue(frame) : isRed(frame));
        };
        EXPECT_TRUE(testsupport::pumpEventsUntil(drawn, 60000)) << "the new picture shows once decoded";
        // Frames for an export wait for the exact picture.
        player->seekToTimeInSeconds(wantBlue ? 0.3 : 1.7);
        // The seek went to the other colour, so a draw that did not wait would still show the held
        // picture and fail.
        EXPECT_TRUE(wantBlue ? isRed(view.renderFrame()) : isBlue(view.renderFrame()));
        player->seekToTimeInSeconds(seconds);
        // Returning to this pass's own time also leaves its colour as the held picture that the
        // next pass starts from.
        EXPECT_TRUE(wantBlue ? isBlue(view.renderFrame()) : isRed(view.renderFrame()));
    }
}
