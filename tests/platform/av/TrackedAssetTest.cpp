/*
 * Checks how assets expose their tracks, whether read from a file, wrapped around generated blank
 * video, or assembled as a composition. Files made with ffmpeg show what opening reads: track
 * order, identifiers, sizes and orientation. Compositions then hand out track identifiers and take
 * pieces of a media track, and the duration follows from the pieces inserted. Refusals come in two
 * forms: adding a track answers null, while opening a missing file or inserting a bad piece
 * throws.
 */
#include "platform/av/TrackedAsset.h"

#include "platform/av/MediaError.h"
#include "tests/support/MediaTimeTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::AssetTrack;
using platform::MediaAsset;
using platform::MediaTime;
using platform::MediaType;
using platform::TrackedAsset;

namespace {

TEST(TrackedAssetTest, ReadsTheTracksOfAFile)
{
    QTemporaryDir dir;
    const QString upright = dir.filePath("clip.mov");
    const QString turned = dir.filePath("turned.mov");
    std::string log;
    // The tool takes one video and one audio stream from the two generated inputs, giving the two
    // tracks looked up by index below.
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=10:d=1", "-f", "lavfi", "-i", "sine=d=1", "-c:v",
                           "libx264", "-c:a", "aac", "-shortest"},
                          upright, &log))
        << log;
    // Streams are copied, not encoded again, so the second file differs in its orientation and not
    // in its pictures.
    ASSERT_TRUE(testsupport::runFfmpeg({"-i", upright, "-c", "copy", "-metadata:s:v:0", "rotate=90"}, turned, &log)) << log;

    struct Case {
        const char* name;
        QString path;
        // For the turned clip a point (x, y) goes to (y, 64 - x). The corner (64, 0) lands on (0,
        // 0) and (0, 48) on (48, 64), so the 64 by 48 picture fills 48 by 64 from the origin. The
        // 64 is the picture's width.
        QTransform transform;
    };
    // The ffmpeg tool writes "rotate=90" as the track matrix (0, -1, 1, 0, 0, 0): a quarter turn
    // counter-clockwise, which it shows that way itself; the turned picture is moved to (0, 0).
    for (const Case& c : {Case{"upright", upright, QTransform()},
                          Case{"turned a quarter counter-clockwise", turned, QTransform(0, -1, 1, 0, 0, 64)}}) {
        SCOPED_TRACE(c.name);
        const auto asset = TrackedAsset::openFile(c.path);
        EXPECT_EQ(asset->kind(), TrackedAsset::Kind::File);
        // Stops here on a wrong count, since the next lines index both tracks.
        ASSERT_EQ(asset->tracks().size(), 2u);
        const AssetTrack& video = *asset->tracks()[0];
        const AssetTrack& sound = *asset->tracks()[1];
        EXPECT_EQ(video.mediaType(), MediaType::Video);
        EXPECT_EQ(sound.mediaType(), MediaType::Audio);
        EXPECT_EQ(video.trackID(), 1);
        EXPECT_EQ(sound.trackID(), 2);
        // The size is the one before the transform, so it is 64 by 48 for the turned clip too.
        EXPECT_EQ(video.naturalSize(), QSizeF(64, 48));
        EXPECT_EQ(sound.naturalSize(), QSizeF(0, 0));
        EXPECT_EQ(video.preferredTransform(), c.transform);
        EXPECT_EQ(video.asset(), asset);
        EXPECT_FALSE(video.isMutable());
        EXPECT_EQ(video.timeRange().start, MediaTime::zero());
        EXPECT_EQ(video.timeRange().duration, asset->duration());
        // Encoded sound comes in whole frames, so the length need not be exactly 1 s.
        EXPECT_NEAR(asset->duration().seconds(), 1.0, 0.1);
        EXPECT_EQ(asset->tracksWithMediaType(MediaType::Audio).size(), 1u);
        ASSERT_NE(asset->mediaAsset(), nullptr);
        EXPECT_EQ(asset->mediaAsset()->path(), c.path);
    }
    EXPECT_THROW(TrackedAsset::openFile(dir.filePath("missing.mov")), platform::MediaError);
}

TEST(TrackedAssetTest, CompositionTracksPickFreeIdentifiers)
{
    const auto composition = TrackedAsset::makeComposition();
    struct Case {
        int32_t preferred;
        int32_t expected; // 0: refused
    };
    // The order matters, as all cases add to one composition. A preference of 0 lets it choose: 1,
    // then 2, and after 7 was taken it gives 8, not the free 3. Asking for 2 again is refused
    // because it is in use, and -3 because it is negative.
    const Case cases[] = {{0, 1}, {0, 2}, {7, 7}, {0, 8}, {2, 0}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.preferred);
        const auto track = composition->addMutableTrack(MediaType::Audio, c.preferred);
        if (c.expected == 0) {
            EXPECT_EQ(track, nullptr);
            continue;
        }
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->trackID(), c.expected);
        EXPECT_TRUE(track->isMutable());
        EXPECT_EQ(track->asset(), composition);
    }
    // Four of the six requests succeeded; the refused ones added nothing.
    EXPECT_EQ(composition->tracks().size(), 4u);
    // Tracks can be added to a composition, but not to the empty asset or to one wrapping media.
    EXPECT_EQ(TrackedAsset::makeEmpty()->addMutableTrack(MediaType::Video, 0), nullptr);
    EXPECT_EQ(TrackedAsset::fromMediaAsset(MediaAsset::blankVideo(MediaTime(1, 1), QSizeF(2, 2)))->addMutableTrack(MediaType::Video, 0),
              nullptr);
}

TEST(TrackedAssetTest, CompositionTracksHoldPiecesOfMediaTracks)
{
    const auto blank = TrackedAsset::fromMediaAsset(MediaAsset::blankVideo(MediaTime(4, 1), QSizeF(320, 240)));
    ASSERT_EQ(blank->tracks().size(), 1u);
    const AssetTrack& source = *blank->tracks()[0];

    const auto composition = TrackedAsset::makeComposition();
    const auto video = composition->addMutableTrack(MediaType::Video, 0);
    const auto sound = composition->addMutableTrack(MediaType::Audio, 0);
    // A new composition track has no size; it takes that of its source on insertion.
    EXPECT_EQ(video->naturalSize(), QSizeF(0, 0));
    // The arguments are the range within the source, the source track, and the place in the
    // target. The first piece fills 0 to 4 s and the second follows at 4 s with 1 s more, hence 5
    // s in all.
    video->insertTimeRange({MediaTime::zero(), MediaTime(4, 1)}, source, MediaTime::zero());
    video->insertTimeRange({MediaTime::zero(), MediaTime(1, 1)}, source, MediaTime(4, 1));
    EXPECT_EQ(video->naturalSize(), QSizeF(320, 240));
    EXPECT_EQ(video->pieces().size(), 2u);
    EXPECT_EQ(composition->duration(), MediaTime(5, 1));

    struct Failure {
        const char* name;
        AssetTrack* target;
        platform::MediaTimeRange range;
    };
    // Built directly rather than by a composition, so it does not accept pieces.
    AssetTrack fileTrack(MediaType::Video, 1);
    // Each row breaks one rule with the same 4 s video source. The second asks for 3 s to 5 s, one
    // second more than there is.
    const Failure failures[] = {
        {"another media type", sound.get(), {MediaTime::zero(), MediaTime(1, 1)}},
        {"past the source's end", video.get(), {MediaTime(3, 1), MediaTime(2, 1)}},
        {"a track that is not a composition's", &fileTrack, {MediaTime::zero(), MediaTime(1, 1)}},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        EXPECT_THROW(f.target->insertTimeRange(f.range, source, MediaTime::zero()), platform::MediaError);
    }
    const AssetTrack loose(MediaType::Video, 9, QSizeF(8, 8));
    EXPECT_THROW(video->insertTimeRange({MediaTime::zero(), MediaTime(1, 1)}, loose, MediaTime::zero()), platform::MediaError)
        << "a source must belong to a media file";
    // A refused insertion leaves the track as it was: still two pieces and 5 s.
    EXPECT_EQ(video->pieces().size(), 2u);
    EXPECT_EQ(composition->duration(), MediaTime(5, 1));
}

TEST(TrackedAssetTest, TheEmptyAssetHasNothing)
{
    // The empty asset is a real object, so callers can ask for tracks and duration without a null
    // check; its media asset is null.
    const auto empty = TrackedAsset::makeEmpty();
    EXPECT_EQ(empty->kind(), TrackedAsset::Kind::Empty);
    EXPECT_TRUE(empty->tracks().empty());
    EXPECT_EQ(empty->duration(), MediaTime::zero());
    EXPECT_EQ(empty->mediaAsset(), nullptr);
}

} // namespace
