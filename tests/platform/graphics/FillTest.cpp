/*
 * Checks which inputs give a Fill that is none or not visible, and that a pattern fill turns into
 * a brush that repeats its image in both directions.
 */
#include "platform/graphics/Fill.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using platform::Color;
using platform::Fill;

TEST(Fill, KindsAndVisibility)
{
    EXPECT_TRUE(Fill().isNone());
    EXPECT_FALSE(Fill().isVisible());
    EXPECT_TRUE(Fill(std::optional<Color>()).isNone());
    EXPECT_TRUE(Fill(Color{1, 0, 0, 1}).isVisible());
    EXPECT_FALSE(Fill(Color::clear()).isVisible());
    EXPECT_TRUE(Fill::pattern(QImage()).isNone());
    EXPECT_EQ(Fill(Color{1, 0, 0, 1}), Fill(std::optional<Color>(Color{1, 0, 0, 1})));
    EXPECT_FALSE(Fill(Color::black()) == Fill());
}

TEST(Fill, PatternTilesFromTheOriginOfTheFilledSpace)
{
    QImage tile(2, 2, QImage::Format_RGB32);
    tile.fill(Qt::white);
    tile.setPixel(0, 0, qRgb(255, 0, 0));
    const Fill fill = Fill::pattern(tile);
    ASSERT_TRUE(fill.isPattern());
    // The tile went in as RGB32, so pattern() has to convert the image it is given.
    EXPECT_EQ(fill.patternImage().format(), QImage::Format_ARGB32_Premultiplied);

    QImage target(6, 6, QImage::Format_ARGB32_Premultiplied);
    target.fill(Qt::transparent);
    QPainter painter(&target);
    painter.fillRect(QRectF(0, 0, 6, 6), fill.toBrush());
    painter.end();
    // Red lands where both coordinates are even: (2, 4) is red, (3, 4) is white. Six pixels hold
    // three whole tiles each way.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(target.pixel(x, y), (x % 2 == 0 && y % 2 == 0) ? qRgb(255, 0, 0) : qRgb(255, 255, 255))
                << x << "," << y;
}
