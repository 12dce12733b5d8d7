#pragma once
// The fixed colours and fonts of the editor, the property panes and the timelines: one colour per
// kind of animated property, the editor's background and outlines, the timeline tick bar's colours
// for its states, and the Helvetica Neue fonts. No instances; every colour is a new value on each
// call, except the canvas pattern, which is made once and kept for the life of the process.
#include "platform/graphics/Color.h"
#include "platform/graphics/Fill.h"
#include "platform/graphics/FontTable.h"

#include <QImage>
#include <cstdint>
#include <memory>
#include <optional>

class ZaltroStyle {
public:
    ZaltroStyle() = delete;

    // --- animated properties
    static platform::Color freeformColor();
    static platform::Color positionColor();
    static platform::Color scaleColor();
    static platform::Color rotationColor();
    static platform::Color opacityColor();
    static platform::Color contentsColor();
    static platform::Color zPositionColor();
    // The colour of a property type (ZLKeyedPropertyType raw value): both scales share one, both
    // positions another; none for z position, Key All and values outside 0...7.
    static std::optional<platform::Color> colorForPropertyType(int64_t propertyType);

    // --- editor
    static platform::Color editorColor();
    // A pattern tiling the "checkerboard" image; the same object on every call.
    static std::shared_ptr<const platform::Fill> canvasPattern();
    static platform::Color canvasInnerBorderColor();
    static platform::Color canvasOuterBorderColor();
    static platform::Color selectionLayerColor();
    static platform::Color selectionLayerBorderColor();
    static platform::Color clearColor();

    // --- panes and header
    static platform::Color headerBackgroundColor();
    static platform::Color headerFontColor();
    static platform::Color propertyPaneBackgroundColor();
    static platform::Color propertyPaneIndividualPaneColor();
    static platform::Color propertyPaneFieldBackgroundColor();
    static platform::Color propertyPaneFieldTextColor();
    static platform::Color unselectedColor();
    static platform::Color darkAppColor();
    static platform::Color setupSelectionColor();

    // --- fonts: none when neither the font nor a substitute for it is installed
    static std::optional<platform::Font> lightFontWithSize(double size);
    static std::optional<platform::Font> thinFontWithSize(double size);
    static std::optional<platform::Font> regularFontWithSize(double size);
    static std::optional<platform::Font> boldFontWithSize(double size);
    static std::optional<platform::Font> propertyLabelFont();
    static std::optional<platform::Font> propertyFieldFont();

    // --- timeline tick bar
    static platform::Color defaultTimelineColor();
    static platform::Color liveRecordColor();
    static platform::Color shouldRecordColor();
    static platform::Color playbackColor();

    // The application's "checkerboard" image: a tile of two light greys in squares of
    // kCheckerSquare pixels, two squares on a side, drawn anew on each call.
    static constexpr int kCheckerSquare = 8;
    static QImage checkerboardImage();
};
