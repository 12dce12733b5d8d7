/*
 * Pins down the exact results of the drawing, geometry, image and colour helpers, mostly by
 * feeding them tables of inputs and comparing each answer. Every test builds its own data and
 * shares no state with the others, so they can run in any order. The path tests read shapes back
 * through pointsOf or probe them with contains, and the image tests check size, pixel ratio and
 * single pixels. Many rows are edge cases, such as NaN, overflow, empty input and whole turns, and
 * they fix behaviour that callers can see.
 */
#include "app/ui/support/ZLBezierPath.h"
#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDGeometryHelpers.h"
#include "app/ui/support/ZLDImage.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

std::vector<QPointF> pointsOf(const QPainterPath& path)
{
    // Curves add their control points as elements too, so only a path of straight lines yields
    // just its corners.
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST(ZLDGeometryHelpersTest, KeyframeDiamondVisitsItsFourCorners)
{
    const ZLBezierPath diamond = ZLKeyframeDiamondPath(10.0f, 0.0, 3.5);
    // Size 10 at (0, 3.5) gives a box 7.5 wide and 10 high; inset by 0.5 it spans x 0.5 to 7 and y
    // 4 to 13. The fifth point repeats the first because the path is closed.
    const std::vector<QPointF> expected = {{3.75, 13}, {7, 8.5}, {3.75, 4}, {0.5, 8.5}, {3.75, 13}};
    EXPECT_EQ(pointsOf(diamond.path), expected);
    EXPECT_EQ(diamond.lineWidth, 1.0);
    // Half a point inside the box (x, y, 0.75 s, s) on every side.
    EXPECT_EQ(diamond.path.boundingRect(), QRectF(0.5, 4, 6.5, 9));
}

TEST(ZLDGeometryHelpersTest, SignOfFloat)
{
    // NaN compares false both ways and so counts as zero, while the smallest denormal still counts
    // as positive: no tolerance is applied around zero.
    const std::vector<std::pair<float, int>> cases = {
        {0.0f, 0}, {-0.0f, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}, {-0.001f, -1}, {2.5f, 1},
        {-std::numeric_limits<float>::infinity(), -1}, {std::numeric_limits<float>::denorm_min(), 1},
    };
    for (const auto& [value, sign] : cases) {
        EXPECT_EQ(ZLSignOfFloat(value), sign) << value;
    }
}

TEST(ZLDGeometryHelpersTest, RectanglePointsAndNames)
{
    const QRectF rect(1, 2, 10, 20);
    EXPECT_EQ(ZLRectMinPoint(rect), QPointF(1, 2));
    EXPECT_EQ(ZLRectMaxXMinYPoint(rect), QPointF(11, 2));
    EXPECT_EQ(ZLRectMinXMaxYPoint(rect), QPointF(1, 22));
    EXPECT_EQ(ZLRectMaxPoint(rect), QPointF(11, 22));

    // A local type is enough because the lookups ask only for identifier() and name() through the
    // pointer.
    struct Named {
        QString identifier() const { return id; }
        QString name() const { return label; }
        QString id, label;
    };
    const std::vector<std::shared_ptr<Named>> objects = {
        std::make_shared<Named>(Named{"1", "A"}), std::make_shared<Named>(Named{"2", "B"}), nullptr};
    // A space goes before each name, not between names, so the result starts with one.
    EXPECT_EQ(ZLNamesForIdentifiers(QStringList{"1", "2"}, objects), QStringLiteral(" A B"));
    EXPECT_EQ(ZLObjectWithIdentifier(QStringLiteral("2"), objects), objects[1]);
    EXPECT_EQ(ZLObjectWithIdentifier(QStringLiteral("9"), objects), nullptr);
    // An unknown identifier still adds its space but no name. The search also has to pass the null
    // entry without dereferencing it.
    EXPECT_EQ(ZLNamesForIdentifiers(QStringList{"9"}, objects), QStringLiteral(" "));
}

TEST(ZLDImageTest, RotationSizes)
{
    QImage image(100, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    // Angles are taken modulo a full turn: 450 and -270 both act as 90. Quarter turns keep or swap
    // the sides exactly. Other angles share one square canvas, 120 x 120 here for both 45 and
    // 359.5, which is larger than the tight bounds of about 99 x 99 at 45 degrees.
    const std::vector<std::pair<double, QSize>> cases = {
        {0, {100, 40}},  {90, {40, 100}},   {180, {100, 40}}, {270, {40, 100}}, {45, {120, 120}},
        {-90, {40, 100}}, {450, {40, 100}}, {-270, {40, 100}}, {-180, {100, 40}}, {359.5, {120, 120}},
    };
    for (const auto& [degrees, size] : cases) {
        EXPECT_EQ(ZLDImage::imageRotatedByDegrees(image, degrees).size(), size) << degrees;
    }
    // An equal cache key means the same pixel data came back, so a whole turn must return the
    // image itself and not a redrawn copy.
    for (const double whole : {360.0, 720.0, -360.0, 0.0}) {
        EXPECT_EQ(ZLDImage::imageRotatedByDegrees(image, whole).cacheKey(), image.cacheKey()) << whole;
    }
    EXPECT_EQ(ZLDImage::imageRotatedByDegrees(QImage(), 90).size(), QSize(0, 0));
}

TEST(ZLDImageTest, RotationKeepsTheDevicePixelRatio)
{
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2); // 20 x 10 points
    image.fill(Qt::transparent);
    for (int y = 8; y < 12; ++y)
        for (int x = 36; x < 40; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255)); // a mark at the right middle
    // Sizes are in device pixels: a quarter turn of 20 x 10 points gives 10 x 20 points, which is
    // 20 x 40 pixels at ratio 2.
    const std::vector<std::pair<double, QSize>> cases = {
        {90, {20, 40}}, {270, {20, 40}}, {180, {40, 20}}, {45, {80, 80}}, {-30, {80, 80}},
    };
    for (const auto& [degrees, pixels] : cases) {
        const QImage turned = ZLDImage::imageRotatedByDegrees(image, degrees);
        EXPECT_EQ(turned.size(), pixels) << degrees;
        EXPECT_EQ(turned.devicePixelRatio(), 2.0) << degrees;
    }
    // The right-middle mark goes to the top middle at a quarter turn, at full resolution.
    const QImage quarter = ZLDImage::imageRotatedByDegrees(image, 90);
    // A pixel (x, y) moves to (y, 39 - x), so the mark lands in columns 8 to 11 and rows 0 to 3. A
    // clockwise turn would put it in the bottom rows, which the second check rules out.
    EXPECT_GT(qAlpha(quarter.pixel(10, 1)), 0);
    EXPECT_EQ(qAlpha(quarter.pixel(10, 38)), 0);
}

TEST(ZLDImageTest, RotationTurnsCounterClockwise)
{
    // A red top row; a quarter turn counter-clockwise brings it to the left column.
    QImage image(4, 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    for (int x = 0; x < 4; ++x)
        image.setPixelColor(x, 0, Qt::red);
    const QImage turned = ZLDImage::imageRotatedByDegrees(image, 90);
    ASSERT_EQ(turned.size(), QSize(2, 4));
    // Here (x, y) moves to (y, 3 - x): the red (2, 0) arrives at (0, 1) and the blue (2, 1) at (1,
    // 1).
    EXPECT_EQ(turned.pixelColor(0, 1), QColor(Qt::red));
    EXPECT_EQ(turned.pixelColor(1, 1), QColor(Qt::blue));
}

TEST(ZLDImageTest, AspectFittedRectUsesOnlyTheSize)
{
    // The scale is the smaller of 20/20 and 20/28, about 0.714, so the width is 14.286 and the
    // spare 5.714 is split evenly, giving x = 2.857.
    const QRectF atOrigin = ZLDImage::aspectFittedRect(QRectF(0, 0, 20, 20), QSizeF(20, 28));
    EXPECT_NEAR(atOrigin.x(), 2.857, 1e-3);
    EXPECT_NEAR(atOrigin.y(), 0.0, 1e-6);
    EXPECT_NEAR(atOrigin.width(), 14.286, 1e-3);
    EXPECT_NEAR(atOrigin.height(), 20.0, 1e-6);
    // The bounds' origin is ignored, so a caller has to add its own offset to the result.
    EXPECT_EQ(ZLDImage::aspectFittedRect(QRectF(100, 100, 20, 20), QSizeF(20, 28)), atOrigin);
}

TEST(ZLDColorTest, HexRoundTrips)
{
    // Alpha is dropped, as the row with 0.1 shows, and 0.5 * 255 = 127.5 becomes 7f rather than
    // 80.
    const std::vector<std::pair<platform::Color, QString>> toText = {
        {{1, 1, 1, 1}, "#ffffff"}, {{1, 0.5, 0, 1}, "#ff7f00"}, {{0, 0, 0, 1}, "#000000"},
        {{0.2, 0.4, 0.6, 0.1}, "#336699"}, {{0.999, 0.0039, 0.5, 1}, "#ff007f"},
    };
    for (const auto& [color, text] : toText) {
        EXPECT_EQ(ZLDColor::hexValue(color), text);
    }
    EXPECT_EQ(ZLDColor::hexValue(QColor(Qt::white)), QStringLiteral("#ffffff"));
    EXPECT_FALSE(ZLDColor::hexValue(QColor()).has_value());

    const platform::Color blue{0, 0, 1, 1};
    const platform::Color black{0, 0, 0, 1};
    // One leading # is skipped, then hex digits are read up to the first other character; none at
    // all means black. Only the low 24 bits count, so 10000ff is blue. A value beyond 32 bits
    // saturates instead of wrapping, so 1000000ff is white, and alpha is 1 throughout.
    const std::vector<std::pair<QString, platform::Color>> fromText = {
        {"#0000FF", blue}, {"0000ff", blue}, {"", black}, {"#", black}, {"zz", black}, {"##0000ff", black},
        {"#ff0000zz", {1, 0, 0, 1}}, {"#1000000ff", {1, 1, 1, 1}}, {"abc0000ff", {1, 1, 1, 1}},
        {"0x00ff00", {0, 1, 0, 1}}, {"#10000ff", blue}, {"#808080", {128.0 / 255, 128.0 / 255, 128.0 / 255, 1}},
    };
    for (const auto& [text, color] : fromText) {
        EXPECT_EQ(ZLDColor::colorWithHexValue(text), color) << text.toStdString();
    }
}

TEST(ZLBezierPathTest, RoundedRectCorners)
{
    const ZLBezierPath leftRounded = ZLBezierPath::bezierPathWithRoundedRect(QRectF(0, 0, 100, 20), 8, 0, 0, 8);
    const std::vector<QPointF> points = pointsOf(leftRounded.path);
    EXPECT_EQ(points.front(), QPointF(8, 0));
    EXPECT_EQ(points.back(), QPointF(8, 0));
    EXPECT_EQ(leftRounded.path.boundingRect(), QRectF(0, 0, 100, 20));
    // The right corners are square: the right edge runs the full height.
    EXPECT_TRUE(leftRounded.path.contains(QPointF(99.9, 0.1)));
    // The point is about 10.9 from the arc's centre at (8, 8), beyond the radius of 8, so the
    // corner cuts it off.
    EXPECT_FALSE(leftRounded.path.contains(QPointF(0.3, 0.3)));

    const ZLBezierPath square = ZLBezierPath::bezierPathWithRoundedRect(QRectF(0, 0, 10, 10), 0, 0, 0, 0);
    EXPECT_TRUE(square.path.contains(QPointF(0.1, 0.1)));
}

TEST(ZLBezierPathTest, StrokingTakesAnyDashPatternAndEmptyPaths)
{
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(200, 0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Odd counts, zero sums, negative, NaN and huge lengths must all still leave a visible
    // outline.
    const std::vector<std::vector<double>> patterns = {
        {}, {4, 2}, {3}, std::vector<double>(40, 1.5), {0, 0}, {-1, 2}, {nan, 1}, {1e300, 1e300}, {0},
    };
    for (const auto& pattern : patterns) {
        ZLBezierPath path(line);
        path.lineWidth = 2;
        path.dashPattern = pattern;
        const ZLBezierPath outline = path.strokedPath();
        EXPECT_FALSE(outline.isEmpty()) << pattern.size();
        // The line ends at 200 and a cap can add at most half the width of 2.
        EXPECT_LE(outline.path.boundingRect().right(), 201.0);
    }
    ZLBezierPath dashed(line);
    dashed.dashPattern = std::vector<double>(20, 5.0);
    dashed.lineWidth = 2;
    // Twenty lengths of 5: a dash every ten points, gaps included beyond the sixteenth length.
    EXPECT_FALSE(dashed.strokedPath().path.contains(QPointF(7.5, 0)));
    EXPECT_FALSE(dashed.strokedPath().path.contains(QPointF(97.5, 0)));
    EXPECT_TRUE(dashed.strokedPath().path.contains(QPointF(92.5, 0)));

    const ZLBezierPath empty;
    EXPECT_TRUE(empty.strokedPath().isEmpty());
    EXPECT_FALSE(empty.newMutableQuartzPath().has_value());
    EXPECT_TRUE(ZLBezierPath(line).newMutableQuartzPath().has_value());
    QImage canvas(10, 10, QImage::Format_ARGB32_Premultiplied);
    // The painter is declared after its canvas so that it is destroyed first, as Qt requires.
    QPainter painter(&canvas);
    painter.strokePath(empty.path, empty.strokePen(Qt::black)); // nothing to draw, nothing breaks
}

} // namespace
