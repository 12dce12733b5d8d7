#pragma once
// What a layer's background (or another area) is filled with: nothing, one colour, or a pattern
// colour that tiles an image. The pattern's tiles start at the origin of the filled area's
// coordinate space, one image pixel per unit.
#include "platform/graphics/Color.h"

#include <QBrush>
#include <QImage>
#include <optional>

namespace platform {

class Fill {
public:
    Fill() = default; // fills nothing
    Fill(const Color& color) : m_kind(Kind::Solid), m_color(color) {} // NOLINT(google-explicit-constructor)
    Fill(const std::optional<Color>& color) // NOLINT(google-explicit-constructor)
    {
        if (color.has_value()) {
            m_kind = Kind::Solid;
            m_color = *color;
        }
    }
    // A pattern colour tiling `tile`; a null image gives a fill of nothing.
    static Fill pattern(const QImage& tile);

    bool isNone() const { return m_kind == Kind::None; }
    bool isSolid() const { return m_kind == Kind::Solid; }
    bool isPattern() const { return m_kind == Kind::Pattern; }
    // The colour of a solid fill; clear for the other kinds.
    Color color() const { return m_kind == Kind::Solid ? m_color : Color::clear(); }
    // The tile of a pattern fill (premultiplied ARGB32); null for the other kinds.
    const QImage& patternImage() const { return m_pattern; }
    // True when filling with it can change a pixel.
    bool isVisible() const;
    // A brush that paints this fill; Qt::NoBrush for none.
    QBrush toBrush() const;

    friend bool operator==(const Fill& a, const Fill& b);

private:
    enum class Kind { None, Solid, Pattern };
    Kind m_kind = Kind::None;
    Color m_color = Color::clear();
    QImage m_pattern;
};

} // namespace platform
