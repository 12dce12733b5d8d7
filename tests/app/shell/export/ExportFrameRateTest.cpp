/*
 * Checks which texts are read as a frame rate: whole decimal numbers from 1 to 240, with nothing
 * else but space around them.
 */
#include "app/shell/export/ExportFrameRate.h"

#include <gtest/gtest.h>

TEST(ExportFrameRate, AcceptsWholeRatesFromOneTo240Only)
{
    struct Case {
        const char* text;
        std::optional<int> rate;
    };
    // Leading zeros do not make a number octal, so "024" is 24. Outer white space is dropped, even
    // a newline, but inside it refuses the text.
    const Case cases[] = {
        {"1", 1}, {"24", 24}, {"240", 240}, {" 30 ", 30}, {"024", 24},
        {"", std::nullopt}, {"   ", std::nullopt}, {"0", std::nullopt}, {"000", std::nullopt},
        {"241", std::nullopt}, {"-24", std::nullopt}, {"+24", std::nullopt}, {"24.5", std::nullopt},
        {"2 4", std::nullopt}, {"24fps", std::nullopt}, {"0x18", std::nullopt}, {"1e2", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"\xd9\xa2\xd9\xa4", std::nullopt}, // Arabic-Indic digits
        {"24\n", 24}, {"2\n4", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportFrameRate::fromText(QString::fromUtf8(c.text)), c.rate) << c.text;
    }
    EXPECT_TRUE(ExportFrameRate::refusalMessage().contains("240"));
}
