#include "platform/layers/TextLayer.h"

#include <QFontMetricsF>
#include <QPainter>

namespace platform {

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

std::optional<Font> TextLayer::drawingFont(const QString& postScriptName, double points)
{
    std::optional<Font> font = FontTable::lookup(postScriptName, points);
    return font ? font : FontTable::lookup(QStringLiteral("Helvetica"), points);
}

void TextLayer::resolveFont()
{
    m_font = drawingFont(m_fontName, m_fontSize);
    m_lines.clear();
    if (!m_font) {
        m_ascent = m_lineHeight = 0.0;
        return;
    }
    const QFontMetricsF metrics(m_font->toQFont());
    for (const QString& line : Font::lines(m_string))
        m_lines.push_back({line, metrics.horizontalAdvance(line)});
    m_lineHeight = m_font->lineHeight();
    m_ascent = m_font->ascent();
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
    if (!m_font || m_string.isEmpty())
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
    painter.setFont(m_font->toQFont(painter.device()));
    double baseline = bounds.top() + m_ascent;
    for (const Line& line : m_lines) {
        if (!line.text.isEmpty())
            painter.drawText(QPointF(lineLeft(bounds, line.width), baseline), line.text);
        baseline += m_lineHeight;
    }
    if (!fits)
        painter.restore();
}

} // namespace platform
