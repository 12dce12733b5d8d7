#pragma once
// Colour helpers of the application: the named system colours, blending toward black or white,
// and the "#rrggbb" text form.
#include "platform/graphics/Color.h"

#include <QColor>
#include <QString>
#include <optional>

class ZLDColor {
public:
    ZLDColor() = delete;

    // The system colours the themes and controls name.
    static QColor white() { return QColor::fromRgbF(1, 1, 1, 1); }
    static QColor black() { return QColor::fromRgbF(0, 0, 0, 1); }
    static QColor clear() { return QColor::fromRgbF(0, 0, 0, 0); }
    static QColor lightGray() { return grey(2.0 / 3.0); }
    static QColor controlColor() { return white(); }
    static QColor controlTextColor() { return QColor::fromRgbF(0, 0, 0, 0.85f); }
    static QColor controlBackgroundColor() { return white(); }
    static QColor keyboardFocusIndicatorColor() { return QColor::fromRgbF(0.0f, 0.404f, 0.957f, 0.5f); }

    // Red = green = blue = g, opaque.
    static QColor grey(double g) { return QColor::fromRgbF(float(g), float(g), float(g), 1.0f); }
    static QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b), 1.0f); }

    // Every component, alpha included, moved `fraction` of the way from `color` to `other`.
    static QColor blended(const QColor& color, double fraction, const QColor& other);
    // Blended toward black (shadow) or white (highlight) by `level`.
    static QColor shadowed(const QColor& color, double level) { return blended(color, level, black()); }
    static QColor highlighted(const QColor& color, double level) { return blended(color, level, white()); }

    // "#rrggbb": each component times 255.99999 (single precision), truncated toward zero.
    static QString hexValue(const platform::Color& color);
    // The same for a widget colour (16 bits per channel); none for an invalid colour.
    static std::optional<QString> hexValue(const QColor& color);
    // One leading "#" dropped, then the leading hexadecimal digits read as one number whose low 24
    // bits give red, green and blue; text without digits gives opaque black.
    static platform::Color colorWithHexValue(const QString& text);
};
