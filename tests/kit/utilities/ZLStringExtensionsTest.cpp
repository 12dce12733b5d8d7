/*
 * Checks naming helpers through tables of input and expected output: counting up numbered names
 * and copies, changing the case of first letters, stripping scale marks from file names, and
 * finding a free name. The tables are mostly edge cases, and they define the rules more exactly
 * than the helpers' names do.
 */
#include "kit/utilities/ZLStringExtensions.h"

#include <QSet>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

using Pair = std::pair<const char*, const char*>;

TEST(ZLStringExtensionsTest, NextNumberedName)
{
    // Only a positive number after some text and a space is counted up; "Walk 0", "Walk -3" and a
    // bare "5" get " 2" appended. Letters after the number are dropped, so "Take 3b" gives "Take
    // 4". Numbers too large are held at 2147483647 and then raised by one in a wider type.
    const Pair cases[] = {
        {"Walk", "Walk 2"},          {"Walk 2", "Walk 3"},
        {"Walk 9", "Walk 10"},       {"Walk 0", "Walk 0 2"},
        {"Take 3b", "Take 4"},       {"Untitled Animation", "Untitled Animation 2"},
        {"A  5", "A  6"},            {"5", "5 2"},
        {"", " 2"},                  {"Walk -3", "Walk -3 2"},
        {"Run 2147483647", "Run 2147483648"}, {"Run 99999999999", "Run 2147483648"},
    };
    for (const auto& [name, next] : cases) {
        EXPECT_EQ(zl_stringByGettingNextNumberedName(name), QString::fromUtf8(next)) << name;
    }
}

TEST(ZLStringExtensionsTest, NextDuplicateName)
{
    // "Box 2" ends in a number but lacks the suffix, so "copy" is added. The suffix needs no space
    // before it, which is why "Boxcopy 4" counts up.
    const Pair cases[] = {
        {"Box", "Box copy"},           {"Box copy", "Box copy 2"},   {"Box copy 2", "Box copy 3"},
        {"Box 2", "Box 2 copy"},       {"Box copy 0", "Box copy 0 copy"},
        {"Boxcopy 4", "Boxcopy 5"},
    };
    for (const auto& [name, next] : cases) {
        EXPECT_EQ(zl_stringByGettingNextNumberedNameWithDuplicateSuffix(name, "copy"), QString::fromUtf8(next)) << name;
    }
}

TEST(ZLStringExtensionsTest, FirstLettersAndLeadingNumbers)
{
    // Each entry holds the input, then the expected upper and lower forms. Only the first letter
    // may change, so "ABC" becomes "aBC".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"a", "A", "a"}, {"abc", "Abc", "abc"}, {"ABC", "ABC", "aBC"}, {"", "", ""}, {"éclair", "Éclair", "éclair"},
    };
    for (const auto& [text, upper, lower] : cases) {
        EXPECT_EQ(zl_stringByUppercasingFirstLetter(QString::fromUtf8(text)), QString::fromUtf8(upper)) << text;
        EXPECT_EQ(zl_stringByLowercasingFirstLetter(QString::fromUtf8(text)), QString::fromUtf8(lower)) << text;
    }
    EXPECT_FALSE(zl_startsWithNumber(""));
    EXPECT_TRUE(zl_startsWithNumber("3D"));
    EXPECT_TRUE(zl_startsWithNumber(QString::fromUtf8("٣D")));   // an Arabic-Indic digit
    EXPECT_FALSE(zl_startsWithNumber("D3"));
}

TEST(ZLStringExtensionsTest, ScaleDesignatorsAreStripped)
{
    // The extension goes first, then a trailing @2x or @3x in either case; @4x is kept. A leading
    // dot or a dot in a directory name does not begin an extension.
    const Pair cases[] = {
        {"icon@2x.png", "icon"}, {"icon@3X.png", "icon"},  {"icon@4x.png", "icon@4x"},
        {"icon.png", "icon"},    {"icon@2x", "icon"},      {"archive.tar.gz", "archive.tar"},
        {".hidden", ".hidden"},  {"dir.v2/icon", "dir.v2/icon"}, {"@2x.png", ""},
    };
    for (const auto& [name, stripped] : cases) {
        EXPECT_EQ(zl_stringByDeletingScaleDesignator(name), QString::fromUtf8(stripped)) << name;
    }
}

TEST(ZLStringExtensionsTest, UniqueStrings)
{
    // The plain name and 1 are taken, so 2 is next. Below, the lowest gap wins: 1 is free although
    // 2 is used.
    EXPECT_EQ(zl_uniqueStringFrom(QStringLiteral("Name"), QSet<QString>{"Name", "Name 1"}), "Name 2");
    EXPECT_EQ(zl_uniqueStringFrom(QStringLiteral("Name"), QStringList{"Other"}), "Name");
    EXPECT_EQ(zl_uniqueStringFrom(QStringLiteral("Name"), QStringList{"Name", "Name 2"}), "Name 1");
}

} // namespace
