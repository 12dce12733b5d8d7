/*
 * Checks the asset helpers that build looped blank videos, measure assets and assemble
 * pass-through video compositions. Expected loops are written as lists of Piece values, and
 * expectPieces compares them with the segments a track really holds. The looping tests use
 * file-less sources of a chosen length, while the blank-video tests go through the framework's
 * blank movie, which BlankMovieOverride swaps for the length of a scope. That movie is shared
 * through the framework bundle, so an override has to end before a later check relies on the
 * default.
 */
#include "media/composition/QFAssetHelpers.h"

#include "media/composition/QFFrameworkBundle.h"
#include "platform/av/MediaError.h"
#include "platform/layers/Layer.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <gtest/gtest.h>

using platform::AssetTrack;
using platform::MediaTime;
using platform::MediaTimeRange;
using platform::MediaType;
using platform::TrackedAsset;

namespace {

// MediaTime takes a value and a timescale, so seconds(4) is 4/1 while MediaTime(4500, 1000)
// further down is 4.5 s.
MediaTime seconds(int64_t value) { return MediaTime(value, 1); }

// A file-less video source of the given length.
std::shared_ptr<TrackedAsset> sourceOfLength(const MediaTime& length, const QSizeF& size = QSizeF(64, 48))
{
    return TrackedAsset::fromMediaAsset(platform::MediaAsset::blankVideo(length, size));
}

// One inserted stretch of a track: where it begins on the track's own timeline and how much of the
// source it takes.
struct Piece {
    MediaTime at;
    MediaTime length;
};

std::vector<Piece> piecesOf(const AssetTrack& track)
{
    std::vector<Piece> pieces;
    for (const platform::MediaCompositionSegment& segment : track.pieces()) {
        // Every pass of a loop copies the source from zero, even a last one that is cut short.
        // Piece does not hold the source start, so it has to be checked here.
        EXPECT_EQ(segment.source.start, MediaTime::zero()) << "every piece starts at the source's beginning";
        pieces.push_back({segment.destinationStart, segment.source.duration});
    }
    return pieces;
}

void expectPieces(const AssetTrack& track, const std::vector<Piece>& expected)
{
    const std::vector<Piece> pieces = piecesOf(track);
    // A fatal assertion leaves only this helper, and the calling test goes on. It keeps the loop
    // below from indexing past the end of the shorter list.
    ASSERT_EQ(pieces.size(), expected.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(pieces[i].at, expected[i].at);
        EXPECT_EQ(pieces[i].length, expected[i].length);
    }
}

// Replaces the framework's blank movie while alive.
class BlankMovieOverride {
public:
    // Takes the function that hands out the movie, or nullptr for a bundle without one.
    explicit BlankMovieOverride(QFFrameworkBundle::MediaResource resource)
    {
        QFFrameworkBundle::qf_frameworkBundle().setMediaResource(QStringLiteral("blank"), QStringLiteral("m4v"),
                                                                 std::move(resource));
    }
    // Goes back to the defaults, not to what was set before, so overrides must not be nested: the
    // end of an inner one would end the outer one too.
    ~BlankMovieOverride() { QFFrameworkBundle::qf_frameworkBundle().restoreDefaultResources(); }
};

TEST(QFAssetHelpersTest, BlankVideosLoopTheBlankMovie)
{
    // The lists below are worked out for a movie of four seconds, so another length has to stop
    // the test here.
    ASSERT_EQ(QFFrameworkBundle::blankMovieDuration(), seconds(4));
    struct Case {
        MediaTime duration;
        std::vector<Piece> pieces;
    };
    // Whole passes come first and the last one takes what is left: 10 s over a 4 s movie gives 4 +
    // 4 + 2. Exactly 8 s must not leave an empty piece at the end, and 4001/1000 s must still get
    // its last millisecond as a piece of its own.
    const Case cases[] = {
        {seconds(10), {{seconds(0), seconds(4)}, {seconds(4), seconds(4)}, {seconds(8), seconds(2)}}},
        {seconds(8), {{seconds(0), seconds(4)}, {seconds(4), seconds(4)}}},
        {seconds(3), {{seconds(0), seconds(3)}}},
        {MediaTime(4001, 1000), {{seconds(0), seconds(4)}, {seconds(4), MediaTime(1, 1000)}}},
        {MediaTime::zero(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.duration.debugDescription().toStdString());
        const auto asset = qf_blankVideoAssetWithDuration(c.duration);
        // Zero is a valid length: it gives a composition with one video track that has no pieces,
        // unlike the Empty kind returned for lengths that cannot be filled.
        ASSERT_EQ(asset->kind(), TrackedAsset::Kind::Composition);
        ASSERT_EQ(asset->tracks().size(), 1u);
        EXPECT_EQ(qf_firstAudioTrack(*asset), nullptr);
        const auto video = qf_firstVideoTrack(*asset);
        ASSERT_NE(video, nullptr);
        expectPieces(*video, c.pieces);
        EXPECT_EQ(asset->duration(), c.duration);
        // With no piece inserted there is no picture, and the size reads as 0 x 0.
        EXPECT_EQ(qf_videoSize(*asset), c.pieces.empty() ? QSizeF(0, 0) : QFFrameworkBundle::blankMovieSize());
    }
}

TEST(QFAssetHelpersTest, BlankVideosThatCannotBeMadeAreEmptyAssets)
{
    // In each case below the failure shows as an asset of the Empty kind, not as a null pointer or
    // an exception.
    auto expectEmpty = [](const std::shared_ptr<TrackedAsset>& asset) {
        ASSERT_NE(asset, nullptr);
        EXPECT_EQ(asset->kind(), TrackedAsset::Kind::Empty);
        EXPECT_TRUE(asset->tracks().empty());
        EXPECT_EQ(asset->duration(), MediaTime::zero());
    };
    {
        SCOPED_TRACE("durations that cannot be filled");
        // An infinite length has no last piece, so looping towards it would not end; it has to be
        // refused up front like the negative and the invalid one.
        for (const MediaTime& duration : {MediaTime(-1, 1), MediaTime::invalid(), MediaTime::positiveInfinity()})
            expectEmpty(qf_blankVideoAssetWithDuration(duration));
    }
    {
        SCOPED_TRACE("no blank movie");
        const BlankMovieOverride missing(nullptr);
        expectEmpty(qf_blankVideoAssetWithDuration(seconds(5)));
    }
    {
        SCOPED_TRACE("a blank movie without video");
        // This movie opens, but it has no tracks to take pieces from.
        const BlankMovieOverride noVideo([] { return TrackedAsset::makeEmpty(); });
        expectEmpty(qf_blankVideoAssetWithDuration(seconds(5)));
    }
    {
        SCOPED_TRACE("a blank movie of no length");
        // Passes of zero length would never advance towards the five seconds.
        const BlankMovieOverride noLength([] { return sourceOfLength(MediaTime::zero()); });
        expectEmpty(qf_blankVideoAssetWithDuration(seconds(5)));
    }
    {
        SCOPED_TRACE("a blank movie that cannot be opened");
        // The return type is spelled out because the body only throws; without it the lambda would
        // be deduced to return void and would not fit the resource's type.
        const BlankMovieOverride broken([]() -> std::shared_ptr<TrackedAsset> {
            throw platform::MediaError(QStringLiteral("unreadable"));
        });
        // The MediaError thrown while opening stays inside the helper and ends as an empty asset
        // too.
        expectEmpty(qf_blankVideoAssetWithDuration(seconds(5)));
    }
    // The overrides above are all destroyed by now, so this fails if one of them left its movie
    // behind.
    EXPECT_EQ(qf_blankVideoAssetWithDuration(seconds(5))->duration(), seconds(5)) << "the default movie is back";
}

TEST(QFAssetHelpersTest, LoopsFillTheTargetRangeFromItsStart)
{
    // sourceTrack below is a plain reference, so the asset it belongs to is held for the whole
    // test.
    const auto source = sourceOfLength(seconds(4));
    const AssetTrack& sourceTrack = *qf_firstVideoTrack(*source);
    struct Case {
        const char* name;
        MediaTimeRange range;
        std::vector<Piece> pieces;
    };
    // Pieces are laid from the range's own start, not at multiples of the source length: 2 s to 7
    // s gives 4 s at 2 and 1 s at 6. The other ranges are written as start and duration. The last
    // starts at 1/2 s and lasts 4.5 s, so its second pass begins at 9/2 s and takes the remaining
    // 1/2 s.
    const Case cases[] = {
        {"a range that starts late", MediaTimeRange::fromStartAndEnd(seconds(2), seconds(7)),
         {{seconds(2), seconds(4)}, {seconds(6), seconds(1)}}},
        {"a whole piece ending at the range's end", MediaTimeRange{seconds(1), seconds(4)}, {{seconds(1), seconds(4)}}},
        {"an empty range", MediaTimeRange{seconds(3), MediaTime::zero()}, {}},
        {"times on other timescales", MediaTimeRange{MediaTime(1, 2), MediaTime(4500, 1000)},
         {{MediaTime(1, 2), seconds(4)}, {MediaTime(9, 2), MediaTime(1, 2)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh composition for each case keeps pieces of earlier cases out of the comparison.
        auto composition = TrackedAsset::makeComposition();
        auto track = composition->addMutableTrack(MediaType::Video, 0);
        qf_insertLoopsOfTrack(*track, sourceTrack, c.range);
        expectPieces(*track, c.pieces);
    }
}

TEST(QFAssetHelpersTest, LoopsThatCannotBeMadeInsertNothing)
{
    // The same track serves all the failing video calls, so the checks at the end show that none
    // of them left a piece behind.
    auto composition = TrackedAsset::makeComposition();
    auto track = composition->addMutableTrack(MediaType::Video, 0);
    const MediaTimeRange range{MediaTime::zero(), seconds(10)};

    // Built by hand and added to no asset. This is the one failure here that passes silently; the
    // others throw.
    const AssetTrack loose(MediaType::Video, 1, QSizeF(10, 10));
    EXPECT_NO_THROW(qf_insertLoopsOfTrack(*track, loose, range)) << "a track of no asset is skipped";

    const auto noLength = sourceOfLength(MediaTime::zero());
    // At this level a source of no length throws, while qf_blankVideoAssetWithDuration turns the
    // same situation into an empty asset.
    EXPECT_THROW(qf_insertLoopsOfTrack(*track, *qf_firstVideoTrack(*noLength), range), platform::MediaError);

    const auto source = sourceOfLength(seconds(4));
    for (const MediaTimeRange& bad : {MediaTimeRange{seconds(-1), seconds(2)}, MediaTimeRange{seconds(0), MediaTime(-1, 1)},
                                      MediaTimeRange{seconds(0), MediaTime::invalid()},
                                      MediaTimeRange{seconds(0), MediaTime::positiveInfinity()}})
        EXPECT_THROW(qf_insertLoopsOfTrack(*track, *qf_firstVideoTrack(*source), bad), platform::MediaError);

    // A video track cannot go into an audio track. Ten seconds would take three passes of the 4 s
    // source, and the exception comes from the first, so the sound track stays empty.
    auto soundTrack = composition->addMutableTrack(MediaType::Audio, 0);
    EXPECT_THROW(qf_insertLoopsOfTrack(*soundTrack, *qf_firstVideoTrack(*source), range), platform::MediaError)
        << "the first failed insertion is thrown";
    EXPECT_TRUE(track->pieces().empty());
    EXPECT_TRUE(soundTrack->pieces().empty());
}

TEST(QFAssetHelpersTest, VideoSizeIsTheDisplayedSizeOfTheFirstVideoTrack)
{
    struct Case {
        const char* name;
        QTransform transform;
        QSizeF expected;
    };
    // QTransform takes m11, m12, m21, m22, dx and dy. A quarter turn has zeros on the diagonal and
    // swaps the sides, so 1920 x 1080 is shown as 1080 x 1920. Scale does not change the size. A
    // turn of 100 degrees is 10 away from a quarter turn and 80 from a half turn, so it counts as
    // a quarter; 45 degrees lies midway and stays as stored.
    const Case cases[] = {
        {"upright", QTransform(), QSizeF(1920, 1080)},
        {"a quarter turn", QTransform(0, 1, -1, 0, 1080, 0), QSizeF(1080, 1920)},
        {"a half turn, translation ignored", QTransform(-1, 0, 0, -1, 1920, 1080), QSizeF(1920, 1080)},
        // Only quarter turns and flips are shown: other matrices as the nearest one.
        {"mirrored and scaled: mirrored", QTransform(-0.5, 0, 0, 2, 0, 0), QSizeF(1920, 1080)},
        {"turned 45 degrees: as stored", QTransform(0.7071, 0.7071, -0.7071, 0.7071, 0, 0), QSizeF(1920, 1080)},
        {"turned 100 degrees: a quarter turn", QTransform(-0.1736, 0.9848, -0.9848, -0.1736, 0, 0), QSizeF(1080, 1920)},
        {"scaled by 300: as stored", QTransform(300, 0, 0, 300, 0, 0), QSizeF(1920, 1080)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto composition = TrackedAsset::makeComposition();
        auto track = composition->addMutableTrack(MediaType::Video, 0);
        // The new track has no picture size of its own until this second of a 1920 x 1080 source
        // is inserted.
        track->insertTimeRange({MediaTime::zero(), seconds(1)}, *qf_firstVideoTrack(*sourceOfLength(seconds(1), QSizeF(1920, 1080))),
                               MediaTime::zero());
        track->setPreferredTransform(c.transform);
        EXPECT_EQ(qf_videoSize(*composition), c.expected);
    }
    // An asset without a video track has the size 0 x 0 rather than causing an error.
    EXPECT_EQ(qf_videoSize(*TrackedAsset::makeEmpty()), QSizeF(0, 0));
}

TEST(QFAssetHelpersTest, DurationRangeStartsAtZero)
{
    const MediaTimeRange range = qf_durationRange(*sourceOfLength(seconds(5)));
    EXPECT_EQ(range.start, MediaTime::zero());
    EXPECT_EQ(range.duration, seconds(5));
    EXPECT_EQ(qf_durationRange(*TrackedAsset::makeEmpty()).duration, MediaTime::zero());
}

TEST(QFAssetHelpersTest, PassThroughCompositionWithoutLayerShowsTheVideoTrack)
{
    const auto asset = qf_blankVideoAssetWithDuration(seconds(6));
    const auto video = qf_firstVideoTrack(*asset);
    // Maps (x, y) to (480 - y, x), a quarter turn clockwise with y pointing down.
    video->setPreferredTransform(QTransform(0, 1, -1, 0, 480, 0));
    const platform::VideoComposition composition =
        qf_passThroughVideoCompositionWithVideoAsset(*asset, QSizeF(640, 480), nullptr, true);
    EXPECT_EQ(composition.frameDuration, MediaTime(1, 30));
    EXPECT_EQ(composition.renderSize, QSizeF(640, 480));
    // A null layer means no animation tool, so the flip argument has nothing to act on.
    EXPECT_FALSE(composition.animationTool.has_value());
    ASSERT_EQ(composition.instructions.size(), 1u);
    EXPECT_EQ(composition.instructions[0].timeRange.start, MediaTime::zero());
    EXPECT_EQ(composition.instructions[0].timeRange.duration, seconds(6));
    ASSERT_EQ(composition.instructions[0].layerInstructions.size(), 1u);
    // The instruction names its track by ID alone, so it has to match the track in the asset that
    // is played.
    EXPECT_EQ(composition.instructions[0].layerInstructions[0].trackID, video->trackID());
    // Turned a quarter clockwise and stretched over the render size: the stored picture's top-left
    // corner lands at the frame's top-right one.
    const QTransform placed = composition.instructions[0].layerInstructions[0].transform;
    EXPECT_EQ(placed.mapRect(QRectF(QPointF(0, 0), video->naturalSize())), QRectF(0, 0, 640, 480));
    EXPECT_EQ(placed.map(QPointF(0, 0)), QPointF(640, 0));

    const platform::VideoComposition withoutVideo =
        qf_passThroughVideoCompositionWithVideoAsset(*TrackedAsset::makeEmpty(), QSizeF(640, 480), nullptr, true);
    // An asset without video still gets its one instruction, only with no layer to place in it.
    ASSERT_EQ(withoutVideo.instructions.size(), 1u);
    EXPECT_TRUE(withoutVideo.instructions[0].layerInstructions.empty());
}

TEST(QFAssetHelpersTest, PassThroughCompositionPutsTheLayerOverTheVideo)
{
    // The overlay starts in another tree, with an off-centre anchor and a scale, so the test can
    // tell that it is moved between trees and given a position while the rest of its geometry is
    // kept.
    auto oldParent = std::make_shared<platform::Layer>();
    auto overlay = std::make_shared<platform::Layer>();
    overlay->setBounds(QRectF(0, 0, 100, 50));
    overlay->setAnchorPoint(QPointF(0.25, 0.5));
    overlay->setTransform(QTransform::fromScale(2, 2));
    oldParent->addSublayer(overlay);

    // The overlay is reused, so the second round starts with it as the first one left it.
    for (bool flip : {true, false}) {
        SCOPED_TRACE(flip);
        const platform::VideoComposition composition = qf_passThroughVideoCompositionWithVideoAsset(
            *qf_blankVideoAssetWithDuration(seconds(1)), QSizeF(640, 480), overlay, flip);
        ASSERT_TRUE(composition.animationTool.has_value());
        const platform::VideoCompositionAnimationTool& tool = *composition.animationTool;
        EXPECT_EQ(tool.parentGeometryFlipped, flip);
        EXPECT_EQ(tool.parentLayer->frame(), QRectF(0, 0, 640, 480));
        EXPECT_EQ(tool.videoLayer->frame(), QRectF(0, 0, 640, 480));
        ASSERT_EQ(tool.parentLayer->sublayerCount(), 2u);
        // The order decides what covers what: the overlay has to come after the video to lie over
        // it.
        EXPECT_EQ(tool.parentLayer->sublayers()[0], tool.videoLayer);
        EXPECT_EQ(tool.parentLayer->sublayers()[1], overlay);
        // The anchor point is what lands on the middle of 640 x 480. With the anchor at a quarter
        // of its width, the overlay's own middle lies to the right of that point.
        EXPECT_EQ(overlay->position(), QPointF(320, 240));
        EXPECT_EQ(overlay->bounds(), QRectF(0, 0, 100, 50)) << "the overlay is not scaled";
        EXPECT_EQ(overlay->anchorPoint(), QPointF(0.25, 0.5));
        EXPECT_EQ(overlay->transform(), QTransform::fromScale(2, 2));
    }
    EXPECT_EQ(oldParent->sublayerCount(), 0u) << "the overlay left the tree it was in";
}

} // namespace
