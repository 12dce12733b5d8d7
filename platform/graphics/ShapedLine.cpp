#include "platform/graphics/ShapedLine.h"

#include "platform/graphics/ThreadRawFonts.h"
#include "platform/graphics/TransformedGlyphFonts.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <unordered_map>

namespace platform {

namespace {

std::atomic<std::uint64_t> linesMeasured{0};
std::atomic<std::uint64_t> linesShaped{0};
std::atomic<std::uint64_t> charactersShaped{0};
std::atomic<std::uint64_t> glyphsDrawn{0};

// The text engine places glyphs in 1/64 units: kept as such, they come back exactly.
std::int32_t toFixed(double value) { return std::int32_t(std::lround(value * 64.0)); }
double fromFixed(std::int32_t value) { return double(value) / 64.0; }

// Fixed point as the text engine converts a real: cut toward zero.
std::int32_t truncatedToFixed(double value) { return std::int32_t(value * 64.0); }

// Soft hyphens are shaped where they stand, so that the glyphs, clusters and item cuts are
// drawText's (a mark after one sits on it, and the engine cuts long items by characters counted
// with them); each is set as a hidden hyphen whose advance drawText leaves out. The layout's glyph
// runs count that advance when a later run of the same item falls back to another font, though,
// which places everything after it as drawText does not.
bool holdsSoftHyphen(const QString& text) { return text.contains(QChar(0x00AD)); }

// Whether `text` holds a combining mark (a variation selector among them) that may lie in a
// right-to-left run: one whose base (the character before it, format characters passed over) is
// not a strong left-to-right character, or any mark where embeddings, overrides or isolates may
// turn the direction of a strong character. A mark takes its base's direction, and a strong
// left-to-right character always lies in a left-to-right run otherwise.
bool holdsMarkMaybeRightToLeft(const QString& text)
{
    const auto turnsDirection = [](QChar c) {
        return (c.unicode() >= 0x202A && c.unicode() <= 0x202E) || (c.unicode() >= 0x2066 && c.unicode() <= 0x2069);
    };
    const bool directionsTurned = std::any_of(text.begin(), text.end(), turnsDirection);
    bool baseLeftToRight = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            c = QChar::surrogateToUcs4(text[i].unicode(), text[++i].unicode());
        if (QChar::isMark(c)) {
            if (directionsTurned || !baseLeftToRight)
                return true;
        } else if (QChar::direction(c) != QChar::DirBN) {
            baseLeftToRight = QChar::direction(c) == QChar::DirL;
        }
    }
    return false;
}

// Whether `text` holds a character the text engine hides but shaping does not pass over (form
// feeds and line breaks): a laid-out line places the glyphs after it as drawText does not, and
// leaving it out would change the shaping of its neighbours.
bool holdsHiddenBreak(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QChar(0x000C) || c == QChar::LineFeed || c == QChar::CarriageReturn || c == QChar::LineSeparator
            || c == QChar::ParagraphSeparator;
    });
}

// Whether the glyphs of `font` are colour bitmaps or layers, which the raster engine always draws
// from its glyph cache. Asked once per face: the tables are read whole.
bool isColourFont(const QRawFont& font)
{
    static std::mutex mutex;
    static std::unordered_map<QString, bool> colour;
    const QString face = font.familyName() + QLatin1Char('\n') + font.styleName();
    const std::lock_guard<std::mutex> lock(mutex);
    const auto known = colour.find(face);
    if (known != colour.end())
        return known->second;
    const bool isColour = !font.fontTable("CBLC").isEmpty() || !font.fontTable("COLR").isEmpty() || !font.fontTable("sbix").isEmpty();
    colour.emplace(face, isColour);
    return isColour;
}

// Where drawText puts the glyphs of one run, and the positions that have drawGlyphRun put them
// there. drawText starts the line at its origin's x cut to 1/64 units and each run at the sum of
// the advances before it. Glyphs the raster engine draws from its cache it places on the device:
// moved only, at the run's start on the device cut to 1/64 and their offsets from it; scaled or
// turned, at each glyph's place on the device cut to 1/64. drawGlyphRun cuts each glyph's place
// on the device instead, which differs where a run starts left of or above the device's origin
// and the glyph lies right of or below it, and by the rounding of the transform: so the place
// wanted is given half a unit away from zero, mapped back. Larger glyphs are filled as outlines
// at their places on the painter, the origin's y cut to 1/64 too.
class RunPlacement {
public:
    RunPlacement(const QTransform& device, const QTransform& fromDevice, const QPointF& origin, std::int32_t runStart, const QRawFont& font,
                 bool colour)
        : m_device(device)
        , m_fromDevice(fromDevice)
        , m_lineX(truncatedToFixed(origin.x()))
        , m_runStart(runStart)
        , m_originY(origin.y())
        , m_cached(colour || font.pixelSize() * font.pixelSize() * std::abs(device.determinant()) <= 64.0 * 64.0)
        , m_moved(device.type() <= QTransform::TxTranslate)
    {
        if (m_cached && m_moved) {
            m_deviceStartX = truncatedToFixed(device.dx() + fromFixed(m_lineX + runStart));
            m_deviceStartY = truncatedToFixed(device.dy() + origin.y());
        } else if (m_cached) {
            m_runToDevice = device;
            m_runToDevice.translate(fromFixed(m_lineX + runStart), origin.y());
        }
    }

    // The position to give for a glyph `x` along the line from its left end and `y` below its
    // baseline (1/64 units).
    QPointF position(std::int32_t x, std::int32_t y) const
    {
        if (!m_cached)
            return {fromFixed(m_lineX + x), fromFixed(truncatedToFixed(m_originY) + y)};
        if (m_moved) {
            const QPointF onDevice(placed(m_deviceStartX + x - m_runStart), placed(m_deviceStartY + y));
            return {onDevice.x() - m_device.dx(), onDevice.y() - m_device.dy()};
        }
        const QPointF exact = m_runToDevice.map(QPointF(fromFixed(x - m_runStart), fromFixed(y)));
        return m_fromDevice.map(QPointF(placed(truncatedToFixed(exact.x())), placed(truncatedToFixed(exact.y()))));
    }

    // Whether the glyphs are drawn from the glyph cache (else filled as outlines).
    bool cached() const { return m_cached; }

private:
    // A place in 1/64 units as a real that cuts back to it however it is rounded on the way.
    static double placed(std::int32_t fixed) { return fromFixed(fixed) + (fixed < 0 ? -1.0 : 1.0) / 128.0; }

    QTransform m_device;
    QTransform m_fromDevice;
    QTransform m_runToDevice;
    std::int32_t m_lineX;
    std::int32_t m_runStart;
    double m_originY;
    bool m_cached;
    bool m_moved;
    std::int32_t m_deviceStartX = 0;
    std::int32_t m_deviceStartY = 0;
};

// The runs of one item share its bounds; the first starts at the item's left end, and each next one
// where its leftmost glyph lies.
bool sharesItem(const QRectF& itemBounds, const QGlyphRun& run)
{
    return itemBounds.x() == run.boundingRect().x() && itemBounds.width() == run.boundingRect().width();
}

// Whether a soft hyphen of `text` lies in an item of the line set in more than one font (runs
// without glyphs, a hidden soft hyphen's, counted) before a run of that item: the layout places
// the later runs of an item after the hidden hyphen's advance, which drawText leaves out. An
// item's characters are found from its ends along the line, a character either side taken in too;
// right to left, or past a few hyphens there, any hyphen in the item counts.
bool softHyphenPrecedesARunOfItsItem(const QString& text, const QTextLine& line, const QList<QGlyphRun>& runs)
{
    constexpr int kMostHyphensPlaced = 32;
    int hyphensPlaced = 0;
    for (qsizetype first = 0, next = 1; first < runs.size(); first = next++) {
        const QRectF item = runs[first].boundingRect();
        while (next < runs.size() && sharesItem(item, runs[next]))
            ++next;
        if (next - first < 2)
            continue;
        const double inside = std::min(item.width() / 2.0, 1.0 / 64.0);
        const int atLeft = line.xToCursor(item.left() + inside);
        const int atRight = line.xToCursor(item.right() - inside);
        const qsizetype from = std::max(0, std::min(atLeft, atRight) - 1);
        const qsizetype to = std::min(text.size(), qsizetype(std::max(atLeft, atRight)) + 1);
        const bool rightToLeft = runs[first].flags().testFlag(QGlyphRun::RightToLeft);
        for (qsizetype hyphen = text.indexOf(QChar(0x00AD), from); hyphen >= 0 && hyphen < to; hyphen = text.indexOf(QChar(0x00AD), hyphen + 1)) {
            if (rightToLeft || ++hyphensPlaced > kMostHyphensPlaced)
                return true;
            const double at = line.cursorToX(int(hyphen)) + 1.0 / 128.0;
            for (qsizetype later = first + 1; later < next; ++later) {
                const QList<QPointF> positions = runs[later].positions();
                if (!positions.isEmpty() && positions.front().x() > at)
                    return true;
            }
        }
    }
    return false;
}

// A soft hyphen that ends the laid-out text is shown as a hyphen, where drawText shows none: those
// that end the line are left out (drawText gives them no advance, and no character after them is
// shaped with them).
QString withoutTrailingSoftHyphens(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == QChar(0x00AD))
        --end;
    return end == text.size() ? text : text.left(end);
}

bool sameFont(const QRawFont& a, const QRawFont& b)
{
    return a.familyName() == b.familyName() && a.styleName() == b.styleName() && a.pixelSize() == b.pixelSize()
        && a.weight() == b.weight() && a.style() == b.style();
}

} // namespace

// One piece of a long line: shaped once, by the first drawing that reaches it.
struct ShapedPiece {
    std::once_flag once;
    std::optional<ShapedLine> line;
    std::atomic<bool> shaped{false};
};

struct ShapedLine::Pieces {
    QString text;
    Font font;
    LinePieces cuts;
    std::unique_ptr<ShapedPiece[]> pieces;

    const ShapedLine& piece(std::size_t index) const
    {
        ShapedPiece& piece = pieces[index];
        std::call_once(piece.once, [&] {
            piece.line.emplace(text.mid(cuts.start(index), cuts.length(index)), font);
            piece.shaped.store(true, std::memory_order_release);
        });
        return *piece.line;
    }
};

ShapedLine::ShapedLine(ShapedLine&&) noexcept = default;
ShapedLine::~ShapedLine() = default;

ShapedLine::ShapedLine(const QString& text, const Font& font, LinePieces pieces)
{
    const double height = QFontMetricsF(font.toQFont()).height();
    // Within a piece of plain text a glyph's origin follows the one before it by that character's
    // advance, kerned by less than the line's height.
    m_reach = pieces.widestCharacter() + 3.0 * height;
    const std::size_t count = pieces.count();
    m_pieces = std::make_unique<Pieces>(Pieces{text, font, std::move(pieces), std::make_unique<ShapedPiece[]>(count)});
}

ShapedLine::ShapedLine(const QString& text, const Font& font)
    : m_rightToLeft(text.isRightToLeft())
{
    linesShaped.fetch_add(1, std::memory_order_relaxed);
    charactersShaped.fetch_add(std::uint64_t(text.size()), std::memory_order_relaxed);
    const QFont qfont = font.toQFont();
    if (holdsHiddenBreak(text)) {
        m_drawnWhole = text;
        m_reach = std::numeric_limits<double>::infinity();
        return;
    }
    const QString laidOut = withoutTrailingSoftHyphens(text);
    QTextLayout layout(laidOut, qfont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LayoutDirectionAuto);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return;
    const QRawFont primary = QRawFont::fromFont(qfont);
    const double baseline = line.ascent();
    std::vector<std::int32_t> origins;
    const QList<QGlyphRun> glyphRuns = line.glyphRuns();
    if (holdsSoftHyphen(laidOut) && softHyphenPrecedesARunOfItsItem(laidOut, line, glyphRuns)) {
        m_drawnWhole = text;
        m_reach = std::numeric_limits<double>::infinity();
        return;
    }
    std::optional<QRectF> itemBounds;
    std::size_t itemStart = 0; // the item's first run in m_runs
    for (const QGlyphRun& glyphRun : glyphRuns) {
        const QList<quint32> glyphs = glyphRun.glyphIndexes();
        const QList<QPointF> positions = glyphRun.positions();
        if (glyphs.isEmpty() || glyphs.size() != positions.size())
            continue;
        Run run;
        const bool sameItem = itemBounds && sharesItem(*itemBounds, glyphRun);
        itemBounds = glyphRun.boundingRect();
        if (!sameItem) {
            drawInItemOrder(itemStart);
            itemStart = m_runs.size();
        }
        if (!sameFont(glyphRun.rawFont(), primary))
            run.fallbackFamily = glyphRun.rawFont().familyName();
        run.flags = int(glyphRun.flags());
        run.colour = isColourFont(glyphRun.rawFont());
        run.glyphs.assign(glyphs.begin(), glyphs.end());
        run.x.reserve(positions.size());
        run.y = toFixed(positions.front().y() - baseline);
        for (const QPointF& position : positions) {
            run.x.push_back(toFixed(position.x()));
            origins.push_back(run.x.back());
        }
        for (qsizetype i = 0; i < positions.size() && run.ys.empty(); ++i) {
            if (toFixed(positions[i].y() - baseline) != run.y) {
                for (const QPointF& position : positions)
                    run.ys.push_back(toFixed(position.y() - baseline));
            }
        }
        run.ascending = std::is_sorted(run.x.begin(), run.x.end());
        run.start = sameItem ? *std::min_element(run.x.begin(), run.x.end()) : toFixed(itemBounds->x());
        m_runs.push_back(std::move(run));
    }
    drawInItemOrder(itemStart);
    // Right-to-left runs with marks are still drawn by drawText whole: there drawText's own pixels
    // depend on what its fonts drew before (a large mark from another font), so no kept shaping
    // matches them every time. Marks on left-to-right letters beside right-to-left runs are not.
    if (holdsMarkMaybeRightToLeft(text) && std::any_of(m_runs.begin(), m_runs.end(), [](const Run& run) { return (run.flags & QGlyphRun::RightToLeft) != 0; })) {
        m_runs.clear();
        m_drawnWhole = text;
        m_reach = std::numeric_limits<double>::infinity();
        return;
    }
    origins.push_back(toFixed(line.naturalTextWidth()));
    origins.push_back(0);
    std::sort(origins.begin(), origins.end());
    std::int32_t widestStep = 0;
    for (std::size_t i = 1; i < origins.size(); ++i)
        widestStep = std::max(widestStep, origins[i] - origins[i - 1]);
    m_reach = fromFixed(widestStep) + 2.0 * QFontMetricsF(qfont).height();
}

void ShapedLine::drawInItemOrder(std::size_t itemStart)
{
    // The layout gives the runs of an item from left to right; drawText draws those of a
    // right-to-left item from its right end, and where their glyphs overlap the last drawn lies
    // on top.
    if (itemStart < m_runs.size() && (m_runs[itemStart].flags & QGlyphRun::RightToLeft) != 0)
        std::reverse(m_runs.begin() + std::ptrdiff_t(itemStart), m_runs.end());
}

std::size_t ShapedLine::glyphCount() const
{
    std::size_t count = 0;
    for (const Run& run : m_runs)
        count += run.glyphs.size();
    if (m_pieces) {
        for (std::size_t i = 0; i < m_pieces->cuts.count(); ++i) {
            if (m_pieces->pieces[i].shaped.load(std::memory_order_acquire))
                count += m_pieces->pieces[i].line->glyphCount();
        }
    }
    return count;
}

ShapedLine::Counts ShapedLine::counts()
{
    return {linesMeasured.load(std::memory_order_relaxed), linesShaped.load(std::memory_order_relaxed),
            charactersShaped.load(std::memory_order_relaxed), glyphsDrawn.load(std::memory_order_relaxed)};
}

std::pair<std::size_t, std::size_t> ShapedLine::stretch(const Run& run, double low, double high)
{
    if (!run.ascending)
        return {0, run.x.size()};
    const auto first = std::lower_bound(run.x.begin(), run.x.end(), low, [](std::int32_t x, double bound) { return double(x) < bound; });
    const auto last = std::upper_bound(first, run.x.end(), high, [](double bound, std::int32_t x) { return bound < double(x); });
    return {std::size_t(first - run.x.begin()), std::size_t(last - run.x.begin())};
}

void ShapedLine::draw(QPainter& painter, const QPointF& origin, double from, double to) const
{
    if (m_drawnWhole) {
        painter.drawText(origin, *m_drawnWhole);
        return;
    }
    if (m_pieces)
        drawPieces(painter, origin, from, to);
    else
        drawRuns(painter, origin, from, to, 0);
}

void ShapedLine::drawPieces(QPainter& painter, const QPointF& origin, double from, double to) const
{
    const LinePieces& cuts = m_pieces->cuts;
    // In 1/64 units, widened to whole units outward as each run's stretch is.
    const double low = std::floor(from * 64.0);
    const double high = std::ceil(to * 64.0);
    if (!(low <= high) || high < 0.0 || low > double(cuts.left(cuts.count())))
        return;
    // A glyph's origin lies within its piece, or at its end: from the piece before the one
    // holding `from`.
    const std::size_t first = cuts.pieceAt(low - 1.0);
    const std::size_t last = cuts.pieceAt(high);
    for (std::size_t i = first; i <= last; ++i)
        m_pieces->piece(i).drawRuns(painter, origin, from, to, cuts.left(i));
}

void ShapedLine::drawRuns(QPainter& painter, const QPointF& origin, double from, double to, std::int32_t shift) const
{
    // The fonts of this drawing, resolved on the calling thread as drawText resolves them: the
    // painter's font, and each fallback family at its size and style.
    ThreadRawFonts::Set& fonts = ThreadRawFonts::of(painter.font());
    const auto fontOf = [&](const Run& run) -> const QRawFont& { return run.fallbackFamily ? fonts.fallback(*run.fallbackFamily) : fonts.own(); };
    // Compared in 1/64 units along the runs, the bounds widened to whole units outward.
    const double low = std::floor(from * 64.0) - double(shift);
    const double high = std::ceil(to * 64.0) - double(shift);
    const QTransform device = painter.deviceTransform();
    bool invertible = false;
    const QTransform fromDevice = device.inverted(&invertible);
    if (!invertible)
        return;
    std::uint64_t drawn = 0;
    // The glyph run reads the glyphs in place and the origins from this thread's buffer, which
    // keeps its room from one drawing to the next.
    thread_local std::vector<quint32> picked;
    thread_local std::vector<QPointF> positions;
    for (const Run& run : m_runs) {
        const auto [first, last] = stretch(run, low, high);
        picked.clear();
        positions.clear();
        const QRawFont font = fontOf(run);
        const RunPlacement placement(device, fromDevice, origin, run.start + shift, font, run.colour);
        for (std::size_t i = first; i < last; ++i) {
            if (!run.ascending && (double(run.x[i]) < low || double(run.x[i]) > high))
                continue;
            if (!run.ascending)
                picked.push_back(run.glyphs[i]);
            positions.push_back(placement.position(run.x[i] + shift, run.ys.empty() ? run.y : run.ys[i]));
        }
        if (positions.empty())
            continue;
        QGlyphRun glyphRun;
        // Glyphs from the cache are drawn with a font whose engine keeps them for this transform
        // (colour glyphs are kept by the raster engine itself, by colour and transform).
        glyphRun.setRawFont(placement.cached() && !run.colour ? TransformedGlyphFonts::fontFor(font, device) : font);
        glyphRun.setRawData(run.ascending ? run.glyphs.data() + first : picked.data(), positions.data(), int(positions.size()));
        glyphRun.setFlags(QGlyphRun::GlyphRunFlags(run.flags));
        painter.drawGlyphRun(QPointF(0.0, 0.0), glyphRun);
        drawn += std::uint64_t(positions.size());
    }
    glyphsDrawn.fetch_add(drawn, std::memory_order_relaxed);
}

namespace {

// The lines held anywhere, by text and font. A line leaves the table when its last holder lets it
// go, so a text's lines take room only while some layer shows them.
class HeldLines {
public:
    std::shared_ptr<const LazyShapedLine> of(const QString& text, const Font& font)
    {
        const std::size_t hash = qHash(text, qHash(font.pointSize())) ^ qHash(font.postScriptName());
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (std::shared_ptr<const LazyShapedLine> held = heldLine(hash, text, font))
                return held;
        }
        // Measured outside the lock: threads making layers of other texts do not wait for it.
        std::shared_ptr<const LazyShapedLine> line(new LazyShapedLine(text, font), [this, hash](const LazyShapedLine* gone) {
            forget(hash, gone);
            delete gone;
        });
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (std::shared_ptr<const LazyShapedLine> held = heldLine(hash, text, font))
            return held; // made by another thread meanwhile; `line` goes after the lock, never held
        m_lines.emplace(hash, Entry{text, font, line, line.get()});
        return line;
    }

    std::size_t count() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }

private:
    struct Entry {
        QString text;
        Font font;
        std::weak_ptr<const LazyShapedLine> line;
        const LazyShapedLine* address; // which line the entry is of, also once it is going
    };
    // Called with the lock held. The text and font are compared before the line is taken, so that
    // no line is let go of (and forgotten) while the lock is held.
    std::shared_ptr<const LazyShapedLine> heldLine(std::size_t hash, const QString& text, const Font& font) const
    {
        auto [first, last] = m_lines.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.text != text || !(it->second.font == font))
                continue;
            if (std::shared_ptr<const LazyShapedLine> held = it->second.line.lock())
                return held;
        }
        return nullptr;
    }
    void forget(std::size_t hash, const LazyShapedLine* gone)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        auto [first, last] = m_lines.equal_range(hash);
        for (auto it = first; it != last; ++it) {
            if (it->second.address == gone) {
                m_lines.erase(it);
                return;
            }
        }
    }

    mutable std::mutex m_mutex;
    std::unordered_multimap<std::size_t, Entry> m_lines;
};

HeldLines& heldLines()
{
    // Never destroyed: lines may be let go of while the process ends.
    static HeldLines* const held = new HeldLines;
    return *held;
}

} // namespace

std::shared_ptr<const LazyShapedLine> LazyShapedLine::of(const QString& text, const Font& font)
{
    return heldLines().of(text, font);
}

std::size_t LazyShapedLine::heldCount() { return heldLines().count(); }

LazyShapedLine::LazyShapedLine(QString text, Font font)
    : m_text(std::move(text))
    , m_font(std::move(font))
    , m_pieces(LinePieces::of(m_text, m_font))
    , m_advance(m_pieces ? m_pieces->advance() : QFontMetricsF(m_font.toQFont()).horizontalAdvance(m_text))
{
    linesMeasured.fetch_add(1, std::memory_order_relaxed);
}

const ShapedLine& LazyShapedLine::shaped() const
{
    std::call_once(m_once, [this] {
        if (m_pieces)
            m_shaped.emplace(m_text, m_font, *m_pieces);
        else
            m_shaped.emplace(m_text, m_font);
    });
    return *m_shaped;
}

} // namespace platform
