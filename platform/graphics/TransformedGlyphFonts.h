#pragma once
// Fonts whose glyphs stay rendered from one paint to the next under many turns at once.
//
// A font engine keeps the glyphs it rendered under its last ten transforms only, per size and
// thread: a canvas of lines turned at angles of their own, or scaled at many sizes, had every glyph
// of them rendered again on each paint. Here the glyphs of each transform are drawn with a copy of
// the font that has a font engine of its own, shared by fewer transforms than an engine keeps: the
// same face, size and settings, so the same pixels as the font itself. Glyphs that are not turned
// (moved, scaled) draw with the font itself under its first few scales, as drawText draws them
// (the zooms in use), and with copies under more.
//
// Per thread: a font engine may only be used on the thread that made it, so each thread keeps its
// own copies, and lets them go when it ends.
#include <QRawFont>
#include <cstddef>

class QTransform;

namespace platform {

class TransformedGlyphFonts {
public:
    // The font to draw the glyphs of `font` with from the glyph cache on this thread, under the
    // painter's device transform `device`: `font` itself for the first unturned transforms, else a
    // copy kept for that transform; `font` also where a copy would not draw the same pixels (glyphs
    // about as large as the engine still caches, a font whose engine cannot be copied).
    static QRawFont fontFor(const QRawFont& font, const QTransform& device);

    // How many transforms, and how many font copies, this thread keeps.
    struct Held {
        std::size_t transforms = 0;
        std::size_t copies = 0;
    };
    static Held heldOnThisThread();

    // At most this many transforms share a copy, well within the ten an engine keeps rendered.
    static constexpr int transformsPerCopy = 4;
    // At most this many unturned transforms draw with the font itself, which also draws the text
    // drawText draws (under the transforms of its own).
    static constexpr int unturnedTransformsOfTheFontItself = 6;
    // At most this many transforms are kept per thread; the least recently drawn go first.
    static constexpr std::size_t mostTransforms = 1024;
};

} // namespace platform
