// A shaped line draws the pixels drawText draws for its text, whatever the script, size, transform
// or thread; it is shaped once however often it is drawn; a stretch of it draws only the glyphs
// there, with the pixels the whole line has there.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/ShapedLine.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

using platform::Font;
using platform::FontTable;
using platform::ShapedLine;

namespace {

QString longLine(int characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("Breaking news: the quick brown fox jumps over the lazy dog. ");
    text.truncate(characters);
    return text;
}

struct Picture {
    QTransform world;
    Qt::LayoutDirection direction = Qt::LayoutDirectionAuto;
    QSize size = QSize(900, 300);
};

// `draw` on a white picture, pen and font set as a text layer sets them.
template <class Draw>
QImage drawn(const Font& font, const Picture& picture, const Draw& draw)
{
    QImage image(picture.size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setLayoutDirection(picture.direction);
    painter.setWorldTransform(picture.world);
    painter.setPen(QColor(30, 40, 200));
    painter.setFont(font.toQFont(&image));
    draw(painter);
    return image;
}

// How many pixels differ, and the largest difference of a channel.
std::pair<int, int> difference(const QImage& a, const QImage& b)
{
    int pixels = 0;
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (p == q)
                continue;
            ++pixels;
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                                std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return {pixels, largest};
}

std::uint64_t linesShaped() { return ShapedLine::counts().linesShaped; }
std::uint64_t glyphsDrawn() { return ShapedLine::counts().glyphsDrawn; }

} // namespace

TEST(ShapedLine, DrawsThePixelsOfDrawTextForOrdinaryTexts)
{
    const QString texts[] = {
        longLine(300),
        QString::fromUtf8("Party 🎉 time Breaking news: 速報 日本語のテキスト AV Wa To ffi fl"),
        QString::fromUtf8("tab\there, e\u0301 a\u0308 combining, and ‮rtl עברית‬ mixed العربية 123"),
        QString::fromUtf8("עברית first, then latin 123 and more"),
        QStringLiteral("\tled by a tab\t\tand two"),
        // Marks on left-to-right letters (Devanagari, Latin) beside right-to-left runs.
        QString::fromUtf8("Hello Привет مرحبا 你好 שלום こんにちは नमस्ते Hello Привет مرحبا 你好 שלום"),
        QString::fromUtf8("שלום e\u0301 a\u0323\u0308 עברית नमस्ते مرحبا"),
    };
    QTransform turned;
    turned.translate(120, 40);
    turned.rotate(10);
    const Picture pictures[] = {
        {QTransform::fromTranslate(10.3, 0.7)},
        {QTransform::fromTranslate(5, 2).scale(0.163, 0.163)},
        {turned},
        {QTransform::fromTranslate(-200, 5).scale(3.7, 3.7)},
        {QTransform::fromTranslate(-50, 10).scale(2.08, 0.5)},
        {QTransform::fromTranslate(10.3, 0.7), Qt::LeftToRight},
        {QTransform::fromTranslate(10.3, 0.7), Qt::RightToLeft},
    };
    for (const double size : {8.0, 18.0, 36.0, 200.0}) {
        const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), size);
        for (const QString& text : texts) {
            const ShapedLine line(text, font);
            for (const Picture& picture : pictures) {
                SCOPED_TRACE(QStringLiteral("%1 pt, \"%2\", x scale %3, direction %4")
                                 .arg(size)
                                 .arg(text.left(20))
                                 .arg(picture.world.m11())
                                 .arg(int(picture.direction))
                                 .toStdString());
                if (!line.setAsFor(picture.direction))
                    continue; // the text layer draws those with drawText itself
                const QPointF origin(3.2371, size * 1.1);
                const QImage expected = drawn(font, picture, [&](QPainter& painter) { painter.drawText(origin, text); });
                const QImage actual = drawn(font, picture, [&](QPainter& painter) { line.draw(painter, origin); });
                EXPECT_EQ(difference(expected, actual), std::make_pair(0, 0));
            }
        }
    }
}

TEST(ShapedLine, KeepsTheGlyphsOfLinesOfSeveralScriptsUnlessARightToLeftRunHoldsAMark)
{
    // A line it keeps no glyphs of is drawn by drawText whole, shaped again on every paint.
    const struct {
        const char* text;
        bool kept;
    } rows[] = {
        {"Hello Привет مرحبا 你好 שלום こんにちは नमस्ते", true},
        {"שלום first, then नमस्ते and e\u0301", true},
        {"e\u200D\u0301 beside عربي", true},  // a format character passed over to the base
        {"مرحبا latin", true},
        {"latin \u0645\u064E\u0631\u062D\u0628\u0627", false}, // a mark on an Arabic letter
        {"latin 1\u0301 עברית", false},      // on a digit: its direction follows the run it lies in
        {"\u0301 עברית", false},             // on nothing
        {"\u202Elatin e\u0301\u202C עברית", false}, // an override turns the letters it holds
    };
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const ShapedLine line(QString::fromUtf8(row.text), font);
        EXPECT_EQ(line.glyphCount() > 0, row.kept);
    }
}

TEST(ShapedLine, TheDirectionOfAPainterDecidesWhetherTheLineIsSetAsDrawTextSetsIt)
{
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    const ShapedLine leftToRight(QStringLiteral("123 latin first, then עברית"), font);
    const ShapedLine rightToLeft(QString::fromUtf8("עברית first"), font);
    EXPECT_TRUE(leftToRight.setAsFor(Qt::LayoutDirectionAuto));
    EXPECT_TRUE(leftToRight.setAsFor(Qt::LeftToRight));
    EXPECT_FALSE(leftToRight.setAsFor(Qt::RightToLeft));
    EXPECT_TRUE(rightToLeft.setAsFor(Qt::LayoutDirectionAuto));
    EXPECT_FALSE(rightToLeft.setAsFor(Qt::LeftToRight));
    EXPECT_TRUE(rightToLeft.setAsFor(Qt::RightToLeft));
}

TEST(ShapedLine, ALineShapedOnOneThreadDrawsTheSamePixelsOnOthers)
{
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 24);
    const QString text = QString::fromUtf8("Party 🎉 time 速報 ") + longLine(120);
    const ShapedLine line(text, font);
    const Picture picture{QTransform::fromTranslate(4.5, 0.25)};
    const QPointF origin(0, 30);
    const QImage expected = drawn(font, picture, [&](QPainter& painter) { painter.drawText(origin, text); });
    QImage onThreads[3];
    std::vector<std::thread> threads;
    for (QImage& image : onThreads)
        threads.emplace_back([&] { image = drawn(font, picture, [&](QPainter& painter) { line.draw(painter, origin); }); });
    for (std::thread& thread : threads)
        thread.join();
    for (const QImage& image : onThreads)
        EXPECT_EQ(difference(expected, image), std::make_pair(0, 0));
}

TEST(ShapedLine, IsShapedOnceHoweverOftenItIsDrawn)
{
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    const std::uint64_t before = linesShaped();
    const platform::LazyShapedLine lazy(longLine(500), font);
    EXPECT_EQ(linesShaped(), before); // not before it is needed
    const Picture picture;
    for (int paint = 0; paint < 3; ++paint)
        drawn(font, picture, [&](QPainter& painter) { lazy.shaped().draw(painter, QPointF(0, 20)); });
    EXPECT_EQ(linesShaped(), before + 1);
    EXPECT_EQ(lazy.shaped().glyphCount(), 500u);
}

TEST(ShapedLine, AStretchDrawsOnlyItsGlyphsWithThePixelsOfTheWholeLine)
{
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    const QString text = longLine(2000); // about 16,000 points long
    const ShapedLine line(text, font);
    // A picture 900 pixels wide showing the line from 7,000 points on.
    const Picture picture{QTransform::fromTranslate(-7000, 0)};
    const QPointF origin(0, 30);
    const QImage whole = drawn(font, picture, [&](QPainter& painter) { painter.drawText(origin, text); });
    const std::uint64_t before = glyphsDrawn();
    const QImage part = drawn(font, picture, [&](QPainter& painter) { line.draw(painter, origin, 7000 - line.reach(), 7900 + line.reach()); });
    const std::uint64_t drawnGlyphs = glyphsDrawn() - before;
    EXPECT_EQ(difference(whole, part), std::make_pair(0, 0));
    // About 900 / 8 glyphs show, and those the reach adds on either side.
    EXPECT_GT(drawnGlyphs, 100u);
    EXPECT_LT(drawnGlyphs, 200u);
    // Nothing of a stretch beyond either end.
    const std::uint64_t beforeOutside = glyphsDrawn();
    drawn(font, picture, [&](QPainter& painter) {
        line.draw(painter, origin, -500, -10);
        line.draw(painter, origin, 1e6, 2e6);
    });
    EXPECT_EQ(glyphsDrawn(), beforeOutside);
}

TEST(ShapedLine, ASoftHyphenHasTheLineDrawnWholeOnlyBeforeARunOfAnotherFontInItsItem)
{
    // There the layout places the glyphs after the hidden hyphen as drawText does not; elsewhere
    // the line draws from its kept runs. The engine's items are 4,096 characters long at most.
    const QString shy(QChar(0x00AD));
    const QString emoji = QStringLiteral("\U0001F389");
    const struct {
        const char* what;
        QString text;
        bool drawnWhole;
    } rows[] = {
        {"a hyphen in an emoji's item", QStringLiteral("Co\u00ADoperation party \U0001F389 time"), true},
        {"a hyphen, and an emoji items later", longLine(5000).insert(4500, emoji).insert(10, shy), false},
        {"an emoji, and a hyphen items later", longLine(5000).insert(4500, shy).insert(10, emoji), false},
        {"a hyphen and one font", QStringLiteral("Co\u00ADoperation party time"), false},
        {"a hyphen that ends the line, after an emoji", QStringLiteral("party \U0001F389\u00AD"), false},
        {"a hyphen after the emoji of its item", QStringLiteral("party \U0001F389 Co\u00ADoperation time"), false},
        {"a hyphen between the emoji of its item", QStringLiteral("party \U0001F389 Co\u00ADoperation \U0001F389 time"), true},
    };
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    const QFontMetricsF metrics(font.toQFont());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const ShapedLine line(row.text, font);
        // Where the line starts, and where it shows its emoji.
        const qsizetype atEmoji = std::max(qsizetype(0), row.text.indexOf(emoji) - 20);
        for (const double from : {0.0, metrics.horizontalAdvance(row.text.left(atEmoji))}) {
            const Picture picture{QTransform::fromTranslate(10.37 - from, 0.5)};
            const QPointF origin(0, 30);
            const QImage expected = drawn(font, picture, [&](QPainter& painter) { painter.drawText(origin, row.text); });
            const std::uint64_t before = glyphsDrawn();
            const QImage actual = drawn(font, picture, [&](QPainter& painter) { line.draw(painter, origin, from - line.reach(), from + 900 + line.reach()); });
            EXPECT_EQ(glyphsDrawn() == before, row.drawnWhole) << "from " << from;
            EXPECT_EQ(difference(expected, actual), std::make_pair(0, 0)) << "from " << from;
        }
    }
}
