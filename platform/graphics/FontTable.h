#pragma once
// Fonts by PostScript name. A document names its fonts by the PostScript names of the desktop
// platform it was made on; FontTable finds an installed font with that name (through fontconfig) or,
// for the names the text element offers, an installed substitute of similar design and style.
//
// Units: one point is one unit of the canvas (72 units per inch), whatever the resolution of the
// device that is painted on. Measurement and painting both use that unit.
//
// Thread safety: lookups are cached and may run on any thread. A Font is an immutable value; copy it
// freely between threads.
#include <QFont>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QPaintDevice;
class QPainter;

namespace platform {

struct FontFace; // an installed font file and face, as fontconfig reports it

class Font {
public:
    // The PostScript name that was asked for (not the substitute's).
    QString postScriptName() const { return m_requestedName; }
    // The PostScript name of the installed font that is used: the name asked for or its substitute.
    QString resolvedPostScriptName() const;
    double pointSize() const { return m_pointSize; }
    QString family() const;     // family name of the installed font
    QString styleName() const;  // style name of the installed font ("Bold", "Italic", ...)
    QString filePath() const;
    int faceIndex() const;

    // The sizes the font engines set right. Below the smallest they round the size to no pixels:
    // they measure nothing, and each character first searches every installed font for a glyph in
    // vain (a minute for a word). Above the largest their metrics overflow. A font outside them is
    // set at the nearest and scaled, which gives the same shapes and advances, as its outlines are
    // not hinted.
    static constexpr double kSmallestSetSize = 0.5;
    static constexpr double kLargestSetSize = 4096.0;
    // This font at the size it is set in: its own, or the nearest of those sizes.
    Font asSet() const;
    // Its size over the size it is set in (1 within those sizes).
    double setScale() const;

    // Width and height in points of `text` set on one line. The width is the sum of the advances
    // (kerned); the height is the line height: ascent + descent + leading (line gap). Measured at
    // the size the font is set in, and scaled.
    QSizeF measureSingleLine(const QString& text) const;
    // Width and height in points of `text` set line by line (see lines()): the width of its widest
    // line, and a line height per line.
    QSizeF measureLines(const QString& text) const;
    double lineHeight() const; // ascent + descent + leading
    double ascent() const;   // points above the baseline
    double descent() const;  // points below the baseline (positive)
    double leading() const;  // extra line gap in points (never negative)

    // A QFont for painting this font at its own size (asSet() for one the font engines set
    // right, to be scaled by setScale()). QPainter converts a QFont's point size to pixels with its
    // device's logical dpi, so the QFont is sized for `device`: painted on that device (or, without a
    // device, on any device of the application's default dpi, which every QImage has unless told
    // otherwise), one point of this font covers one unit of the painter's coordinates.
    QFont toQFont(const QPaintDevice* device = nullptr) const;

    // Paints `text` on one line with its baseline's left end at `baselineOrigin` (painter units are
    // points), in the painter's current pen colour. Independent of the device's dpi.
    void drawSingleLine(QPainter& painter, const QPointF& baselineOrigin, const QString& text) const;

    // The lines of `text`: it breaks at every line feed, carriage return (a CR LF pair is one
    // break), line separator and paragraph separator. An empty text is one empty line.
    static QStringList lines(const QString& text);

    friend bool operator==(const Font& a, const Font& b)
    {
        return a.m_face == b.m_face && a.m_requestedName == b.m_requestedName && a.m_pointSize == b.m_pointSize;
    }

private:
    friend class FontTable;
    std::shared_ptr<const FontFace> m_face;
    QString m_requestedName;
    double m_pointSize = 0.0;
};

class FontTable {
public:
    // The font of PostScript name `postScriptName` at `pointSize`, or nullopt when neither an installed
    // font with that PostScript name nor the substitute of that name is installed, or when the size
    // is not a finite number greater than 0.
    static std::optional<Font> lookup(const QString& postScriptName, double pointSize);
    // The PostScript name of the installed font that stands in for `postScriptName` when no font of
    // that name is installed; empty when the name has no substitute.
    static QString substituteFor(const QString& postScriptName);
    // True when a font of exactly this PostScript name is installed.
    static bool isInstalled(const QString& postScriptName);
    // Every name of the substitution table, in table order.
    static QStringList substitutedNames();
};

} // namespace platform
