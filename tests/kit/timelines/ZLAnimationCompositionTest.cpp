// A playable composition of one animation over the canvas video or a blank video.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationComposition.h"
#include "media/composition/QFAVComposition.h"
#include "platform/av/MediaTime.h"
#include "platform/foundation/Uuid.h"
#include "platform/layers/Layer.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MediaTime;

namespace {

// A project whose selected animation moves one element for 1.5 s.
struct CompositionFixture : modeltest::ProjectFixture {
    // Members are initialised before the constructor body runs, so the animation already exists
    // when it is added to the manager.
    std::shared_ptr<ZLAnimation> animation = ZLAnimation::create();

    CompositionFixture()
    {
        // An uneven size, so that swapped width and height would show. Its centre is (160, 100),
        // the position expected of the sublayer below.
        canvas()->setSize(QSizeF(320, 200));
        const auto element = add(ZLElement::create(), "Box");
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        // The animation has to be selected by now for the keyframe to land in it. This single
        // opacity keyframe at 1500 ms gives the animation its whole length.
        ZLElementKeyframes::setOpacityAtTimeInMS(*element, 0.5, 1500, false);
    }
};

} // namespace

TEST(ZLAnimationComposition, WithoutAProjectTheCompositionIsEmpty)
{
    const auto animation = ZLAnimation::create();
    // Even without a project an object is returned, never null; it merely has no overlay, no asset
    // and a zero duration.
    const auto composition = createQFAVComposition(*animation);
    EXPECT_FALSE(composition->animatedOverlay());
    EXPECT_FALSE(composition->asset());
    EXPECT_EQ(composition->cmDuration(), MediaTime::zero());
}

TEST(ZLAnimationComposition, WithoutAVideoABlankVideoLastsTheExportDuration)
{
    CompositionFixture fx;
    // Checked first, so that a wrong duration below points to the composition and not to the
    // fixture.
    ASSERT_EQ(fx.animation->exportDurationInMS(), 1500);
    const auto composition = createQFAVComposition(*fx.animation);
    ASSERT_TRUE(composition->animatedOverlay());
    EXPECT_EQ(composition->animatedOverlay()->bounds(), QRectF(0, 0, 320, 200));
    ASSERT_EQ(composition->animatedOverlay()->sublayers().size(), 1u);
    // Half of 320 by 200: the content layer is centred in the overlay.
    EXPECT_EQ(composition->animatedOverlay()->sublayers().front()->position(), QPointF(160, 100));
    EXPECT_EQ(composition->cmDuration(), MediaTime::fromMilliseconds(1500));
    ASSERT_TRUE(composition->asset());
    EXPECT_EQ(composition->asset()->duration(), MediaTime::fromMilliseconds(1500));
}

TEST(ZLAnimationComposition, ALongerCanvasVideoSetsTheDuration)
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("clip.mov");
    QProcess ffmpeg;
    // Makes a real file of 3 s at 10 frames per second, twice the animation's 1.5 s. The test
    // needs an ffmpeg with libx264 on the search path.
    ffmpeg.start("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc=s=32x24:r=10:d=3", "-c:v",
                            "libx264", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);

    CompositionFixture fx;
    // The same string registers the asset and names it on the canvas; that match is how the
    // composition finds the video.
    const QString identifier = platform::newUuidString() + ".mov";
    fx.project->videoManager()->addAsset(std::make_shared<Asset>(identifier, movie, platform::MediaAsset::open(movie)));
    fx.canvas()->setVideoIdentifier(identifier);

    const auto composition = createQFAVComposition(*fx.animation);
    // The longer of the two wins: 3000 ms of video against 1500 ms of animation.
    EXPECT_EQ(composition->cmDuration(), MediaTime::fromMilliseconds(3000));
    ASSERT_TRUE(composition->asset());
    // Tells the user's movie apart from a generated blank video, which the duration alone would
    // not do.
    EXPECT_EQ(composition->asset()->kind(), platform::TrackedAsset::Kind::File);
}
