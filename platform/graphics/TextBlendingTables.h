#pragma once
// Tables Qt's raster engine makes the first time it blends text, made once on the main thread.

namespace platform {

// Qt 6.4 builds its gamma table for blending anti-aliased glyphs (those of CFF fonts, and
// subpixel glyphs) the first time any thread blends such a glyph, and keeps it in the
// application object without a lock: two threads blending their first such glyph at once both
// build one and one of the two is never freed. Blends one glyph of an installed CFF font into a
// small image here, so that the table exists before any other thread draws text. Call on the
// main thread right after the QGuiApplication is made, before threads start drawing. Does
// nothing when no CFF font is installed (then no glyph blends with the table).
void prepareTextBlendingTables();

} // namespace platform
