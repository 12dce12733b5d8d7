#include "platform/layers/TextLayer.h"

#include "platform/graphics/CGGeometry.h"
#include "platform/layers/ClippedOutline.h"
#include "platform/layers/VisibleArea.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <limits>

namespace platform {

namespace {

// Glyphs whose em square spans no more than this many device pixels across and down are drawn as
// text: the raster engine walks every row a glyph spans and every cell along a row, clipped or
// not, which costs a few milliseconds a glyph here, and ordinary text (400 points at a scale of
// 10, 4,000 pixels) stays well below it. Larger glyphs are filled as their outline cut to the
// area the painter changes.
constexpr double kLargestDrawnGlyph = 8192.0;
// What the cut outline keeps around that area: room for its anti-aliased edge.
constexpr double kEdgePixels = 2.0;

// The stretch from..to along a line (its x) where the band across it from `low` to `high` (its y)
// meets a convex area `seen` given in the line's coordinates; none where they do not meet. A line
// turned under the area crosses it along a chord, often far shorter than the area's extent.
std::optional<std::pair<double, double>> stretchOfBandWithin(const QPolygonF& seen, double low, double high)
{
    double from = std::numeric_limits<double>::infinity();
    double to = -std::numeric_limits<double>::infinity();
    const auto take = [&](double x) {
        from = std::min(from, x);
        to = std::max(to, x);
    };
    for (qsizetype i = 0; i < seen.size(); ++i) {
        const QPointF& a = seen[i];
        const QPointF& b = seen[(i + 1) % seen.size()];
        if (a.y() >= low && a.y() <= high)
            take(a.x());
        for (const double y : {low, high}) {
            if ((a.y() - y) * (b.y() - y) < 0.0)
                take(a.x() + (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()));
        }
    }
    if (!(from <= to))
        return std::nullopt;
    return std::make_pair(from, to);
}

} // namespace

TextLayer::TextLayer() { resolveFont(); }

std::shared_ptr<Layer> TextLayer::makeCopy() const { return std::shared_ptr<Layer>(new TextLayer(*this)); }

bool TextLayer::assignOwnProperties(const Layer& source)
{
    if (!isExactly<TextLayer>(source))
        return false;
    assignTextProperties(static_cast<const TextLayer&>(source));
    return true;
}

void TextLayer::assignTextProperties(const TextLayer& source)
{
    assignLayerProperties(source);
    m_string = source.m_string;
    m_fontName = source.m_fontName;
    m_fontSize = source.m_fontSize;
    m_foregroundColor = source.m_foregroundColor;
    m_alignment = source.m_alignment;
    m_font = source.m_font;
    m_setFont = source.m_setFont;
    m_glyphScale = source.m_glyphScale;
    m_lines = source.m_lines;
    m_ascent = source.m_ascent;
    m_lineHeight = source.m_lineHeight;
}

void TextLayer::setString(const QString& string)
{
    m_string = string;
    resolveFont();
    noteChange();
}

void TextLayer::setFontName(const QString& postScriptName)
{
    m_fontName = postScriptName;
    resolveFont();
    noteChange();
}

void TextLayer::setFontSize(double points)
{
    m_fontSize = points;
    resolveFont();
    noteChange();
}

void TextLayer::setText(const QString& string, const QString& postScriptName, double points)
{
    m_string = string;
    m_fontName = postScriptName;
    m_fontSize = points;
    resolveFont();
    noteChange();
}

std::optional<Font> TextLayer::drawingFont(const QString& postScriptName, double points)
{
    std::optional<Font> font = FontTable::lookup(postScriptName, points);
    return font ? font : FontTable::lookup(QStringLiteral("Helvetica"), points);
}

void TextLayer::resolveFont()
{
    m_font = drawingFont(m_fontName, m_fontSize);
    m_lines.clear();
    m_glyphScale = m_font ? m_font->setScale() : 1.0;
    m_setFont = m_font ? std::optional<Font>(m_font->asSet()) : std::nullopt;
    if (!m_setFont) {
        m_ascent = m_lineHeight = 0.0;
        return;
    }
    for (const QString& line : Font::lines(m_string)) {
        if (line.isEmpty()) {
            m_lines.push_back({line, 0.0, nullptr}); // nothing to draw
            continue;
        }
        std::shared_ptr<const LazyShapedLine> glyphs = LazyShapedLine::of(line, *m_setFont);
        m_lines.push_back({line, glyphs->advance() * m_glyphScale, std::move(glyphs)});
    }
    m_lineHeight = m_setFont->lineHeight() * m_glyphScale;
    m_ascent = m_setFont->ascent() * m_glyphScale;
}

int TextLayer::contentPrimitiveCount() const
{
    return m_font && !m_string.isEmpty() && m_foregroundColor.alpha > 0.0 ? 1 : 0;
}

double TextLayer::lineLeft(const QRectF& bounds, double width) const
{
    switch (m_alignment) {
    case TextAlignment::Right:
        return bounds.right() - width;
    case TextAlignment::Center:
        return bounds.left() + (bounds.width() - width) / 2.0;
    case TextAlignment::Natural:
    case TextAlignment::Left:
    case TextAlignment::Justified:
        break;
    }
    return bounds.left();
}

void TextLayer::drawContent(QPainter& painter, const QRectF& bounds) const
{
    if (!m_setFont || m_string.isEmpty())
        return;
    // Clipping costs time under rotation: only when a line reaches out of the bounds.
    bool fits = m_lineHeight * double(m_lines.size()) <= bounds.height();
    for (const Line& line : m_lines) {
        const double x = lineLeft(bounds, line.width);
        fits = fits && x >= bounds.left() && x + line.width <= bounds.right();
    }
    if (!fits) {
        painter.save();
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    painter.setPen(m_foregroundColor.toQColor());
    painter.setFont(m_setFont->toQFont(painter.device()));
    const std::optional<QRectF> visible = visibleArea(painter);
    double baseline = bounds.top() + m_ascent;
    for (const Line& line : m_lines) {
        if (!line.text.isEmpty())
            drawLine(painter, line, QPointF(lineLeft(bounds, line.width), baseline), visible);
        baseline += m_lineHeight;
    }
    if (!fits)
        painter.restore();
}

void TextLayer::drawLine(QPainter& painter, const Line& line, const QPointF& origin, const std::optional<QRectF>& visible) const
{
    if (visible) {
        // Where the glyphs may ink: the line's advance and height, and an em around them for
        // overhangs.
        const double em = m_fontSize;
        const QRectF ink(origin.x() - em, origin.y() - m_ascent - em, line.width + 2.0 * em, m_lineHeight + 2.0 * em);
        const QRectF reach = painter.worldTransform().mapRect(ink);
        if (!cg::isFinite(reach) || !reach.intersects(*visible))
            return;
        if (!drawsAsText(painter.worldTransform())) {
            fillOutlineWithin(painter, line.text, origin, *visible);
            return;
        }
    }
    if (m_glyphScale == 1.0) {
        drawGlyphs(painter, line, origin, visible);
        return;
    }
    painter.save();
    painter.translate(origin);
    painter.scale(m_glyphScale, m_glyphScale);
    drawGlyphs(painter, line, QPointF(0.0, 0.0), visible);
    painter.restore();
}

void TextLayer::drawGlyphs(QPainter& painter, const Line& line, const QPointF& origin, const std::optional<QRectF>& visible) const
{
    const ShapedLine& glyphs = line.glyphs->shaped();
    if (!glyphs.setAsFor(painter.layoutDirection())) {
        painter.drawText(origin, line.text);
        return;
    }
    double from = -std::numeric_limits<double>::infinity();
    double to = std::numeric_limits<double>::infinity();
    bool invertible = false;
    const QTransform fromDevice = (QTransform::fromTranslate(origin.x(), origin.y()) * painter.worldTransform()).inverted(&invertible);
    if (visible && invertible) {
        // The stretch of the line under the visible area, widened by how far a glyph's ink reaches:
        // where the band of the line's ink crosses the area.
        const QPolygonF seen = fromDevice.map(QPolygonF(*visible));
        if (cg::isFinite(seen.boundingRect())) {
            const auto stretch = stretchOfBandWithin(seen, -glyphs.reach(), glyphs.reach());
            if (!stretch)
                return;
            from = stretch->first - glyphs.reach();
            to = stretch->second + glyphs.reach();
        }
    }
    glyphs.draw(painter, origin, from, to);
}

bool TextLayer::drawsAsText(const QTransform& world) const
{
    const QRectF em = world.mapRect(QRectF(0.0, 0.0, m_fontSize, m_fontSize));
    return em.width() <= kLargestDrawnGlyph && em.height() <= kLargestDrawnGlyph;
}

void TextLayer::fillOutlineWithin(QPainter& painter, const QString& text, const QPointF& origin, const QRectF& visible) const
{
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addText(QPointF(0.0, 0.0), m_setFont->toQFont(), text);
    const QTransform toDevice =
        QTransform::fromScale(m_glyphScale, m_glyphScale) * QTransform::fromTranslate(origin.x(), origin.y()) * painter.worldTransform();
    const QPainterPath cut = clippedOutline(toDevice.map(outline), visible.adjusted(-kEdgePixels, -kEdgePixels, kEdgePixels, kEdgePixels));
    if (cut.isEmpty())
        return;
    painter.save();
    painter.setWorldTransform(QTransform());
    // Anti-aliased as the engine fills the outlines of large glyphs: unless the painter draws
    // neither text nor shapes with it.
    painter.setRenderHint(QPainter::Antialiasing,
                          painter.testRenderHint(QPainter::Antialiasing) || painter.testRenderHint(QPainter::TextAntialiasing));
    painter.fillPath(cut, painter.pen().brush());
    painter.restore();
}

} // namespace platform
