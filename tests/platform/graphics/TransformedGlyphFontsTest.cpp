// Glyphs drawn under many transforms at once are drawn with copies of their font that each serve
// fewer transforms than a font engine keeps rendered (ten), so that they stay rendered from one
// paint to the next; a copy draws the pixels the font draws, and a thread's copies go with it.
// Glyphs that are not turned draw with the font itself under its first few scales.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/ShapedLine.h"
#include "platform/graphics/TransformedGlyphFonts.h"

#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using platform::FontTable;
using platform::ShapedLine;
using platform::TransformedGlyphFonts;

namespace {

platform::Font helvetica(double points) { return *FontTable::lookup(QStringLiteral("Helvetica"), points); }
QRawFont rawHelvetica(double points) { return QRawFont::fromFont(helvetica(points).toQFont()); }

QTransform turnedBy(double degrees, double scale = 1.0) { return QTransform().rotate(degrees).scale(scale, scale); }

// `text` drawn under each of `transforms`, by drawText or by its shaped line.
QImage linesUnder(const QString& text, const std::vector<QTransform>& transforms, bool shaped)
{
    const platform::Font font = helvetica(15);
    QImage image(420, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setPen(QColor(20, 30, 90));
    painter.setFont(font.toQFont(&image));
    const ShapedLine line(text, font);
    for (const QTransform& transform : transforms) {
        painter.setWorldTransform(transform);
        if (shaped)
            line.draw(painter, QPointF(-90.25, 4.5));
        else
            painter.drawText(QPointF(-90.25, 4.5), text);
    }
    return image;
}

} // namespace

TEST(TransformedGlyphFonts, EachTransformKeepsItsCopyAndNoCopyServesMoreTransformsThanAnEngineKeeps)
{
    // More transforms than one engine keeps, drawn in turn three times, as paint after paint:
    // turned, and scaled only (the font itself serves the first few of those).
    constexpr int kTransforms = 45;
    const struct {
        const char* what;
        double points;
        QTransform (*transform)(int);
        int drawnWithTheFontItself;
    } kinds[] = {
        {"turned", 18, [](int i) { return turnedBy(7.3 * i + 1.0); }, 0},
        {"scaled", 13, [](int i) { return QTransform::fromScale(0.6 + 0.013 * i, 0.6 + 0.013 * i); },
         TransformedGlyphFonts::unturnedTransformsOfTheFontItself},
    };
    std::vector<QRawFont> firstCopy;
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QRawFont font = rawHelvetica(kind.points);
        ASSERT_TRUE(font.isValid());
        firstCopy.clear();
        for (int round = 0; round < 3; ++round) {
            for (int i = 0; i < kTransforms; ++i) {
                const QRawFont copy = TransformedGlyphFonts::fontFor(font, kind.transform(i));
                ASSERT_TRUE(copy.isValid());
                EXPECT_EQ(copy == font, i < kind.drawnWithTheFontItself) << "transform " << i << " draws with an engine of its own";
                EXPECT_EQ(std::lround(copy.pixelSize() * 64.0), std::lround(font.pixelSize() * 64.0)) << "glyphs of the same size";
                if (round == 0)
                    firstCopy.push_back(copy);
                else
                    EXPECT_TRUE(copy == firstCopy[std::size_t(i)]) << "transform " << i << " in round " << round;
            }
        }
        std::vector<std::pair<QRawFont, int>> copies; // each copy and how many transforms it serves
        for (const QRawFont& copy : std::vector<QRawFont>(firstCopy.begin() + kind.drawnWithTheFontItself, firstCopy.end())) {
            auto held = std::find_if(copies.begin(), copies.end(), [&](const auto& known) { return known.first == copy; });
            if (held == copies.end())
                copies.emplace_back(copy, 1);
            else
                ++held->second;
        }
        for (const auto& [copy, transforms] : copies)
            EXPECT_LE(transforms, TransformedGlyphFonts::transformsPerCopy);
        const int copied = kTransforms - kind.drawnWithTheFontItself;
        EXPECT_GE(copies.size(), std::size_t((copied + TransformedGlyphFonts::transformsPerCopy - 1) / TransformedGlyphFonts::transformsPerCopy));
        // A transform that differs only by where it moves the glyphs draws with the font of the first.
        EXPECT_TRUE(TransformedGlyphFonts::fontFor(font, QTransform::fromTranslate(13.5, -2.25) * kind.transform(0)) == firstCopy[0]);
        // Another size is another font: copies of its own.
        EXPECT_FALSE(TransformedGlyphFonts::fontFor(rawHelvetica(kind.points + 1), turnedBy(1.0)) == firstCopy[0]);
    }
}

TEST(TransformedGlyphFonts, UnturnedGlyphsAndGlyphsAboutAsLargeAsTheCacheTakesDrawWithTheFontItself)
{
    // 64 pixels across and down is the largest em the raster engine draws from its glyph cache: at
    // that size a copy one size step larger would be filled as outlines where the font is cached.
    struct Row {
        double points;
        QTransform device;
        bool copied;
    };
    const Row rows[] = {
        {18, turnedBy(0.5), true},
        {18, turnedBy(33, 3.5), true},
        {16, QTransform(0, 4, -4, 0, 0, 0), false},        // exactly 64 pixels, a quarter turn
        {16, QTransform(0, 3.99999, -4, 0, 0, 0), true},
        {64, turnedBy(-12), false},
        {63, turnedBy(-12), true},
        {18, QTransform(1e9, 1e-9, 0, 1e-9, 0, 0), false}, // parts beyond fixed point
        {18, QTransform(0, 1, 0, 1, 0, 0), false},         // nothing drawn
        // Not turned (moved, scaled or mirrored only): the font itself, which keeps the few scales
        // of the zooms in use; slanted: a copy.
        {18, QTransform(), false},
        {18, QTransform::fromTranslate(10.25, -3.5), false},
        {18, QTransform::fromScale(2.5, 0.7), false},
        {18, QTransform::fromScale(-1, 1), false},
        {18, QTransform(1, 0, 0.3, 1, 0, 0), true},
    };
    for (const Row& row : rows) {
        const QRawFont font = rawHelvetica(row.points);
        const QRawFont drawnWith = TransformedGlyphFonts::fontFor(font, row.device);
        EXPECT_EQ(!(drawnWith == font), row.copied) << row.points << " pt under " << row.device.m11() << " " << row.device.m12() << " "
                                                    << row.device.m21() << " " << row.device.m22();
    }
}

TEST(TransformedGlyphFonts, LinesTurnedOrScaledManyWaysDrawThePixelsOfDrawTextPaintAfterPaintOnAnyThread)
{
    const QString text = QStringLiteral("Turned lines: the quick brown fox jumps, 0123456789 AVAWfi");
    std::vector<QTransform> turned;
    for (int i = 0; i < 36; ++i)
        turned.push_back(QTransform::fromTranslate(210.3, 209.6).rotate(i * 10.0 + 0.37 * i).scale(0.9, 0.9));
    std::vector<QTransform> scaled;
    for (int i = 0; i < 30; ++i)
        scaled.push_back(QTransform::fromTranslate(4.3, 10.6 + 13.0 * i).scale(0.6 + 0.027 * i, 0.6 + 0.027 * i));
    const struct {
        const char* what;
        const std::vector<QTransform>& transforms;
        std::size_t copiedTransforms;
    } kinds[] = {
        {"turned", turned, turned.size() - 1}, // every angle but 0 turns the line
        {"scaled", scaled, scaled.size() - TransformedGlyphFonts::unturnedTransformsOfTheFontItself},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.what);
        const QImage expected = linesUnder(text, kind.transforms, false);
        EXPECT_TRUE(linesUnder(text, kind.transforms, true) == expected) << "first paint";
        EXPECT_TRUE(linesUnder(text, kind.transforms, true) == expected) << "second paint, from the copies' caches";
        // On a thread of its own, which lets its copies go when it ends.
        QImage onThread;
        TransformedGlyphFonts::Held heldThere;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            onThread = linesUnder(text, kind.transforms, true);
            heldThere = TransformedGlyphFonts::heldOnThisThread();
        }));
        thread->start();
        thread->wait();
        EXPECT_TRUE(onThread == expected);
        EXPECT_EQ(heldThere.transforms, kind.transforms.size());
        EXPECT_GE(heldThere.copies, kind.copiedTransforms / TransformedGlyphFonts::transformsPerCopy);
    }
}
