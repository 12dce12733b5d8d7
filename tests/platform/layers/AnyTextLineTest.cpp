// A text layer draws any one-line string exactly as QPainter::drawText draws it: strings made of
// characters from every Unicode category, format characters, combining marks, emoji sequences and
// scripts that need fallback fonts, at fractional positions, scales and turns, in one paint and in
// the bands the export and the editor's band threads draw; and long lines, drawn through the pieces
// they are shaped in, across the places they are cut.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/LinePieces.h"
#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <vector>

using namespace platform;

namespace {

const QSize kPicture(260, 90);

// Characters to build strings from, by kind: every general category (line and paragraph
// separators aside, as a line holds none), and the characters that shaping treats specially.
const std::vector<std::vector<char32_t>>& characterKinds()
{
    static const std::vector<std::vector<char32_t>> kinds = {
        // letters: Latin, Greek, Cyrillic, titlecase, modifier, other (CJK, kana, Hangul, Thai,
        // Devanagari, Hebrew, Arabic, Ethiopic)
        {U'a', U'f', U'i', U'l', U'W', U'A', U'V', U'T', U'o', U'y', U'ß', U'é', U'ø'},
        {U'α', U'Ω', U'ж', U'Я', U'ǅ', U'ʰ', U'ー'},
        {U'日', U'本', U'語', U'速', U'報', U'か', U'ア', U'한', U'글', U'ก', U'ำ', U'क', U'ि', U'्', U'ष'},
        {U'ע', U'ב', U'ר', U'ת', U'ع', U'ر', U'ب', U'ي', U'ة', U'ሀ'},
        // marks: non-spacing, spacing, enclosing
        {0x0301, 0x0308, 0x0323, 0x0903, 0x20DD, 0x064E},
        // numbers: decimal, letter, other
        {U'0', U'7', U'٣', U'Ⅻ', U'½', U'²'},
        // punctuation and symbols of every kind
        {U'_', U'-', U'(', U')', U'«', U'»', U'!', U'.', U',', U'+', U'€', U'^', U'©', U'→', U'∑'},
        // separators: space, no-break, thin, narrow no-break, em, ideographic; tab
        {U' ', U' ', 0x00A0, 0x2009, 0x202F, 0x2003, 0x3000, U'\t'},
        // format: soft hyphen, ZWJ, ZWNJ, ZWSP, word joiner, bidi marks, embeddings, overrides and
        // isolates
        {0x00AD, 0x00AD, 0x200D, 0x200C, 0x200B, 0x2060, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
         0x2066, 0x2067, 0x2068, 0x2069, 0xFEFF},
        // controls, private use, unassigned, a lone surrogate
        {0x0001, 0x000B, 0x000C, 0x001F, 0x007F, 0x0085, 0xE000, 0xF8FF, 0x0378, 0xD800},
        // emoji: single, with a skin tone, a ZWJ family, a flag, a keycap, with a variation selector
        {0x1F389, 0x1F600, 0x2764},
    };
    return kinds;
}

// Emoji sequences, added whole.
const std::vector<QString>& emojiSequences()
{
    static const std::vector<QString> sequences = {
        QStringLiteral("\U0001F44D\U0001F3FD"),
        QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"),
        QStringLiteral("\U0001F1EF\U0001F1F5"),
        QStringLiteral("1\uFE0F\u20E3"),
        QStringLiteral("\u2764\uFE0F"),
    };
    return sequences;
}

void appendCharacter(QString& text, char32_t character)
{
    if (character >= 0xD800 && character <= 0xDFFF)
        text += QChar(char16_t(character));
    else
        text += QString::fromUcs4(&character, 1);
}

// A string of 1 to 24 pieces, each a character of a kind or an emoji sequence; some strings are
// led by a word so that a later soft hyphen or format character has text before it.
QString generatedString(std::mt19937& random)
{
    const auto& kinds = characterKinds();
    QString text;
    if (random() % 2 == 0)
        text = QStringLiteral("Co");
    const int pieces = 1 + int(random() % 24);
    for (int i = 0; i < pieces; ++i) {
        if (random() % 12 == 0) {
            text += emojiSequences()[random() % emojiSequences().size()];
            continue;
        }
        // Latin and spaces come up more often, as in ordinary text.
        const std::size_t kind = random() % 3 == 0 ? (random() % 2 == 0 ? 0 : 7) : random() % kinds.size();
        appendCharacter(text, kinds[kind][random() % kinds[kind].size()]);
    }
    return text;
}

struct Placement {
    QString font = QStringLiteral("Helvetica"); // its PostScript name
    double fontSize = 18;
    TextAlignment alignment = TextAlignment::Left;
    double boxWidth = 0; // wider than the line by a fraction of a unit and a margin
    QTransform world;    // the layer's units to pixels
};

double lineWidth(const QString& line, double fontSize, const QString& font = QStringLiteral("Helvetica"))
{
    return QFontMetricsF(TextLayer::drawingFont(font, fontSize)->toQFont()).horizontalAdvance(line);
}

double uniform(std::mt19937& random, double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }

// A fractional place: moved by fractions of a pixel (the line's start may lie left of the picture),
// and scaled or turned in some.
Placement generatedPlacement(std::mt19937& random, const QString& line, const QString& font = QStringLiteral("Helvetica"))
{
    Placement placement;
    placement.font = font;
    // A few sizes, some between whole points: fonts are loaded once per size.
    const double sizes[] = {7.5, 9, 11.3, 14, 18, 24.7, 33, 40};
    placement.fontSize = sizes[random() % 8];
    const double width = lineWidth(line, placement.fontSize, font);
    const TextAlignment alignments[] = {TextAlignment::Left, TextAlignment::Right, TextAlignment::Center, TextAlignment::Natural};
    placement.alignment = alignments[random() % 4];
    placement.boxWidth = width + uniform(random, 0, 1) + 2.0 * placement.fontSize;
    QTransform& world = placement.world;
    world.translate(uniform(random, -25, 40), uniform(random, 5, 30));
    switch (random() % 4) {
    case 0:
        break; // moved only
    case 1:
        world.scale(uniform(random, 0.3, 3), uniform(random, 0.3, 3));
        break;
    case 2:
        world.translate(0, 20);
        world.rotate(uniform(random, -30, 30));
        world.scale(uniform(random, 0.5, 2), uniform(random, 0.5, 2));
        break;
    default:
        world.translate(-placement.boxWidth / 2.0 + uniform(random, 0, 1), 0);
        break;
    }
    return placement;
}

std::shared_ptr<TextLayer> lineLayer(const QString& line, const Placement& placement)
{
    auto text = std::make_shared<TextLayer>();
    text->setText(line, placement.font, placement.fontSize);
    text->setForegroundColor(Color{0.1, 0.2, 0.6, 1.0});
    text->setAlignmentMode(placement.alignment);
    text->setAnchorPoint(QPointF(0, 0));
    text->setBounds(QRectF(0, 0, placement.boxWidth, 2.0 * text->resolvedFont()->lineHeight()));
    text->setTransform(placement.world);
    return text;
}

QImage blankPicture()
{
    QImage image(kPicture, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// What drawText draws of the layer's line: its font, transform and alignment.
QImage drawnWithDrawText(const TextLayer& text, const QString& line)
{
    QImage image = blankPicture();
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setWorldTransform(text.transform());
    const QFont font = text.resolvedFont()->toQFont(&image);
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setPen(text.foregroundColor().toQColor());
    const double width = metrics.horizontalAdvance(line);
    const QRectF box = text.bounds();
    double left = box.left();
    if (text.alignmentMode() == TextAlignment::Right)
        left = box.right() - width;
    else if (text.alignmentMode() == TextAlignment::Center)
        left = box.left() + (box.width() - width) / 2.0;
    painter.drawText(QPointF(left, box.top() + metrics.ascent()), line);
    return image;
}

// The layer drawn on a picture-sized root, in one paint or in bands of rows on threads.
QImage drawnByTheLayer(const std::shared_ptr<TextLayer>& text, bool inBands)
{
    auto root = std::make_shared<Layer>();
    root->setAnchorPoint(QPointF(0, 0));
    root->setBounds(QRectF(QPointF(0, 0), QSizeF(kPicture)));
    root->addSublayer(text);
    QImage image = blankPicture();
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setClipRect(image.rect());
    if (inBands)
        root->renderInBands(painter, 3, LayerTime::model());
    else
        root->render(painter, LayerTime::model());
    text->removeFromSuperlayer();
    return image;
}

int differingPixels(const QImage& a, const QImage& b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            count += p[x] != q[x] ? 1 : 0;
    }
    return count;
}

QString codePoints(const QString& text)
{
    QString listed;
    for (const QChar c : text)
        listed += QStringLiteral("%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return listed;
}

// The string's characters, font, size and world transform, for a failure's message.
QString described(const QString& line, const Placement& placement)
{
    const QTransform& world = placement.world;
    return QStringLiteral("%1in %2 at %3 pt, world %4 %5 %6 %7 %8 %9")
        .arg(codePoints(line), placement.font)
        .arg(placement.fontSize)
        .arg(world.m11())
        .arg(world.m12())
        .arg(world.m21())
        .arg(world.m22())
        .arg(world.dx())
        .arg(world.dy());
}

} // namespace

TEST(AnyTextLine, GeneratedStringsAtFractionalPlacesDrawAsDrawTextDraws)
{
    std::mt19937 random(20261217);
    int drawnStrings = 0;
    for (int i = 0; i < 200; ++i) {
        const QString line = generatedString(random);
        const Placement placement = generatedPlacement(random, line);
        const auto text = lineLayer(line, placement);
        SCOPED_TRACE(QStringLiteral("string %1: %2").arg(i).arg(described(line, placement)).toStdString());
        const QImage expected = drawnWithDrawText(*text, line);
        drawnStrings += differingPixels(expected, blankPicture()) > 0 ? 1 : 0;
        for (const bool inBands : {false, true}) {
            SCOPED_TRACE(inBands ? "in bands" : "in one paint");
            EXPECT_EQ(differingPixels(drawnByTheLayer(text, inBands), expected), 0);
        }
    }
    EXPECT_GT(drawnStrings, 160) << "most strings show in the picture";
}

TEST(AnyTextLine, ASoftHyphenBeforeAnotherFontAndFractionalStartsDrawAsDrawTextDraws)
{
    const QString lines[] = {
        QStringLiteral("Co\u00ADoperation party \U0001F389 time"),
        QStringLiteral("Party \U0001F389 co\u00ADoperation time"),
        QStringLiteral("Co\u00ADoperation party 速報 time"),
        QStringLiteral("Co\u00ADoperation\u2009party time"),
        QStringLiteral("Plain Latin text, quick brown fox"),
        QStringLiteral("No\u00A0break\u00A0spaces\u00A0here"),
    };
    const double fractions[] = {0.0, 0.13, 0.25, 0.5, 0.71, 0.97};
    for (const QString& line : lines) {
        for (const TextAlignment alignment : {TextAlignment::Left, TextAlignment::Right}) {
            for (const double fraction : fractions) {
                for (const double sign : {1.0, -1.0}) {
                    SCOPED_TRACE(QStringLiteral("%1, aligned %2, moved %3").arg(codePoints(line)).arg(int(alignment)).arg(sign * (4 + fraction)).toStdString());
                    Placement placement;
                    placement.fontSize = 24;
                    placement.alignment = alignment;
                    placement.boxWidth = lineWidth(line, 24) + 40 + fraction;
                    placement.world = QTransform::fromTranslate(sign * (4 + fraction) - (sign < 0 ? 0 : 20), 10 + fraction);
                    const auto text = lineLayer(line, placement);
                    const QImage expected = drawnWithDrawText(*text, line);
                    for (const bool inBands : {false, true})
                        EXPECT_EQ(differingPixels(drawnByTheLayer(text, inBands), expected), 0) << (inBands ? "in bands" : "in one paint");
                }
            }
        }
    }
}

TEST(AnyTextLine, ALineEndingInASoftHyphenShowsNoHyphenAndKeepsItsPlace)
{
    // Right to left, it ends the line at the left.
    const struct {
        QString text;
        QString font;
    } rows[] = {
        {QStringLiteral("Co\u00AD"), QStringLiteral("Helvetica")},
        {QStringLiteral("abc\u00AD"), QStringLiteral("DejaVuSans")},
        {QStringLiteral("abc\u00AD"), QStringLiteral("LiberationSerif")},
        {QStringLiteral("abc\u00AD\u00AD"), QStringLiteral("Helvetica")},
        {QStringLiteral("a\u00AD\u0301\u00AD"), QStringLiteral("DejaVuSerif")},
        {QStringLiteral("\u05E9\u05DC\u05D5\u05DD\u00AD"), QStringLiteral("DejaVuSans")},
        {QStringLiteral("\u0627\u0644\u0633\u0644\u0627\u0645\u00AD"), QStringLiteral("DejaVuSans")},
        {QStringLiteral("\U0001F600\u00AD"), QStringLiteral("DejaVuSans")},
    };
    for (const auto& row : rows) {
        for (const TextAlignment alignment : {TextAlignment::Left, TextAlignment::Right}) {
            for (const bool scaled : {false, true}) {
                SCOPED_TRACE(QStringLiteral("%1in %2, aligned %3%4")
                                 .arg(codePoints(row.text), row.font)
                                 .arg(int(alignment))
                                 .arg(scaled ? QStringLiteral(", scaled") : QString())
                                 .toStdString());
                Placement placement;
                placement.font = row.font;
                placement.fontSize = 24;
                placement.alignment = alignment;
                placement.boxWidth = lineWidth(row.text, 24, row.font) + 48.5;
                placement.world = QTransform::fromTranslate(10.3, 5.6);
                if (scaled)
                    placement.world.scale(1.37, 0.81);
                const auto text = lineLayer(row.text, placement);
                const QImage expected = drawnWithDrawText(*text, row.text);
                ASSERT_GT(differingPixels(expected, blankPicture()), 0) << "the line shows in the picture";
                for (const bool inBands : {false, true})
                    EXPECT_EQ(differingPixels(drawnByTheLayer(text, inBands), expected), 0) << (inBands ? "in bands" : "in one paint");
            }
        }
    }
}

namespace {

// Fonts whose marks sit on a soft hyphen's hidden glyph in places of their own.
const QString kMarkFonts[] = {QStringLiteral("Helvetica"), QStringLiteral("LiberationSerif-Italic"), QStringLiteral("DejaVuSerif"),
                              QStringLiteral("DejaVuSerif-BoldItalic")};

// A mark of each combining class (and the spacing and enclosing kinds): above, below, overlay,
// nukta, virama, Hebrew and Arabic points, Thai, Tibetan, ideographic, above right, double
// below, iota subscript, spacing, enclosing.
const char32_t kMarks[] = {0x0301, 0x0308, 0x0323, 0x0334, 0x093C, 0x094D, 0x05B0, 0x064E, 0x0E38,
                           0x0F71, 0x302A, 0x0315, 0x035C, 0x0345, 0x0903, 0x20DD};

// Strings with a soft hyphen where shaping joins it to its neighbours: before a mark (after
// Latin, Cyrillic and CJK bases), before and after characters beyond the first plane, and
// between a consonant and its virama in scripts that join them.
std::vector<QString> softHyphenStrings()
{
    std::vector<QString> strings;
    const QString shy(QChar(0x00AD));
    for (const QString& base : {QStringLiteral("a"), QStringLiteral("\u0436"), QStringLiteral("\u65E5")}) {
        for (const char32_t mark : kMarks) {
            const QString marked = QString::fromUcs4(&mark, 1);
            strings.push_back(base + shy + marked + QStringLiteral("b"));
        }
    }
    strings.push_back(QStringLiteral("a\u00AD\u0301\u0323b"));
    strings.push_back(QStringLiteral("Co\u00AD\u0308op \u00AD\u20DD"));
    for (const QString& beyond : {QStringLiteral("\U0001F389"), QStringLiteral("\U0001D400"), QStringLiteral("\U00020000"),
                                  QStringLiteral("\U0001F44D\U0001F3FD")}) {
        strings.push_back(QStringLiteral("a") + shy + beyond + QStringLiteral("b"));
        strings.push_back(beyond + shy + QStringLiteral("b"));
        strings.push_back(beyond + shy + beyond + shy + QStringLiteral("\u0301"));
    }
    // consonant, virama, consonant: Devanagari, Bengali, Gujarati, Tamil, Telugu, Kannada, Malayalam
    const char32_t conjuncts[][3] = {{0x0915, 0x094D, 0x0937}, {0x0995, 0x09CD, 0x09B7}, {0x0A95, 0x0ACD, 0x0AB7},
                                     {0x0B95, 0x0BCD, 0x0BB7}, {0x0C15, 0x0C4D, 0x0C37}, {0x0C95, 0x0CCD, 0x0CB7},
                                     {0x0D15, 0x0D4D, 0x0D37}};
    for (const auto& conjunct : conjuncts) {
        const QString consonant = QString::fromUcs4(&conjunct[0], 1);
        const QString virama = QString::fromUcs4(&conjunct[1], 1);
        const QString next = QString::fromUcs4(&conjunct[2], 1);
        strings.push_back(consonant + shy + virama + next);
        strings.push_back(consonant + virama + shy + next);
    }
    return strings;
}

} // namespace

TEST(AnyTextLine, SoftHyphensBesideMarksSurrogatesAndViramasDrawAsDrawTextDraws)
{
    std::mt19937 random(102);
    int row = 0;
    int drawnStrings = 0;
    for (const QString& line : softHyphenStrings()) {
        for (const QString& font : kMarkFonts) {
            Placement placement = generatedPlacement(random, line, font);
            // Large enough for a moved mark to show in whole pixels, every other one in the
            // sizes of the generated placements.
            if (row++ % 2 == 0) {
                placement.fontSize = 36;
                placement.boxWidth = lineWidth(line, 36, font) + 40;
            }
            SCOPED_TRACE(described(line, placement).toStdString());
            const auto text = lineLayer(line, placement);
            const QImage expected = drawnWithDrawText(*text, line);
            drawnStrings += differingPixels(expected, blankPicture()) > 0 ? 1 : 0;
            for (const bool inBands : {false, true})
                EXPECT_EQ(differingPixels(drawnByTheLayer(text, inBands), expected), 0) << (inBands ? "in bands" : "in one paint");
        }
    }
    EXPECT_GT(drawnStrings, row * 9 / 10) << "most strings show in the picture";
}

namespace {

// `pattern` repeated to `length` characters.
QString repeated(const QString& pattern, qsizetype length)
{
    QString text;
    while (text.size() < length)
        text += pattern;
    text.truncate(length);
    return text;
}

struct LongLine {
    const char* what;
    QString text;
    bool inPieces; // plain text, shaped piece by piece; else shaped whole
};

// Lines of three items and more (the engine's items are 4,096 characters long).
std::vector<LongLine> longLines()
{
    const QString words = QStringLiteral("markets closed higher today, weather: sunny with showers later. ");
    return {
        {"words", repeated(words, 12600), true},
        {"kerned pairs across every cut", repeated(QStringLiteral("AVAWAYTATo"), 12600), true},
        {"Latin-1 and Latin Extended letters, no-break spaces",
         repeated(QStringLiteral("\u00C6r\u00F8 fa\u00E7ade stra\u00DFe \u0141\u00F3d\u017A \u0166est\u00A0\u0152uvre "), 12600), true},
        {"a first item of digits and spaces alone", repeated(QStringLiteral("12 345 "), 4500) + repeated(words, 8100), true},
        {"an item of punctuation alone in the middle",
         repeated(words, 4096) + repeated(QStringLiteral("..., ;-"), 4200) + repeated(words, 4300), true},
        {"another font far along", repeated(words, 9000) + QStringLiteral("\u901F\u5831 \U0001F389") + repeated(words, 3600), false},
        {"a Latin letter the font lacks far along", repeated(words, 9000) + QStringLiteral("\u01C5emal ") + repeated(words, 3600), false},
        {"right to left far along", repeated(words, 9000) + QStringLiteral("\u05E9\u05DC\u05D5\u05DD") + repeated(words, 3600), false},
    };
}

} // namespace

TEST(AnyTextLine, LongLinesDrawAsDrawTextDrawsAcrossThePlacesTheyAreCut)
{
    const double sizes[] = {18, 11.3};
    int row = 0;
    for (const LongLine& line : longLines()) {
        SCOPED_TRACE(line.what);
        const double size = sizes[row++ % 2];
        const Font font = TextLayer::drawingFont(QStringLiteral("Helvetica"), size)->asSet();
        const std::optional<LinePieces> pieces = LinePieces::of(line.text, font);
        ASSERT_EQ(pieces.has_value(), line.inPieces);
        const double width = lineWidth(line.text, size);
        EXPECT_EQ(pieces ? pieces->advance() : width, width) << "measured as the font measures it";
        // Where the first and the last two pieces join (for a line drawn whole, along it), at
        // fractional places.
        std::vector<double> cuts;
        if (pieces)
            cuts = {double(pieces->left(1)) / 64.0, double(pieces->left(pieces->count() - 1)) / 64.0};
        else
            cuts = {lineWidth(line.text.left(4096), size), lineWidth(line.text.left(9000), size)};
        for (std::size_t cut = 0; cut < cuts.size(); ++cut) {
            for (int kind = 0; kind < 4; ++kind) {
                const double fraction = 0.13 + 0.29 * double(cut) + 0.07 * kind;
                Placement placement;
                placement.fontSize = size;
                placement.alignment = kind == 3 ? TextAlignment::Right : TextAlignment::Left;
                placement.boxWidth = width + 30 + fraction;
                const double left = kind == 3 ? placement.boxWidth - width : 0.0;
                // The join in the middle of the picture: moved only, scaled, turned.
                QTransform& world = placement.world;
                world.translate(130 + fraction, 40 + fraction);
                if (kind == 1)
                    world.scale(0.5 + fraction, 1.7);
                if (kind == 2)
                    world.rotate(3.0 + 10.0 * fraction);
                world.translate(-(left + cuts[cut]), -20);
                SCOPED_TRACE(QStringLiteral("cut at %1, placement %2, %3 pt").arg(cuts[cut]).arg(kind).arg(size).toStdString());
                const auto text = lineLayer(line.text, placement);
                const QImage expected = drawnWithDrawText(*text, line.text);
                ASSERT_GT(differingPixels(expected, blankPicture()), 0) << "the join shows in the picture";
                // In half the cases the band threads shape the pieces, at once.
                for (const bool inBands : {kind % 2 == 0, kind % 2 != 0})
                    EXPECT_EQ(differingPixels(drawnByTheLayer(text, inBands), expected), 0) << (inBands ? "in bands" : "in one paint");
            }
        }
    }
}

TEST(AnyTextLine, ASoftHyphenInALongLineLeavesTheCutsWhereDrawTextMakesThem)
{
    // A soft hyphen at every place around the first cut and far from any: the engine counts it
    // among the characters of its items, so every cut after it comes a character earlier in the
    // line than without it; where it ends a piece, it still shows no hyphen.
    const QString words = QStringLiteral("markets closed higher today, weather: sunny with showers later. ");
    const struct {
        const char* what;
        QString text;
    } lines[] = {
        {"words", repeated(words, 12600)},
        {"kerned pairs", repeated(QStringLiteral("AVAWAYTATo"), 12600)},
    };
    const qsizetype places[] = {1, 4094, 4095, 4096, 4097, 4098, 8191, 9000};
    const double size = 18;
    for (const auto& line : lines) {
        for (const qsizetype place : places) {
            QString text = line.text;
            text.insert(place, QChar(0x00AD));
            SCOPED_TRACE(QStringLiteral("%1, a soft hyphen at %2").arg(QLatin1String(line.what)).arg(place).toStdString());
            const double width = lineWidth(text, size);
            // The hyphen itself (hidden, also where it ends a piece), and the cuts after it, and one
            // character either side of them.
            for (const qsizetype cut : {place + 1, qsizetype(8192), qsizetype(12288 + 1)}) {
                for (int kind = 0; kind < 2; ++kind) {
                    const double fraction = 0.21 + 0.37 * kind;
                    Placement placement;
                    placement.fontSize = size;
                    placement.boxWidth = width + 30 + fraction;
                    placement.world.translate(130 + fraction, 40 + fraction);
                    if (kind == 1)
                        placement.world.rotate(4.0);
                    placement.world.translate(-lineWidth(text.left(cut), size), -20);
                    SCOPED_TRACE(QStringLiteral("around character %1, placement %2").arg(cut).arg(kind).toStdString());
                    const auto layer = lineLayer(text, placement);
                    const QImage expected = drawnWithDrawText(*layer, text);
                    ASSERT_GT(differingPixels(expected, blankPicture()), 0) << "the cut shows in the picture";
                    EXPECT_EQ(differingPixels(drawnByTheLayer(layer, kind == 1), expected), 0) << (kind == 1 ? "in bands" : "in one paint");
                }
            }
        }
    }
}

// Each string drawn in bands on the band threads after the strings before it, which those threads
// drew first (their fonts, glyph caches and shaped lines kept from those paints): its pixels are
// those of one paint of it. A suite of its own, for its time.
TEST(AnyTextLineInBands, DrawsAsOnePaintWhateverTheBandThreadsDrewBefore)
{
    std::mt19937 random(1);
    int differing = 0;
    for (int i = 0; i < 600; ++i) {
        const QString line = generatedString(random);
        const Placement placement = generatedPlacement(random, line);
        const auto text = lineLayer(line, placement);
        const QImage inOnePaint = drawnByTheLayer(text, false);
        const int pixels = differingPixels(drawnByTheLayer(text, true), inOnePaint);
        EXPECT_EQ(pixels, 0) << "string " << i << ": " << described(line, placement).toStdString();
        differing += pixels > 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0);
}
