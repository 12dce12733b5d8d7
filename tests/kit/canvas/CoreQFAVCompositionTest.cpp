// The canvas composition of the export preview: its overlay, its video and duration, clipping,
// and animations applied through its preview package.
#include "ZLPreviewPackageTestSupport.h"

#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLAnimation.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/TrackedAsset.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace previewtest;
using EK = ZLElementKeyframes;
using platform::MediaTime;

// Builds export compositions from a small canvas holding one red element and checks the layers,
// duration and video they offer. The tests first set up the project, by sizing the canvas or
// giving it a video, then construct the composition, which reads that state. Applying an animation
// afterwards adds its keys to the preview layers and sets the duration to the longer of animation
// and canvas video. The fixture's helpers make the animations and a video that needs no file.
struct CoreQFAVCompositionTest : ::testing::Test, CanvasFixture {
    std::shared_ptr<ZLElement> element;

    void SetUp() override { element = box(QStringLiteral("E"), QSizeF(20, 20), QPointF(30, 30), QColor(255, 0, 0)); }

    // An animation whose timelines end at `endInMS`.
    std::shared_ptr<ZLAnimation> animationEndingAt(const QString& name, int32_t endInMS)
    {
        // The keyframe call below names no animation, so the new one has to be added and selected
        // first. Its single opacity key at endInMS is what gives the animation its length.
        auto animation = ZLAnimation::create();
        animation->setName(name);
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        EXPECT_TRUE(EK::setOpacityAtTimeInMS(*element, 0.25, endInMS, false));
        return animation;
    }

    // Makes a file-less video of `duration` the canvas video.
    platform::MediaAsset setCanvasVideo(const MediaTime& duration)
    {
        // The media is generated in memory, which is why the asset can carry a path that does not
        // exist.
        const auto media = platform::MediaAsset::blankVideo(duration, QSizeF(64, 48));
        const auto asset = std::make_shared<Asset>(QStringLiteral("1F5B3E2A-7C44-4E59-9E0B-3D2C1A0B9F87.mov"),
                                                   QStringLiteral("/nonexistent/video.mov"), media);
        project->videoManager()->addAsset(asset);
        testsupport::pumpEvents(); // the manager tells its delegate on the main queue
        canvas()->setVideoIdentifier(asset->identifier());
        // The composition manager of this test document keeps its video in a plain field, so it is
        // set by hand to agree with the canvas.
        document->m_compositionManager->video = media;
        return media;
    }
};

TEST_F(CoreQFAVCompositionTest, CanvasWithoutVideoGivesACanvasSizedOverlayOverABlankVideoOfZeroLength)
{
    canvas()->setSize(QSizeF(1500, 1500));
    // Constructed after the resize, because the overlay is expected to have the canvas size of
    // this moment.
    const CoreQFAVComposition composition(project);
    const auto overlay = composition.animatedOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->bounds(), QRectF(0, 0, 1500, 1500));
    EXPECT_EQ(overlay->sublayers(), std::vector<std::shared_ptr<platform::Layer>> {composition.previewPackage().rootLayer});
    // (750, 750) is the middle of the 1500 by 1500 canvas, so the centred root layer fills the
    // overlay.
    EXPECT_EQ(composition.previewPackage().rootLayer->position(), QPointF(750, 750));
    EXPECT_EQ(composition.cmDuration(), MediaTime::zero());
    ASSERT_TRUE(composition.asset());
    EXPECT_EQ(composition.asset()->duration(), MediaTime::zero());
    EXPECT_FALSE(composition.masksToBounds());
    EXPECT_EQ(composition.project(), project);
    EXPECT_TRUE(composition.previewPackage().previewLayersByIdentifier.contains(element->identifier()));
}

TEST_F(CoreQFAVCompositionTest, CanvasContentsCoverTheOverlayExactly)
{
    const CoreQFAVComposition composition(project);
    const QImage frame = composition.animatedOverlay()->renderToImage(1.0, platform::LayerTime::model());
    ASSERT_EQ(frame.size(), QSize(kCanvasSide, kCanvasSide));
    // The 20 by 20 element centred on (30, 30) covers 20 to 40 on both axes. The probes lie one
    // point inside and two points outside that square, which keeps blended edge pixels out of the
    // comparison.
    EXPECT_TRUE(near(pixelAt(frame, QPointF(21, 21)), premultiplied(QColor(255, 0, 0), 1.0)));
    EXPECT_TRUE(near(pixelAt(frame, QPointF(39, 39)), premultiplied(QColor(255, 0, 0), 1.0)));
    EXPECT_EQ(pixelAt(frame, QPointF(18, 30)), 0u);
    EXPECT_EQ(pixelAt(frame, QPointF(42, 30)), 0u);
}

TEST_F(CoreQFAVCompositionTest, ApplyPlaysFromTimeZeroAndLastsTheExportDuration)
{
    CoreQFAVComposition composition(project);
    const auto fade = animationEndingAt(QStringLiteral("Fade"), 2500);
    ASSERT_EQ(fade->exportDurationInMS(), 2500);
    composition.apply(*fade);
    EXPECT_EQ(composition.cmDuration(), MediaTime(2500, 1000));
    // Checked apart from the value, since 2500/1000 and 5/2 are the same length: the duration has
    // to be counted in milliseconds.
    EXPECT_EQ(composition.cmDuration().timescale(), 1000);
    ASSERT_TRUE(composition.asset());
    EXPECT_EQ(composition.asset()->duration(), MediaTime(2500, 1000));

    // From time zero of the composition's clock: half-way the element is half faded.
    const auto root = composition.previewPackage().previewLayersByIdentifier[element->identifier()].root;
    // The key is the animation's name, an underscore and the property, so animations with
    // different names can sit on one layer together.
    ASSERT_TRUE(root->animationForKey(QStringLiteral("Fade_Opacity")));
    // Layer time is in seconds and keyframe time in milliseconds, so 1.25 and 1250 are the same
    // moment. The expected opacity comes from the keyframes themselves, so the layer has to follow
    // their curve too.
    EXPECT_NEAR(root->presentation(platform::LayerTime::at(1.25))->opacity(), EK::opacityAtTimeInMS(*element, 1250), 1e-3);

    // A second animation adds its own; the duration and the video follow the last one.
    const auto blink = animationEndingAt(QStringLiteral("Blink"), 800);
    composition.apply(*blink);
    EXPECT_EQ(root->animationKeys(), (QStringList {QStringLiteral("Fade_Opacity"), QStringLiteral("Blink_Opacity")}));
    // The duration drops from 2500 to 800 ms: an earlier, longer animation does not hold it up,
    // although its key stays on the layer.
    EXPECT_EQ(composition.cmDuration(), MediaTime(800, 1000));
    EXPECT_EQ(composition.asset()->duration(), MediaTime(800, 1000));
}

TEST_F(CoreQFAVCompositionTest, CanvasVideoIsTheAssetAndSetsTheLongerDuration)
{
    const platform::MediaAsset video = setCanvasVideo(MediaTime(10, 1));
    CoreQFAVComposition composition(project);
    ASSERT_TRUE(composition.asset());
    ASSERT_TRUE(composition.asset()->mediaAsset());
    EXPECT_EQ(composition.asset()->mediaAsset()->duration(), video.duration());
    // The video's length counts from construction on, before any animation is applied.
    EXPECT_EQ(composition.cmDuration(), MediaTime(10, 1));

    composition.apply(*animationEndingAt(QStringLiteral("Fade"), 2500));
    // The longer of the two wins: 10 s of video against 2.5 s of animation leaves both the
    // duration and the media as they were.
    EXPECT_EQ(composition.cmDuration(), MediaTime(10, 1));
    EXPECT_EQ(composition.asset()->mediaAsset()->duration(), video.duration());

    // A canvas video that the manager no longer holds counts as none.
    project->videoManager()->remove(project->videoManager()->assetForIdentifier(canvas()->videoIdentifier()));
    // Lets the notice of the removal arrive before the next composition is built.
    testsupport::pumpEvents();
    const CoreQFAVComposition withoutVideo(project);
    EXPECT_EQ(withoutVideo.cmDuration(), MediaTime::zero());
    EXPECT_EQ(withoutVideo.asset()->duration(), MediaTime::zero());
}

// Keyframes past the canvas video's end (a recording that ran on after it) are played over blank
// frames: the composition's picture lasts the animation, the video first.
TEST_F(CoreQFAVCompositionTest, AnAnimationLongerThanTheCanvasVideoGoesOnOverBlankFrames)
{
    // One second of video against 2.5 s of animation leaves 1.5 s to be filled with blank frames.
    setCanvasVideo(MediaTime(1, 1));
    CoreQFAVComposition composition(project);
    composition.apply(*animationEndingAt(QStringLiteral("Fade"), 2500));
    EXPECT_EQ(composition.cmDuration(), MediaTime(2500, 1000));
    ASSERT_TRUE(composition.asset());
    EXPECT_EQ(composition.asset()->duration(), MediaTime(2500, 1000));
    const auto pictures = composition.asset()->tracksWithMediaType(platform::MediaType::Video);
    // Video and blank filling share a single track, as separate pieces of it.
    ASSERT_EQ(pictures.size(), 1u);
    ASSERT_FALSE(pictures.front()->pieces().empty());
    const auto& first = pictures.front()->pieces().front();
    EXPECT_EQ(first.destinationStart, MediaTime::zero());
    EXPECT_EQ(first.source.duration, MediaTime(1, 1)) << "the whole video comes first";
    // The filling does not alter the picture size, which stays that of the video.
    EXPECT_EQ(pictures.front()->naturalSize(), QSizeF(64, 48));
}

TEST_F(CoreQFAVCompositionTest, MasksToBoundsClipsTheCanvasContentsAndTheOverlay)
{
    CoreQFAVComposition composition(project);
    const auto& contents = composition.previewPackage().contentsLayer;
    // One setting drives two layers, the package's contents layer and the overlay, and both must
    // follow it in either direction.
    composition.setMasksToBounds(true);
    EXPECT_TRUE(composition.masksToBounds());
    EXPECT_TRUE(contents->masksToBounds());
    EXPECT_TRUE(composition.animatedOverlay()->masksToBounds());
    composition.setMasksToBounds(false);
    EXPECT_FALSE(contents->masksToBounds());
    EXPECT_FALSE(composition.animatedOverlay()->masksToBounds());
}

TEST_F(CoreQFAVCompositionTest, WritingThePackageDoesNotChangeTheOverlayAndTheProjectIsNotKeptAlive)
{
    auto composition = std::make_unique<CoreQFAVComposition>(project);
    const auto shownRoot = composition->previewPackage().rootLayer;
    // Only the stored package is replaced. The overlay goes on showing the root layer it was given
    // at construction, so the two differ from here on.
    composition->setPreviewPackage(createPreviewPackage(*canvas()));
    EXPECT_NE(composition->previewPackage().rootLayer, shownRoot);
    EXPECT_EQ(composition->animatedOverlay()->sublayers(), std::vector<std::shared_ptr<platform::Layer>> {shownRoot});

    std::weak_ptr<ZLProject> weak = project;
    // The document and the fixture each own the project, so both references must go before the
    // weak pointer can show that the composition owns none.
    document->m_project.reset();
    project.reset();
    EXPECT_TRUE(weak.expired());
    // A composition may outlive its project, so callers of project() have to expect null.
    EXPECT_EQ(composition->project(), nullptr);
}

} // namespace
