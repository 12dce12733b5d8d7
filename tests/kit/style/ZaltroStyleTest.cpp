// The editor's fixed colours, fonts and canvas pattern.
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

using platform::Color;

// The colour is held as a function, not a value, so it is made inside the loop under its own trace
// and a failure there carries the row's name.
struct NamedColor {
    const char* name;
    std::function<Color()> make;
    Color expected;
};

// Channels are fractions from 0 to 1. Both helpers fix alpha at 1.0, so each row built with them
// also checks that the colour is opaque.
Color rgb(double r, double g, double b) { return {r, g, b, 1.0}; }
Color white(double w) { return {w, w, w, 1.0}; }

TEST(ZaltroStyle, ColorsHaveTheirComponentsAndAreOpaque)
{
    // Expected values have to match the precision the colour is stored in. 0.17f widened to double
    // is about 0.1700000018, far outside the tolerance of EXPECT_DOUBLE_EQ around 0.17, so the
    // rows with an f suffix would fail if written as plain doubles. The 255ths are divided in
    // double for the same reason.
    const std::vector<NamedColor> cases = {
        {"freeform", ZaltroStyle::freeformColor, rgb(0.114, 0.627, 0.569)},
        {"position", ZaltroStyle::positionColor, rgb(0.988, 0.529, 0.227)},
        {"scale", ZaltroStyle::scaleColor, rgb(0.42, 0.349, 0.612)},
        {"rotation", ZaltroStyle::rotationColor, rgb(0.0, 0.588, 0.925)},
        {"opacity", ZaltroStyle::opacityColor, rgb(0.557, 0.557, 0.576)},
        {"contents", ZaltroStyle::contentsColor, rgb(0.169, 0.663, 0.616)},
        {"zPosition", ZaltroStyle::zPositionColor, rgb(0.828, 0.38, 0.537)},
        {"editor", ZaltroStyle::editorColor, rgb(0.302, 0.302, 0.302)},
        {"innerBorder", ZaltroStyle::canvasInnerBorderColor, white(0.333)},
        {"outerBorder", ZaltroStyle::canvasOuterBorderColor, white(0.667)},
        {"selection", ZaltroStyle::selectionLayerColor, white(0.5)},
        {"selectionBorder", ZaltroStyle::selectionLayerBorderColor, white(0.333)},
        {"clear", ZaltroStyle::clearColor, Color::clear()},
        {"headerBackground", ZaltroStyle::headerBackgroundColor, rgb(double(0.17f), double(0.57f), double(0.8f))},
        {"headerFont", ZaltroStyle::headerFontColor, Color::white()},
        {"paneBackground", ZaltroStyle::propertyPaneBackgroundColor, Color::white()},
        {"individualPane", ZaltroStyle::propertyPaneIndividualPaneColor, white(0.82)},
        {"fieldBackground", ZaltroStyle::propertyPaneFieldBackgroundColor, rgb(0.7, 0.7, 0.7)},
        {"fieldText", ZaltroStyle::propertyPaneFieldTextColor, Color::white()},
        {"unselected", ZaltroStyle::unselectedColor, rgb(0.9, 0.9, 0.9)},
        {"darkApp", ZaltroStyle::darkAppColor, white(double(0.16470589f))},
        {"setupSelection", ZaltroStyle::setupSelectionColor, rgb(0.0, 154.0 / 255.0, 244.0 / 255.0)},
        {"defaultTimeline", ZaltroStyle::defaultTimelineColor, rgb(0.4, 0.4, 0.4)},
        {"liveRecord", ZaltroStyle::liveRecordColor, rgb(0.84, 0.08, 0.08)},
        {"shouldRecord", ZaltroStyle::shouldRecordColor, rgb(0.992, 0.992, 0.569)},
        {"playback", ZaltroStyle::playbackColor, rgb(0.114, 0.616, 0.953)},
    };
    for (const NamedColor& c : cases) {
        SCOPED_TRACE(c.name);
        const Color color = c.make();
        // Channels are compared one by one, within four units in the last place, so a failure
        // tells which channel is off.
        EXPECT_DOUBLE_EQ(color.red, c.expected.red);
        EXPECT_DOUBLE_EQ(color.green, c.expected.green);
        EXPECT_DOUBLE_EQ(color.blue, c.expected.blue);
        EXPECT_DOUBLE_EQ(color.alpha, c.expected.alpha);
    }
}

TEST(ZaltroStyle, ColorForPropertyTypeSharesScaleAndPositionColorsAndHasNoneOutsideTheTracks)
{
    // The lookup takes a 64-bit number, not the enum, so the table can also feed it values that
    // are no enumerator. The last row has its low 32 bits all zero: if the argument were narrowed
    // to 32 bits it would arrive as 0. The cast comes before the shift because shifting a plain
    // 32-bit int by 40 is undefined.
    const struct {
        int64_t type;
        std::optional<Color> expected;
    } cases[] = {
        {int64_t(ZLKeyedPropertyType::ImageContents), ZaltroStyle::contentsColor()},
        {int64_t(ZLKeyedPropertyType::Opacity), ZaltroStyle::opacityColor()},
        {int64_t(ZLKeyedPropertyType::Rotation), ZaltroStyle::rotationColor()},
        {int64_t(ZLKeyedPropertyType::ChildrenZPositions), ZaltroStyle::zPositionColor()},
        {int64_t(ZLKeyedPropertyType::XScale), ZaltroStyle::scaleColor()},
        {int64_t(ZLKeyedPropertyType::YScale), ZaltroStyle::scaleColor()},
        {int64_t(ZLKeyedPropertyType::XPosition), ZaltroStyle::positionColor()},
        {int64_t(ZLKeyedPropertyType::YPosition), ZaltroStyle::positionColor()},
        {int64_t(ZLKeyedPropertyType::ZPosition), std::nullopt},
        {int64_t(ZLKeyedPropertyType::KeyAll), std::nullopt},
        {-1, std::nullopt},
        {int64_t(1) << 40, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // Both sides are optionals: two empty ones are equal, and an empty one never equals a
        // colour, so a colour returned for an untracked type fails here.
        EXPECT_EQ(ZaltroStyle::colorForPropertyType(c.type), c.expected);
    }
}

TEST(ZaltroStyle, CanvasPatternIsMadeOnceAndTilesACheckerboard)
{
    const auto first = ZaltroStyle::canvasPattern();
    ASSERT_TRUE(first);
    // Comparing addresses, not contents, is what shows that the second call hands out the same
    // object and does not build an equal one.
    EXPECT_EQ(first.get(), ZaltroStyle::canvasPattern().get());
    ASSERT_TRUE(first->isPattern());

    const QImage tile = first->patternImage();
    const int square = ZaltroStyle::kCheckerSquare;
    // Two squares each way is the smallest tile that holds one full period of the pattern. The
    // check also has to stop the test on failure, because the pixel reads below assume this size.
    ASSERT_EQ(tile.size(), QSize(2 * square, 2 * square));
    const QRgb light = tile.pixel(0, 0);
    // The first pixel of the second square in the top row, so one step to the right of the light
    // one.
    const QRgb dark = tile.pixel(square, 0);
    EXPECT_NE(light, dark);
    EXPECT_EQ(qAlpha(light), 255);
    EXPECT_EQ(qAlpha(dark), 255);
    // Every pixel takes the colour of its square, alternating in both directions, so that the
    // tile repeats seamlessly.
    for (int y = 0; y < tile.height(); ++y) {
        for (int x = 0; x < tile.width(); ++x) {
            // Integer division gives the column and row of the square, and an odd sum means dark.
            // If the square were 8 pixels wide, (9, 3) would give 1 + 0 and be dark, while (9, 9)
            // would give 1 + 1 and be light.
            const bool isDark = ((x / square) + (y / square)) % 2 == 1;
            // An assertion, so that a wrong tile reports its first bad pixel and stops instead of
            // failing once per pixel.
            ASSERT_EQ(tile.pixel(x, y), isDark ? dark : light) << x << "," << y;
        }
    }
}

TEST(ZaltroStyle, FontsAreHelveticaNeueByPostScriptNameAtTheirSizes)
{
    // The fonts are made while this table is built, before any trace is set; an absent one is
    // caught by name in the loop. The 9.5 row makes sure that a fractional size is not rounded.
    const struct {
        const char* name;
        std::optional<platform::Font> font;
        const char* postScriptName;
        double size;
    } cases[] = {
        {"propertyField", ZaltroStyle::propertyFieldFont(), "HelveticaNeue", 14.0},
        {"propertyLabel", ZaltroStyle::propertyLabelFont(), "HelveticaNeue-Light", 14.0},
        {"light", ZaltroStyle::lightFontWithSize(9.5), "HelveticaNeue-Light", 9.5},
        {"thin", ZaltroStyle::thinFontWithSize(30.0), "HelveticaNeue-Thin", 30.0},
        {"regular", ZaltroStyle::regularFontWithSize(11.0), "HelveticaNeue", 11.0},
        {"bold", ZaltroStyle::boldFontWithSize(12.0), "HelveticaNeue-Bold", 12.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must end the test on failure, since the next lines dereference the optional.
        ASSERT_TRUE(c.font.has_value());
        EXPECT_EQ(c.font->postScriptName(), QString::fromLatin1(c.postScriptName));
        EXPECT_DOUBLE_EQ(c.font->pointSize(), c.size);
    }
    // A size the font table cannot use gives no font rather than a broken one.
    EXPECT_FALSE(ZaltroStyle::regularFontWithSize(0.0).has_value());
}

} // namespace
