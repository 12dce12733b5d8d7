#pragma once
// A long line cut where the text engine cuts it itself. The engine shapes a line item by item, and
// an item holds at most a fixed count of characters: a longer stretch of one script and direction
// is cut into items of that count from its start, and nothing joins across two items (no kerning,
// no ligature), each item starting where the advances of those before it end. A line of plain Latin
// text (Latin and common characters the font holds, left to right, no control or format characters
// but the soft hyphen) is one such stretch: cut at the same places, each piece is shaped as the
// engine shapes it within the whole line, and drawn at the sum of the advances before it it lands
// where drawText puts it.
// So a long line is measured piece by piece, and shaped only where it is drawn.
//
// Thread safety: immutable once made.
#include "platform/graphics/FontTable.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QFontMetricsF;

namespace platform {

class LinePieces {
public:
    // The pieces of `text` (one line) set in `font`, each measured; none when the line fits in
    // one item or holds characters the engine may set in items of its own.
    static std::optional<LinePieces> of(const QString& text, const Font& font);
    // The advance of `text` (one line) in `font`, in points, as `metrics` (the font's) measure it:
    // a long plain line piece by piece, which costs less than the engine's layout of it whole.
    static double advanceOf(const QString& text, const Font& font, const QFontMetricsF& metrics);

    std::size_t count() const { return m_starts.size() - 1; }
    // The characters of piece `index` within the line.
    qsizetype start(std::size_t index) const { return m_starts[index]; }
    qsizetype length(std::size_t index) const { return m_starts[index + 1] - m_starts[index]; }
    // Where piece `index` starts along the line, in 1/64 units: the advances before it.
    std::int32_t left(std::size_t index) const { return m_lefts[index]; }
    // The piece holding the point `x` along the line (1/64 units): the first for points before the
    // line, the last for those after it.
    std::size_t pieceAt(double x) const;
    // The whole line's advance in points, as the font's metrics measure it.
    double advance() const { return double(m_lefts.back()) / 64.0; }
    // The widest advance of a character of the line, in points.
    double widestCharacter() const { return m_widestCharacter; }

private:
    LinePieces() = default;

    std::vector<qsizetype> m_starts;   // one per piece, and the line's length
    std::vector<std::int32_t> m_lefts; // one per piece, and the line's advance
    double m_widestCharacter = 0.0;
};

} // namespace platform
