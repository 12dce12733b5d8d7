#pragma once
// A line of text shaped once: the glyphs QPainter::drawText draws for it in a font and where each
// goes, kept so that drawing the line again costs no shaping, and drawn whole or only the glyphs
// in a stretch along the line. What it draws is what drawText draws, pixel for pixel.
//
// Thread safety: immutable once made; several threads may draw one line at once. Font engines keep
// caches that only their own thread may use, so each drawing resolves the fonts of the glyphs on
// the calling thread, from the painter's font, as drawText does.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/LinePieces.h"

#include <QFont>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QPainter;
class QPointF;

namespace platform {

class ShapedLine {
public:
    // Shapes `text` (one line: no line breaks) set in `font`, in the direction its first strong
    // character gives (as a painter of automatic direction sets it).
    ShapedLine(const QString& text, const Font& font);
    // The line of `text` cut into `pieces` (LinePieces::of), each shaped the first time a drawing
    // reaches it.
    ShapedLine(const QString& text, const Font& font, LinePieces pieces);
    ShapedLine(ShapedLine&&) noexcept;
    ~ShapedLine();

    // Whether the line is set as drawText sets it for a painter of `direction`.
    bool setAsFor(Qt::LayoutDirection direction) const
    {
        return direction == Qt::LayoutDirectionAuto || direction == (m_rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    }

    // Draws the glyphs whose origins lie from `from` to `to` along the line (its own units, from
    // the left end of its baseline), with that end at `origin`, in the painter's pen. The painter's
    // font is the line's font for its device (Font::toQFont(device)).
    void draw(QPainter& painter, const QPointF& origin, double from = -std::numeric_limits<double>::infinity(),
              double to = std::numeric_limits<double>::infinity()) const;

    // How far a glyph's ink may lie from its origin along the line, at most: the widest step from
    // one glyph to the next, and the line's height on either side for overhangs.
    double reach() const { return m_reach; }
    // The glyphs shaped so far (of a line in pieces, those of the pieces drawn).
    std::size_t glyphCount() const;

    // What shaped lines did in this process so far, on every thread.
    struct Counts {
        std::uint64_t linesMeasured = 0; // LazyShapedLine::advance()
        std::uint64_t linesShaped = 0;      // whole lines and pieces of lines
        std::uint64_t charactersShaped = 0; // the characters of those
        std::uint64_t glyphsDrawn = 0;
    };
    static Counts counts();

private:
    // The glyphs of one font, in drawing order, and their origins in 1/64 units (the text engine's
    // fixed point, so kept exactly): x for each, y for each unless all lie on `y`.
    struct Run {
        std::optional<QString> fallbackFamily; // none: the painter's own font
        std::vector<std::uint32_t> glyphs;
        std::vector<std::int32_t> x;
        std::vector<std::int32_t> ys; // empty when every origin lies at y
        std::int32_t y = 0;
        std::int32_t start = 0; // where drawText starts the run: the left end of its glyphs' advances
        bool colour = false;   // colour glyphs, which the raster engine always draws from its cache
        bool ascending = true; // origins in order along the line: a stretch is found by a search
        int flags = 0;         // QGlyphRun::GlyphRunFlags
    };
    // The first and one past the last glyph of `run` whose origins lie within [from, to] (1/64 units).
    static std::pair<std::size_t, std::size_t> stretch(const Run& run, double from, double to);
    // Draws the glyphs of the runs whose origins lie from `from` to `to` along them, each moved
    // `shift` 1/64 units along the line (where the runs' piece starts).
    void drawRuns(QPainter& painter, const QPointF& origin, double from, double to, std::int32_t shift) const;
    // Puts the runs of the last item (from m_runs[itemStart] on) in the order drawText draws them.
    void drawInItemOrder(std::size_t itemStart);
    // Draws the pieces the stretch from `from` to `to` reaches, shaping those not yet shaped.
    void drawPieces(QPainter& painter, const QPointF& origin, double from, double to) const;

    std::vector<Run> m_runs;
    double m_reach = 0.0;
    bool m_rightToLeft = false;
    // A line the glyph runs of a layout do not place as drawText does: drawn by drawText whole.
    std::optional<QString> m_drawnWhole;
    // A long line in pieces, each shaped when first drawn (no runs of its own then).
    struct Pieces;
    std::unique_ptr<Pieces> m_pieces;
};

// A line's advance and its ShapedLine, made the first time it is drawn (on the thread that draws it
// first; the others wait for it) and kept. One is made per text and font while anything holds it:
// copies of a layer, and layers of the same text (a duplicate, a paste, an undone removal) share it.
class LazyShapedLine {
public:
    // The line of `text` (no line breaks) in `font`: the one held for the same text in the same
    // font, or a new one, measured now. Any thread.
    static std::shared_ptr<const LazyShapedLine> of(const QString& text, const Font& font);
    // How many lines are held for reuse by of(): those something still holds.
    static std::size_t heldCount();

    // Measures the line: a long line piece by piece (LinePieces), shaped only where it is drawn.
    LazyShapedLine(QString text, Font font);
    // The width of the line set in the font, as Font::measureSingleLine measures it.
    double advance() const { return m_advance; }
    const ShapedLine& shaped() const;

private:
    QString m_text;
    Font m_font;
    std::optional<LinePieces> m_pieces;
    double m_advance = 0.0;
    mutable std::once_flag m_once;
    mutable std::optional<ShapedLine> m_shaped;
};

} // namespace platform
