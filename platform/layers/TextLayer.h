#pragma once
// A layer that draws text: the string in a font named by PostScript name (through the platform font
// table, so substitutes stand in for fonts that are not installed) at a point size, in a colour. The
// string is set line by line, breaking where it holds a line break (Font::lines()), never wrapped;
// each line is aligned left, right or centred in the bounds (justified and natural alignment set it
// on the left). The first line starts at the top of the bounds (its ascent below the top edge), each
// next one a line height lower; the text is clipped to the bounds. Text of any size and scale draws
// at the cost of the area it covers on the device: what lies far outside is left out. Defaults: no string,
// "Helvetica", 36 points, opaque white, natural.
#include "platform/graphics/FontTable.h"
#include "platform/graphics/ShapedLine.h"
#include "platform/layers/Layer.h"

namespace platform {

enum class TextAlignment { Natural, Left, Right, Center, Justified };

class TextLayer : public Layer {
public:
    TextLayer();
    QString className() const override { return QStringLiteral("TextLayer"); }

    // A null string stands for "no string".
    QString string() const { return m_string; }
    void setString(const QString& string);
    QString fontName() const { return m_fontName; }
    void setFontName(const QString& postScriptName);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double points);
    // The three at once: the lines are laid out once.
    void setText(const QString& string, const QString& postScriptName, double points);
    Color foregroundColor() const { return m_foregroundColor; }
    void setForegroundColor(const Color& color) { assignChanged(m_foregroundColor, color); }
    TextAlignment alignmentMode() const { return m_alignment; }
    void setAlignmentMode(TextAlignment alignment) { assignChanged(m_alignment, alignment); }

    // The font the layer draws with: its font name at its size, or Helvetica at its size when the
    // name cannot be resolved; nullopt when the size is not a finite number above 0.
    std::optional<Font> resolvedFont() const { return m_font; }
    // The font a text layer with that font name and size draws with (see resolvedFont()).
    static std::optional<Font> drawingFont(const QString& postScriptName, double points);

protected:
    TextLayer(const TextLayer& other) = default;
    std::shared_ptr<Layer> makeCopy() const override;
    bool assignOwnProperties(const Layer& source) override;
    // The base part of assignOwnProperties for subclasses: what the copy constructor copies.
    void assignTextProperties(const TextLayer& source);
    void drawContent(QPainter& painter, const QRectF& bounds) const override;
    int contentPrimitiveCount() const override;

private:
    struct Line {
        QString text;
        double width = 0.0;
        // Its glyphs in the set font, shaped when first drawn and kept, shared with the layer's copies
        // and other layers of the same line (none for an empty line).
        std::shared_ptr<const LazyShapedLine> glyphs;
    };

    void resolveFont();
    // Where a line `width` wide starts in `bounds`, by the alignment.
    double lineLeft(const QRectF& bounds, double width) const;
    // Draws a line with its baseline's left end at `origin`; `visible`: what the painter changes,
    // in the coordinates of its world transform (none: everything).
    void drawLine(QPainter& painter, const Line& line, const QPointF& origin, const std::optional<QRectF>& visible) const;
    // Draws the line's glyphs as drawText draws its text, leaving out those that lie outside `visible`.
    void drawGlyphs(QPainter& painter, const Line& line, const QPointF& origin, const std::optional<QRectF>& visible) const;
    // Whether glyphs of the layer's size are small enough under `world` to be drawn as text
    // (else their outline is cut to what is visible and filled).
    bool drawsAsText(const QTransform& world) const;
    // Fills the glyphs' outline of `text`, cut to `visible`.
    void fillOutlineWithin(QPainter& painter, const QString& text, const QPointF& origin, const QRectF& visible) const;

    QString m_string;
    QString m_fontName = QStringLiteral("Helvetica");
    double m_fontSize = 36.0;
    Color m_foregroundColor = Color::white();
    TextAlignment m_alignment = TextAlignment::Natural;
    // Resolved when the string, font or size change (on the thread that changes the layer), so that
    // drawing only reads them.
    std::optional<Font> m_font;
    // The font the glyphs are set in (m_font, or m_font at a size the font engines handle) and the
    // scale from it to the layer's size (1 for m_font).
    std::optional<Font> m_setFont;
    double m_glyphScale = 1.0;
    std::vector<Line> m_lines;
    double m_ascent = 0.0;
    double m_lineHeight = 0.0;
};

} // namespace platform
