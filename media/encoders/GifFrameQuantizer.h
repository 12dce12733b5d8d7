#pragma once
// Reduces one RGBA frame to a GIF palette of at most 256 colours with libimagequant.
// Pixels with alpha below one half become the palette's one transparent entry; the others are
// taken as opaque. The quantiser runs on the calling thread alone (its internal parallel
// loops are limited to one thread), so several frames can be reduced side by side.
#include <QImage>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::encoders {

struct GifPaletteColor {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct GifPalettedFrame {
    int width = 0;
    int height = 0;
    std::vector<GifPaletteColor> palette;   // 1 to 256 entries
    std::optional<uint8_t> transparentIndex;
    std::vector<uint8_t> indices;           // width × height, row by row
};

// `rgba` must be Format_RGBA8888 (non-premultiplied). Answers none when the quantiser fails.
std::optional<GifPalettedFrame> quantizeGifFrame(const QImage& rgba);

} // namespace platform::encoders
