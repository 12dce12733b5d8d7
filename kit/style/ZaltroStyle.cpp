/*
 * Answers requests for colours and fonts from numbers and names written in the code. Colours are
 * plain values, while fonts are looked up at each call and may come back empty, so callers must
 * test them. The colours of animated properties can be had by function or by type number, with the
 * same result. The canvas pattern is built from one drawing of the checkerboard and then shared.
 */
#include "kit/style/ZaltroStyle.h"

#include <QPainter>

namespace {

// Components are fractions of 1, not of 255, and the result is opaque.
platform::Color rgb(double red, double green, double blue) { return {red, green, blue, 1.0}; }
// A grey, in spite of the name: only level 1.0 is white.
platform::Color white(double level) { return {level, level, level, 1.0}; }

// The two greys of the checkerboard: the lighter one at the tile's top-left square.
constexpr QRgb kCheckerLight = 0xFFFFFFFF;
constexpr QRgb kCheckerDark = 0xFFCCCCCC;

} // namespace

platform::Color ZaltroStyle::freeformColor() { return rgb(0.114, 0.627, 0.569); }
platform::Color ZaltroStyle::positionColor() { return rgb(0.988, 0.529, 0.227); }
platform::Color ZaltroStyle::scaleColor() { return rgb(0.42, 0.349, 0.612); }
platform::Color ZaltroStyle::rotationColor() { return rgb(0.0, 0.588, 0.925); }
platform::Color ZaltroStyle::opacityColor() { return rgb(0.557, 0.557, 0.576); }
platform::Color ZaltroStyle::contentsColor() { return rgb(0.169, 0.663, 0.616); }
platform::Color ZaltroStyle::zPositionColor() { return rgb(0.828, 0.38, 0.537); }

std::optional<platform::Color> ZaltroStyle::colorForPropertyType(int64_t propertyType)
{
    // The cases are bare numbers and must be kept in step with the raw values of the enum. 4 and 5
    // share a colour, as do 6 and 7; -1 and 8 give none. No number leads to freeformColor.
    switch (propertyType) {
    case 0:
        return contentsColor();
    case 1:
        return opacityColor();
    case 2:
        return rotationColor();
    case 3:
        return zPositionColor();
    case 4:
    case 5:
        return scaleColor();
    case 6:
    case 7:
        return positionColor();
    default:
        return std::nullopt;
    }
}

platform::Color ZaltroStyle::editorColor() { return rgb(0.302, 0.302, 0.302); }

std::shared_ptr<const platform::Fill> ZaltroStyle::canvasPattern()
{
    // Made on the first call, thread-safely. All callers hold the same object, which is const so
    // that none can change it for the others.
    static const std::shared_ptr<const platform::Fill> pattern =
        std::make_shared<const platform::Fill>(platform::Fill::pattern(checkerboardImage()));
    return pattern;
}

platform::Color ZaltroStyle::canvasInnerBorderColor() { return white(0.333); }
platform::Color ZaltroStyle::canvasOuterBorderColor() { return white(0.667); }
platform::Color ZaltroStyle::selectionLayerColor() { return white(0.5); }
platform::Color ZaltroStyle::selectionLayerBorderColor() { return white(0.333); }
platform::Color ZaltroStyle::clearColor() { return platform::Color::clear(); }

// The float literals keep single-precision rounding when widened: 0.17f becomes about
// 0.1700000018, so writing 0.17 instead would give a value that no longer compares equal.
platform::Color ZaltroStyle::headerBackgroundColor() { return rgb(double(0.17f), double(0.57f), double(0.8f)); }
platform::Color ZaltroStyle::headerFontColor() { return platform::Color::white(); }
platform::Color ZaltroStyle::propertyPaneBackgroundColor() { return platform::Color::white(); }
platform::Color ZaltroStyle::propertyPaneIndividualPaneColor() { return white(0.82); }
platform::Color ZaltroStyle::propertyPaneFieldBackgroundColor() { return rgb(0.7, 0.7, 0.7); }
platform::Color ZaltroStyle::propertyPaneFieldTextColor() { return platform::Color::white(); }
platform::Color ZaltroStyle::unselectedColor() { return rgb(0.9, 0.9, 0.9); }

platform::Color ZaltroStyle::darkAppColor()
{
    // Divided in single precision and then widened, about 0.1647; a division in double would
    // differ in the last digits.
    const double level = double(42.0f / 255.0f);
    return rgb(level, level, level);
}

platform::Color ZaltroStyle::setupSelectionColor() { return rgb(0.0, 154.0 / 255.0, 244.0 / 255.0); }

std::optional<platform::Font> ZaltroStyle::lightFontWithSize(double size)
{
    return platform::FontTable::lookup(QStringLiteral("HelveticaNeue-Light"), size);
}

std::optional<platform::Font> ZaltroStyle::thinFontWithSize(double size)
{
    return platform::FontTable::lookup(QStringLiteral("HelveticaNeue-Thin"), size);
}

std::optional<platform::Font> ZaltroStyle::regularFontWithSize(double size)
{
    // The regular face's PostScript name carries no weight suffix, unlike the other three.
    return platform::FontTable::lookup(QStringLiteral("HelveticaNeue"), size);
}

std::optional<platform::Font> ZaltroStyle::boldFontWithSize(double size)
{
    return platform::FontTable::lookup(QStringLiteral("HelveticaNeue-Bold"), size);
}

std::optional<platform::Font> ZaltroStyle::propertyLabelFont() { return lightFontWithSize(14.0); }
std::optional<platform::Font> ZaltroStyle::propertyFieldFont() { return regularFontWithSize(14.0); }

platform::Color ZaltroStyle::defaultTimelineColor() { return rgb(0.4, 0.4, 0.4); }
platform::Color ZaltroStyle::liveRecordColor() { return rgb(0.84, 0.08, 0.08); }
platform::Color ZaltroStyle::shouldRecordColor() { return rgb(0.992, 0.992, 0.569); }
platform::Color ZaltroStyle::playbackColor() { return rgb(0.114, 0.616, 0.953); }

QImage ZaltroStyle::checkerboardImage()
{
    // Two squares of 8 make a tile of 16 pixels, the smallest that repeats without breaking the
    // alternation at its edges.
    const int side = 2 * kCheckerSquare;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // This overload writes the raw pixel value. That suits the premultiplied format because the
    // colour is opaque, so its premultiplied form is the same.
    image.fill(kCheckerLight);
    QPainter painter(&image);
    // With a pen, drawRect would also outline each square and reach a pixel into its neighbours.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kCheckerDark));
    // The dark squares are the top right, x 8 to 15 and y 0 to 7, and the bottom left; the other
    // two keep the light fill.
    painter.drawRect(kCheckerSquare, 0, kCheckerSquare, kCheckerSquare);
    painter.drawRect(0, kCheckerSquare, kCheckerSquare, kCheckerSquare);
    return image;
}
