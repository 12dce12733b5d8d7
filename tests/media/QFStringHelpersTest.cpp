/*
 * Runs the path and string helpers over tables of inputs and expected answers, so a new case is
 * usually one more row. The path helpers judge the last component of a path, while the string
 * helpers count and compare user-perceived characters, not QChar units. Where a helper can have no
 * answer it returns std::nullopt, which the tables compare like any other value. The two accented
 * constants feed the tables in which equal text has different code points.
 */
#include "media/utilities/QFStringHelpers.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

// "é" precomposed and as "e" with a combining acute accent.
const QString kPrecomposed = QString::fromUtf8("\u00e9");
const QString kDecomposed = QString::fromUtf8("e\u0301");

TEST(QFStringHelpersTest, PathExtensionAndDeletingItWorkOnTheAbsolutePath)
{
    struct Case {
        QString path, extension, deleted;
    };
    const QString cwd = QDir::currentPath();
    // The extension starts at the last dot of the last component, so "archive.tar.gz" loses just
    // ".gz" and the dot in "dir.d" does not count. A dot that opens or ends the name starts no
    // extension, and a trailing slash is dropped first.
    const Case cases[] = {
        {"/images/photo.png", "png", "/images/photo"},
        {"/images/archive.tar.gz", "gz", "/images/archive.tar"},
        {"/images/README", "", "/images/README"},
        {"photo@2x.png", "png", cwd + "/photo@2x"},
        {"sub/dir.d/file", "", cwd + "/sub/dir.d/file"},
        {"/images/.profile", "", "/images/.profile"},
        {"/images/name.", "", "/images/name."},
        {"/images/photo.png/", "png", "/images/photo"},
        {"", "", cwd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(qf_pathExtension(c.path), c.extension);
        EXPECT_EQ(qf_deletingPathExtension(c.path), c.deleted);
    }
}

TEST(QFStringHelpersTest, HasExtensionLooksAtTheStringItself)
{
    // No absolute path is built here, so an empty string has no extension whatever the working
    // directory is called. "a.b/" still counts, as the slash at its end is ignored.
    const std::pair<QString, bool> cases[] = {
        {"photo.png", true}, {"README", false}, {"", false}, {"dir.d/file", false}, {".profile", false}, {"a.b/", true},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(qf_hasExtension(path), expected) << path.toStdString();
    }
}

TEST(QFStringHelpersTest, AppendingAnExtension)
{
    // There is no answer when the extension holds a slash or when the path has no name to extend,
    // as with "" and "/". An empty extension gives the path back without adding a dot.
    const std::tuple<QString, QString, std::optional<QString>> cases[] = {
        {"photo", "png", QString("photo.png")},
        {"/images/photo", "png", QString("/images/photo.png")},
        {"/images/dir/", "png", QString("/images/dir.png")},
        {"photo", "", QString("photo")},
        {"photo", "a/b", std::nullopt},
        {"", "png", std::nullopt},
        {"/", "png", std::nullopt},
    };
    for (const auto& [path, extension, expected] : cases) {
        EXPECT_EQ(qf_stringByAppending(path, extension), expected) << path.toStdString() << " + " << extension.toStdString();
    }
}

TEST(QFStringHelpersTest, SuffixesAreTriedInOrderByWholeCharacters)
{
    // An empty list matches nothing, but an empty suffix matches. Both spellings of "é" are equal,
    // while the bare accent is no suffix of "café" because it would cut the last character in two.
    const std::tuple<QString, QStringList, bool> cases[] = {
        {"image.png", {".jpg", ".png"}, true},
        {"image.png", {}, false},
        {"image.png", {".jpg", ""}, true},
        {"IMAGE.PNG", {".png"}, false},
        {"png", {"image.png"}, false},
        {"caf" + kDecomposed, {"caf" + kPrecomposed}, true},
        {"caf" + kPrecomposed, {kDecomposed}, true},
        {"caf" + kDecomposed, {QString::fromUtf8("\u0301")}, false},
    };
    for (const auto& [string, suffixes, expected] : cases) {
        EXPECT_EQ(qf_hasSuffixes(string, suffixes), expected) << string.toStdString() << " / " << suffixes.join('|').toStdString();
    }
}

TEST(QFStringHelpersTest, SubstringCountsUserPerceivedCharacters)
{
    // The count may equal the length but not pass it: 5 of "Hello" is the whole word, 6 is no
    // answer. The emoji takes two UTF-16 units and still counts as one character.
    const std::tuple<QString, int64_t, std::optional<QString>> cases[] = {
        {"Hello", 2, QString("He")},
        {"Hello", 0, QString("")},
        {"Hello", 5, QString("Hello")},
        {"Hello", 6, std::nullopt},
        {"Hello", -1, std::nullopt},
        {kDecomposed + "x", 1, kDecomposed},
        {QString::fromUtf8("\U0001F600ab"), 1, QString::fromUtf8("\U0001F600")},
        {"", 0, QString("")},
    };
    for (const auto& [string, count, expected] : cases) {
        EXPECT_EQ(qf_substring(string, count), expected) << string.toStdString() << " " << count;
    }
}

TEST(QFStringHelpersTest, FirstLetterCaseChangesOnlyTheFirstCharacter)
{
    // The rest of the string keeps its case, so "hELLO" becomes "HELLO". One character can turn
    // into two: "ß" is title-cased to "Ss".
    const std::pair<QString, QString> capitalized[] = {
        {"hello world", "Hello world"},
        {QString::fromUtf8("\u00e9lan"), QString::fromUtf8("\u00c9lan")},
        {kDecomposed + "lan", QString::fromUtf8("E\u0301lan")},
        {"1abc", "1abc"},
        {"", ""},
        {"hELLO", "HELLO"},
        {QString::fromUtf8("\u00dfe"), "Sse"},
        {QString::fromUtf8("\u01c6a"), QString::fromUtf8("\u01c5a")}, // dž has its own title case
    };
    for (const auto& [input, expected] : capitalized) {
        EXPECT_EQ(qf_capitalizingFirstLetter(input), expected) << input.toStdString();
    }

    const std::pair<QString, QString> lowered[] = {
        {"Hello", "hello"}, {"URLString", "uRLString"}, {"", ""}, {QString::fromUtf8("\u00c9T\u00c9"), QString::fromUtf8("\u00e9T\u00c9")},
    };
    for (const auto& [input, expected] : lowered) {
        EXPECT_EQ(qf_lowercasingFirstLetter(input), expected) << input.toStdString();
    }
}

TEST(QFStringHelpersTest, UniqueStringNumbersTheBaseString)
{
    // The base is returned as it is while free; otherwise numbers are tried from 1 until one is
    // not taken. A number already in the base is plain text, so "name 1" leads to "name 1 1".
    // Matching respects case but treats both spellings of "é" as equal, and the result keeps the
    // spelling of the base.
    const std::tuple<QString, QStringList, QString> cases[] = {
        {"Untitled", {}, "Untitled"},
        {"Untitled", {"Untitled"}, "Untitled 1"},
        {"Untitled", {"Untitled", "Untitled 1"}, "Untitled 2"},
        {"Untitled", {"Untitled 1"}, "Untitled"},
        {"Untitled", {"untitled"}, "Untitled"},
        {"name 1", {"name 1"}, "name 1 1"},
        {"", {""}, " 1"},
        {"caf" + kDecomposed, {"caf" + kPrecomposed}, "caf" + kDecomposed + " 1"},
    };
    for (const auto& [base, taken, expected] : cases) {
        EXPECT_EQ(zl_uniqueString(base, taken), expected) << base.toStdString() << " / " << taken.join('|').toStdString();
    }
}

} // namespace
