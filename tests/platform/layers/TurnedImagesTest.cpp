#include "platform/layers/TurnedImages.h"

#include <QtConcurrent/QtConcurrent>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QImage numberedRows(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgb(x, y, 7));
    return image;
}

} // namespace

TEST(TurnedImages, RowsComeInReverseFromOneCopyPerImage)
{
    const QImage image = numberedRows(5, 9);
    const QImage turned = TurnedImages::rowsReversed(image);
    ASSERT_EQ(turned.size(), image.size());
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(turned.pixel(x, y), image.pixel(x, 8 - y));

    // The same image asks no new copy, from this thread or another.
    const QImage shared = image; // shares the pixels: the same image
    EXPECT_EQ(TurnedImages::rowsReversed(shared).cacheKey(), turned.cacheKey());
    const QImage elsewhere = QtConcurrent::run([&image] { return TurnedImages::rowsReversed(image); }).result();
    EXPECT_EQ(elsewhere.cacheKey(), turned.cacheKey());

    // A changed image is another image: its copy shows the change.
    QImage changed = image;
    changed.setPixel(0, 0, qRgb(255, 255, 255));
    EXPECT_EQ(TurnedImages::rowsReversed(changed).pixel(0, 8), qRgb(255, 255, 255));
    EXPECT_EQ(TurnedImages::rowsReversed(image).pixel(0, 8), image.pixel(0, 0));
    EXPECT_TRUE(TurnedImages::rowsReversed(QImage()).isNull());
}

TEST(TurnedImages, KeepsNoMoreThanItsLimit)
{
    // Images of 16 MB each: the oldest copies go once the limit is reached.
    const int side = 2048;
    const std::size_t fit = TurnedImages::kKeptBytes / (std::size_t(side) * side * 4);
    std::vector<QImage> images;
    for (std::size_t i = 0; i < fit + 3; ++i) {
        images.emplace_back(side, side, QImage::Format_ARGB32_Premultiplied);
        images.back().fill(QColor(int(i), 0, 0));
        EXPECT_EQ(TurnedImages::rowsReversed(images.back()).pixel(0, 0), images.back().pixel(0, 0));
    }
    EXPECT_LE(TurnedImages::keptCount(), fit + 1); // the small ones of other tests, at most
    // The last ones are still kept: asked again, they give the same copy.
    EXPECT_EQ(TurnedImages::rowsReversed(images.back()).cacheKey(), TurnedImages::rowsReversed(images.back()).cacheKey());
}
