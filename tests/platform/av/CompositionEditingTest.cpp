/*
 * Edits a composition track with clips and empty ranges and checks the resulting pieces and
 * durations. Blank video clips of a chosen length serve as sources, and times are whole
 * milliseconds, so results can be compared exactly.
 */
#include "platform/av/MediaError.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/TrackedAsset.h"
#include "tests/support/MediaTimeTestSupport.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Gives a source with a video track but no media file behind it; the tests take its first track.
std::shared_ptr<TrackedAsset> blankClip(int64_t milliseconds)
{
    return TrackedAsset::fromMediaAsset(MediaAsset::blankVideo(ms(milliseconds), QSizeF(64, 48)));
}

} // namespace

TEST(CompositionEditing, EmptyRangeThenClipEndsExactlyAtTheRequestedLength)
{
    const auto clip = blankClip(1000);
    const auto composition = TrackedAsset::makeComposition();
    const auto track = composition->addMutableTrack(MediaType::Video, 0);
    track->insertEmptyTimeRange({ms(0), ms(4000)});
    EXPECT_EQ(track->timeRange().duration, ms(4000));   // an empty edit alone gives the track its length
    track->insertTimeRange({ms(0), ms(1000)}, *clip->tracks().front(), ms(4000));

    // The gap is not stored as a piece. It shows in the destination start of the clip, and 4000 +
    // 1000 gives the total.
    ASSERT_EQ(track->pieces().size(), 1u);
    EXPECT_EQ(track->pieces()[0].destinationStart, ms(4000));
    EXPECT_EQ(composition->duration(), ms(5000));
}

TEST(CompositionEditing, EmptyRangeInsideAPieceSplitsItAndMovesTheRestBack)
{
    const auto clip = blankClip(3000);
    const auto composition = TrackedAsset::makeComposition();
    const auto track = composition->addMutableTrack(MediaType::Video, 0);
    track->insertTimeRange({ms(0), ms(3000)}, *clip->tracks().front(), ms(0));
    track->insertEmptyTimeRange({ms(1000), ms(500)});

    // The cut at 1000 leaves a first piece of 1000 ms. The second starts at 1000 in the source but
    // at 1000 + 500 = 1500 in the composition, and the total grows from 3000 to 3500.
    ASSERT_EQ(track->pieces().size(), 2u);
    EXPECT_EQ(track->pieces()[0].source.duration, ms(1000));
    EXPECT_EQ(track->pieces()[1].destinationStart, ms(1500));
    EXPECT_EQ(track->pieces()[1].source.start, ms(1000));
    EXPECT_EQ(composition->duration(), ms(3500));
    // A negative start is refused before anything changes, as the unchanged duration shows.
    EXPECT_THROW(track->insertEmptyTimeRange({ms(-1), ms(10)}), MediaError);
    EXPECT_EQ(composition->duration(), ms(3500));
}

TEST(CompositionEditing, ImmutableCopyKeepsItsTracksAndRefusesEdits)
{
    const auto clip = blankClip(2000);
    const auto composition = TrackedAsset::makeComposition();
    const auto video = composition->addMutableTrack(MediaType::Video, 0);
    video->insertTimeRange({ms(0), ms(2000)}, *clip->tracks().front(), ms(0));
    // Taken before the edits below, so the copy must keep its one track and 2000 ms while the
    // original grows.
    const std::shared_ptr<const TrackedAsset> copy = composition->immutableCopy();
    ASSERT_TRUE(copy);

    const auto audio = composition->addMutableTrack(MediaType::Audio, 0);
    video->insertTimeRange({ms(0), ms(2000)}, *clip->tracks().front(), ms(2000));
    EXPECT_EQ(composition->duration(), ms(4000));
    EXPECT_EQ(copy->duration(), ms(2000));
    ASSERT_EQ(copy->tracks().size(), 1u);
    EXPECT_FALSE(copy->tracks().front()->isMutable());
    // The copied track has to point to the copy and not to the composition it came from.
    EXPECT_EQ(copy->tracks().front()->asset(), copy);
    EXPECT_THROW(copy->tracks().front()->insertEmptyTimeRange({ms(0), ms(10)}), MediaError);

    EXPECT_TRUE(composition->removeTrack(audio));
    // A track that is already gone is answered with false, not an exception.
    EXPECT_FALSE(composition->removeTrack(audio));
    EXPECT_EQ(composition->tracks().size(), 1u);
    // An asset that is not a composition has no immutable copy.
    EXPECT_EQ(blankClip(10)->immutableCopy(), nullptr);

    const PlayerItem item = PlayerItem::fromTrackedAsset(copy);
    EXPECT_EQ(item.duration, ms(2000));
    EXPECT_EQ(item.asset, copy);
}
