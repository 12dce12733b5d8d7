/*
 * Tests small value helpers: point, size and transform arithmetic, colour text, image encoding,
 * random numbers, class names, edits of sorted and plain vectors, unwrapping of optionals and
 * price text. The tests share no state beyond a NaN constant, so they can run in any order. Much
 * of the weight lies on the edges, where the expected values fix what NaN, zero sizes, empty
 * vectors and swapped bounds lead to. Random helpers are checked by range and coverage, as their
 * values differ from run to run.
 */
#include "media/utilities/Clamp.h"
#include "media/utilities/QFGeometry.h"
#include "media/utilities/QFValueHelpers.h"

#include "platform/graphics/ImageCodecs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// NaN is not equal even to itself, so the tests look for it with isnan or the contains-NaN helpers
// and not with EXPECT_EQ.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(QFGeometryHelpersTest, PointArithmetic)
{
    const QPointF p(3, 4);
    EXPECT_EQ(qf_plus(p, QPointF(1, -2)), QPointF(4, 2));
    EXPECT_EQ(qf_minus(p, QPointF(1, -2)), QPointF(2, 6)) << "the receiver minus the argument";
    EXPECT_EQ(qf_scale(p, -0.5), QPointF(-1.5, -2));
    EXPECT_DOUBLE_EQ(qf_distance(p, QPointF(0, 0)), 5.0);
    EXPECT_DOUBLE_EQ(qf_distance(QPointF(0, 0), p), 5.0);
    EXPECT_FALSE(qf_containsNan(p));
    // One NaN coordinate is enough, and each is tried alone so that a check of x only would fail.
    EXPECT_TRUE(qf_containsNan(QPointF(kNaN, 0)));
    EXPECT_TRUE(qf_containsNan(QPointF(0, kNaN)));
}

TEST(QFGeometryHelpersTest, MiddlesOfRectanglesAndSizes)
{
    EXPECT_EQ(qf_middle(QRectF(10, 20, 30, 50)), QPointF(25, 45));
    // Half of each signed size is added to the origin: 10 - 2 = 8 and 20 - 3 = 17. Normalizing the
    // rectangle first would give the same point.
    EXPECT_EQ(qf_middle(QRectF(10, 20, -4, -6)), QPointF(8, 17)) << "a rectangle given with negative sizes";
    EXPECT_EQ(qf_middle(QSizeF(30, 50)), QPointF(15, 25));
    // The percentages are fractions from 0 to 1, not 0 to 100: 0.5 of 200 is 100.
    EXPECT_EQ(qf_pointFromPercent(QSizeF(200, 100), QPointF(0.5, 0.5)), QPointF(100, 50));
    EXPECT_EQ(qf_pointFromPercent(QSizeF(200, 100), QPointF(1, 0.25)), QPointF(200, 25));
}

TEST(QFGeometryHelpersTest, AspectFitAndFill)
{
    struct Case {
        QSizeF size, container;
        double fit, fill;
    };
    // With rw and rh as the container's width and height divided by the size's, fit is the smaller
    // and fill the larger. For 50 by 50 in 100 by 300, rw = 2 and rh = 6, so fit is 2 and fill is
    // 6.
    const Case cases[] = {
        {{200, 100}, {100, 100}, 0.5, 1.0},
        {{100, 200}, {100, 100}, 0.5, 1.0},
        {{50, 50}, {100, 300}, 2.0, 6.0},
        {{10, 10}, {20, 20}, 2.0, 2.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(qf_scaleToAspectFitInSize(c.size, c.container), c.fit);
        EXPECT_DOUBLE_EQ(qf_scaleToAspectFillInSize(c.size, c.container), c.fill);
        // The size helpers must agree with scaling by the factor above, so both dimensions change
        // alike and the aspect ratio is kept.
        EXPECT_EQ(qf_sizeToAspectFitInSize(c.size, c.container), qf_scale(c.size, c.fit));
        EXPECT_EQ(qf_sizeToAspectFillInSize(c.size, c.container), qf_scale(c.size, c.fill));
    }
    EXPECT_EQ(qf_sizeToAspectFitInSize(QSizeF(200, 100), QSizeF(100, 100)), QSizeF(100, 50));
    EXPECT_EQ(qf_sizeToAspectFillInSize(QSizeF(200, 100), QSizeF(100, 100)), QSizeF(200, 100));

    // A zero width: rw is infinite, so fit takes rh and fill takes rw; NaN takes rw in both.
    EXPECT_DOUBLE_EQ(qf_scaleToAspectFitInSize(QSizeF(0, 10), QSizeF(10, 10)), 1.0);
    // rw = 10 / 0 is infinite and the larger of the two, so a caller filling from a zero width
    // gets an infinite scale and has to handle it.
    EXPECT_TRUE(std::isinf(qf_scaleToAspectFillInSize(QSizeF(0, 10), QSizeF(10, 10))));
    EXPECT_TRUE(std::isnan(qf_scaleToAspectFitInSize(QSizeF(kNaN, 10), QSizeF(10, 10))));
    // Only the height ratio is NaN here, and both scales still give rw = 20 / 10 = 2. Swapping the
    // operands of the comparison could change this.
    EXPECT_DOUBLE_EQ(qf_scaleToAspectFitInSize(QSizeF(10, kNaN), QSizeF(20, 10)), 2.0);
    EXPECT_DOUBLE_EQ(qf_scaleToAspectFillInSize(QSizeF(10, kNaN), QSizeF(20, 10)), 2.0);

    EXPECT_DOUBLE_EQ(qf_aspectRatio_w_h(QSizeF(16, 9)), 16.0 / 9.0);
    EXPECT_TRUE(qf_containsNan(QSizeF(kNaN, 1)));
    EXPECT_FALSE(qf_containsNan(QSizeF(0, 1)));
}

TEST(QFGeometryHelpersTest, TransformParts)
{
    struct Case {
        const char* label;
        QTransform transform; // (a, b, c, d, tx, ty)
        double rotation, scaleX, scaleY, scaleXAbs, scaleYAbs;
    };
    // Rotation comes from a and b: for the mirrored case it is the angle of (-2, 0), which is pi.
    // ScaleX has the length of (a, c) and scaleY that of (b, d), so the last case gives sqrt(4 +
    // 9) and 4. The sign is kept apart from the length: with a and d both 0, the quarter turn
    // yields -1 twice while the absolute scales are 1.
    const Case cases[] = {
        {"identity", QTransform(), 0, 1, 1, 1, 1},
        {"mirrored and stretched", QTransform(-2, 0, 0, 3, 7, 8), M_PI, -2, 3, 2, 3},
        {"quarter turn", QTransform(0, 1, -1, 0, 0, 0), M_PI_2, -1, -1, 1, 1},
        // a is paired with c, b with d: not the lengths of the mapped unit vectors.
        {"rotated, unequal scale", QTransform(2, 0, 3, 4, 0, 0), 0, std::sqrt(13.0), 4, std::sqrt(13.0), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_NEAR(qf_getRotation(c.transform), c.rotation, 1e-12);
        EXPECT_NEAR(qf_getScaleX(c.transform), c.scaleX, 1e-12);
        EXPECT_NEAR(qf_getScaleY(c.transform), c.scaleY, 1e-12);
        EXPECT_NEAR(qf_getScaleXAbs(c.transform), c.scaleXAbs, 1e-12);
        EXPECT_NEAR(qf_getScaleYAbs(c.transform), c.scaleYAbs, 1e-12);
    }
    const QTransform moved(1, 0, 0, 1, 7, -8);
    EXPECT_EQ(qf_getTranslationX(moved), 7);
    EXPECT_EQ(qf_getTranslationY(moved), -8);

    // The angle is that of the step from the first point to the second, in radians. From (1, 1) to
    // (0, 1) the step is (-1, 0), hence pi.
    EXPECT_DOUBLE_EQ(qf_angleBetweenPoints(QPointF(0, 0), QPointF(0, 1)), M_PI_2);
    EXPECT_DOUBLE_EQ(qf_angleBetweenPoints(QPointF(1, 1), QPointF(0, 1)), M_PI);
}

TEST(QFValueHelpersTest, HexNumberTruncatesEachChannel)
{
    // Each channel is multiplied by 255 and cut off, not rounded: 0.5 gives 127.5 and so 7F, and
    // 0.999 gives 254.7 and so FE. Values outside 0 to 1 are limited first, NaN counts as 0, and
    // alpha does not appear in the text.
    const std::pair<platform::Color, const char*> cases[] = {
        {{1, 0.5, 0, 1}, "0xFF7F00"},
        {{0, 0, 0, 0}, "0x000000"},
        {{1, 1, 1, 1}, "0xFFFFFF"},
        {{0.2, 0.4, 0.6, 0.5}, "0x336699"},
        {{0.999, 0.0039, 0.00393, 1}, "0xFE0001"},
        {{-0.5, 2.0, kNaN, 1}, "0x00FF00"},
    };
    for (const auto& [color, expected] : cases) {
        EXPECT_EQ(hexNumber(color), QString::fromLatin1(expected));
    }
}

TEST(QFValueHelpersTest, ImagesEncodeOrYieldNone)
{
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 10));
    // Just the format and the size are compared after the round trip, because JPEG is lossy and
    // its pixels need not come back the same.
    for (const auto& [format, data] : {std::pair{platform::ImageFormat::Png, qf_pngRepresentation(image)},
                                       std::pair{platform::ImageFormat::Jpeg, qf_jpegRepresentation(image)}}) {
        ASSERT_TRUE(data);
        EXPECT_EQ(platform::ImageCodecs::sniffFormat(*data), format);
        EXPECT_EQ(platform::ImageCodecs::decode(*data).size(), image.size());
    }
    // A null image has nothing to encode, so the caller gets no data rather than an empty byte
    // array.
    EXPECT_EQ(qf_pngRepresentation(QImage()), std::nullopt);
    EXPECT_EQ(qf_jpegRepresentation(QImage()), std::nullopt);
}

TEST(QFValueHelpersTest, RandomNumbersStayInTheirRanges)
{
    // The bound is exclusive, so 1 leaves 0 as the one possible value; a bound of 0 is accepted
    // and gives 0 too.
    EXPECT_EQ(qf_randomUInt(0u), 0u);
    EXPECT_EQ(qf_randomUInt(1u), 0u);
    // The argument is the number of steps between 0 and 1. One step leaves 0 alone, and zero steps
    // give 0 instead of a division by zero.
    EXPECT_EQ(qf_random_0_1(1), 0.0);
    EXPECT_EQ(qf_random_0_1(0), 0.0);
    std::set<uint32_t> seen;
    std::set<bool> flips;
    for (int i = 0; i < 2000; ++i) {
        const uint32_t value = qf_randomUInt(5u);
        ASSERT_LT(value, 5u);
        seen.insert(value);
        const double fraction = qf_random_0_1();
        ASSERT_GE(fraction, 0.0);
        ASSERT_LT(fraction, 1.0);
        // With 100 steps the result is k / 100 for a whole k from 0 to 99, so multiplying by 100
        // must give a whole number again.
        ASSERT_DOUBLE_EQ(std::round(fraction * 100.0), fraction * 100.0) << "hundredths by default";
        flips.insert(qf_coinFlip());
    }
    // Chance plays a part, but with even odds a given value is missed in 2000 draws with
    // probability 0.8 to the power 2000, which is practically zero.
    EXPECT_EQ(seen.size(), 5u) << "every value below the bound turns up";
    EXPECT_EQ(flips.size(), 2u);
}

namespace named {
// The virtual destructor makes the type polymorphic. Without it typeid on a Base reference would
// name Base instead of the object's real class.
struct Base {
    virtual ~Base() = default;
};
struct QFThing : Base {};
template <class T>
struct Holder {};
} // namespace named

TEST(QFValueHelpersTest, SimpleClassNameIsTheLastPartOfTheQualifiedName)
{
    const named::QFThing thing;
    const named::Base& asBase = thing;
    EXPECT_EQ(qf_simpleClassName(asBase), QStringLiteral("QFThing")) << "the dynamic class";
    EXPECT_EQ(qf_simpleClassName(typeid(named::Base)), QStringLiteral("Base"));
    EXPECT_EQ(qf_simpleClassName(typeid(int)), QStringLiteral("int"));
    // Only the qualification of the outer name is removed. Cutting at the last "::" of the whole
    // text would land inside the angle brackets and leave "QFThing>".
    EXPECT_EQ(qf_simpleClassName(typeid(named::Holder<named::QFThing>)),
              QStringLiteral("Holder<(anonymous namespace)::named::QFThing>"));
}

TEST(QFValueHelpersTest, InsertionIndexBySearch)
{
    const std::function<bool(const int&, const int&)> less = [](const int& a, const int& b) { return a < b; };
    struct Case {
        std::vector<int> values;
        int value;
        size_t index;
    };
    // Among equal values the search stops at the first one it hits, not at either end of the run:
    // in {1, 3, 3, 3, 5} the middle index 2 already holds 3. A new value is thus placed before an
    // equal one, though not necessarily before all of them.
    const Case cases[] = {
        {{1, 3, 5}, 4, 2}, {{1, 3, 5}, 3, 1}, {{1, 3, 5}, 0, 0}, {{1, 3, 5}, 6, 3}, {{}, 7, 0}, {{1, 3, 3, 3, 5}, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qf_insertionIndex(c.values, c.value, less), c.index) << c.value;
    }

    std::vector<int> values{1, 3, 5};
    // The returned index is where the value now stands, and the vector has to be sorted by the
    // same order beforehand for the search to work.
    EXPECT_EQ(qf_insert(values, 4, less), 2u);
    EXPECT_EQ(values, (std::vector<int>{1, 3, 4, 5}));
}

TEST(QFValueHelpersTest, VectorEditsAndRandomPicks)
{
    std::vector<int> values{3, 1, 3};
    // Just the first match goes, so the 3 at the end stays. A value that is not found leaves the
    // vector as it was.
    qf_remove(values, 3);
    EXPECT_EQ(values, (std::vector<int>{1, 3}));
    qf_remove(values, 9);
    EXPECT_EQ(values, (std::vector<int>{1, 3}));
    qf_appendIfNonNil(values, std::optional<int>());
    qf_appendIfNonNil(values, std::optional<int>(8));
    EXPECT_EQ(values, (std::vector<int>{1, 3, 8}));

    EXPECT_EQ(qf_randomElement(std::vector<int>{}), std::nullopt);
    // For an empty vector the index is 0, which is not a valid position, so callers must test for
    // emptiness before using it.
    EXPECT_EQ(qf_randomIndex(std::vector<int>{}), 0u);
    EXPECT_EQ(qf_randomElement(std::vector<int>{42}), 42);
    for (int i = 0; i < 50; ++i) {
        const std::optional<int> picked = qf_randomElement(values);
        ASSERT_TRUE(picked);
        EXPECT_NE(std::find(values.begin(), values.end(), *picked), values.end());
    }
}

TEST(QFValueHelpersTest, ClampTakesBoundsInEitherOrder)
{
    // The integer counterpart of the clamp checks on doubles: the bounds 10 and 0 are put in order
    // first, so -1 becomes 0 and not 10.
    EXPECT_EQ(clamp(5, 10, 0), 5);
    EXPECT_EQ(clamp(-1, 10, 0), 0);
    EXPECT_EQ(clamp(11, 0, 10), 10);
}

TEST(QFValueHelpersTest, UnwrapThrowsNilErrorWithTheCallersPlace)
{
    EXPECT_EQ(unwrap(std::optional<int>(3), "main", 12), 3);
    try {
        unwrap(std::optional<int>(), "main", 12);
        // Reached if unwrap returns normally; without it a missing throw would let the test pass.
        FAIL() << "no error thrown";
    } catch (const NilError& error) {
        EXPECT_EQ(error.file(), QStringLiteral("main"));
        EXPECT_EQ(error.line(), 12);
        EXPECT_EQ(error.description(), QStringLiteral("Nil returned at main:12"));
        // what() must carry the same text as description(), so that code which catches
        // std::exception logs the place as well.
        EXPECT_STREQ(error.what(), "Nil returned at main:12");
    }
}

} // namespace

TEST(QFValueHelpersTest, LocalizedPriceIsCurrencyTextOfThePriceLocale)
{
    struct Case {
        double price;
        QLocale locale;
        std::optional<QString> expected;
    };
    // The locale decides the symbol, its side, the separators and the number of decimals: 1.99 has
    // a comma and a no-break space before the euro sign in Germany, and the yen price has no
    // decimals. NaN and infinity have no price text.
    const Case cases[] = {
        {1.99, QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("$1.99")},
        {1.99, QLocale(QLocale::German, QLocale::Germany), QStringLiteral("1,99\u00a0€")},
        {1234.5, QLocale(QLocale::English, QLocale::UnitedKingdom), QStringLiteral("£1,234.50")},
        {0.0, QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("￥0")},
        {std::nan(""), QLocale(QLocale::English, QLocale::UnitedStates), std::nullopt},
        {INFINITY, QLocale(QLocale::English, QLocale::UnitedStates), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        EXPECT_EQ(qf_localizedPrice(QFStoreProduct{c.price, c.locale}), c.expected);
    }
}
