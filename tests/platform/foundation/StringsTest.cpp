/*
 * Checks how numbers become text, how strings are compared and trimmed, how characters are
 * classed, and what counts as a UUID or a UUID file name. The number tests run in a fixture that
 * makes both Qt's default locale and the C library's locale German, so a formatter that follows
 * either locale would print a comma and fail. The fixture prepares the C locale once per suite,
 * then switches the locales on before a test and back after it. The other tests need no set-up and
 * mostly walk tables of inputs and expected answers.
 */
#include "platform/foundation/Strings.h"
#include "platform/foundation/Uuid.h"

#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QSet>
#include <QUuid>
#include <clocale>
#include <cstdio>
#include <iostream>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace strings = platform::strings;

namespace {

// Switches the Qt default locale and the C library's locale to German, where the decimal
// separator is a comma, for the duration of a test. When the system has no German C locale
// one is compiled into a temporary folder with localedef.
class GermanLocale : public ::testing::Test {
protected:
    // Runs once, before the first SetUp(), which relies on the German locale being loadable by
    // then. If neither the system nor localedef can supply it, LOCPATH stays as it was and SetUp()
    // falls back to the Qt locale alone.
    static void SetUpTestSuite()
    {
        // Saved before the early return below, because TearDownTestSuite() runs on that path too
        // and would otherwise unset a LOCPATH that the environment had.
        s_previousLocPath = qgetenv("LOCPATH");
        if (std::setlocale(LC_ALL, cLocaleName)) {
            // The call above was a probe that already switched the locale; it is undone here so
            // that the switch happens in SetUp(), after the locale to restore is recorded.
            std::setlocale(LC_ALL, "C");
            return;
        }
        // The folder has to outlive this method: the C library reads the compiled locale from it
        // when SetUp() calls setlocale().
        s_compiledLocales = std::make_unique<QTemporaryDir>();
        const int exitCode = QProcess::execute(
            "localedef", {"-i", "de_DE", "-f", "UTF-8", s_compiledLocales->filePath(cLocaleName)});
        // QProcess::execute() returns a negative number when the program cannot start or crashes,
        // so a missing localedef also leaves LOCPATH alone.
        if (exitCode == 0)
            qputenv("LOCPATH", s_compiledLocales->path().toLocal8Bit());
    }

    static void TearDownTestSuite()
    {
        // qgetenv() gives a null array for an unset variable and an empty one for a variable set
        // to nothing; isNull() keeps the two apart.
        if (s_previousLocPath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", s_previousLocPath);
        // Deletes the folder, once LOCPATH no longer points to it.
        s_compiledLocales.reset();
    }

    void SetUp() override
    {
        m_previousDefault = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        // With a null locale setlocale() only queries. The text it returns may be overwritten by
        // the next call, so it is copied into a string.
        m_previousC = std::setlocale(LC_ALL, nullptr);
        if (std::setlocale(LC_ALL, cLocaleName)) {
            // Shows that printf really writes a comma here; without that, the tests for a point
            // could pass without proving anything.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
            EXPECT_STREQ(buffer, "1,5") << "the German C locale is in effect";
        } else {
            std::cerr << "No German C locale available; only the Qt default locale is German\n";
        }
    }

    void TearDown() override
    {
        QLocale::setDefault(m_previousDefault);
        std::setlocale(LC_ALL, m_previousC.c_str());
    }

private:
    static constexpr const char* cLocaleName = "de_DE.UTF-8";
    static inline std::unique_ptr<QTemporaryDir> s_compiledLocales;
    static inline QByteArray s_previousLocPath;
    QLocale m_previousDefault;
    std::string m_previousC;
};

TEST_F(GermanLocale, FormatDoubleAlwaysUsesAPoint)
{
    struct Case {
        double value;
        int decimals;
        const char* expected;
    };
    // 1.23456 rounds up to 1.235, 0.0004 keeps its three zeros, and no decimals means no point
    // either. 1234567.5 must also come without the grouping points of German numbers.
    const Case cases[] = {
        {1.23456, 3, "1.235"}, {0.5, 1, "0.5"},     {-0.25, 2, "-0.25"},   {2.0, 0, "2"},
        {1234567.5, 1, "1234567.5"}, {0.0004, 3, "0.000"}, {1.0 / 3.0, 2, "0.33"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings::formatDouble(c.value, c.decimals), c.expected) << c.value << " with " << c.decimals;
    }
}

TEST_F(GermanLocale, FormatIsPrintfInTheCLocale)
{
    // Under the German C locale plain printf would write 2,500 for the first field.
    EXPECT_EQ(strings::format("%0.3f|%d|%s|%lu", 2.5, -7, "x", 12ul), "2.500|-7|x|12");
    EXPECT_EQ(strings::format("%0.1f%%", 99.95), "100.0%");
}

TEST_F(GermanLocale, DescribeNumberPrintsLikeANumberObject)
{
    struct Case {
        double value;
        const char* expected;
    };
    // The shortest text that reads back as the same double: 0.1 stays 0.1, but 0.1 + 0.2 is a
    // different double from 0.3 and needs 17 digits. Whole numbers get no fraction, and a million
    // no exponent.
    const Case cases[] = {
        {2, "2"},       {0.5, "0.5"},   {0.1, "0.1"},       {-3, "-3"},
        {1.25, "1.25"}, {1e6, "1000000"}, {0.1 + 0.2, "0.30000000000000004"}, {-0.75, "-0.75"},
        {100.0 / 3.0, "33.333333333333336"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings::describeNumber(c.value), c.expected) << c.value;
    }
    // Only the absence of a comma is required; the wording for infinity is left open.
    EXPECT_FALSE(strings::describeNumber(std::numeric_limits<double>::infinity()).contains(u','));
}

TEST(Strings, CompareCaseInsensitiveHasNoLocaleOrNumericOrdering)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    };
    // "Walk 10" sorts before "Walk 2" because '1' is less than '2'; numeric ordering would reverse
    // them. "Zebra" follows "apple" although 'Z' has the smaller code, since case is folded first.
    const Case cases[] = {
        {"walk", "Walk", 0},      {"Walk 10", "Walk 2", -1}, {"b", "A", 1},   {"", "", 0},
        {"", "a", -1},            {"ABC", "abd", -1},        {"Zebra", "apple", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(strings::compareCaseInsensitive(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, which also pins the result to exactly -1, 0
        // or 1.
        EXPECT_EQ(strings::compareCaseInsensitive(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Strings, TrimsWhiteSpaceAndLineEndsOnly)
{
    // The no-break space stays because it is inside the text; the line separator U+2028 and the
    // ideographic space U+3000 go from the end.
    EXPECT_EQ(strings::trimmedWhitespaceAndNewlines(QString::fromUtf8(" \t\n\r Name\u00A0x \u2028\u3000")),
              QString::fromUtf8("Name\u00A0x"));
    EXPECT_EQ(strings::trimmedWhitespaceAndNewlines(" \n "), "");
    EXPECT_EQ(strings::trimmedWhitespaceAndNewlines("a b"), "a b");
    // The zero-width space U+200B is a format character, not white space, so it stays even at the
    // start.
    EXPECT_EQ(strings::trimmedWhitespaceAndNewlines(QString::fromUtf8("\u200Bx")), QString::fromUtf8("\u200Bx"));
}

TEST(Strings, CharacterClasses)
{
    struct Case {
        char16_t c;
        bool letterOrDigit;
        bool decimalDigit;
        bool whitespace;
    };
    // Letter-or-digit is the wide class, taking in marks and all the number kinds listed, while
    // decimal digit is a narrower class within it.
    const Case cases[] = {
        {u'a', true, false, false},   {u'Z', true, false, false},   {u'7', true, true, false},
        {u'_', false, false, false},  {u'-', false, false, false},  {u' ', false, false, true},
        {u'\t', false, false, true},  {u'\n', false, false, true},  {u'\u00E9', true, false, false},
        {u'\u0301', true, false, false},   // combining acute accent: a mark
        {u'\u0663', true, true, false},    // Arabic-Indic digit three
        {u'\u00BD', true, false, false},   // vulgar fraction one half: a number, not a decimal digit
        {u'\u00A0', false, false, true},   {u'\u2029', false, false, true},
    };
    for (const Case& c : cases) {
        const QChar ch(c.c);
        EXPECT_EQ(strings::isLetterOrDigit(ch), c.letterOrDigit) << int(c.c);
        EXPECT_EQ(strings::isDecimalDigit(ch), c.decimalDigit) << int(c.c);
        EXPECT_EQ(strings::isWhitespace(ch), c.whitespace) << int(c.c);
    }
}

TEST(Uuid, NewUuidStringsAreCanonicalAndDistinct)
{
    QSet<QString> seen;
    for (int i = 0; i < 200; ++i) {
        const QString uuid = platform::newUuidString();
        EXPECT_TRUE(platform::isCanonicalUuidString(uuid)) << uuid.toStdString();
        const QUuid parsed(uuid);
        // Checked through QUuid because the canonical form says nothing of version or variant: the
        // next test accepts a text whose version digit is 0.
        EXPECT_EQ(parsed.version(), QUuid::Random) << uuid.toStdString();
        EXPECT_EQ(parsed.variant(), QUuid::DCE) << uuid.toStdString();
        EXPECT_EQ(parsed.toString(QUuid::WithoutBraces).toUpper(), uuid) << "the text of its own bits";
        seen.insert(uuid);
    }
    // A set drops duplicates, so 200 entries mean that no two texts were equal.
    EXPECT_EQ(seen.size(), 200);
}

TEST(Uuid, CanonicalFormIsExactlyUpperCaseHexIn8_4_4_4_12)
{
    struct Case {
        const char* text;
        bool canonical;
    };
    const Case cases[] = {
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7B", true},
        {"0f3a9c21-7b4d-4e8f-9a1b-2c3d4e5f6a7b", false},    // lower case
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7", false},     // short
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7BC", false},   // long
        {"0F3A9C217-B4D-4E8F-9A1B-2C3D4E5F6A7B", false},    // misplaced dash
        {"{0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7}", false},   // braces
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7G", false},    // not hex
        {"0F3A9C21_7B4D_4E8F_9A1B_2C3D4E5F6A7B", false},
        {"../../etc/passwd-aaaa-bbbb-cccccccccccc", false},
        {"", false},
        {"0123456789ABCDEF0123456789ABCDEF0123", false},    // no dashes at all
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A-B", false},    // a dash where a digit belongs
        {"0F3A9C2117B4D-4E8F-9A1B-2C3D4E5F6A7B", false},    // a digit at each dash place
        {"0F3A9C21-7B4D14E8F-9A1B-2C3D4E5F6A7B", false},
        {"0F3A9C21-7B4D-4E8F19A1B-2C3D4E5F6A7B", false},
        {"0F3A9C21-7B4D-4E8F-9A1B12C3D4E5F6A7B", false},
        {"/F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7B", false},    // next to the digits' and letters' ranges
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7:", false},
        {"0F3A9C21-7B4D-4E8F-9A1B-@C3D4E5F6A7B", false},
        {"0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7G", false},
        {"09AF0000-FFFF-0000-AAAA-999999999999", true},     // the ranges' ends
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isCanonicalUuidString(QString::fromLatin1(c.text)), c.canonical) << c.text;
    }
    // Characters beyond Latin-1 that read as digits or letters elsewhere.
    for (const char16_t wide : {u'\uFF10', u'\uFF21', u'\u0660', u'\u2010', u'\u0130'}) {
        // The low byte of U+0130 is 0x30, the code of '0', so a check that narrowed characters to
        // a byte would accept it.
        QString text = QStringLiteral("0F3A9C21-7B4D-4E8F-9A1B-2C3D4E5F6A7B");
        // Index 35 is the last hex digit and index 13 the second dash. The digit is put back
        // before the dash is replaced, so one place is wrong at a time.
        text[35] = QChar(wide);
        EXPECT_FALSE(platform::isCanonicalUuidString(text)) << int(wide);
        text[35] = u'B';
        text[13] = QChar(wide);
        EXPECT_FALSE(platform::isCanonicalUuidString(text)) << int(wide);
    }
}

} // namespace

TEST(Uuid, FileNamesAreAUuidAndAPlainExtension)
{
    const QString uuid = QStringLiteral("0F8E1C2A-3B4D-4E5F-8A9B-0C1D2E3F4A5B");
    struct Case {
        QString name;
        bool withExtensionRequired;
        bool withExtensionOptional;
    };
    // The two columns differ only for the bare UUID: making the extension optional does not loosen
    // what an extension may look like. A lone dot, a second dot, a slash and 17 letters fail both
    // ways.
    const Case cases[] = {
        {uuid + ".png", true, true},
        {uuid + ".mov", true, true},
        {uuid, false, true},
        {uuid + ".", false, false},
        {uuid + ".p/ng", false, false},
        {uuid + "..png", false, false},
        {uuid + ".png.zip", false, false},
        {uuid + "." + QString(17, u'a'), false, false},
        {uuid + "x", false, false},
        {uuid.toLower() + ".png", false, false},
        {QStringLiteral("../x.png"), false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::isUuidFileName(c.name), c.withExtensionRequired) << c.name.toStdString();
        EXPECT_EQ(platform::isUuidFileName(c.name, false), c.withExtensionOptional) << c.name.toStdString();
    }
}
