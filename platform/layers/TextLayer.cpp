#include "platform/layers/TextLayer.h"

#include <QPainter>

namespace platform {

TextLayer::TextLayer() { resolveFont(); }

std::shared_ptr<Layer> TextLayer::makeCopy() const { return std::shared_ptr<Layer>(new TextLayer(*this)); }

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
    if (!m_font) {
        m_lineWidth = m_ascent = m_lineHeight = 0.0;
        return;
    }
    const QSizeF line = m_font->measureSingleLine(m_string);
    m_lineWidth = line.width();
    m_lineHeight = line.height();
    m_ascent = m_font->ascent();
}

int TextLayer::contentPrimitiveCount() const
{
    return m_font && !m_string.isEmpty() && m_foregroundColor.alpha > 0.0 ? 1 : 0;
}

void TextLayer::drawContent(QPainter& painter, const QRectF& bounds) const
{
    if (!m_font || m_string.isEmpty())
        return;
    double x = bounds.left();
    switch (m_alignment) {
    case TextAlignment::Right:
        x = bounds.right() - m_lineWidth;
        break;
    case TextAlignment::Center:
        x = bounds.left() + (bounds.width() - m_lineWidth) / 2.0;
        break;
    case TextAlignment::Natural:
    case TextAlignment::Left:
    case TextAlignment::Justified:
        break;
    }
    // Clipping costs time under rotation: only when the line reaches out of the bounds.
    const bool fits = x >= bounds.left() && x + m_lineWidth <= bounds.right() && m_lineHeight <= bounds.height();
    if (!fits) {
        painter.save();
        painter.setClipRect(bounds, Qt::IntersectClip);
    }
    painter.setPen(m_foregroundColor.toQColor());
    painter.setFont(m_font->toQFont(painter.device()));
    painter.drawText(QPointF(x, bounds.top() + m_ascent), m_string);
    if (!fits)
        painter.restore();
}

} // namespace platform
