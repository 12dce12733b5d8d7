// A long line costs what shows of it, from its first paint on: it is measured piece by piece and
// only the pieces a paint reaches are shaped, once each. (That those pieces draw drawText's pixels
// is AnyTextLine's part.)
#include "platform/graphics/FontTable.h"
#include "platform/graphics/ShapedLine.h"
#include "platform/layers/TextLayer.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A line of words, `characters` long.
QString lineOfWords(qsizetype characters)
{
    QString text;
    while (text.size() < characters)
        text += QStringLiteral("breaking news: markets closed higher today, sunny with showers later. ");
    text.truncate(characters);
    return text;
}

std::uint64_t charactersShaped() { return ShapedLine::counts().charactersShaped; }

// One paint of a 1000 x 300 window showing `text` from `from` points along its line on, at `zoom`.
void paintWindowAt(const TextLayer& text, double from, double zoom)
{
    QImage window(1000, 300, QImage::Format_ARGB32_Premultiplied);
    window.fill(Qt::white);
    QPainter painter(&window);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(window.rect());
    painter.setWorldTransform(QTransform::fromTranslate(-from, 0) * QTransform::fromScale(zoom, zoom));
    text.render(painter, LayerTime::model());
}

} // namespace

TEST(LongLinePieces, OnlyThePiecesInSightAreShapedOnceEachAsTheLineIsScrolledAlong)
{
    // 300,000 characters at 18 points: some 2.5 million points long; a window shows about 1,000
    // points of it at zoom 1, a piece (4,096 characters) about 33,000.
    const QString string = lineOfWords(300000);
    auto text = std::make_shared<TextLayer>();
    const std::uint64_t beforeMeasure = charactersShaped();
    text->setText(string, QStringLiteral("Helvetica"), 18);
    text->setForegroundColor(Color::black());
    text->setAnchorPoint(QPointF(0, 0));
    text->setBounds(QRectF(QPointF(0, 0), text->resolvedFont()->measureSingleLine(string)));
    EXPECT_EQ(charactersShaped(), beforeMeasure) << "measured, not shaped";
    const double length = text->bounds().width();

    const struct {
        const char* what;
        double from; // along the line, in points
        double zoom;
        std::uint64_t most; // characters shaped by the paint
    } paints[] = {
        {"the first paint, at the start", 0, 1, 4096},
        {"the same place again", 0, 1, 0},
        {"a little further along", 400, 1, 0},
        {"near the middle", length / 2, 1, 2 * 4096},
        {"zoomed out at the middle: some 5,000 points", length / 2 - 2500, 0.2, 2 * 4096},
        {"the end", length - 900, 1, 2 * 4096},
        {"the middle again", length / 2, 1, 0},
    };
    for (const auto& paint : paints) {
        SCOPED_TRACE(paint.what);
        const std::uint64_t before = charactersShaped();
        paintWindowAt(*text, paint.from, paint.zoom);
        EXPECT_LE(charactersShaped() - before, paint.most);
    }
    EXPECT_LT(charactersShaped() - beforeMeasure, 8u * 4096u) << "of 300,000";
    EXPECT_GT(charactersShaped() - beforeMeasure, 0u);
}
