/*
 * Checks how font names become installed fonts and how those fonts measure and paint text. The
 * measuring and painting tests get a Font from FontTable::lookup and compare it with something
 * independent of it: Qt's own font matching, the font file loaded directly as a QRawFont, or
 * pixels counted in an image. They share no state, but their results depend on the fonts installed
 * on the machine.
 */
#include "platform/graphics/FontTable.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <thread>

using platform::Font;
using platform::FontTable;

namespace {

// The width of `text` from the font file's own advances (no shaping, no kerning): an independent
// check of Font::measureSingleLine for texts without kerning pairs.
double rawAdvanceWidth(const Font& font, const QString& text)
{
    // QRawFont takes its size in pixels, so passing the point size makes one pixel stand for one
    // point. Hinting is off because it could round the advances to whole pixels.
    const QRawFont raw(font.filePath(), font.pointSize(), QFont::PreferNoHinting);
    double width = 0.0;
    for (const QPointF& advance : raw.advancesForGlyphIndexes(raw.glyphIndexesForString(text)))
        width += advance.x();
    return width;
}

} // namespace

TEST(FontTable, EveryOfferedFontResolvesToAnInstalledSubstituteThatQtMatches)
{
    const QStringList names = FontTable::substitutedNames();
    ASSERT_EQ(names.size(), 139);
    // The order is by UTF-8 bytes, not by locale, so capitals come before small letters. A name
    // added to the table must keep to it.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.toUtf8() < b.toUtf8();
    }));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        const std::optional<Font> font = FontTable::lookup(name, 24.0);
        // An assertion that stops the test is needed here, since the lines below dereference the
        // optional.
        ASSERT_TRUE(font.has_value());
        EXPECT_EQ(font->postScriptName(), name);
        EXPECT_EQ(font->resolvedPostScriptName(), FontTable::substituteFor(name));
        EXPECT_FALSE(font->filePath().isEmpty());
        // Qt must paint with the very font file that fontconfig named (Qt may add the foundry to the
        // family name when a family is installed more than once).
        const QFontInfo info(font->toQFont());
        EXPECT_TRUE(info.family() == font->family() || info.family().startsWith(font->family() + " ["))
            << info.family().toStdString();
        EXPECT_EQ(info.styleName(), font->styleName());
    }
    // Where a family is installed twice (OpenType and Type 1 copies), the copy Qt paints with is the
    // file fontconfig named: same metrics.
    for (const char* name : {"Helvetica", "Courier", "Avenir-Book", "Copperplate", "IowanOldStyle-Roman", "Symbol"}) {
        SCOPED_TRACE(name);
        const Font font = *FontTable::lookup(name, 24.0);
        // The pixel size is read back from the font Qt chose, because 24 points become a number of
        // pixels that depends on the screen's dpi. Loading the file at that same size makes the
        // metrics comparable.
        const QRawFont used = QRawFont::fromFont(font.toQFont());
        const QRawFont file(font.filePath(), used.pixelSize(), QFont::PreferNoHinting);
        EXPECT_DOUBLE_EQ(used.ascent(), file.ascent());
        EXPECT_DOUBLE_EQ(used.descent(), file.descent());
        EXPECT_DOUBLE_EQ(used.leading(), file.leading());
    }
}

TEST(FontTable, StylesOfAFamilyStayApart)
{
    struct Case {
        const char* name;
        const char* substitute;
    };
    // Weight and slant are varied separately and together, so a match on the family alone would
    // fail: it would give all four Helvetica rows the same substitute.
    const Case cases[] = {
        {"Helvetica", "NimbusSans-Regular"},
        {"Helvetica-Bold", "NimbusSans-Bold"},
        {"Helvetica-Oblique", "NimbusSans-Italic"},
        {"Helvetica-BoldOblique", "NimbusSans-BoldItalic"},
        {"Courier-BoldOblique", "NimbusMonoPS-BoldItalic"},
        {"TimesNewRomanPS-ItalicMT", "LiberationSerif-Italic"},
        {"CourierNewPSMT", "LiberationMono"},
        {"Menlo-Regular", "DejaVuSansMono"},
        {"PingFangTC-Semibold", "NotoSansCJKtc-Bold"},
        {"HiraginoSans-W3", "NotoSansCJKjp-Regular"},
        {"ZapfDingbatsITC", "D050000L"},
        {"Symbol", "StandardSymbolsPS"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FontTable::substituteFor(c.name), QString(c.substitute)) << c.name;
    }
    // An unknown name gives an empty string, not a fallback font.
    EXPECT_TRUE(FontTable::substituteFor("NoSuchFont-Regular").isEmpty());
    EXPECT_TRUE(FontTable::substituteFor("").isEmpty());
}

TEST(FontTable, InstalledNamesResolveToThemselvesAndUnknownNamesOrBadSizesToNothing)
{
    const std::optional<Font> dejavu = FontTable::lookup("DejaVuSans-Bold", 12.0);
    ASSERT_TRUE(dejavu.has_value());
    EXPECT_EQ(dejavu->resolvedPostScriptName(), QString("DejaVuSans-Bold"));
    EXPECT_TRUE(FontTable::isInstalled("DejaVuSans-Bold"));
    // isInstalled answers for the name itself. Helvetica is not installed, although lookup finds a
    // font for it through its substitute.
    EXPECT_FALSE(FontTable::isInstalled("Helvetica"));

    EXPECT_FALSE(FontTable::lookup("NoSuchFont-Regular", 12.0).has_value());
    EXPECT_FALSE(FontTable::lookup("", 12.0).has_value());
    // NaN compares false with everything, so a plain test for size <= 0 would let it through, and
    // infinity is greater than 0. Both need a check of their own.
    for (double size : {0.0, -3.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_FALSE(FontTable::lookup("Helvetica", size).has_value()) << size;
    }
}

TEST(FontTable, MeasuresOneLineInPointsFromTheFontsOwnAdvances)
{
    for (const char* name : {"Helvetica", "TimesNewRomanPSMT", "Courier"}) {
        SCOPED_TRACE(name);
        const std::optional<Font> font = FontTable::lookup(name, 200.0);
        ASSERT_TRUE(font.has_value());
        const QSizeF size = font->measureSingleLine("Hi");
        EXPECT_NEAR(size.width(), rawAdvanceWidth(*font, "Hi"), 0.01);
        const QRawFont raw(font->filePath(), 200.0, QFont::PreferNoHinting);
        // A font file may state a negative leading. It counts as 0 here, so it can't make the line
        // lower than ascent plus descent.
        EXPECT_NEAR(size.height(), raw.ascent() + raw.descent() + std::max(0.0, double(raw.leading())), 0.01);
        // The three metrics must add up to the measured height, so leading() has to follow the
        // same rule for negative values.
        EXPECT_NEAR(font->ascent() + font->descent() + font->leading(), size.height(), 1e-9);
    }
    // Courier is monospaced: 0.6 em per character (advances are kept to 1/64 of a point).
    EXPECT_NEAR(FontTable::lookup("Courier", 100.0)->measureSingleLine("abcde").width(), 300.0, 5.0 / 64);
}

TEST(FontTable, MeasurementScalesLinearlyWithTheSize)
{
    // The text has 12 characters. Each advance at 100 points may be off by 1/64, which doubling
    // makes 2/64, so the widths may differ by 12 * 2 / 64 = 0.375 points.
    const QSizeF at200 = FontTable::lookup("Helvetica", 200.0)->measureSingleLine("Hello, world");
    const QSizeF at100 = FontTable::lookup("Helvetica", 100.0)->measureSingleLine("Hello, world");
    // Advances and metrics are kept to 1/64 of a point.
    EXPECT_NEAR(at100.width() * 2.0, at200.width(), 12 * 2.0 / 64);
    EXPECT_NEAR(at100.height() * 2.0, at200.height(), 2.0 / 64);
    // An empty text has no width but keeps the height of a full line.
    const QSizeF empty = FontTable::lookup("Helvetica", 100.0)->measureSingleLine("");
    EXPECT_EQ(empty.width(), 0.0);
    EXPECT_NEAR(empty.height(), at100.height(), 1e-9);
}

TEST(FontTable, PaintedTextHasTheSameSizeInPointsOnDevicesOfAnyDpi)
{
    const Font font = *FontTable::lookup("Helvetica-Bold", 40.0);
    // Paints the text on an image of the given resolution and returns the distance between the
    // outermost columns that hold a pixel more than half opaque. The threshold leaves out faint
    // antialiased edges.
    auto inkWidth = [&](int dotsPerMeter) {
        QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(dotsPerMeter);
        image.setDotsPerMeterY(dotsPerMeter);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setPen(Qt::black);
        font.drawSingleLine(painter, QPointF(10, 60), "MMMM");
        painter.end();
        // The bounds start crossed. If nothing is painted the result is -1 - 400 = -401, which
        // fails the lower bound below instead of passing unnoticed.
        int left = image.width();
        int right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return right - left;
    };
    // These are dots per metre: 2835 * 0.0254 is about 72 dpi, 3780 about 96 and 5669 about 144.
    // Qt scales point sizes by the dpi, so 40 points would normally paint twice as large at 144 as
    // at 72.
    const int at72 = inkWidth(2835);
    const int at96 = inkWidth(3780);
    const int at144 = inkWidth(5669);
    EXPECT_NEAR(at72, at96, 1);
    EXPECT_NEAR(at72, at144, 1);
    // Four capital Ms are a little less wide than their advances.
    const double advance = font.measureSingleLine("MMMM").width();
    // Equal widths alone would not show that the size is right, so the ink is also held against
    // the measured advance, where one point is one pixel.
    EXPECT_GT(at72, advance * 0.85);
    EXPECT_LE(at72, advance + 1.0);
}

TEST(FontTable, LookupsFromManyThreadsAgree)
{
    const QStringList names = FontTable::substitutedNames();
    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the counters need no lock.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. It also gives
        // each thread its own size, from 10 to 13 points.
        threads.emplace_back([&, t] {
            for (const QString& name : names) {
                const std::optional<Font> font = FontTable::lookup(name, 10.0 + t);
                if (!font || font->measureSingleLine("Ag").width() <= 0.0)
                    ++failures[t];
            }
        });
    }
    // All threads must be joined before the counters are read, and before the vector goes away, as
    // destroying a running std::thread ends the program.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST(FontTable, ATextBreaksIntoLinesAtEachKindOfLineBreakAndOnlyThere)
{
    // Each break starts a new line, even at the very end, so n breaks give n + 1 lines: two "\r\n"
    // pairs give three empty lines. "\r\n" counts as one break, but "\n\r" as two with an empty
    // line between.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {""}},
        {"One line of text, with\ttabs and\u00A0no-break spaces\u000C and a form feed", {"One line of text, with\ttabs and\u00A0no-break spaces\u000C and a form feed"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\rb", {"a", "b"}},
        {"a\n\rb", {"a", "", "b"}},
        {"a\u2028b\u2029c", {"a", "b", "c"}},
        {"a\n", {"a", ""}},
        {"\r\n\r\n", {"", "", ""}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Font::lines(QString::fromUtf8(c.text)), c.lines) << c.text;
}
