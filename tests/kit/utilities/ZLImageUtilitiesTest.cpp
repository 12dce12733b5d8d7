/*
 * Checks image scaling and the conversion between images and encoded bytes. Small single-colour
 * images are made in memory, passed through the helpers, and judged by size, format and sample
 * pixels. Input that cannot give an image has to come back as an empty optional, so the tables of
 * bad input matter as much as the good ones.
 */
#include "kit/utilities/ZLImageUtilities.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// One flat colour means that scaling cannot change an inner pixel, so tests can compare colours
// exactly.
QImage filled(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(200, 40, 10));
    return image;
}

// Both values pass a plain "is it zero" test, so they show whether sizes are really checked before
// being turned into integers.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(ZLImageUtilitiesTest, ScalingFitsTheLongerSide)
{
    // The image's longer side picks the target side to match, and the other side follows the
    // aspect ratio even if it overshoots. For 400 x 100 into 100 x 10 the width decides: 100 wide,
    // 100 * 100 / 400 = 25 high. A square image goes by the height, as 300 x 300 into 100 x 60
    // gives 60 x 60.
    struct Case {
        QSize image;
        QSizeF target;
        QSize expected;
    };
    const Case cases[] = {
        {{400, 200}, {100, 100}, {100, 50}},
        {{200, 400}, {100, 100}, {50, 100}},
        {{300, 300}, {100, 60}, {60, 60}},
        {{400, 100}, {100, 10}, {100, 25}},     // taller than the flatter target
        {{400, 200}, {99.9, 5}, {99, 49}},      // truncated
        {{1, 1}, {3, 7}, {7, 7}},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> scaled = ZLImageUtilities::scaledTo(filled(c.image.width(), c.image.height()), c.target);
        // The ASSERT must come before the optional is dereferenced below.
        ASSERT_TRUE(scaled) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(scaled->size(), c.expected) << c.image.width() << "x" << c.image.height();
        EXPECT_EQ(scaled->format(), QImage::Format_ARGB32_Premultiplied);
    }
    const std::optional<QImage> half = ZLImageUtilities::scaledBy(filled(401, 201), 0.5);
    ASSERT_TRUE(half);
    // Half of 401 x 201 is 200.5 x 100.5, and the fractions are cut off, not rounded up.
    EXPECT_EQ(half->size(), QSize(200, 100));
    EXPECT_EQ(half->pixelColor(100, 50), QColor(200, 40, 10));
}

TEST(ZLImageUtilitiesTest, ScalingWithoutAUsableSizeGivesNothing)
{
    // Each bad value sits on the side that decides the scale: the NaN width goes with a wide
    // image, the infinite height with a tall one. The 1000 x 1 image scales to 10 x 0.01, whose
    // height becomes 0. The huge targets are finite, yet too large for integer dimensions.
    struct Case {
        const char* name;
        QImage image;
        QSizeF target;
    };
    const Case cases[] = {
        {"empty image", QImage(), {100, 100}},
        {"zero target", filled(40, 20), {0, 0}},
        {"NaN width", filled(40, 20), {nan, 10}},
        {"infinite height", filled(20, 40), {10, inf}},
        {"negative", filled(40, 20), {-10, 10}},
        {"other side rounds to zero", filled(1000, 1), {10, 10}},
        {"beyond any bitmap", filled(40, 40), {1e12, 1e12}},
        {"huge but finite", filled(40, 40), {1e300, 1e300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ZLImageUtilities::scaledTo(c.image, c.target), std::nullopt) << c.name;
    }
    EXPECT_EQ(ZLImageUtilities::scaledBy(filled(40, 20), nan), std::nullopt);
    EXPECT_EQ(ZLImageUtilities::scaledBy(filled(40, 20), 0.0), std::nullopt);
}

TEST(ZLImageUtilitiesTest, FittingIntoASizeInFloatingPoint)
{
    // The longer side decides here as well, so 400 x 100 into 100 x 20 gives 100 x 25, higher than
    // the box.
    const std::optional<QImage> fitted = NSImageScaledToFitInSize(filled(400, 100), QSizeF(100, 20));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->size(), QSize(100, 25));
    const std::optional<QImage> tall = NSImageScaledToFitInSize(filled(100, 400), QSizeF(20, 100));
    ASSERT_TRUE(tall);
    EXPECT_EQ(tall->size(), QSize(25, 100));

    // In each pair with a real image, the unusable number is on the image's longer side, the one
    // that sets the scale.
    const std::pair<QImage, QSizeF> unusable[] = {
        {QImage(), {10, 10}},       {filled(400, 100), {0, 20}},   {filled(100, 400), {20, 0}},
        {filled(400, 100), {nan, 20}}, {filled(100, 400), {20, inf}},
    };
    for (const auto& [image, size] : unusable) {
        EXPECT_EQ(NSImageScaledToFitInSize(image, size), std::nullopt) << size.width() << "x" << size.height();
    }
}

TEST(ZLImageUtilitiesTest, EncodingAndDecodingRoundTripOrGiveNothing)
{
    const QImage image = filled(8, 6);
    const std::optional<QByteArray> png = ZLImageUtilities::pngRepresentation(image);
    const std::optional<QByteArray> jpeg = ZLImageUtilities::jpegRepresentation(image);
    ASSERT_TRUE(png && jpeg);
    // The leading bytes are the formats' own signatures, so this tells a real PNG or JPEG from
    // mere non-empty data.
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    EXPECT_TRUE(jpeg->startsWith("\xFF\xD8"));
    const std::optional<QImage> decoded = ZLImageUtilities::fromData(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(8, 6));
    // PNG is lossless, so the colour must match exactly; the JPEG is checked by signature only.
    EXPECT_EQ(decoded->pixelColor(3, 3), QColor(200, 40, 10));

    const std::optional<QByteArray> gif = ZLImageUtilities::gifRepresentation(image);
    ASSERT_TRUE(gif);
    EXPECT_TRUE(gif->startsWith("GIF8"));
    const std::optional<QImage> fromGif = ZLImageUtilities::fromData(*gif);
    ASSERT_TRUE(fromGif);
    EXPECT_EQ(fromGif->size(), QSize(8, 6));
    // A single colour fits a GIF palette exactly. Comparing rgb() values leaves alpha out of the
    // check.
    EXPECT_EQ(fromGif->pixelColor(3, 3).rgb(), QColor(200, 40, 10).rgb());

    EXPECT_EQ(ZLImageUtilities::gifRepresentation(QImage()), std::nullopt);
    EXPECT_EQ(ZLImageUtilities::pngRepresentation(QImage()), std::nullopt);
    EXPECT_EQ(ZLImageUtilities::jpegRepresentation(QImage()), std::nullopt);
    EXPECT_EQ(ZLImageUtilities::fromData("not an image"), std::nullopt);
    // Twenty bytes hold the valid 8-byte signature but end inside the header chunk, so the format
    // is recognisable while the image is not complete.
    EXPECT_EQ(ZLImageUtilities::fromData(png->left(20)), std::nullopt);

    QTemporaryDir directory;
    const QString path = directory.filePath("image.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(*png);
    // Closing flushes the buffered bytes; otherwise the read below could find an incomplete file.
    file.close();
    const std::optional<QImage> read = ZLImageUtilities::fromURL(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSize(8, 6));
    EXPECT_EQ(ZLImageUtilities::fromURL(directory.filePath("missing.png")), std::nullopt);
    // A directory exists but cannot be read as an image.
    EXPECT_EQ(ZLImageUtilities::fromURL(directory.path()), std::nullopt);
}

} // namespace
