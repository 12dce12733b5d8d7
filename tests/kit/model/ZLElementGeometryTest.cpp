// Element geometry: conversions between elements and the canvas, net values, and the shared
// geometry functions.
#include "kit/model/ZLElementGeometry.h"
#include "kit/model/ZLGeometryFunctions.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "tests/kit/timelines/TimelineFixture.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <numbers>

namespace {

using ElementPtr = std::shared_ptr<ZLElement>;

// The default tolerance suits pure double arithmetic. Callers that go through keyframes pass 1e-6,
// because those values are stored in single precision.
void expectNear(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// The test tables fill this by position, so the order of the fields matters. The anchor is a
// fraction of the size, not a point.
struct Placement {
    QPointF position;
    double rotation;
    QPointF scale;
    QPointF anchor;
    QSizeF size;
};

void place(ZLElement& element, const Placement& p)
{
    element.setSize(p.size);
    element.setAnchorPoint(p.anchor);
    element.setScale(p.scale);
    element.setZRotation(p.rotation);
    // The position must be set last. Changing the anchor shifts the position to keep the element
    // in place on the canvas, so a position set earlier would not survive.
    element.setPosition(p.position);
}

// The rule under test is to subtract the anchor, scale, rotate, then add the position. In "scale
// then rotate" the point (11, 5) less the anchor (10, 5) is (1, 0). Scaling makes it (2, 0), the
// quarter turn (0, 2), and the position (100, 50) brings it to (100, 52). Rotating first would use
// the y scale of 1 and give (100, 51).
TEST(ZLElementGeometryTest, PointsConvertToTheCanvasByScalingBeforeRotating)
{
    // Each case: a child of the canvas, a point of its space, and where it lands on the canvas.
    const struct {
        const char* name;
        Placement placement;
        QPointF point;
        QPointF onCanvas;
    } cases[] = {
        {"scale only", {{100, 50}, 0, {2, 2}, {0.5, 0.5}, {20, 10}}, {0, 0}, {80, 40}},
        {"anchor maps to the position", {{100, 50}, 0, {2, 2}, {0.5, 0.5}, {20, 10}}, {10, 5}, {100, 50}},
        {"scale then rotate", {{100, 50}, std::numbers::pi / 2, {2, 1}, {0.5, 0.5}, {20, 10}}, {11, 5}, {100, 52}},
        {"rotate a quarter turn", {{0, 0}, std::numbers::pi / 2, {1, 1}, {0, 0}, {10, 10}}, {10, 0}, {0, 10}},
        {"half turn with anchor corner", {{50, 50}, std::numbers::pi, {1, 3}, {1, 1}, {10, 10}}, {0, 0}, {60, 80}},
        {"mirror", {{5, 5}, 0, {-1, 1}, {0, 0}, {10, 10}}, {3, 4}, {2, 9}},
    };
    modeltest::ProjectFixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto element = fx.add(ZLGroupElement::create(), QString::fromLatin1(c.name));
        place(*element, c.placement);
        expectNear(element->convertToCanvas(c.point), c.onCanvas);
        // The inverse must lead back to the starting point, also for the mirrored and unevenly
        // scaled cases.
        expectNear(element->convertToElement(c.onCanvas), c.point);
        expectNear(element->convertToCanvas(element->anchorPointInPts()), element->canvasPosition());
        // Moving the anchor keeps the element where it is on the canvas.
        const QPointF corner = element->convertToCanvas(QPointF(0, 0));
        // In "scale only" the anchor moves from (10, 5) to (18, 1) in element points. For the
        // corner to stay at (80, 40) the position has to become (116, 42), since 80 + 2 * 18 = 116
        // and 40 + 2 * 1 = 42.
        element->setAnchorPoint(QPointF(0.9, 0.1));
        expectNear(element->convertToCanvas(QPointF(0, 0)), corner);
    }
}

TEST(ZLElementGeometryTest, NestedElementsChainTheirTransformsAndNetValues)
{
    modeltest::ProjectFixture fx;
    auto outer = fx.add(ZLGroupElement::create(), QStringLiteral("Outer"));
    place(*outer, {{200, 100}, std::numbers::pi / 2, {2, 2}, {0, 0}, {50, 50}});
    auto inner = fx.add(ZLImageElement::create(), QStringLiteral("Inner"), outer);
    place(*inner, {{10, 0}, std::numbers::pi / 4, {0.5, 3}, {0.5, 0.5}, {4, 4}});

    // Inner's anchor sits at (10, 0) of the outer space: doubled and turned a quarter turn.
    expectNear(inner->convertToCanvas(inner->anchorPointInPts()), QPointF(200, 120));
    expectNear(inner->canvasPosition(), QPointF(200, 120));
    // The last point lies outside the 4 by 4 element, as conversions are not limited to its
    // bounds.
    for (const QPointF& p : {QPointF(0, 0), QPointF(4, 4), QPointF(-3, 7.5)})
        expectNear(inner->convertToElement(inner->convertToCanvas(p)), p);

    EXPECT_DOUBLE_EQ(inner->netRotation(), std::numbers::pi / 2 + std::numbers::pi / 4);
    EXPECT_DOUBLE_EQ(inner->canvasRotation(), std::numbers::pi / 2 + std::numbers::pi / 4);
    // Net scale is the product of the scales per axis, (2 * 0.5, 2 * 3), and takes no account of
    // the rotation between the two elements.
    EXPECT_EQ(inner->netScale(), QPointF(1, 6));
    fx.canvas()->setScale(QPointF(3, 3));
    // The canvas scale of 3 multiplies the net scale (1, 6) to (3, 18).
    EXPECT_EQ(inner->scaleOnCanvas(), QPointF(3, 18)) << "the canvas's own scale is included";
    EXPECT_EQ(inner->netScale(), QPointF(1, 6)) << "net values stop below the canvas";

    // A mask's chain runs through the element it masks.
    auto mask = ZLImageElement::create();
    mask->setSize(QSizeF(2, 2));
    mask->setAnchorPoint(QPointF(0, 0));
    mask->setPosition(QPointF(0, 0));
    inner->setMask(mask);
    // The mask has its anchor and position at (0, 0) and is not scaled or turned, so its origin
    // must fall on the origin of the element it masks.
    expectNear(mask->convertToCanvas(QPointF(0, 0)), inner->convertToCanvas(QPointF(0, 0)));
}

TEST(ZLElementGeometryTest, TheCanvasAndDetachedElementsHaveTheirOwnFrames)
{
    modeltest::ProjectFixture fx;
    auto canvas = fx.canvas();
    // A rotation on the canvas itself must not show in any of the values below, because the canvas
    // is the frame they are measured in.
    canvas->setZRotation(1);
    EXPECT_TRUE(canvas->elementToCanvasTransform().isIdentity());
    EXPECT_EQ(canvas->canvasPosition(), QPointF(0, 0));
    EXPECT_EQ(canvas->canvasRotation(), 0.0);
    EXPECT_EQ(canvas->netRotation(), 0.0);
    EXPECT_EQ(canvas->netScale(), QPointF(1, 1));

    auto detached = ZLGroupElement::create();
    place(*detached, {{7, 9}, 0, {2, 2}, {0, 0}, {10, 10}});
    // A detached element still applies its own transform: (1, 1) doubled is (2, 2), and the
    // position (7, 9) brings it to (9, 11). Its canvas position is nevertheless reported as (0,
    // 0).
    expectNear(detached->convertToCanvas(QPointF(1, 1)), QPointF(9, 11));
    EXPECT_EQ(detached->canvasPosition(), QPointF(0, 0));
    EXPECT_EQ(detached->scaleOnCanvas(), QPointF(2, 2));

    // A zero scale cannot be inverted: the transform is used as it is.
    detached->setScale(QPointF(0, 0));
    // The expected value is the forward mapping of the same point, so the call gives a defined
    // result even though no inverse exists.
    EXPECT_EQ(detached->convertToElement(QPointF(3, 3)), detached->elementToCanvasTransform().map(QPointF(3, 3)));
}

class ZLElementGeometryAtTimeTest : public timelinetest::TimelineFixture {};

TEST_F(ZLElementGeometryAtTimeTest, ConversionsAtATimeUseTheAnimatedValues)
{
    place(*element, {{30, 40}, 0, {2, 1}, {0.5, 0.5}, {10, 20}});
    // The translation is added to the setup position, so at 1000 ms the anchor sits at 30 + 10 =
    // 40 horizontally.
    ASSERT_TRUE(ZLElementKeyframes::setXTranslationAtTimeInMS(*element, 10, 1000, false));
    ASSERT_TRUE(ZLElementKeyframes::setZRotationAtTimeInMS(*element, std::numbers::pi / 2, 1000, false));
    // Only the y scale is animated. The x scale has no keyframe and keeps its setup value of 2,
    // which the conversions below rely on.
    ASSERT_TRUE(ZLElementKeyframes::setYScaleAtTimeInMS(*element, 3, 1000, false));

    const QPointF anchor = element->anchorPointInPts();
    // Keyframe values are single precision.
    expectNear(element->convertToCanvas(anchor, 1000), QPointF(40, 40), 1e-6);
    // One point right of the anchor: scaled by 2, then turned a quarter turn.
    expectNear(element->convertToCanvas(anchor + QPointF(1, 0), 1000), QPointF(40, 42), 1e-6);
    // One point below the anchor: the animated y scale makes it (0, 3), the quarter turn (-3, 0),
    // and from (40, 40) that gives (37, 40).
    expectNear(element->convertToCanvas(anchor + QPointF(0, 1), 1000), QPointF(37, 40), 1e-6);
    expectNear(element->convertToElement(QPointF(37, 40), 1000), anchor + QPointF(0, 1), 1e-6);
    EXPECT_NEAR(element->netRotationAtTimeInMS(1000), std::numbers::pi / 2, 1e-6);
    EXPECT_NEAR(element->netScaleAtTimeInMS(1000).y(), 3, 1e-6);
    // The setup values are untouched.
    expectNear(element->convertToCanvas(anchor + QPointF(1, 0)), QPointF(32, 40));
}

// ---------------------------------------------------------------------------------------------
// Geometry functions

TEST(ZLGeometryFunctionsTest, BoundingRectsOfRectsAndOfRotatedElements)
{
    // The union runs from 0 to 25 across and from -5 to 10 down, hence 25 by 15.
    EXPECT_EQ(BoundingRectOfRects({QRectF(0, 0, 10, 10), QRectF(20, -5, 5, 5)}), QRectF(0, -5, 25, 15));
    // Negative sizes are normalised first, so this rectangle covers (0, 0) to (10, 10).
    EXPECT_EQ(BoundingRectOfRects({QRectF(10, 10, -10, -10)}), QRectF(0, 0, 10, 10));
    EXPECT_EQ(BoundingRectOfRects({}), QRectF(0, 0, 0, 0));
    // Normalising turns this into a 4 by 2 rectangle at (0, 4). Index 0 is its top left corner and
    // index 2 the one opposite.
    const auto corners = VerticiesOfRect(QRectF(4, 4, -4, 2));
    EXPECT_EQ(corners[0], QPointF(0, 4));
    EXPECT_EQ(corners[2], QPointF(4, 6));

    modeltest::ProjectFixture fx;
    auto square = fx.add(ZLGroupElement::create(), QStringLiteral("Square"));
    place(*square, {{100, 100}, std::numbers::pi / 4, {1, 1}, {0.5, 0.5}, {10, 10}});
    auto bar = fx.add(ZLGroupElement::create(), QStringLiteral("Bar"));
    place(*bar, {{0, 0}, std::numbers::pi / 2, {2, 1}, {0, 0}, {10, 4}});
    // Turned by 45 degrees, the 10 by 10 square reaches half its diagonal, about 7.07, to each
    // side of its centre.
    const double half = 5 * std::sqrt(2.0);
    const QRectF box = BoundingRectForElements({square}, *fx.project);
    EXPECT_NEAR(box.left(), 100 - half, 1e-9);
    EXPECT_NEAR(box.width(), 2 * half, 1e-9);
    // The bar is 20 x 4 after scaling, then stands upright to the left of the origin.
    const QRectF both = BoundingRectForElements({square, bar}, *fx.project);
    // The quarter turn sends (x, y) to (-y, x), so the bar covers -4 to 0 across and 0 to 20 down.
    // It sets the left and top edges of the union, while the square sets the bottom.
    EXPECT_NEAR(both.left(), -4, 1e-9);
    EXPECT_NEAR(both.top(), 0, 1e-9);
    EXPECT_NEAR(both.bottom(), 100 + half, 1e-9);
    // An element that is not in the project adds nothing, which leaves the empty rectangle.
    EXPECT_EQ(BoundingRectForElements({ZLGroupElement::create()}, *fx.project), QRectF(0, 0, 0, 0));
}

TEST(ZLGeometryFunctionsTest, CanvasBoundingRectGrowsWithElementsOutsideTheCanvas)
{
    modeltest::ProjectFixture fx;
    fx.canvas()->setSize(QSizeF(300, 200));
    EXPECT_EQ(fx.project->canvasBoundingRectIncludingElements(), QRectF(0, 0, 300, 200));
    auto element = fx.add(ZLGroupElement::create(), QStringLiteral("Out"));
    place(*element, {{-20, 50}, 0, {1, 1}, {0, 0}, {40, 10}});
    // The element spans -20 to 20 across and lies within the canvas height. Only the left edge
    // moves, and the width grows from 300 to 320.
    EXPECT_EQ(fx.project->canvasBoundingRectIncludingElements(), QRectF(-20, 0, 320, 200));
}

TEST(ZLGeometryFunctionsTest, ConvexPolygonsIntersectUnlessAnAxisSeparatesThem)
{
    const QPointF unit[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // Touching counts as intersecting. The next polygon leaves a gap of 0.001, which is enough to
    // separate the two.
    const QPointF sharingEdge[] = {{1, 0}, {2, 0}, {2, 1}, {1, 1}};
    const QPointF apart[] = {{1.001, 0}, {2, 0}, {2, 1}, {1.001, 1}};
    const double d = std::sqrt(0.5);
    // The left tip is at about 1.5 - 0.707 + 0.05 = 0.843, so it reaches into the unit square at
    // half its height.
    const QPointF diamond[] = {{1.5 - d + 0.05, 0.5}, {1.5, 0.5 - d}, {1.5 + d, 0.5}, {1.5, 0.5 + d}};
    const QPointF triangle[] = {{0.5, 0.5}, {3, 0.5}, {3, 3}};
    const QPointF farTriangle[] = {{5, 5}, {6, 5}, {6, 6}};
    EXPECT_TRUE(DoConvexPolygonsIntersect(unit, 4, sharingEdge, 4));
    EXPECT_FALSE(DoConvexPolygonsIntersect(unit, 4, apart, 4));
    EXPECT_TRUE(DoConvexPolygonsIntersect(unit, 4, diamond, 4));
    EXPECT_TRUE(DoConvexPolygonsIntersect(triangle, 3, unit, 4));
    EXPECT_FALSE(DoConvexPolygonsIntersect(farTriangle, 3, unit, 4));
    // A polygon without points intersects nothing, even when its array is the same as the other's.
    EXPECT_FALSE(DoConvexPolygonsIntersect(unit, 0, unit, 4));

    double minimum = 0, maximum = 0;
    // With no points to project, the outputs keep their starting range, the largest float as
    // minimum and its negative as maximum. The zeros passed in are overwritten.
    ProjectionOfPolygon(unit, 0, minimum, maximum, QPointF(1, 0));
    EXPECT_EQ(minimum, 3.4028234663852886e38);
    EXPECT_EQ(maximum, -3.4028234663852886e38);
}

TEST(ZLGeometryFunctionsTest, SmallFunctionsFollowTheirSinglePrecisionRules)
{
    const QPointF turned = RotatedPoint(QPointF(1, 0), std::numbers::pi / 2);
    // The angle is rounded to a float, which lies slightly above a quarter turn, so the cosine is
    // a tiny negative number. Computing in double would give nearly zero and miss this tolerance.
    EXPECT_NEAR(turned.x(), -4.37e-8, 1e-9);
    EXPECT_EQ(turned.y(), 1.0);
    // The range is exclusive: a difference of exactly 0.5 is outside, while 0.49 on the next line
    // is inside.
    EXPECT_FALSE(zl_ValuesAreWithinRange(1.0, 1.5, 0.5));
    EXPECT_TRUE(zl_ValuesAreWithinRange(1.01, 1.5, 0.5));
    EXPECT_EQ(RoundToThousandth(2.0004f), 2.0f);
    // Rounding goes to the nearest thousandth, also below zero: -0.6 thousandths becomes -1, where
    // cutting off would give 0.
    EXPECT_EQ(RoundToThousandth(-0.0006f), -0.001f);
    EXPECT_EQ(RoundToThousandth(0.12345f), 0.123f);
    EXPECT_EQ(DistanceBetween(QPointF(0, 0), QPointF(3, 4)), 5.0f);
    EXPECT_EQ(CGPointAdd(QPointF(1, 2), QPointF(3, 5)), QPointF(4, 7));
    EXPECT_EQ(CGPointSubtract(QPointF(1, 2), QPointF(3, 5)), QPointF(-2, -3));
    // Repeated calls must return an equal result, so callers share one set of actions.
    EXPECT_EQ(ZLLayerNullActions(), ZLLayerNullActions());
    EXPECT_TRUE(ZLLayerNullActions()->contains(QStringLiteral("transform.rotation.z")));
}

} // namespace
