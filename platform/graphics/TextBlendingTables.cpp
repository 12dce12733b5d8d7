/*
 * Asks fontconfig for an installed CFF font, loads it at 16 pixels and paints one inked glyph of
 * it into a throwaway image, so that Qt's raster engine blends a glyph once. A lookup that finds
 * nothing hands on an empty file name or glyph 0, and the painting is then skipped silently. The
 * image and font are local; no result is returned.
 */
#include "platform/graphics/TextBlendingTables.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <fontconfig/fontconfig.h>

namespace platform {

namespace {

// The file of one installed font with CFF outlines, empty when there is none.
QString cffFontFile()
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("CFF"));
    FcObjectSet* objects = FcObjectSetBuild(FC_FILE, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    QString file;
    FcChar8* value = nullptr;
    // The string belongs to the font set, so it is copied into `file` before the set is destroyed.
    if (fonts && fonts->nfont > 0 && FcPatternGetString(fonts->fonts[0], FC_FILE, 0, &value) == FcResultMatch && value)
        file = QString::fromUtf8(reinterpret_cast<const char*>(value));
    if (fonts)
        FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return file;
}

// A glyph with ink: the first of a few common characters the font has.
quint32 inkedGlyph(const QRawFont& font)
{
    for (const QString& character : {QStringLiteral("a"), QStringLiteral("H"), QStringLiteral("\u65B0"), QStringLiteral("1")}) {
        const QList<quint32> glyphs = font.glyphIndexesForString(character);
        // Index 0 is the font's missing-glyph entry, so it counts as not found.
        if (!glyphs.isEmpty() && glyphs.first() != 0)
            return glyphs.first();
    }
    return 0;
}

} // namespace

void prepareTextBlendingTables()
{
    const QString file = cffFontFile();
    if (file.isEmpty())
        return;
    const QRawFont font(file, 16.0);
    const quint32 glyph = font.isValid() ? inkedGlyph(font) : 0;
    if (glyph == 0)
        return;
    QGlyphRun run;
    run.setRawFont(font);
    run.setGlyphIndexes({glyph});
    run.setPositions({QPointF(0.0, 0.0)});
    QImage image(24, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    // The baseline at 18 leaves 18 rows above and 6 below for a 16-pixel glyph, keeping its ink
    // inside the image; a glyph clipped away would blend nothing.
    painter.drawGlyphRun(QPointF(2.0, 18.0), run);
}

} // namespace platform
