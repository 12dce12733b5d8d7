#include "platform/graphics/LinePieces.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// The characters a plain line may hold: Basic Latin, Latin-1 and Latin Extended A and B, without
// controls. Each is of Latin or common script and set left to right or neutral, and none is a
// mark or a break the engine treats apart. The soft hyphen is shaped in its place in the item and
// hidden, its advance left out of the piece's as of the line's.
constexpr char16_t kPlainEnd = 0x0250;

bool isPlainCharacter(char16_t c)
{
    return (c >= 0x0020 && c <= 0x007E) || (c >= 0x00A0 && c < kPlainEnd);
}

// Lines this long and shorter are left whole.
constexpr qsizetype kFewestCut = 4096;

// How many characters the text engine puts in one item at most, found once by laying out a line
// of one letter longer than any item; 0 when the engine leaves such a line whole.
qsizetype engineItemLength(const Font& font)
{
    static const qsizetype length = [&font]() -> qsizetype {
        constexpr qsizetype kProbe = 20000;
        QTextLayout layout(QString(kProbe, QLatin1Char('n')), font.toQFont());
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            return 0;
        const QList<QGlyphRun> runs = line.glyphRuns();
        if (runs.size() < 2)
            return 0;
        const qsizetype item = runs.front().glyphIndexes().size();
        qsizetype total = 0;
        for (qsizetype i = 0; i < runs.size(); ++i) {
            const qsizetype glyphs = runs[i].glyphIndexes().size();
            if (glyphs != item && !(i + 1 == runs.size() && glyphs < item))
                return 0;
            total += glyphs;
        }
        return total == kProbe ? item : 0;
    }();
    return length;
}

bool holdsLatinLetter(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.script() == QChar::Script_Latin; });
}

// Where the pieces of a plain line of `size` characters start: at every item's start, except that
// each piece holds a Latin letter. The engine gives the common characters of a line (spaces,
// digits, punctuation) the script of the letters around them, and a piece of them alone would be
// set in another script; such a piece joins the one before it (the first, the one after it).
std::vector<qsizetype> pieceStarts(const QString& text, qsizetype itemLength)
{
    std::vector<qsizetype> starts{0};
    bool pieceHoldsLatin = holdsLatinLetter(QStringView(text).left(itemLength));
    for (qsizetype start = itemLength; start < text.size(); start += itemLength) {
        const bool itemHoldsLatin = holdsLatinLetter(QStringView(text).mid(start, itemLength));
        if (pieceHoldsLatin && itemHoldsLatin)
            starts.push_back(start);
        else
            pieceHoldsLatin = pieceHoldsLatin || itemHoldsLatin;
    }
    starts.push_back(text.size());
    return starts;
}

} // namespace

std::optional<LinePieces> LinePieces::of(const QString& text, const Font& font)
{
    // A line of one item and less is left whole without asking the engine: its items are
    // thousands of characters long, and a line left whole is drawn right whatever their length.
    if (text.size() <= kFewestCut)
        return std::nullopt;
    const qsizetype itemLength = engineItemLength(font);
    if (itemLength == 0 || text.size() <= itemLength)
        return std::nullopt;
    std::bitset<kPlainEnd> present;
    for (const QChar c : text) {
        if (!isPlainCharacter(c.unicode()))
            return std::nullopt;
        present.set(c.unicode());
    }
    // Characters of another font (a fallback) are set in items of their own.
    const QFont qfont = font.toQFont();
    const QRawFont raw = QRawFont::fromFont(qfont);
    const QFontMetricsF metrics(qfont);
    LinePieces pieces;
    for (char16_t c = 0; c < kPlainEnd; ++c) {
        if (!present.test(c))
            continue;
        if (!raw.supportsCharacter(QChar(c)))
            return std::nullopt;
        pieces.m_widestCharacter = std::max(pieces.m_widestCharacter, metrics.horizontalAdvance(QChar(c)));
    }
    pieces.m_starts = pieceStarts(text, itemLength);
    if (pieces.m_starts.size() < 3)
        return std::nullopt;
    // The engine sums advances in 1/64 units: each piece's comes back exactly.
    std::int64_t left = 0;
    for (std::size_t i = 0; i + 1 < pieces.m_starts.size(); ++i) {
        pieces.m_lefts.push_back(std::int32_t(left));
        const QString piece = text.mid(pieces.m_starts[i], pieces.m_starts[i + 1] - pieces.m_starts[i]);
        left += std::llround(metrics.horizontalAdvance(piece) * 64.0);
        if (left > std::numeric_limits<std::int32_t>::max())
            return std::nullopt; // beyond what the engine places
    }
    pieces.m_lefts.push_back(std::int32_t(left));
    return pieces;
}

double LinePieces::advanceOf(const QString& text, const Font& font, const QFontMetricsF& metrics)
{
    const std::optional<LinePieces> pieces = of(text, font);
    return pieces ? pieces->advance() : metrics.horizontalAdvance(text);
}

std::size_t LinePieces::pieceAt(double x) const
{
    const auto after = std::upper_bound(m_lefts.begin(), m_lefts.end() - 1, x, [](double bound, std::int32_t left) { return bound < double(left); });
    return after == m_lefts.begin() ? 0 : std::size_t(after - m_lefts.begin()) - 1;
}

} // namespace platform
