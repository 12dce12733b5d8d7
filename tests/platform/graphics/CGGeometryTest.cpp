/*
 * Checks the rectangle and transform helpers in cg against values worked out by hand. The
 * rectangle tests cover null and empty rectangles, negative sizes, rounding, insets, overlap and
 * the edges a rectangle contains. The transform test maps one point through pairs of transforms
 * whose result depends on their order, then turns a point and a rectangle by a quarter.
 */
#include "platform/graphics/CGGeometry.h"

#include <gtest/gtest.h>
#include <cmath>

namespace cg = platform::cg;

namespace {
// Compares the origin and size as stored, so a rectangle with a negative size does not pass for
// its standardised equal.
void expectRect(const QRectF& actual, double x, double y, double w, double h)
{
    EXPECT_DOUBLE_EQ(actual.x(), x);
    EXPECT_DOUBLE_EQ(actual.y(), y);
    EXPECT_DOUBLE_EQ(actual.width(), w);
    EXPECT_DOUBLE_EQ(actual.height(), h);
}
} // namespace

TEST(CGGeometry, NullRectIsTheIdentityOfUnionAndEmptyRectsCount)
{
    const QRectF null = cg::nullRect();
    EXPECT_TRUE(cg::isNullRect(null));
    EXPECT_TRUE(cg::isEmptyRect(null));
    // A default QRectF has zero size at the origin: empty, yet distinct from the null rectangle.
    EXPECT_FALSE(cg::isNullRect(QRectF()));
    EXPECT_TRUE(cg::isEmptyRect(QRectF()));

    expectRect(cg::unionRect(null, QRectF(1, 2, 3, 4)), 1, 2, 3, 4);
    expectRect(cg::unionRect(QRectF(1, 2, 3, 4), null), 1, 2, 3, 4);
    EXPECT_TRUE(cg::isNullRect(cg::unionRect(null, null)));
    // An empty rectangle that is not null still widens the union to its origin.
    expectRect(cg::unionRect(QRectF(10, 10, 0, 0), QRectF(1, 2, 3, 4)), 1, 2, 9, 8);
    // Negative sizes are standardised first.
    expectRect(cg::unionRect(QRectF(5, 5, -5, -5), QRectF(5, 5, 1, 1)), 0, 0, 6, 6);
}

TEST(CGGeometry, RectangleOperationsFollowThePlatformsRules)
{
    expectRect(cg::standardized(QRectF(10, 20, -4, -6)), 6, 14, 4, 6);
    // The accessors measure the standardised rectangle, which spans x 6 to 10 and y 14 to 20.
    EXPECT_DOUBLE_EQ(cg::maxX(QRectF(10, 20, -4, -6)), 10);
    EXPECT_DOUBLE_EQ(cg::midY(QRectF(10, 20, -4, -6)), 17);
    EXPECT_DOUBLE_EQ(cg::width(QRectF(10, 20, -4, -6)), 4);

    // Edges move outward to whole numbers: x 0.5 to 1.7 becomes 0 to 2, and y -0.5 to 0.5 becomes
    // -1 to 1.
    expectRect(cg::integral(QRectF(0.5, -0.5, 1.2, 1.0)), 0, -1, 2, 2);
    expectRect(cg::integral(QRectF(1, 2, 3, 4)), 1, 2, 3, 4);
    EXPECT_TRUE(cg::isNullRect(cg::integral(cg::nullRect())));

    expectRect(cg::insetBy(QRectF(0, 0, 10, 8), 2, 1), 2, 1, 6, 6);
    expectRect(cg::insetBy(QRectF(0, 0, 10, 8), -1, -1), -1, -1, 12, 10);
    // Taking 6 from both sides needs a width of 12; with only 10 the result is null, not a
    // negative width.
    EXPECT_TRUE(cg::isNullRect(cg::insetBy(QRectF(0, 0, 10, 8), 6, 0)));

    expectRect(cg::intersection(QRectF(0, 0, 10, 10), QRectF(5, 5, 10, 10)), 5, 5, 5, 5);
    // A shared edge gives a rectangle of zero width that is not null; the gap of 1 below gives
    // null.
    expectRect(cg::intersection(QRectF(0, 0, 10, 10), QRectF(10, 0, 5, 5)), 10, 0, 0, 5); // touching
    EXPECT_TRUE(cg::isNullRect(cg::intersection(QRectF(0, 0, 10, 10), QRectF(11, 0, 5, 5))));
    EXPECT_FALSE(cg::intersects(QRectF(0, 0, 10, 10), QRectF(11, 0, 5, 5)));

    EXPECT_TRUE(cg::containsPoint(QRectF(0, 0, 10, 10), QPointF(0, 0)));
    EXPECT_FALSE(cg::containsPoint(QRectF(0, 0, 10, 10), QPointF(10, 5))); // half-open
    EXPECT_FALSE(cg::containsPoint(QRectF(0, 0, 0, 10), QPointF(0, 5)));
}

TEST(CGGeometry, TransformsComposeInThePlatformsOrder)
{
    const QPointF p(1, 0);
    // concat(t1, t2) applies t1 first.
    const QTransform moveThenScale = cg::concat(cg::makeTranslation(10, 0), cg::makeScale(2, 2));
    // (1 + 10) * 2 = 22, while the other order gives 1 * 2 + 10 = 12.
    EXPECT_EQ(moveThenScale.map(p), QPointF(22, 0));
    const QTransform scaleThenMove = cg::concat(cg::makeScale(2, 2), cg::makeTranslation(10, 0));
    EXPECT_EQ(scaleThenMove.map(p), QPointF(12, 0));
    // translated(t, ...) puts the translation before t.
    EXPECT_EQ(cg::translated(cg::makeScale(2, 2), 10, 0).map(p), QPointF(22, 0));
    EXPECT_EQ(cg::scaled(cg::makeTranslation(10, 0), 2, 2).map(p), QPointF(12, 0));

    const QTransform quarter = cg::makeRotation(M_PI / 2);
    const QPointF turned = quarter.map(p);
    // M_PI / 2 is not exact, so its cosine is only close to zero and needs a tolerance.
    EXPECT_NEAR(turned.x(), 0.0, 1e-12);
    EXPECT_NEAR(turned.y(), 1.0, 1e-12);
    EXPECT_NEAR(quarter.m12(), 1.0, 1e-12); // b = sin
    EXPECT_NEAR(quarter.m21(), -1.0, 1e-12); // c = -sin

    // A singular transform is returned unchanged by inverted().
    const QTransform singular = cg::makeScale(0, 1);
    EXPECT_EQ(cg::inverted(singular), singular);
    EXPECT_EQ(cg::inverted(cg::makeScale(2, 4)).map(QPointF(2, 4)), QPointF(1, 1));

    // The result is the box around the turned corners: (2, 0) lands at (0, 2) and (0, 1) at (-1,
    // 0).
    expectRect(cg::applyTransform(QRectF(0, 0, 2, 1), quarter), -1, 0, 1, 2);
    EXPECT_TRUE(cg::isNullRect(cg::applyTransform(cg::nullRect(), quarter)));
    EXPECT_FALSE(cg::isFinite(QTransform(NAN, 0, 0, 1, 0, 0)));
}
