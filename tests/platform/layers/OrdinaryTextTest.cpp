// Text of ordinary sizes is drawn exactly as QPainter::drawText draws it, however far its lines
// reach past what is painted: long lines, lines cut by their box, lines at a high zoom or painted
// in bands, turned, in several lines, in CJK and with colour emoji.
#include "platform/graphics/FontTable.h"
#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

using namespace platform;

namespace {

const QSize kView(480, 270);

struct Case {
    const char* what;
    QString line;       // repeated until the first line reaches `reach` pixels past the view
    double reach;
    double fontSize;
    double xScale, yScale; // layer units to pixels
    double degrees;
    TextAlignment alignment = TextAlignment::Left;
    int lines = 1;                      // the line set under itself this many times
    std::optional<double> boxWidth = {}; // a box narrower than the text, in layer units
};

QString repeatedToReach(const Case& c)
{
    const QFontMetricsF metrics(TextLayer::drawingFont(QStringLiteral("Helvetica"), c.fontSize)->toQFont());
    QString line = c.line;
    while (metrics.horizontalAdvance(line) * c.xScale < kView.width() + c.reach)
        line += QLatin1Char(' ') + c.line;
    return line;
}

// The text's lines at the layer's size; its box wide enough for the longest line and a margin
// around the ink, unless the case gives a narrower one.
std::shared_ptr<TextLayer> textLayer(const Case& c, const QStringList& lines)
{
    auto text = std::make_shared<TextLayer>();
    text->setString(lines.join(QLatin1Char('\n')));
    text->setFontSize(c.fontSize);
    text->setForegroundColor(Color{0.1, 0.2, 0.6, 1.0});
    text->setAlignmentMode(c.alignment);
    text->setAnchorPoint(QPointF(0, 0));
    const QSizeF measured = text->resolvedFont()->measureLines(text->string());
    const double margin = c.fontSize;
    text->setBounds(QRectF(0, 0, c.boxWidth.value_or(measured.width() + 2 * margin), measured.height() + 2 * margin));
    return text;
}

// What plain drawText draws of the lines on `image`: the same font, transform and clip (the box,
// when the case gives one the lines do not fit).
void drawLines(QImage& image, const TextLayer& text, const QTransform& world, bool clipToBox)
{
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setWorldTransform(world);
    if (clipToBox)
        painter.setClipRect(text.bounds());
    const QFont font = text.resolvedFont()->toQFont(&image);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(text.foregroundColor().toQColor());
    const QRectF box = text.bounds();
    double baseline = box.top() + metrics.ascent();
    for (const QString& line : text.string().split(QLatin1Char('\n'))) {
        const double width = metrics.horizontalAdvance(line);
        double left = box.left();
        if (text.alignmentMode() == TextAlignment::Right)
            left = box.right() - width;
        else if (text.alignmentMode() == TextAlignment::Center)
            left = box.left() + (box.width() - width) / 2.0;
        painter.drawText(QPointF(left, baseline), line);
        baseline += metrics.ascent() + metrics.descent() + std::max(0.0, metrics.leading());
    }
}

QImage drawnByDrawText(const TextLayer& text, const QTransform& world, bool clipToBox)
{
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    drawLines(image, text, world, clipToBox);
    return image;
}

// The text on a view-sized root under `world`, drawn as the editor draws the view (in one paint
// clipped to it) or as the export and the editor's band threads draw it (in bands of rows).
QImage drawnByLayer(const std::shared_ptr<TextLayer>& text, const QTransform& world, bool inBands)
{
    auto root = std::make_shared<Layer>();
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(QPointF(0, 0), QSizeF(kView)));
    text->setPosition(QPointF(0, 0));
    text->setTransform(world);
    root->addSublayer(text);
    QImage image(kView, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(image.rect());
    if (inBands)
        root->renderInBands(painter, 4, LayerTime::model());
    else
        root->render(painter, LayerTime::model());
    text->removeFromSuperlayer();
    return image;
}

struct Difference {
    int pixels = 0;
    int largestChannel = 0;
};

Difference difference(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int channel = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            d.pixels += channel > 0 ? 1 : 0;
            d.largestChannel = std::max(d.largestChannel, channel);
        }
    }
    return d;
}

int colouredPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            count += colour.hsvSaturation() > 128 && colour.hsvHue() >= 0 && (colour.hsvHue() < 200 || colour.hsvHue() > 260) ? 1 : 0;
        }
    }
    return count;
}

} // namespace

TEST(OrdinaryText, IsDrawnPixelForPixelAsDrawTextDrawsIt)
{
    const QString ticker = QStringLiteral("Breaking news: the quick brown fox jumps over the lazy dog.");
    const QString party = QStringLiteral("Party \U0001F389 time");
    const QString cjk = QStringLiteral("東京の天気は晴れ、気温は二十度です。");
    const QString word = QStringLiteral("Hg Add New Text");
    const QString hyphenated = QStringLiteral("Co\u00ADop\u00ADera\u00AD"); // each line ends in a soft hyphen
    const Case cases[] = {
        {"8 pt, a short line", word, -400, 8, 1, 1, 0},
        {"12 pt ticker reaching 5,000 px past", ticker, 5000, 12, 1, 1, 0},
        {"36 pt ticker with an emoji reaching 0 px past", party, 0, 36, 1, 1, 0},
        {"36 pt ticker with an emoji reaching 1,000 px past", party, 1000, 36, 1, 1, 0},
        {"36 pt ticker with an emoji reaching 5,000 px past", party, 5000, 36, 1, 1, 0},
        {"36 pt ticker turned 10 degrees reaching 5,000 px past", ticker, 5000, 36, 1, 1, 10},
        {"CJK at 18 pt reaching 5,000 px past", cjk, 5000, 18, 1, 1, 0},
        {"CJK at 18 pt turned -20 degrees reaching 1,000 px past", cjk, 1000, 18, 1, 1, -20},
        {"24 pt line clipped by a 400 px box", ticker, 5000, 24, 1, 1, 0, TextAlignment::Left, 1, 400},
        {"24 pt line clipped by a 400 px box, turned", ticker, 5000, 24, 1, 1, 30, TextAlignment::Left, 1, 400},
        {"12 pt at scale 10 (a high zoom) reaching 5,000 px past", ticker, 5000, 12, 10, 10, 0},
        {"400 pt at scale 10", word, 5000, 400, 10, 10, 0},
        {"400 pt at scale 10, turned 30 degrees", party, 5000, 400, 10, 10, 30},
        {"400 pt at scale 0.1", word, 0, 400, 0.1, 0.1, 0},
        {"8 pt at scale 0.1", ticker, 0, 8, 0.1, 0.1, 0},
        {"18 pt stretched 0.5 by 3, turned 45 degrees", ticker, 5000, 18, 0.5, 3, 45},
        {"three lines left, scale 2, turned 30 degrees", party, 1000, 24, 2, 2, 30, TextAlignment::Left, 3},
        {"three lines right, reaching 5,000 px past", ticker, 5000, 24, 1, 1, 0, TextAlignment::Right, 3},
        {"three lines centred, turned 90 degrees", cjk, 5000, 30, 1, 1, 90, TextAlignment::Center, 3},
        {"three lines ending in soft hyphens, centred", hyphenated, -300, 24, 1, 1, 0, TextAlignment::Center, 3},
        {"three lines ending in soft hyphens, scale 1.7", hyphenated, -200, 24, 1.7, 1.7, 0, TextAlignment::Left, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = repeatedToReach(c);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << (i == 1 ? first.left(first.size() / 2) : first);
        const auto text = textLayer(c, lines);
        // The lines' start (left), end (right) or middle (centred) a little inside the view, the
        // middle of the first line's letters 100 pixels below its top.
        const QRectF box = text->bounds();
        const double lineStart = c.alignment == TextAlignment::Right ? box.right() - c.fontSize
                                 : c.alignment == TextAlignment::Center ? box.center().x()
                                                                         : 0.0;
        const double viewStart = c.alignment == TextAlignment::Right ? kView.width() - 12.0
                                 : c.alignment == TextAlignment::Center ? kView.width() / 2.0
                                                                         : 12.0;
        QTransform world;
        world.translate(viewStart, 100);
        world.rotate(c.degrees);
        world.scale(c.xScale, c.yScale);
        world.translate(-lineStart, -0.6 * text->resolvedFont()->ascent());
        const QImage expected = drawnByDrawText(*text, world, c.boxWidth.has_value());
        QImage blank(kView, QImage::Format_ARGB32_Premultiplied);
        blank.fill(Qt::white);
        ASSERT_GT(difference(expected, blank).pixels, kView.width()) << "the view shows the text";
        for (const bool inBands : {false, true}) {
            SCOPED_TRACE(inBands ? "in bands" : "in one paint");
            const QImage drawn = drawnByLayer(text, world, inBands);
            const Difference d = difference(drawn, expected);
            EXPECT_EQ(d.pixels, 0) << "largest channel difference " << d.largestChannel;
            if (c.line == party && c.degrees == 0) {
                EXPECT_GT(colouredPixels(drawn), 100) << "the emoji shows";
            }
        }
    }
}
