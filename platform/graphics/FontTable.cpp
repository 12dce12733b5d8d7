/*
 * Finds installed fonts by PostScript name through fontconfig and turns them into sized fonts that
 * measure and paint text. FontTable::lookup asks the face cache, which searches fontconfig once
 * per name, and falls back to the substitution table before it builds a Font around the shared
 * face. Measuring and painting both work at the clamped size from asSet and apply setScale, so the
 * two agree. The face cache is the shared mutable state, and g_mutex guards it.
 */
#include "platform/graphics/FontTable.h"

#include "platform/graphics/FontSubstitutions.h"
#include "platform/graphics/LinePieces.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>

namespace platform {

// Filled in by findInstalledFace and constant afterwards. Fonts compare faces by pointer, so their
// equality relies on the cache giving one object per name.
struct FontFace {
    QString postScriptName;
    QString family;
    QString styleName;
    QString foundry;
    QString file;
    int index = 0;
    QFont baseFont; // family and style set, no size
};

namespace {

QMutex g_mutex;
// Entries are never removed or refreshed, so the first answer for a name, found or not, holds for
// the life of the process.
QHash<QString, std::shared_ptr<const FontFace>> g_faces; // by PostScript name; null = not installed

QString fcString(FcPattern* pattern, const char* object)
{
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value)
        return {};
    return QString::fromUtf8(reinterpret_cast<const char*>(value));
}

int fcInteger(FcPattern* pattern, const char* object)
{
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : 0;
}

// Outline formats that Qt renders best come first; Type 1 copies of the same font come last.
int formatRank(const QString& format)
{
    if (format == QLatin1String("CFF") || format == QLatin1String("TrueType"))
        return 0;
    if (format == QLatin1String("Type 1"))
        return 2;
    return 1;
}

std::shared_ptr<const FontFace> findInstalledFace(const QString& postScriptName)
{
    if (postScriptName.isEmpty())
        return nullptr;
    FcPattern* pattern = FcPatternCreate();
    const QByteArray utf8 = postScriptName.toUtf8();
    FcPatternAddString(pattern, FC_POSTSCRIPT_NAME, reinterpret_cast<const FcChar8*>(utf8.constData()));
    // The listed fonts carry only the properties named here, so each one read below must be in
    // this list. The cast gives the variadic call a null of pointer type to end on.
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FOUNDRY, FC_FILE, FC_INDEX, FC_FONTFORMAT,
                                            FC_POSTSCRIPT_NAME, static_cast<char*>(nullptr));
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::shared_ptr<FontFace> best;
    int bestRank = 1000;
    if (fonts) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            if (fcString(font, FC_POSTSCRIPT_NAME) != postScriptName)
                continue;
            const int rank = formatRank(fcString(font, FC_FONTFORMAT));
            // A lower rank wins and a tie keeps the earlier font: Type 1 (2) gives way to CFF (0),
            // but a later TrueType (0) does not replace that.
            if (best && rank >= bestRank)
                continue;
            auto face = std::make_shared<FontFace>();
            face->postScriptName = postScriptName;
            face->family = fcString(font, FC_FAMILY);
            face->styleName = fcString(font, FC_STYLE);
            face->foundry = fcString(font, FC_FOUNDRY);
            face->file = fcString(font, FC_FILE);
            face->index = fcInteger(font, FC_INDEX);
            best = face;
            bestRank = rank;
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Without a family name there is nothing to build the QFont from, so the font counts as not
    // installed.
    if (!best || best->family.isEmpty())
        return nullptr;
    // The same family is often installed twice (OpenType and Type 1 copies); naming the foundry as
    // "Family [foundry]" makes Qt pick the copy that fontconfig named.
    best->baseFont = QFont(best->foundry.isEmpty() ? best->family
                                                   : QStringLiteral("%1 [%2]").arg(best->family, best->foundry));
    if (!best->styleName.isEmpty())
        best->baseFont.setStyleName(best->styleName);
    // Unhinted outlines give advances that scale linearly with the size, as the platform measures.
    best->baseFont.setHintingPreference(QFont::PreferNoHinting);
    best->baseFont.setKerning(true);
    return best;
}

std::shared_ptr<const FontFace> installedFace(const QString& postScriptName)
{
    // Held through the search, so threads asking for the same new name wait for one result instead
    // of making two faces. The mutex is not recursive: nothing called from here may take it again.
    QMutexLocker lock(&g_mutex);
    const auto it = g_faces.constFind(postScriptName);
    if (it != g_faces.constEnd())
        return it.value();
    std::shared_ptr<const FontFace> face = findInstalledFace(postScriptName);
    // A null face is stored too, which spares a repeated search for a name that is not installed.
    g_faces.insert(postScriptName, face);
    return face;
}

int defaultDpi()
{
    // A QImage made with default settings reports the dpi that QFont uses when no device is given.
    static const int dpi = [] {
        const QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
        return probe.logicalDpiY() > 0 ? probe.logicalDpiY() : 72;
    }();
    return dpi;
}

} // namespace

QString Font::resolvedPostScriptName() const { return m_face ? m_face->postScriptName : QString(); }
QString Font::family() const { return m_face ? m_face->family : QString(); }
QString Font::styleName() const { return m_face ? m_face->styleName : QString(); }
QString Font::filePath() const { return m_face ? m_face->file : QString(); }
int Font::faceIndex() const { return m_face ? m_face->index : 0; }

QFont Font::toQFont(const QPaintDevice* device) const
{
    QFont font = m_face ? m_face->baseFont : QFont();
    const int dpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : defaultDpi();
    // QPainter multiplies the point size by dpi / 72, and this cancels it: 12 at 96 dpi becomes 9,
    // which is painted at 12 pixels.
    font.setPointSizeF(m_pointSize * 72.0 / dpi);
    return font;
}

Font Font::asSet() const
{
    Font set = *this;
    set.m_pointSize = std::clamp(m_pointSize, kSmallestSetSize, kLargestSetSize);
    return set;
}

// Size 0.25 is set at 0.5 with scale 0.5; size 8192 is set at 4096 with scale 2.
double Font::setScale() const { return m_pointSize / asSet().m_pointSize; }

QSizeF Font::measureSingleLine(const QString& text) const
{
    const Font set = asSet();
    return QSizeF(LinePieces::advanceOf(text, set, QFontMetricsF(set.toQFont())) * setScale(), lineHeight());
}

QSizeF Font::measureLines(const QString& text) const
{
    const Font set = asSet();
    const QFontMetricsF metrics(set.toQFont());
    const QStringList all = lines(text);
    double width = 0.0;
    for (const QString& line : all)
        width = std::max(width, LinePieces::advanceOf(line, set, metrics));
    // The lines are measured at the set size, so one scaling at the end is enough; lineHeight is
    // scaled already. Empty text still counts one line height.
    return QSizeF(width * setScale(), lineHeight() * double(all.size()));
}

double Font::lineHeight() const
{
    const QFontMetricsF metrics(asSet().toQFont());
    return (metrics.ascent() + metrics.descent() + std::max(0.0, double(metrics.leading()))) * setScale();
}

QStringList Font::lines(const QString& text)
{
    // Most texts are one line: found by a look at each character, and given back as they are,
    // without a copy.
    const bool breaks = std::any_of(text.begin(), text.end(), [](QChar c) {
        return c == QChar::LineFeed || c == QChar::CarriageReturn || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
    });
    if (!breaks)
        return {text};
    // The CR LF alternative stands first so that the pair is taken as one break: with single
    // characters only, it would give an extra empty line.
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return text.split(lineBreak);
}

double Font::ascent() const { return QFontMetricsF(asSet().toQFont()).ascent() * setScale(); }
double Font::descent() const { return QFontMetricsF(asSet().toQFont()).descent() * setScale(); }
double Font::leading() const { return std::max(0.0, double(QFontMetricsF(asSet().toQFont()).leading())) * setScale(); }

void Font::drawSingleLine(QPainter& painter, const QPointF& baselineOrigin, const QString& text) const
{
    const QFont previous = painter.font();
    if (setScale() == 1.0) {
        painter.setFont(toQFont(painter.device()));
        painter.drawText(baselineOrigin, text);
    } else {
        painter.save();
        // Translating before scaling keeps the baseline origin in unscaled painter units; only the
        // glyphs, drawn at (0, 0), are scaled.
        painter.translate(baselineOrigin);
        painter.scale(setScale(), setScale());
        painter.setFont(asSet().toQFont(painter.device()));
        painter.drawText(QPointF(0.0, 0.0), text);
        painter.restore();
    }
    // The scaled branch already has its font back through restore; the direct branch needs this.
    painter.setFont(previous);
}

std::optional<Font> FontTable::lookup(const QString& postScriptName, double pointSize)
{
    // NaN is not <= 0, so the finiteness test is what rejects it.
    if (!std::isfinite(pointSize) || pointSize <= 0.0)
        return std::nullopt;
    std::shared_ptr<const FontFace> face = installedFace(postScriptName);
    if (!face) {
        // One step only: a substitute that is not installed is not looked up in the table again.
        const QString substitute = substituteFor(postScriptName);
        if (!substitute.isEmpty())
            face = installedFace(substitute);
    }
    if (!face)
        return std::nullopt;
    Font font;
    font.m_face = std::move(face);
    font.m_requestedName = postScriptName;
    font.m_pointSize = pointSize;
    return font;
}

QString FontTable::substituteFor(const QString& postScriptName)
{
    const std::vector<FontSubstitution>& table = fontSubstitutions();
    const QByteArray key = postScriptName.toUtf8();
    // The binary search needs the table sorted in strcmp's byte order. It stops at the first entry
    // not less than the key, which may be another name, hence the equality check below.
    const auto it = std::lower_bound(table.begin(), table.end(), key,
                                     [](const FontSubstitution& entry, const QByteArray& name) {
                                         return std::strcmp(entry.postScriptName, name.constData()) < 0;
                                     });
    if (it == table.end() || key != it->postScriptName)
        return {};
    return QString::fromLatin1(it->substitute);
}

bool FontTable::isInstalled(const QString& postScriptName) { return installedFace(postScriptName) != nullptr; }

QStringList FontTable::substitutedNames()
{
    QStringList names;
    for (const FontSubstitution& entry : fontSubstitutions())
        names.append(QString::fromLatin1(entry.postScriptName));
    return names;
}

} // namespace platform
