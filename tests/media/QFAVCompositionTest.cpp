/*
 * Checks the composition object that a player is given: its defaults, how an overlay and a length
 * become an asset and a duration, how the frame size is derived and how the debug text reads. The
 * frame size comes from the overlay if there is one, else from the displayed size of the video,
 * else it is zero, and its sides are made whole and even. Assets are built in memory from blank
 * video, so no movie file is needed. The debug text is compared as a whole or line by line, which
 * fixes the order of its fields.
 */
#include "media/composition/QFAVComposition.h"

#include "media/composition/QFAssetHelpers.h"
#include "media/composition/QFFrameworkBundle.h"
#include "media/composition/QFNumberText.h"
#include "platform/layers/Layer.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using platform::MediaTime;
using platform::TrackedAsset;

namespace {

std::shared_ptr<platform::Layer> layerOfSize(double width, double height)
{
    auto layer = std::make_shared<platform::Layer>();
    layer->setBounds(QRectF(0, 0, width, height));
    return layer;
}

// A file-less video of `size` pixels and `seconds` length, turned by `transform` for display.
std::shared_ptr<const TrackedAsset> videoAsset(const QSizeF& size, int64_t seconds, const QTransform& transform = {})
{
    // The blank video supplies length and pixel size. Its track is copied in full into a mutable
    // track, because that is where the display transform can be set.
    const auto source = TrackedAsset::fromMediaAsset(platform::MediaAsset::blankVideo(MediaTime(seconds, 1), size));
    auto composition = TrackedAsset::makeComposition();
    auto track = composition->addMutableTrack(platform::MediaType::Video, 0);
    track->insertTimeRange({MediaTime::zero(), MediaTime(seconds, 1)}, *qf_firstVideoTrack(*source), MediaTime::zero());
    track->setPreferredTransform(transform);
    return composition;
}

// Index 0 is the title, followed by overlay, asset, audio mix, duration and frame size. Read with
// value(), a line that is not there gives an empty string, so the comparison fails without an
// out-of-range access.
QStringList lines(const QFAVComposition& composition)
{
    return composition.debugDescription().split(QLatin1Char('\n'));
}

TEST(QFAVCompositionTest, ANewCompositionHasNothingSet)
{
    const QFAVComposition composition;
    EXPECT_EQ(composition.animatedOverlay(), nullptr);
    EXPECT_EQ(composition.asset(), nullptr);
    EXPECT_EQ(composition.audioMix(), nullptr);
    EXPECT_EQ(composition.cmDuration(), MediaTime::zero());
    EXPECT_EQ(composition.frameSize(), QSizeF(0, 0));
    EXPECT_EQ(composition.debugDescription(), QStringLiteral("* * * QFAVComposition * * *\n"
                                                             "animatedOverlay: nil\n"
                                                             "asset: nil\n"
                                                             "audioMix: nil\n"
                                                             "cmDuration: 0.0(seconds)\n"
                                                             "frameSize (derived):(0.0, 0.0)"));
}

TEST(QFAVCompositionTest, CompositionWithALayerLoopsABlankVideoForItsDuration)
{
    const auto overlay = layerOfSize(300, 200);
    const auto composition = QFAVComposition::compositionWith(overlay, 2.5);
    EXPECT_EQ(composition->animatedOverlay(), overlay);
    EXPECT_EQ(composition->audioMix(), nullptr);
    // Value and timescale are checked apart, because equality of times would not show that 2.5 s
    // is stored as 2500 thousandths.
    EXPECT_EQ(composition->cmDuration().value(), 2500);
    EXPECT_EQ(composition->cmDuration().timescale(), 1000);
    ASSERT_NE(composition->asset(), nullptr);
    // 5/2 is the same 2.5 seconds in other units; here the time counts, not its form.
    EXPECT_EQ(composition->asset()->duration(), MediaTime(5, 2));
    // However many pieces it takes to fill the length, they share one track.
    EXPECT_EQ(composition->asset()->tracks().size(), 1u);
    EXPECT_EQ(composition->frameSize(), QSizeF(300, 200));
    EXPECT_EQ(lines(*composition).value(1), QStringLiteral("animatedOverlay: size:(300.0, 200.0)"));
    EXPECT_EQ(lines(*composition).value(4), QStringLiteral("cmDuration: 2.5(seconds)"));
}

TEST(QFAVCompositionTest, CompositionOfNoTimeHasAnEmptyVideoTrack)
{
    // Zero is a valid length: the video track is made but gets no pieces. Lengths that cannot be
    // used give an asset without tracks instead, as the next test shows.
    const auto composition = QFAVComposition::compositionWith(layerOfSize(10, 10), 0.0);
    EXPECT_EQ(composition->cmDuration(), MediaTime::zero());
    ASSERT_NE(composition->asset(), nullptr);
    ASSERT_EQ(composition->asset()->tracks().size(), 1u);
    EXPECT_EQ(composition->asset()->tracks()[0]->mediaType(), platform::MediaType::Video);
    EXPECT_TRUE(composition->asset()->tracks()[0]->pieces().empty());
    EXPECT_EQ(composition->asset()->duration(), MediaTime::zero());
}

TEST(QFAVCompositionTest, DurationsThatCannotBeFilledGiveTheEmptyAsset)
{
    // The composition is still made for these lengths, with an asset that is not null and a frame
    // size taken from the overlay.
    for (double seconds : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        SCOPED_TRACE(seconds);
        const auto composition = QFAVComposition::compositionWith(layerOfSize(10, 10), seconds);
        ASSERT_NE(composition->asset(), nullptr);
        EXPECT_EQ(composition->asset()->kind(), TrackedAsset::Kind::Empty);
        EXPECT_TRUE(composition->asset()->tracks().empty());
        EXPECT_EQ(composition->frameSize(), QSizeF(10, 10));
    }
}

TEST(QFAVCompositionTest, FrameSizeIsWholeAndEven)
{
    // Maps (x, y) to (1080 - y, x). A 1920 x 1080 picture becomes 1080 x 1920, and the shift of
    // 1080 brings it back to the origin.
    const QTransform quarterTurn(0, 1, -1, 0, 1080, 0);
    struct Case {
        const char* name;
        // Without a value no overlay is set at all. That differs from an overlay of size zero,
        // which still takes precedence over the video.
        std::optional<QSizeF> overlay;
        std::shared_ptr<const TrackedAsset> asset;
        QSizeF expected;
    };
    // Rounding comes first and evenness second: 375.4 becomes 375 and then 374, while 667.6
    // becomes 668 and stays. 2.5 rounds to 3 and drops to 2. A side of 1, or 0.3 rounded to 0, is
    // raised to 2 so that it does not vanish. A side of exactly 0 stays 0, and infinite or
    // undefined sides count as 0.
    const Case cases[] = {
        {"fractions round to the nearest, then odd sides drop by one", QSizeF(375.4, 667.6), nullptr, QSizeF(374, 668)},
        {"odd sides", QSizeF(641, 481), nullptr, QSizeF(640, 480)},
        {"halves round away from zero", QSizeF(2.5, 1.5), nullptr, QSizeF(2, 2)},
        {"a side of 1 grows to 2 rather than vanish", QSizeF(1, 1), nullptr, QSizeF(2, 2)},
        {"3 by 1", QSizeF(3, 1), nullptr, QSizeF(2, 2)},
        {"a side under 1", QSizeF(0.3, 9), nullptr, QSizeF(2, 8)},
        {"the overlay decides over the video", QSizeF(0, 0), videoAsset(QSizeF(1920, 1080), 1), QSizeF(0, 0)},
        {"without overlay the video's displayed size", std::nullopt, videoAsset(QSizeF(1920, 1080), 1, quarterTurn),
         QSizeF(1080, 1920)},
        {"the blank video", std::nullopt, qf_blankVideoAssetWithDuration(MediaTime(1, 1)),
         QFFrameworkBundle::blankMovieSize()},
        {"an asset without video", std::nullopt, TrackedAsset::makeEmpty(), QSizeF(0, 0)},
        {"sides that are not finite", QSizeF(std::numeric_limits<double>::infinity(), std::nan("")), nullptr, QSizeF(0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFAVComposition composition;
        if (c.overlay)
            composition.setAnimatedOverlay(layerOfSize(c.overlay->width(), c.overlay->height()));
        composition.setAsset(c.asset);
        EXPECT_EQ(composition.frameSize(), c.expected);
    }
}

TEST(QFAVCompositionTest, DebugTextDescribesEveryField)
{
    QFAVComposition composition;
    composition.setAsset(videoAsset(QSizeF(1920, 1080), 10));
    composition.setAudioMix(std::make_shared<platform::AudioMix>());
    // Set apart from the asset's 10 seconds, to show that the two durations are independent and
    // each is printed from its own source.
    composition.setCmDuration(MediaTime(12345, 1000));
    EXPECT_EQ(lines(composition), (QStringList{QStringLiteral("* * * QFAVComposition * * *"),
                                               QStringLiteral("animatedOverlay: nil"),
                                               QStringLiteral("asset: size:(1920.0, 1080.0) duration:10.0(seconds)"),
                                               QStringLiteral("audioMix: present"),
                                               QStringLiteral("cmDuration: 12.345(seconds)"),
                                               QStringLiteral("frameSize (derived):(1920.0, 1080.0)")}));
}

TEST(QFAVCompositionTest, NumbersPrintInTheirShortestExactForm)
{
    struct Case {
        double value;
        const char* text;
    };
    // Whole numbers keep one decimal, very large and very small ones switch to an exponent of at
    // least two digits, and 0.1 + 0.2 takes 17 digits because fewer would read back as another
    // double.
    const Case cases[] = {
        {2.5, "2.5"},
        {10.0, "10.0"},
        {0.0, "0.0"},
        {-1.25, "-1.25"},
        {2.03, "2.03"},
        {0.1 + 0.2, "0.30000000000000004"},
        {100000.0, "100000.0"},
        {1e20, "1e+20"},
        {1e-7, "1e-07"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qf_numberText(c.value), QString::fromLatin1(c.text)) << c.text;
    }
}

// A composition of the kind the application makes: its own constructor and field.
class TitledComposition : public QFAVComposition {
public:
    TitledComposition() : m_title(QStringLiteral("Preview")) {}
    QString title() const { return m_title; }

private:
    QString m_title;
};

TEST(QFAVCompositionTest, SubclassesStartPlainAndReleaseTheirObjects)
{
    std::weak_ptr<platform::Layer> overlay;
    std::weak_ptr<const TrackedAsset> asset;
    {
        TitledComposition composition;
        EXPECT_EQ(composition.title(), QStringLiteral("Preview"));
        // The text does not depend on the subclass: its title line and values equal those of a
        // plain composition.
        EXPECT_EQ(composition.debugDescription(), QFAVComposition().debugDescription());
        composition.setAnimatedOverlay(layerOfSize(4, 4));
        // A weak pointer watches the layer without keeping it alive; the composition is its only
        // owner, so replacing it must free it.
        overlay = composition.animatedOverlay();
        const auto blank = composition.createBlankVideoAsset();
        asset = blank;
        composition.setAsset(blank);
        composition.setAnimatedOverlay(layerOfSize(2, 2));
        EXPECT_TRUE(overlay.expired()) << "setting releases the previous overlay";
        // Still owned here, by the local variable and by the composition.
        EXPECT_FALSE(asset.expired());
    }
    // Both owners ended with the block, so an expired pointer shows that nothing else kept the
    // asset.
    EXPECT_TRUE(asset.expired());
}

} // namespace
