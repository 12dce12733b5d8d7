#pragma once
// A theme: the colours, divider, font and image names of the application's look. Themes hold no
// state; every accessor makes its value on each call from the one table in ZLDThemeTable.h.
// Images are bundle images by name (ZLDImage::imageNamed); a missing image is a null image.
#include "app/ui/theme/ZLDThemeTable.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QString>
#include <cstdint>

enum class ZLDWindowAppearance { VibrantLight, VibrantDark };

class ZLDTheme {
public:
    virtual ~ZLDTheme() = default;

    ZLDWindowAppearance windowAppearance() const;
    double propertyPaneDividerHeight() const { return 1.0; }
    // "Helvetica-Neue" at 15 points, as the font lookup resolves it.
    QFont propertyPaneLabelFont() const;
    // The easing button image of a ZLPropertyKeyframeEasingMode; a null image outside -1...6.
    QImage easeIMGForMode(int64_t mode) const;
    // The image of an image accessor given by its name ("tbImportIMG"); a null image for a name
    // that is no image accessor.
    QImage imageForAccessor(const QString& accessor) const;

#define ZLD_DECLARE_COLOR(name, light, dark) QColor name() const;
#define ZLD_DECLARE_IMAGE(name, light, dark) QImage name() const;
    ZLD_THEME_TABLE(ZLD_DECLARE_COLOR, ZLD_DECLARE_IMAGE)
#undef ZLD_DECLARE_COLOR
#undef ZLD_DECLARE_IMAGE

    // The widget palette of an appearance: light or dark window and text colours.
    static QPalette paletteForAppearance(ZLDWindowAppearance appearance);

protected:
    explicit ZLDTheme(bool dark) : m_dark(dark) {}

private:
    bool m_dark;
};
