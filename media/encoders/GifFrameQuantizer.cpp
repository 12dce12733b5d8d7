/*
 * Turns an RGBA image into a palette, one index per pixel and at most one transparent index. The
 * pixels are copied tightly packed, their alpha is snapped to 0 or 255, libimagequant chooses the
 * colours and maps the pixels, and leftover transparent entries are folded into one. A failing
 * step ends the call with no frame. Calls share nothing but the OpenMP function pointer.
 */
#include "media/encoders/GifFrameQuantizer.h"

#include <dlfcn.h>
#include <libimagequant.h>

#include <memory>
#include <mutex>

namespace platform::encoders {

namespace {

// libimagequant parallelises with OpenMP, whose idle workers spin. Quantising with one thread
// per frame keeps the writers from flooding the machine; the setting is per calling thread.
// OpenMP is reached through the symbol table because only libimagequant links it.
void limitQuantizerToCallingThread()
{
    using SetThreads = void (*)(int);
    static SetThreads setThreads = nullptr;
    static std::once_flag lookedUp;
    // The lookup runs once, but the limit below is set on each call because it belongs to the
    // calling thread. The pointer stays null when no loaded library exports the symbol.
    std::call_once(lookedUp, [] { setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")); });
    if (setThreads)
        setThreads(1);
}

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// GIF has one-bit transparency: mostly transparent pixels become one fully transparent
// colour, the rest become opaque.
void snapAlpha(std::vector<uint8_t>& pixels)
{
    for (size_t i = 0; i + 3 < pixels.size(); i += 4) {
        // Alpha 127 clears all four bytes, so colours hidden under transparent pixels take no
        // palette entries; alpha 128 becomes 255.
        if (pixels[i + 3] < 128) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = pixels[i + 3] = 0;
        } else {
            pixels[i + 3] = 255;
        }
    }
}

// Copies row by row because a QImage scan line may be longer than width × 4 bytes. The copy also
// lets snapAlpha change pixels without touching the caller's image.
std::vector<uint8_t> packedPixels(const QImage& rgba)
{
    const size_t rowBytes = size_t(rgba.width()) * 4;
    std::vector<uint8_t> pixels(rowBytes * size_t(rgba.height()));
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), rowBytes, pixels.begin() + ptrdiff_t(rowBytes * size_t(y)));
    return pixels;
}

// Every palette entry that is mostly transparent maps to the first such entry.
void mergeTransparentEntries(const liq_palette& palette, GifPalettedFrame& frame)
{
    // With entries 0 and 3 transparent, remap[3] is 0, so pixels of index 3 become 0. Entry 3
    // stays in the palette unused, which keeps the other indices valid. The caller has checked
    // that count fits this table.
    std::array<uint8_t, 256> remap{};
    for (unsigned i = 0; i < palette.count; ++i) {
        remap[i] = uint8_t(i);
        if (palette.entries[i].a < 128) {
            if (!frame.transparentIndex)
                frame.transparentIndex = uint8_t(i);
            remap[i] = *frame.transparentIndex;
        }
    }
    if (frame.transparentIndex) {
        for (uint8_t& index : frame.indices)
            index = remap[index];
    }
}

} // namespace

std::optional<GifPalettedFrame> quantizeGifFrame(const QImage& rgba)
{
    if (rgba.isNull() || rgba.format() != QImage::Format_RGBA8888)
        return std::nullopt;
    limitQuantizerToCallingThread();

    // libimagequant reads this buffer in place, so it must outlive `image`; being declared first,
    // it is destroyed last.
    std::vector<uint8_t> pixels = packedPixels(rgba);
    snapAlpha(pixels);

    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), 256) != LIQ_OK)
        return std::nullopt;
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attr.get(), pixels.data(), rgba.width(), rgba.height(), 0));
    if (!image)
        return std::nullopt;
    liq_result* rawResult = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &rawResult) != LIQ_OK || !rawResult)
        return std::nullopt;
    std::unique_ptr<liq_result, ResultDeleter> result(rawResult);
    liq_set_dithering_level(result.get(), 1.0f);

    GifPalettedFrame frame;
    frame.width = rgba.width();
    frame.height = rgba.height();
    frame.indices.resize(size_t(frame.width) * size_t(frame.height));
    if (liq_write_remapped_image(result.get(), image.get(), frame.indices.data(), frame.indices.size()) != LIQ_OK)
        return std::nullopt;
    // Read after remapping, because libimagequant may still refine the palette while it remaps.
    // The palette belongs to `result`, so its colours are copied out.
    const liq_palette* palette = liq_get_palette(result.get());
    if (!palette || palette->count == 0 || palette->count > 256)
        return std::nullopt;
    for (unsigned i = 0; i < palette->count; ++i)
        frame.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    mergeTransparentEntries(*palette, frame);
    return frame;
}

} // namespace platform::encoders
