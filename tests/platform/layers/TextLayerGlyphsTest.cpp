// What drawing a text layer costs follows what shows of it: its lines are shaped once across
// paints and copies, and a long line draws only the glyphs in sight, with the pixels of the whole
// line drawn as drawText draws it.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/ShapedLine.h"
#include "platform/layers/TextLayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace platform;

namespace {

QString words(int characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("markets closed higher today, weather: sunny with showers later. ");
    text.truncate(characters);
    return text;
}

std::shared_ptr<TextLayer> textLayer(const QString& string, double size = 18)
{
    auto text = std::make_shared<TextLayer>();
    text->setText(string, QStringLiteral("Helvetica"), size);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    const QSizeF measured = text->resolvedFont()->measureLines(string);
    text->setBounds(QRectF(QPointF(0, 0), measured));
    return text;
}

QImage picture(const Layer& layer, const QTransform& world, QSize size = QSize(600, 200))
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(image.rect());
    painter.setWorldTransform(world);
    layer.render(painter, LayerTime::model());
    return image;
}

std::uint64_t linesMeasured() { return ShapedLine::counts().linesMeasured; }
std::uint64_t linesShaped() { return ShapedLine::counts().linesShaped; }
std::uint64_t glyphsDrawn() { return ShapedLine::counts().glyphsDrawn; }

} // namespace

TEST(TextLayerGlyphs, LinesAreShapedOnceAcrossPaintsAndCopiesAndAgainOnlyWhenTheStringChanges)
{
    const auto text = textLayer(words(400) + QStringLiteral("\n") + words(300) + QStringLiteral("\n") + words(200));
    const std::uint64_t before = linesShaped();
    for (int paint = 0; paint < 3; ++paint)
        picture(*text, QTransform::fromTranslate(-40.0 * paint, 0));
    EXPECT_EQ(linesShaped(), before + 3) << "each of the three lines once";
    const std::shared_ptr<Layer> copy = text->presentation(LayerTime::model());
    picture(*copy, QTransform());
    EXPECT_EQ(linesShaped(), before + 3) << "a copy draws the lines shaped for the layer";

    text->setString(words(100));
    picture(*text, QTransform());
    picture(*text, QTransform::fromScale(0.5, 0.5));
    EXPECT_EQ(linesShaped(), before + 4) << "the new line, once";
    text->setForegroundColor(Color::white());
    text->setAlignmentMode(TextAlignment::Center);
    picture(*text, QTransform());
    EXPECT_EQ(linesShaped(), before + 4) << "a colour or an alignment changes no glyph";
}

TEST(TextLayerGlyphs, LayersOfTheSameTextShareItsMeasureAndShapingWhileAnyHoldsThem)
{
    const QString string = QStringLiteral("A duplicated headline\n") + words(700);
    const std::uint64_t measuredBefore = linesMeasured();
    const std::uint64_t shapedBefore = linesShaped();
    auto original = textLayer(string);
    picture(*original, QTransform());
    EXPECT_EQ(linesMeasured(), measuredBefore + 2);
    EXPECT_EQ(linesShaped(), shapedBefore + 2);
    // Duplicates, pasted copies and undone removals make new layers of the same text.
    auto duplicate = std::make_shared<TextLayer>();
    duplicate->setText(string, QStringLiteral("Helvetica"), 18);
    duplicate->setForegroundColor(Color::black());
    duplicate->setAnchorPoint(QPointF(0, 0));
    duplicate->setBounds(original->bounds());
    EXPECT_TRUE(picture(*duplicate, QTransform()) == picture(*original, QTransform()));
    EXPECT_EQ(linesMeasured(), measuredBefore + 2);
    EXPECT_EQ(linesShaped(), shapedBefore + 2);
    // In another size, or once nothing holds them, the lines are laid out anew.
    duplicate->setText(string, QStringLiteral("Helvetica"), 19);
    EXPECT_EQ(linesMeasured(), measuredBefore + 4);
    duplicate.reset();
    original.reset();
    textLayer(string);
    EXPECT_EQ(linesMeasured(), measuredBefore + 6);
}

TEST(TextLayerGlyphs, ALongLineDrawsOnlyTheGlyphsInSightWithThePixelsOfDrawText)
{
    // A line of 2,000 characters, about 16,000 points long, seen through a 600 x 200 picture at
    // several zooms and places along it, straight and turned.
    const QString string = words(2000);
    const auto text = textLayer(string);
    const double ascent = text->resolvedFont()->ascent();
    QTransform turned = QTransform::fromTranslate(-3000, -300);
    turned.rotate(4);
    const QTransform worlds[] = {
        QTransform(),
        QTransform::fromTranslate(-7000.5, 40.25),
        QTransform::fromScale(2.5, 2.5) * QTransform::fromTranslate(-20000, 0),
        QTransform::fromScale(0.4, 0.4) * QTransform::fromTranslate(-2000, 60),
        turned,
    };
    for (const QTransform& world : worlds) {
        SCOPED_TRACE(QStringLiteral("scale %1, moved %2").arg(world.m11()).arg(world.dx()).toStdString());
        const std::uint64_t before = glyphsDrawn();
        const QImage drawn = picture(*text, world);
        const std::uint64_t glyphs = glyphsDrawn() - before;
        EXPECT_GT(glyphs, 0u);
        EXPECT_LT(glyphs, 500u) << "of 2,000";

        QImage expected(drawn.size(), drawn.format());
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setClipRect(expected.rect());
        painter.setWorldTransform(world);
        painter.setPen(Qt::black);
        painter.setFont(text->resolvedFont()->toQFont(&expected));
        painter.drawText(QPointF(0, ascent), string);
        painter.end();
        EXPECT_TRUE(drawn == expected);
    }
}

TEST(TextLayerGlyphs, ALineIsLetGoOfWithTheLastLayerThatHoldsIt)
{
    // A layer given one unique long line after another, as typing in a long text does, then removed.
    const std::size_t heldBefore = LazyShapedLine::heldCount();
    auto typedInto = textLayer(QString());
    auto copy = textLayer(QString());
    const QString start = words(2000);
    for (int key = 0; key < 100; ++key) {
        typedInto->setString(start + QString::number(key));
        picture(*typedInto, QTransform());
        if (key == 50)
            copy->setString(typedInto->string()); // held by a second layer
    }
    EXPECT_EQ(LazyShapedLine::heldCount(), heldBefore + 2);
    typedInto.reset();
    EXPECT_EQ(LazyShapedLine::heldCount(), heldBefore + 1);
    copy.reset();
    EXPECT_EQ(LazyShapedLine::heldCount(), heldBefore);
}

TEST(TextLayerGlyphs, LinesLetGoOfOnManyThreadsAtOnceLeaveTheTableEmpty)
{
    const std::size_t heldBefore = LazyShapedLine::heldCount();
    const Font font = *FontTable::lookup(QStringLiteral("Helvetica"), 18);
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&font] {
            // The same few texts on every thread: lines are shared, let go of and made again.
            for (int round = 0; round < 200; ++round) {
                auto line = LazyShapedLine::of(QStringLiteral("shared text %1").arg(round % 7), font);
                EXPECT_GT(line->advance(), 0.0);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(LazyShapedLine::heldCount(), heldBefore);
}

TEST(TextLayerGlyphs, ATurnedLineDrawsOnlyTheGlyphsOfItsChordThroughTheVisibleArea)
{
    // A line of 2,000 characters (18 points, about 16,000 long) turned across a corner of a
    // 600 x 600 picture, or passing beside it: the picture's extent along the line is some 850
    // points (over 100 glyphs), the part of it near the line a fraction of that.
    const QString string = words(2000);
    const auto text = textLayer(string);
    const double ascent = text->resolvedFont()->ascent();
    // The line's point 8,000 along it at `at` in the picture, turned by `degrees`.
    const auto through = [ascent](QPointF at, double degrees) {
        QTransform world;
        world.translate(at.x(), at.y());
        world.rotate(degrees);
        world.translate(-8000, -ascent);
        return world;
    };
    const struct {
        const char* what;
        QTransform world;
        std::uint64_t fewest;
        std::uint64_t most;
    } rows[] = {
        {"across the top left corner", through(QPointF(30, 30), -45), 1, 60},
        {"across the bottom right corner, upside down", through(QPointF(570, 570), 135), 1, 60},
        {"across the top left corner, steep", through(QPointF(10, 10), -80), 1, 85},
        {"beside the top left corner", through(QPointF(-70, -70), -45), 0, 0},
        {"through the middle", through(QPointF(300, 300), 30), 40, 160},
    };
    const QSize size(600, 600);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::uint64_t before = glyphsDrawn();
        const QImage drawn = picture(*text, row.world, size);
        const std::uint64_t glyphs = glyphsDrawn() - before;
        EXPECT_GE(glyphs, row.fewest);
        EXPECT_LE(glyphs, row.most) << "of 2,000";

        QImage expected(size, drawn.format());
        expected.fill(Qt::white);
        QPainter painter(&expected);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        painter.setClipRect(expected.rect());
        painter.setWorldTransform(row.world);
        painter.setPen(Qt::black);
        painter.setFont(text->resolvedFont()->toQFont(&expected));
        painter.drawText(QPointF(0, ascent), string);
        painter.end();
        EXPECT_TRUE(drawn == expected);
    }
}
