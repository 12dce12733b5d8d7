/*
 * Checks that points, sizes, rectangles and transforms survive a trip through flat JSON
 * dictionaries, and which dictionaries the readers refuse. The first test writes a value, compares
 * it with a parsed literal and reads it back. The second feeds literals straight to the readers,
 * which answer with an empty optional when a key is absent or holds no number.
 */
#include "kit/document/ZLGeometryJSON.h"
#include "platform/foundation/JsonReader.h"

#include <gtest/gtest.h>

namespace {

// Dereferences the parsed object unchecked, so the text must be valid JSON with an object at the
// top level.
platform::JsonObject parse(const char* text)
{
    return *platform::JsonReader::parse(QByteArray(text)).object();
}

TEST(GeometryJSONTest, WritesFlatDictionariesAndReadsThemBack)
{
    const platform::JsonObject point = ZLGeometryJSON::jsonValues(QPointF(3, -4.5));
    EXPECT_EQ(point, parse(R"({"x": 3.0, "y": -4.5})"));
    EXPECT_EQ(ZLGeometryJSON::pointFromJSON(point), QPointF(3, -4.5));

    // A normalized rectangle would become x = -5 with width 5; the negative width has to come back
    // as it was.
    const QRectF negative(0, 0, -5, 5);
    const platform::JsonObject rect = ZLGeometryJSON::jsonValues(negative);
    EXPECT_EQ(rect, parse(R"({"x": 0.0, "y": 0.0, "width": -5.0, "height": 5.0})")) << "not standardised";
    const std::optional<QRectF> back = ZLGeometryJSON::rectFromJSON(rect);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->width(), -5);
    EXPECT_EQ(back->x(), 0);

    EXPECT_EQ(ZLGeometryJSON::jsonValues(QTransform()),
              parse(R"({"a": 1.0, "b": 0.0, "c": 0.0, "d": 1.0, "tx": 0.0, "ty": 0.0})"));
    // Six different values, so swapped keys show up; the identity above has b and c both 0 and
    // would hide that.
    const QTransform skew(1.5, 0.25, -0.5, 2, 10, -20);
    EXPECT_EQ(ZLGeometryJSON::transformFromJSON(ZLGeometryJSON::jsonValues(skew)), skew);
    // 1e300 overflows a float, so this holds only while the values stay doubles.
    EXPECT_EQ(ZLGeometryJSON::sizeFromJSON(ZLGeometryJSON::jsonValues(QSizeF(0.1, 1e300))), QSizeF(0.1, 1e300));
}

TEST(GeometryJSONTest, ReadingNeedsEveryKeyAsANumber)
{
    struct Case {
        const char* json;
        bool point;
        bool size;
    };
    const Case cases[] = {
        {R"({"x": 1, "y": 2, "z": 9, "note": "extra keys are ignored"})", true, false},
        {R"({"width": 10, "height": 20})", false, true},
        {R"({"x": 1})", false, false},
        {R"({"x": 1, "y": "2"})", false, false},
        {R"({"x": 1, "y": null})", false, false},
        {R"({"x": true, "y": 2})", false, false},
        {R"({"x": [1], "y": 2})", false, false},
        {R"({"width": {"v": 1}, "height": 2})", false, false},
        {R"({})", false, false},
    };
    for (const Case& c : cases) {
        const platform::JsonObject json = parse(c.json);
        EXPECT_EQ(ZLGeometryJSON::pointFromJSON(json).has_value(), c.point) << c.json;
        EXPECT_EQ(ZLGeometryJSON::sizeFromJSON(json).has_value(), c.size) << c.json;
    }
    EXPECT_EQ(ZLGeometryJSON::sizeFromJSON(parse(R"({"width": 10, "height": 20})")), QSizeF(10, 20));
    EXPECT_FALSE(ZLGeometryJSON::rectFromJSON(parse(R"({"x": 0, "y": 0, "width": 1})")));
    EXPECT_FALSE(ZLGeometryJSON::transformFromJSON(parse(R"({"a": 1, "b": 0, "c": 0, "d": 1, "tx": 0})")));
}

} // namespace
