// Snap guidelines that match a dragged bounding box against the canvas's edges and centre lines.
#include "kit/canvas/ZLSnapGuidelines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// Lays out snap guides for boxes on a canvas and checks where each guide shows. Two helpers reduce
// a guide layer to an optional coordinate, empty while its opacity is 0, so hidden and misplaced
// guides fail the same comparison. The axes are judged separately: one box may show a guide in x
// and none in y.
struct SnapCase {
    const char* name;
    QRectF box;
    std::optional<double> vertical;   // x of the shown vertical guide, none when hidden
    std::optional<double> horizontal; // y of the shown horizontal guide
};

std::optional<double> shownX(const ZLSnapGuidelines& guides)
{
    const auto& guide = guides.verticalSnapGuideline();
    if (guide->opacity() == 0.0f)
        return std::nullopt;
    // A shown vertical guide may differ only in x. A failure here doesn't stop the helper, so the
    // caller still compares x.
    EXPECT_EQ(guide->position().y(), 0.0);
    return guide->xPosition();
}

std::optional<double> shownY(const ZLSnapGuidelines& guides)
{
    const auto& guide = guides.horizontalSnapGuideline();
    if (guide->opacity() == 0.0f)
        return std::nullopt;
    EXPECT_EQ(guide->position().x(), 0.0);
    return guide->yPosition();
}

TEST(ZLSnapGuidelines, StartHiddenAsVerticalAndHorizontalGuides)
{
    const ZLSnapGuidelines guides;
    EXPECT_EQ(shownX(guides), std::nullopt);
    EXPECT_EQ(shownY(guides), std::nullopt);
    EXPECT_EQ(guides.verticalSnapGuideline()->bounds(), QRectF(0, 0, 1, 1000000));
    EXPECT_EQ(guides.horizontalSnapGuideline()->bounds(), QRectF(0, 0, 1000000, 1));
}

TEST(ZLSnapGuidelines, ShowTheFirstExactMatchAfterTruncation)
{
    // Canvas 300 x 200: x 0, 150, 300 and y 0, 100, 200.
    const QRectF canvas(0, 0, 300, 200);
    const SnapCase cases[] = {
        {"left edge only", QRectF(0, 20, 50, 50), 0.0, std::nullopt},
        {"both middles", QRectF(125, 75, 50, 50), 150.0, 100.0},
        {"far edges", QRectF(250, 150, 50, 50), 300.0, 200.0},
        {"box middle on canvas minimum", QRectF(-50, 0, 100, 10), 0.0, 0.0},
        {"whole canvas: minimum first", QRectF(0, 0, 300, 200), 0.0, 0.0},
        {"box maximum on canvas middle", QRectF(100, 60, 50, 40), 150.0, 100.0},
        {"149.7 truncates below the middle", QRectF(149.7, 20, 7, 7), std::nullopt, std::nullopt},
        {"150.9 truncates onto the middle", QRectF(150.9, 20, 7, 7), 150.0, std::nullopt},
        {"-0.5 truncates towards zero", QRectF(-0.5, 20, 7, 7), 0.0, std::nullopt},
        {"negative size is standardised", QRectF(300, 200, -50, -50), 300.0, 200.0},
        {"nowhere near", QRectF(1000, 1000, 3, 3), std::nullopt, std::nullopt},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh guides for each case keep one row's result from leaking into the next.
        ZLSnapGuidelines guides;
        guides.layoutGuidesForBoundingBox(c.box, canvas);
        EXPECT_EQ(shownX(guides), c.vertical);
        EXPECT_EQ(shownY(guides), c.horizontal);
    }
}

TEST(ZLSnapGuidelines, EachLayoutHidesTheGuidesOfThePreviousOne)
{
    const QRectF canvas(0, 0, 300, 200);
    ZLSnapGuidelines guides;
    guides.layoutGuidesForBoundingBox(QRectF(125, 75, 50, 50), canvas);
    // Both guides must be showing first, or the later check for a hidden horizontal guide would
    // prove nothing.
    ASSERT_TRUE(shownX(guides) && shownY(guides));
    guides.layoutGuidesForBoundingBox(QRectF(0, 20, 50, 50), canvas);
    EXPECT_EQ(shownX(guides), 0.0);
    EXPECT_EQ(shownY(guides), std::nullopt);
    guides.hideGuides();
    EXPECT_EQ(shownX(guides), std::nullopt);
}

TEST(ZLSnapGuidelines, WithoutACanvasOnlyZeroLinesMatchAndOddValuesMatchNothing)
{
    ZLSnapGuidelines guides;
    guides.layoutGuidesForBoundingBox(QRectF(-10, 5, 20, 30), QRectF());
    EXPECT_EQ(shownX(guides), 0.0);
    EXPECT_EQ(shownY(guides), std::nullopt);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double huge = 1e300;
    // Every x line becomes NaN, and 1e300 absorbs the height of 5. The x guide left showing above
    // must also disappear.
    guides.layoutGuidesForBoundingBox(QRectF(nan, huge, nan, 5), QRectF(0, 0, 300, 200));
    EXPECT_EQ(shownX(guides), std::nullopt);
    EXPECT_EQ(shownY(guides), std::nullopt);
}

} // namespace
