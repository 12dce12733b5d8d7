// The distance test of points against a path's outline, and the one-line geometry text of a layer.
#include "kit/canvas/LayerPathHelpers.h"
#include "platform/foundation/Console.h"
#include "platform/layers/Layer.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

// Pins which points count as near a path's outline and how a layer's geometry is printed. The
// first test runs a table of points against one open line and one closed square, the second feeds
// in distances that cannot make a stroke and reads what reaches the console, and the third
// compares the printed text for exact and for rounded numbers.
TEST(LayerPathHelpersTest, DistanceToAnOpenAndAClosedOutline)
{
    QPainterPath line;
    moveTo(line, 0, 0);
    addLineTo(line, 100, 0);
    QPainterPath square;
    moveTo(square, 0, 0);
    addLineTo(square, 100, 0);
    addLineTo(square, 100, 100);
    addLineTo(square, 0, 100);
    // Adds the left edge, from (0, 100) back to (0, 0); without it the square would be outlined on
    // three sides.
    square.closeSubpath();

    struct Case {
        const char* name;
        // A reference, so the two paths above must outlive the table.
        const QPainterPath& path;
        QPointF point;
        // The reach to each side of the outline, not the full stroke width: with 20, a point 15
        // away from the line is within.
        double distance;
        bool within;
    };
    // Past an end the reach is a circle: (113, 13) lies about 18.4 from (100, 0) and passes, (118,
    // 18) about 25.5 and fails. The square's centre fails because it is 50 from each edge; being
    // inside the shape does not count.
    const std::vector<Case> cases{
        {"beside the line", line, {50, 15}, 20, true},
        {"too far beside it", line, {50, 25}, 20, false},
        {"round cap beyond the end", line, {115, 0}, 20, true},
        {"beyond the cap", line, {121, 0}, 20, false},
        {"cap diagonal", line, {113, 13}, 20, true},
        {"cap corner is round", line, {118, 18}, 20, false},
        {"on the line at distance 0", line, {50, 0}, 0, false},
        {"centre of a closed square", square, {50, 50}, 20, false},
        {"10 inside an edge", square, {50, 10}, 20, true},
        {"10 outside an edge", square, {50, -10}, 20, true},
        {"round join outside a corner", square, {-15, -15}, 20, false},
        {"near the corner", square, {-10, -10}, 20, true},
        {"not a number", line, {std::numeric_limits<double>::quiet_NaN(), 0}, 20, false},
        {"just within the reach of an edge", square, {50, -19.9}, 20, true},
        {"just within the reach of the end", line, {119.9, 0}, 20, true},
        {"far from the path's box", square, {500, -300}, 20, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pathPointIsWithinDistance(c.path, c.point, c.distance), c.within) << c.name;
    }
}

TEST(LayerPathHelpersTest, ADistanceThatMakesNoStrokeAnswersFalseWithALine)
{
    QPainterPath line;
    moveTo(line, 0, 0);
    addLineTo(line, 100, 0);
    for (const double distance : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        // Made anew for each distance, so the lines compared below come from that one call.
        platform::console::Capture capture;
        // The point lies on the line itself, so the distance alone can be the reason for false.
        EXPECT_FALSE(pathPointIsWithinDistance(line, QPointF(50, 0), distance)) << distance;
        EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("Returning False")}) << distance;
    }
    // With a usable distance an empty path also answers false but prints nothing, so the console
    // line does not accompany each false answer.
    platform::console::Capture quiet;
    EXPECT_FALSE(pathPointIsWithinDistance(QPainterPath(), QPointF(0, 0), 10)) << "an empty path has no outline";
    EXPECT_TRUE(quiet.lines().isEmpty());
}

TEST(LayerPathHelpersTest, DebugDescriptionOfALayersGeometry)
{
    auto layer = std::make_shared<platform::Layer>();
    // The anchor point is left at its default of one half, which puts the frame's origin at 100 -
    // 4 and 50 - 4.
    layer->setBounds(QRectF(0, 0, 8, 8));
    layer->setPosition(QPointF(100, 50));
    EXPECT_EQ(qb_debugDescription(*layer), QStringLiteral("<") + layer->description()
                                               + QStringLiteral("; bounds={{0, 0}, {8, 8}}; anchorPoint={0.50, 0.50}; "
                                                                "position={100.00, 50.00}; frame={{96.00, 46.00}, {8, 8}};>"));
    // Fractions chosen to show the rounding: bounds and frame size print as whole numbers, the
    // other values with two decimals. The frame's origin must come from the unrounded size, since
    // a width of 11 would print -1.38 instead of -1.33.
    layer->setBounds(QRectF(1.4, -2.6, 10.6, 3.25));
    layer->setAnchorPoint(QPointF(0.126, 1));
    layer->setPosition(QPointF(0.004, 7.777));
    // Frame origin: position - anchor point × size = (0.004 - 1.3356, 7.777 - 3.25).
    EXPECT_TRUE(qb_debugDescription(*layer).endsWith(
        QStringLiteral("; bounds={{1, -3}, {11, 3}}; anchorPoint={0.13, 1.00}; position={0.00, 7.78}; frame={{-1.33, 4.53}, {11, 3}};>")))
        << qb_debugDescription(*layer).toStdString();
}

} // namespace
