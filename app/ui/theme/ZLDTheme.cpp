/*
 * Turns the rows of the theme table into the accessors the header declares, each choosing its
 * light or dark column by the flag fixed at construction. The same table drives the lookup of an
 * image by accessor name, and a second one the easing images. The colour helpers must stand before
 * the expansion, because the rows' expressions call them unqualified. The widget palette is static
 * and follows its argument, not the flag.
 */
#include "app/ui/theme/ZLDTheme.h"

#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"

namespace {

// The helpers the table's colour expressions name.
QColor grey(double g) { return ZLDColor::grey(g); }
QColor rgb(double r, double g, double b) { return ZLDColor::rgb(r, g, b); }
QColor white() { return ZLDColor::white(); }
QColor black() { return ZLDColor::black(); }
QColor clear() { return ZLDColor::clear(); }
QColor lightGray() { return ZLDColor::lightGray(); }
// Named apart from the accessor controlTextColor: inside that member an unqualified
// controlTextColor() would find the member itself and recurse without end.
QColor systemControlTextColor() { return ZLDColor::controlTextColor(); }
QColor controlBackgroundColor() { return ZLDColor::controlBackgroundColor(); }
QColor keyboardFocusIndicatorColor() { return ZLDColor::keyboardFocusIndicatorColor(); }
QColor shadowed(const QColor& color, double level) { return ZLDColor::shadowed(color, level); }
QColor highlighted(const QColor& color, double level) { return ZLDColor::highlighted(color, level); }

} // namespace

// Only the chosen expression is evaluated: headerColor() gives grey(0.198) when dark, grey(0.63)
// when light.
#define ZLD_DEFINE_COLOR(name, light, dark) \
    QColor ZLDTheme::name() const { return m_dark ? (dark) : (light); }
#define ZLD_DEFINE_IMAGE(name, light, dark) \
    QImage ZLDTheme::name() const { return ZLDImage::imageNamed(m_dark ? QStringLiteral(dark) : QStringLiteral(light)); }
ZLD_THEME_TABLE(ZLD_DEFINE_COLOR, ZLD_DEFINE_IMAGE)
#undef ZLD_DEFINE_COLOR
#undef ZLD_DEFINE_IMAGE

QImage ZLDTheme::imageForAccessor(const QString& accessor) const
{
// Colour rows expand to nothing here, so a colour accessor's name falls through to the null image.
#define ZLD_SKIP_COLOR(name, light, dark)
#define ZLD_IMAGE_CASE(name, light, dark) \
    if (accessor == QLatin1String(#name))  \
        return name();
    ZLD_THEME_TABLE(ZLD_SKIP_COLOR, ZLD_IMAGE_CASE)
#undef ZLD_SKIP_COLOR
#undef ZLD_IMAGE_CASE
    return QImage();
}

ZLDWindowAppearance ZLDTheme::windowAppearance() const
{
    return m_dark ? ZLDWindowAppearance::VibrantDark : ZLDWindowAppearance::VibrantLight;
}

QFont ZLDTheme::propertyPaneLabelFont() const
{
    QFont font(QStringLiteral("Helvetica-Neue"));
    font.setPointSizeF(15.0);
    return font;
}

QImage ZLDTheme::easeIMGForMode(int64_t mode) const
{
#define ZLD_EASE_CASE(value, light, dark) \
    case value: return ZLDImage::imageNamed(m_dark ? QStringLiteral(dark) : QStringLiteral(light));
    switch (mode) {
        ZLD_THEME_EASE_TABLE(ZLD_EASE_CASE)
    default:
        return {};
    }
#undef ZLD_EASE_CASE
}

QPalette ZLDTheme::paletteForAppearance(ZLDWindowAppearance appearance)
{
    const bool dark = appearance == ZLDWindowAppearance::VibrantDark;
    QPalette palette;
    const QColor window = dark ? grey(0.16) : grey(0.93);
    const QColor base = dark ? grey(0.12) : white();
    const QColor text = dark ? grey(0.92) : grey(0.1);
    // Setting a role without a group writes it for active, inactive and disabled widgets alike, so
    // greyed text has to be set afterwards by the caller.
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, dark ? grey(0.15) : grey(0.96));
    palette.setColor(QPalette::Button, dark ? grey(0.24) : white());
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::Highlight, rgb(0, 154.0 / 255.0, 244.0 / 255.0));
    palette.setColor(QPalette::HighlightedText, white());
    return palette;
}
