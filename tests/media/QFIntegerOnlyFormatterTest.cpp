/*
 * Checks which texts IntegerOnlyFormatter accepts while a field is being edited. The tests hand
 * expectAcceptance a formatter and a table of texts with the expected answers, and a failing row
 * prints the text and the limit in force. Three conditions have to hold together: the text fits
 * the length limit, it is an optional sign followed by ASCII digits, and its value fits a signed
 * 64-bit integer. Empty text passes too, unless the limit is negative.
 */
#include "media/utilities/IntegerOnlyFormatter.h"

#include <gtest/gtest.h>

namespace {

void expectAcceptance(const IntegerOnlyFormatter& formatter, const std::vector<std::pair<QString, bool>>& cases)
{
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(formatter.isPartialStringValid(text), accepted) << '"' << text.toStdString() << "\" with maxLength "
                                                                  << formatter.maxLength();
}

TEST(IntegerOnlyFormatterTest, ThreeCharacterFieldTakesSmallSignedNumbers)
{
    // The limit counts characters, not digits, so a sign uses up one place: "240" fits in three
    // while "-123" has four and is refused. Leading zeros take places as well.
    expectAcceptance(IntegerOnlyFormatter(3), {
                                                  {"", true},
                                                  {"2", true},
                                                  {"24", true},
                                                  {"240", true},
                                                  {"2400", false},
                                                  {"-12", true},
                                                  {"+99", true},
                                                  {"-123", false},
                                                  {"007", true},
                                                  {"-0", true},
                                              });
}

TEST(IntegerOnlyFormatterTest, OnlyAnOptionalSignAndAsciiDigitsPass)
{
    // A sign needs at least one digit after it. The long run of zeros before 42 passes because the
    // range check looks at the value, not at the number of digits.
    expectAcceptance(IntegerOnlyFormatter(), {
                                                 {"+", false},
                                                 {"-", false},
                                                 {"+-1", false},
                                                 {"--1", false},
                                                 {"1-", false},
                                                 {"1.5", false},
                                                 {"1,000", false},
                                                 {"12a", false},
                                                 {"0x1F", false},
                                                 {"1e3", false},
                                                 {" 12", false},
                                                 {"12 ", false},
                                                 {QString::fromUtf8("\uff11\uff12"), false}, // full-width digits
                                                 {QString::fromUtf8("\u0661\u0662"), false}, // Arabic-Indic digits
                                                 {QString::fromUtf8("1\u0301"), false},
                                                 {"000000000000000000000000000042", true},
                                             });
}

TEST(IntegerOnlyFormatterTest, ValuesMustFitSigned64Bits)
{
    // The range is not symmetric: 9223372036854775808 is accepted only with a minus sign.
    // 18446744073709551616 is 2 to the power 64, which would wrap round to 0 in 64-bit arithmetic,
    // so overflow has to be noticed rather than judged from the wrapped result.
    expectAcceptance(IntegerOnlyFormatter(), {
                                                 {"9223372036854775807", true},
                                                 {"+9223372036854775807", true},
                                                 {"-9223372036854775808", true},
                                                 {"9223372036854775808", false},
                                                 {"-9223372036854775809", false},
                                                 {"18446744073709551616", false},
                                                 {"99999999999999999999999", false},
                                             });
}

TEST(IntegerOnlyFormatterTest, LengthLimitEdges)
{
    EXPECT_EQ(IntegerOnlyFormatter().maxLength(), IntegerOnlyFormatter::kUnlimitedLength);
    expectAcceptance(IntegerOnlyFormatter(0), {{"", true}, {"1", false}});
    // A negative limit does not mean unlimited: even the empty text, with length 0, is longer than
    // -1.
    expectAcceptance(IntegerOnlyFormatter(-1), {{"", false}, {"1", false}});

    IntegerOnlyFormatter formatter(2);
    EXPECT_FALSE(formatter.isPartialStringValid("123"));
    formatter.setMaxLength(3);
    EXPECT_TRUE(formatter.isPartialStringValid("123")) << "a new limit applies from the next edit";
}

} // namespace
