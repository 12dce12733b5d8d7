#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/ZLCanvasLayer.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/av/PlayerClock.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/assets/CompositionTestDocument.h"
#include "tests/support/MediaTimeTestSupport.h"
#include "tests/kit/canvas/CanvasVideoTicks.h"
#include "tests/support/TestSupport.h"

#include <QColor>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaType;
using compositiontest::CompositionDocument;

namespace {

// "duration@start" in ms of each piece of the track, empty stretches left out.
QStringList layout(const platform::AssetTrack& track)
{
    QStringList pieces;
    for (const auto& piece : track.pieces())
        pieces << QStringLiteral("%1@%2").arg(piece.source.duration.milliseconds()).arg(piece.destinationStart.milliseconds());
    return pieces;
}

class ZLCompositionManagerTest : public ::testing::Test {
protected:
    // A 2 s 64x48 movie with sound, and the same movie turned a quarter.
    static void SetUpTestSuite()
    {
        s_directory = new QTemporaryDir;
        s_movie = s_directory->filePath("clip.mov");
        s_turned = s_directory->filePath("turned.mov");
        s_colours = s_directory->filePath("colours.mov");
        QString graph;
        for (int i = 0; i < 4; ++i)
            graph += QStringLiteral("color=c=0x%1:s=64x48:r=10:d=0.5[v%2];").arg(kColours[i].name().mid(1)).arg(i);
        graph += "[v0][v1][v2][v3]concat=n=4:v=1:a=0[v]";
        s_ready = ffmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=2", "-f", "lavfi", "-i", "sine=d=2", "-c:v",
                          "libx264", "-c:a", "pcm_s16le", "-shortest", s_movie})
            && ffmpeg({"-i", s_movie, "-c", "copy", "-metadata:s:v:0", "rotate=90", s_turned})
            && ffmpeg({"-filter_complex", graph, "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "5", "-map", "[v]", s_colours});
    }
    static void TearDownTestSuite()
    {
        delete s_directory;
        s_directory = nullptr;
    }
    static bool ffmpeg(const QStringList& arguments)
    {
        QProcess process;
        process.start("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y"} + arguments);
        return process.waitForFinished(60000) && process.exitCode() == 0;
    }
    void SetUp() override { ASSERT_TRUE(s_ready) << "ffmpeg could not make the test movies"; }

    // Puts a working copy of the movie into the project's asset manager under a fresh identifier
    // and names it as the canvas video (removing the video later deletes that copy).
    static void useMovie(CompositionDocument& document, const QString& movie)
    {
        const QString identifier = platform::newUuidString() + ".mov";
        const QString path = s_directory->filePath(identifier);
        ASSERT_TRUE(QFile::copy(movie, path));
        document.m_project->videoManager()->addAsset(
            std::make_shared<Asset>(identifier, path, platform::MediaAsset::open(path)));
        document.m_project->canvas()->setVideoIdentifier(identifier);
    }

    static inline QTemporaryDir* s_directory = nullptr;
    static inline QString s_movie;
    static inline QString s_turned;
    // Red, green, blue and white for half a second each, at 10 fps, a key frame every 5 frames.
    static inline QString s_colours;
    static inline const QColor kColours[] = {QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255), QColor(255, 255, 255)};
    static inline bool s_ready = false;
};

} // namespace

TEST_F(ZLCompositionManagerTest, WithoutAVideoTheClockIsABlankTrackOfFourMinutes)
{
    const auto document = CompositionDocument::make();
    ZLCompositionManager& manager = *document->m_composition;
    const QSizeF canvasSize = document->m_project->canvas()->size();

    ASSERT_EQ(manager.composition()->tracks().size(), 1u);
    const auto& track = *manager.composition()->tracks().front();
    EXPECT_EQ(track.mediaType(), MediaType::Video);
    EXPECT_EQ(track.timeRange().duration, ms(240000));
    EXPECT_EQ(layout(track), QStringList({"4000@236000"}));   // one copy of the blank clip at the end
    EXPECT_EQ(manager.muteComposition()->duration(), ms(240000));
    EXPECT_EQ(manager.timingPlayer()->currentItem()->duration, ms(240000));
    EXPECT_EQ(manager.videoDuration(), MediaTime::zero());
    EXPECT_EQ(manager.videoSize(), std::nullopt);
    EXPECT_EQ(document->m_project->canvas()->size(), canvasSize);
    EXPECT_EQ(document->m_project->canvas()->videoThumbnail(), std::nullopt);
}

TEST_F(ZLCompositionManagerTest, ACanvasVideoIsFilledUpWithBlankCopiesAndPlaysItsSoundOnce)
{
    const auto document = CompositionDocument::make();
    useMovie(*document, s_movie);
    ZLCompositionManager& manager = *document->m_composition;

    const auto composition = manager.composition();
    const auto video = composition->tracksWithMediaType(MediaType::Video);
    const auto audio = composition->tracksWithMediaType(MediaType::Audio);
    ASSERT_EQ(video.size(), 1u);
    ASSERT_EQ(audio.size(), 1u);
    const QStringList pieces = layout(*video.front());
    ASSERT_GE(pieces.size(), 3);
    EXPECT_EQ(pieces.front(), "2000@0");
    EXPECT_EQ(pieces[1], "4000@2000");
    EXPECT_EQ(pieces.back(), "2000@238000");   // the last copy is cut at the end
    EXPECT_EQ(video.front()->timeRange().duration, ms(240000));
    EXPECT_EQ(layout(*audio.front()), QStringList({"2000@0"}));
    EXPECT_TRUE(manager.muteComposition()->tracksWithMediaType(MediaType::Audio).empty());
    EXPECT_EQ(manager.videoDuration(), ms(2000));
    EXPECT_EQ(document->m_project->canvas()->size(), QSizeF(64, 48));
    ASSERT_TRUE(document->m_project->canvas()->videoThumbnail());
    EXPECT_EQ(document->m_project->canvas()->videoThumbnail()->size(), QSize(64, 48));

    // Removing the video returns to the blank clock; the canvas keeps its size.
    document->m_project->canvas()->setVideoIdentifier(std::nullopt);
    EXPECT_EQ(manager.composition()->tracks().size(), 1u);
    EXPECT_EQ(manager.videoDuration(), MediaTime::zero());
    EXPECT_EQ(document->m_project->canvas()->size(), QSizeF(64, 48));
    EXPECT_EQ(document->m_project->canvas()->videoThumbnail(), std::nullopt);
}

TEST_F(ZLCompositionManagerTest, ATurnedVideoGivesTheUprightCanvasSize)
{
    const auto document = CompositionDocument::make();
    useMovie(*document, s_turned);
    EXPECT_EQ(document->m_composition->videoSize(), QSizeF(48, 64));
    EXPECT_EQ(document->m_project->canvas()->size(), QSizeF(48, 64));
}

// An opened project's canvas keeps the size it was saved with, which may differ from its
// video's: whether the video is known when the document is set up or is read after, it plays
// and shows its picture, and only choosing a video sizes the canvas to it.
TEST_F(ZLCompositionManagerTest, AVideoReadAtOpenLeavesTheCanvasAtItsStoredSize)
{
    for (const bool knownAtSetUp : {true, false}) {
        SCOPED_TRACE(knownAtSetUp ? "the video known at set-up" : "the video read after set-up");
        const QString identifier = platform::newUuidString() + ".mov";
        const QString path = s_directory->filePath(identifier);
        ASSERT_TRUE(QFile::copy(s_movie, path));
        const auto document = CompositionDocument::make(platform::SystemHostClock::shared(), [&](ZLProject& project) {
            if (knownAtSetUp)
                project.videoManager()->addAsset(std::make_shared<Asset>(identifier, path, platform::MediaAsset::open(path)));
            // As the package reader leaves it: the canvas names the video and has its stored size.
            project.canvas()->setVideoIdentifier(identifier);
            project.canvas()->setSize(QSizeF(1, 30));
        });
        if (!knownAtSetUp)
            document->m_project->videoManager()->addAsset(std::make_shared<Asset>(identifier, path, platform::MediaAsset::open(path)));
        testsupport::pumpEvents();   // the asset manager tells the project of the video on the main thread

        ZLCompositionManager& manager = *document->m_composition;
        EXPECT_EQ(manager.videoSize(), QSizeF(64, 48));
        EXPECT_EQ(manager.composition()->tracksWithMediaType(MediaType::Audio).size(), 1u);
        EXPECT_TRUE(document->m_project->canvas()->videoThumbnail());
        EXPECT_EQ(document->m_project->canvas()->size(), QSizeF(1, 30));
    }
}

TEST_F(ZLCompositionManagerTest, LiveRecordingPlaysTheMuteCopyAndSeeksToThePlayhead)
{
    const auto document = CompositionDocument::make();
    useMovie(*document, s_movie);
    ZLCompositionManager& manager = *document->m_composition;
    document->m_timeManager->setPlayheadPositionInMS(1500);

    const auto hasSound = [&] {
        return !manager.timingPlayer()->currentItem()->asset->tracksWithMediaType(MediaType::Audio).empty();
    };
    EXPECT_TRUE(hasSound());
    manager.liveRecordDidChangeState(ZLLiveRecordState::Armed, ZLLiveRecordState::Off);
    EXPECT_FALSE(hasSound());
    EXPECT_EQ(manager.timingPlayer()->currentTime(), ms(1500));
    manager.liveRecordDidChangeState(ZLLiveRecordState::Recording, ZLLiveRecordState::Armed);
    EXPECT_FALSE(hasSound());
    manager.liveRecordDidChangeState(ZLLiveRecordState::Off, ZLLiveRecordState::Recording);
    EXPECT_TRUE(hasSound());

    // Selecting no animation seeks the clock to 0 and leaves the playhead where it was.
    manager.animationManagerDidSelectAnimation(*document->m_project->animationsManager(), nullptr);
    EXPECT_EQ(manager.timingPlayer()->currentTime(), MediaTime::zero());
    EXPECT_EQ(document->m_timeManager->playheadPositionInMS(), 1500);
}

// Arming the recorder, its end and a change of the canvas video give the clock a new item while
// playback may run: playback goes on from where it was, not from the start.
TEST_F(ZLCompositionManagerTest, ANewClockItemDuringPlaybackKeepsThePlaybackTime)
{
    const auto host = std::make_shared<platform::ManualHostClock>();
    const auto document = CompositionDocument::make(host);
    useMovie(*document, s_movie);
    ZLProjectTimeManager& time = *document->m_timeManager;
    const std::shared_ptr<platform::PlayerClock> clock = document->m_composition->timingPlayer();
    time.setTimingPlayer(clock);
    time.setPlayheadPositionInMS(300);
    time.setPlayback(true);

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"armed", [&] { document->m_liveRecorder->setRecordState(ZLLiveRecordState::Armed); }},
        {"disarmed", [&] { document->m_liveRecorder->setRecordState(ZLLiveRecordState::Off); }},
        {"video removed", [&] { document->m_project->canvas()->setVideoIdentifier(std::nullopt); }},
        {"video chosen", [&] { useMovie(*document, s_colours); }},
    };
    int32_t expected = 300;
    for (const Step& step : steps) {
        host->advanceMilliseconds(400);
        expected += 400;
        ASSERT_EQ(time.playheadPositionInMS(), expected) << step.name;
        step.change();
        EXPECT_EQ(time.playheadPositionInMS(), expected) << "playing on once " << step.name;
        EXPECT_EQ(clock->rate(), 1.0) << step.name;
    }
    // Stopped, the clock goes back to the playhead stored before playback.
    time.setPlayback(false);
    EXPECT_EQ(clock->currentTime(), ms(300));
}

TEST_F(ZLCompositionManagerTest, ABlankTrackIsAnEmptyEditThenOneClipEndingAtItsLength)
{
    const auto composition = platform::TrackedAsset::makeComposition();
    const auto video = ZLBlankTracks::addBlankVideoTrackWithDuration(*composition, 5000);
    const auto audio = ZLBlankTracks::addBlankAudioTrackWithDuration(*composition, 5000);
    EXPECT_EQ(layout(*video), QStringList({"4000@1000"}));
    EXPECT_EQ(layout(*audio), QStringList({"4000@1000"}));
    // A track shorter than the clip takes the clip's beginning.
    const auto shortTrack = ZLBlankTracks::addBlankVideoTrackWithDuration(*composition, 1500);
    EXPECT_EQ(layout(*shortTrack), QStringList({"1500@0"}));
}

TEST_F(ZLCompositionManagerTest, TheCanvasShowsTheVideoFrameOfTheClockTimeWhilePlayingAndAfterSeeks)
{
    const auto host = std::make_shared<platform::ManualHostClock>();
    const auto document = CompositionDocument::make(host);
    useMovie(*document, s_colours);
    const std::shared_ptr<platform::PlayerClock> clock = document->m_composition->timingPlayer();
    const std::shared_ptr<ZLCanvasLayer> canvasLayer = document->m_project->canvas()->canvasLayer();
    ASSERT_TRUE(canvasLayer);

    // What the canvas shows after the display's tick, read from its drawn pixels.
    const auto shownAt = [&](const char* when) {
        testsupport::tickUntilTheExactPictureShows(*canvasLayer);
        const QImage drawn = canvasLayer->playerLayer()->renderToImage();
        EXPECT_EQ(drawn.size(), QSize(64, 48)) << when;
        return drawn.isNull() ? QColor() : drawn.pixelColor(32, 24);
    };
    const auto expectColour = [&](const char* when) {
        const double seconds = clock->currentTime().seconds();
        const QColor expected = seconds < 2.0 ? kColours[std::min(3, int(seconds / 0.5))] : QColor(0, 0, 0);
        const QColor shown = shownAt(when);
        EXPECT_LE(std::abs(shown.red() - expected.red()) + std::abs(shown.green() - expected.green())
                      + std::abs(shown.blue() - expected.blue()),
                  48)
            << when << " at " << seconds << " s: " << shown.name().toStdString();
        const std::optional<QImage> grabbed = canvasLayer->grabFrame();
        ASSERT_TRUE(grabbed) << when;
        EXPECT_EQ(grabbed->pixelColor(32, 24).name(), canvasLayer->playerLayer()->frameImage()->pixelColor(32, 24).name());
    };

    expectColour("the first frame");
    for (int64_t at : {1250, 300, 1800, 700, 2600}) {
        clock->seek(ms(at)); // a playhead drag or a skim
        expectColour("after a seek");
    }

    clock->seek(ms(120));
    clock->setRate(1.0);
    for (int tick = 0; tick < 12; ++tick) {
        host->advanceMilliseconds(150);
        testsupport::pumpEvents();
        expectColour("playing");
    }
    clock->setRate(0.0);
    clock->seek(ms(880));
    expectColour("stopped and sought back");
}
