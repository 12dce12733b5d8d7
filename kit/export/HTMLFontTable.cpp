/*
 * Maps PostScript font names to the three style-sheet values a web page needs to draw text in that
 * font. The data starts as a constant array of plain C strings; the first lookup turns it into a
 * hash of small hashes, and later lookups read that same hash. One function hands out the whole
 * table by reference, the other goes through it to pick a single value and reports a miss as
 * nullopt. Nothing here changes the table after it is built, so callers share one read-only copy.
 * A font is added or changed in the array alone, because the build walks whatever rows are there.
 */
#include "kit/export/HTMLFontTable.h"

namespace {

// One row of the source table. The pointers refer to string literals, which live as long as the
// program, so a row owns nothing and needs no clean-up. The rows below fill the fields by position
// and all four have the same type, so the compiler would accept two values in the wrong order:
// keep name, family, style, weight.
struct FontEntry {
    // Becomes the key of the hash, so it must be unique among the rows. QHash::insert replaces the
    // value of a key it already holds, so of two rows with one name only the later would count.
    const char* postScriptName;
    // Rows can share a family, and some share all three values: "Avenir-Black" and "Avenir-Heavy"
    // both give Avenir, normal, 800. The mapping therefore cannot be turned round to find a
    // PostScript name from the values.
    const char* fontFamily;
    // One of the CSS words "normal", "italic" or "oblique". The slanted word depends on the
    // family: Helvetica's rows use "oblique", those of Helvetica Neue use "italic".
    const char* fontStyle;
    // Text and not a number, because it holds the keyword "normal" as well as "100" to "800". CSS
    // gives "normal" and "400" the same weight, but as strings they differ: "Helvetica" has the
    // first and "Menlo-Regular" the second, so code comparing weights must allow for both.
    const char* fontWeight;
};

// PostScript name, then the CSS family, style and weight the page draws it with.
const FontEntry kFonts[] = {
    {"AppleSDGothicNeo-Bold", "Apple SD Gothic Neo", "normal", "700"},
    {"AppleSDGothicNeo-Light", "Apple SD Gothic Neo", "normal", "200"},
    {"AppleSDGothicNeo-Medium", "Apple SD Gothic Neo", "normal", "500"},
    {"AppleSDGothicNeo-Regular", "Apple SD Gothic Neo", "normal", "400"},
    {"AppleSDGothicNeo-SemiBold", "Apple SD Gothic Neo", "normal", "700"},
    {"AppleSDGothicNeo-Thin", "Apple SD Gothic Neo", "normal", "normal"},
    {"AppleSDGothicNeo-UltraLight", "Apple SD Gothic Neo", "normal", "100"},
    {"ArialHebrew", "Arial Hebrew", "normal", "normal"},
    {"ArialHebrew-Bold", "Arial Hebrew", "normal", "700"},
    {"ArialHebrew-Light", "Arial Hebrew", "normal", "200"},
    {"Avenir-Black", "Avenir", "normal", "800"},
    {"Avenir-BlackOblique", "Avenir", "oblique", "800"},
    {"Avenir-Book", "Avenir", "normal", "300"},
    {"Avenir-BookOblique", "Avenir", "oblique", "300"},
    {"Avenir-Heavy", "Avenir", "normal", "800"},
    {"Avenir-HeavyOblique", "Avenir", "oblique", "800"},
    {"Avenir-Light", "Avenir", "normal", "200"},
    {"Avenir-LightOblique", "Avenir", "oblique", "200"},
    {"Avenir-Medium", "Avenir", "normal", "500"},
    {"Avenir-MediumOblique", "Avenir", "oblique", "500"},
    {"Avenir-Oblique", "Avenir", "oblique", "normal"},
    {"Avenir-Roman", "Avenir", "normal", "normal"},
    {"AvenirNext-Bold", "Avenir Next", "normal", "700"},
    {"AvenirNext-BoldItalic", "Avenir Next", "italic", "700"},
    {"AvenirNext-DemiBold", "Avenir Next", "normal", "600"},
    {"AvenirNext-DemiBoldItalic", "Avenir Next", "italic", "600"},
    {"AvenirNext-Heavy", "Avenir Next", "normal", "800"},
    {"AvenirNext-HeavyItalic", "Avenir Next", "italic", "800"},
    {"AvenirNext-Italic", "Avenir Next", "italic", "normal"},
    {"AvenirNext-Medium", "Avenir Next", "normal", "500"},
    {"AvenirNext-MediumItalic", "Avenir Next", "italic", "500"},
    {"AvenirNext-Regular", "Avenir Next", "normal", "400"},
    {"AvenirNext-UltraLight", "Avenir Next", "normal", "200"},
    {"AvenirNext-UltraLightItalic", "Avenir Next", "italic", "200"},
    {"Copperplate", "Copperplate", "normal", "normal"},
    {"Copperplate-Bold", "Copperplate", "normal", "700"},
    {"Copperplate-Light", "Copperplate", "normal", "200"},
    {"Courier", "Courier", "normal", "normal"},
    {"Courier-Bold", "Courier", "normal", "700"},
    {"Courier-BoldOblique", "Courier", "oblique", "700"},
    {"Courier-Oblique", "Courier", "oblique", "normal"},
    {"CourierNewPS-BoldItalicMT", "Courier New", "italic", "700"},
    {"CourierNewPS-BoldMT", "Courier New", "normal", "700"},
    {"CourierNewPS-ItalicMT", "Courier New", "italic", "normal"},
    {"CourierNewPSMT", "Courier New", "normal", "normal"},
    {"EuphemiaUCAS", "Euphemia UCAS", "normal", "normal"},
    {"EuphemiaUCAS-Bold", "Euphemia UCAS", "normal", "700"},
    {"EuphemiaUCAS-Italic", "Euphemia UCAS", "italic", "normal"},
    {"GeezaPro", "Geeza Pro", "normal", "400"},
    {"GeezaPro-Bold", "Geeza Pro", "normal", "700"},
    {"GujaratiSangamMN", "Gujarati Sangam MN", "normal", "normal"},
    {"GujaratiSangamMN-Bold", "Gujarati Sangam MN", "normal", "700"},
    {"GurmukhiMN", "Gurmukhi MN", "normal", "normal"},
    {"GurmukhiMN-Bold", "Gurmukhi MN", "normal", "700"},
    {"Helvetica", "Helvetica", "normal", "normal"},
    {"Helvetica-Bold", "Helvetica", "normal", "700"},
    {"Helvetica-BoldOblique", "Helvetica", "oblique", "700"},
    {"Helvetica-Light", "Helvetica", "normal", "200"},
    {"Helvetica-LightOblique", "Helvetica", "oblique", "200"},
    {"Helvetica-Oblique", "Helvetica", "oblique", "normal"},
    {"HelveticaNeue", "Helvetica Neue", "normal", "normal"},
    {"HelveticaNeue-Bold", "Helvetica Neue", "normal", "700"},
    {"HelveticaNeue-BoldItalic", "Helvetica Neue", "italic", "700"},
    {"HelveticaNeue-CondensedBlack", "Helvetica Neue", "normal", "800"},
    {"HelveticaNeue-CondensedBold", "Helvetica Neue", "normal", "700"},
    {"HelveticaNeue-Italic", "Helvetica Neue", "italic", "normal"},
    {"HelveticaNeue-Light", "Helvetica Neue", "normal", "200"},
    {"HelveticaNeue-LightItalic", "Helvetica Neue", "italic", "200"},
    {"HelveticaNeue-Medium", "Helvetica Neue", "normal", "500"},
    {"HelveticaNeue-MediumItalic", "Helvetica Neue", "italic", "500"},
    {"HelveticaNeue-Thin", "Helvetica Neue", "normal", "normal"},
    {"HelveticaNeue-ThinItalic", "Helvetica Neue", "italic", "normal"},
    {"HelveticaNeue-UltraLight", "Helvetica Neue", "normal", "100"},
    {"HelveticaNeue-UltraLightItalic", "Helvetica Neue", "italic", "100"},
    {"HiraginoSans-W3", "Hiragino Sans", "normal", "normal"},
    {"HiraginoSans-W6", "Hiragino Sans", "normal", "normal"},
    {"IowanOldStyle-Bold", "Iowan Old Style", "normal", "700"},
    {"IowanOldStyle-BoldItalic", "Iowan Old Style", "italic", "700"},
    {"IowanOldStyle-Italic", "Iowan Old Style", "italic", "normal"},
    {"IowanOldStyle-Roman", "Iowan Old Style", "normal", "normal"},
    {"Kailasa", "Kailasa", "normal", "400"},
    {"Kailasa-Bold", "Kailasa", "normal", "700"},
    {"KannadaSangamMN", "Kannada Sangam MN", "normal", "normal"},
    {"KannadaSangamMN-Bold", "Kannada Sangam MN", "normal", "700"},
    {"KhmerSangamMN", "Khmer Sangam MN", "normal", "normal"},
    {"KohinoorBangla-Light", "Kohinoor Bangla", "normal", "200"},
    {"KohinoorBangla-Regular", "Kohinoor Bangla", "normal", "normal"},
    {"KohinoorBangla-Semibold", "Kohinoor Bangla", "normal", "600"},
    {"KohinoorDevanagari-Light", "Kohinoor Devanagari", "normal", "200"},
    {"KohinoorDevanagari-Regular", "Kohinoor Devanagari", "normal", "400"},
    {"KohinoorDevanagari-Semibold", "Kohinoor Devanagari", "normal", "600"},
    {"KohinoorTelugu-Light", "Kohinoor Telugu", "normal", "200"},
    {"KohinoorTelugu-Medium", "Kohinoor Telugu", "normal", "500"},
    {"KohinoorTelugu-Regular", "Kohinoor Telugu", "normal", "normal"},
    {"LaoSangamMN", "Lao Sangam MN", "normal", "normal"},
    {"MalayalamSangamMN", "Malayalam Sangam MN", "normal", "normal"},
    {"MalayalamSangamMN-Bold", "Malayalam Sangam MN", "normal", "700"},
    {"Menlo-Bold", "Menlo", "normal", "700"},
    {"Menlo-BoldItalic", "Menlo", "italic", "700"},
    {"Menlo-Italic", "Menlo", "italic", "normal"},
    {"Menlo-Regular", "Menlo", "normal", "400"},
    {"OriyaSangamMN", "Oriya Sangam MN", "normal", "normal"},
    {"OriyaSangamMN-Bold", "Oriya Sangam MN", "normal", "700"},
    {"PingFangHK-Light", "PingFang HK", "normal", "200"},
    {"PingFangHK-Medium", "PingFang HK", "normal", "500"},
    {"PingFangHK-Regular", "PingFang HK", "normal", "400"},
    {"PingFangHK-Semibold", "PingFang HK", "normal", "600"},
    {"PingFangHK-Thin", "PingFang HK", "normal", "normal"},
    {"PingFangHK-Ultralight", "PingFang HK", "normal", "normal"},
    {"PingFangSC-Light", "PingFang SC", "normal", "200"},
    {"PingFangSC-Medium", "PingFang SC", "normal", "500"},
    {"PingFangSC-Regular", "PingFang SC", "normal", "400"},
    {"PingFangSC-Semibold", "PingFang SC", "normal", "600"},
    {"PingFangSC-Thin", "PingFang SC", "normal", "normal"},
    {"PingFangSC-Ultralight", "PingFang SC", "normal", "normal"},
    {"PingFangTC-Light", "PingFang TC", "normal", "200"},
    {"PingFangTC-Medium", "PingFang TC", "normal", "500"},
    {"PingFangTC-Regular", "PingFang TC", "normal", "400"},
    {"PingFangTC-Semibold", "PingFang TC", "normal", "600"},
    {"PingFangTC-Thin", "PingFang TC", "normal", "normal"},
    {"PingFangTC-Ultralight", "PingFang TC", "normal", "normal"},
    {"SavoyeLetPlain", "Savoye LET", "normal", "normal"},
    {"SinhalaSangamMN", "Sinhala Sangam MN", "normal", "normal"},
    {"SinhalaSangamMN-Bold", "Sinhala Sangam MN", "normal", "700"},
    {"Symbol", "Symbol", "normal", "normal"},
    {"TamilSangamMN", "Tamil Sangam MN", "normal", "normal"},
    {"TamilSangamMN-Bold", "Tamil Sangam MN", "normal", "700"},
    {"Thonburi", "Thonburi", "normal", "normal"},
    {"Thonburi-Bold", "Thonburi", "normal", "700"},
    {"Thonburi-Light", "Thonburi", "normal", "200"},
    {"TimesNewRomanPS-BoldItalicMT", "Times New Roman", "italic", "700"},
    {"TimesNewRomanPS-BoldMT", "Times New Roman", "normal", "700"},
    {"TimesNewRomanPS-ItalicMT", "Times New Roman", "italic", "normal"},
    {"TimesNewRomanPSMT", "Times New Roman", "normal", "normal"},
    {"Trebuchet-BoldItalic", "Trebuchet MS", "italic", "700"},
    {"TrebuchetMS", "Trebuchet MS", "normal", "normal"},
    {"TrebuchetMS-Bold", "Trebuchet MS", "normal", "700"},
    {"TrebuchetMS-Italic", "Trebuchet MS", "italic", "normal"},
    {"ZapfDingbatsITC", "Zapf Dingbats", "normal", "normal"},
};

} // namespace

// The reference points at a static object, so it stays valid after the call and callers need not
// copy the table. The row for "Courier-Bold", for example, ends up as three pairs: fontFamily
// "Courier", fontStyle "normal" and fontWeight "700".
const QHash<QString, QHash<QString, QString>>& htmlSupportDictionary()
{
    // Built once; a function-local static is initialised safely from any thread.
    static const QHash<QString, QHash<QString, QString>> table = [] {
        QHash<QString, QHash<QString, QString>> fonts;
        // The loop takes its length from the array itself, so there is no count or end marker to
        // keep in step when rows are added.
        for (const FontEntry& entry : kFonts) {
            // The inner keys spelled here are the ones callers must pass to htmlFontValue.
            // Renaming one would still compile, but lookups by the old name would turn into
            // misses. The Latin-1 conversion fits because the rows are plain ASCII; a name outside
            // Latin-1 would need another one.
            fonts.insert(QString::fromLatin1(entry.postScriptName),
                         {{QStringLiteral("fontFamily"), QString::fromLatin1(entry.fontFamily)},
                          {QStringLiteral("fontStyle"), QString::fromLatin1(entry.fontStyle)},
                          {QStringLiteral("fontWeight"), QString::fromLatin1(entry.fontWeight)}});
        }
        return fonts;
    }();
    return table;
}

// Looks up the font first and the key inside its entry second. "Menlo-Bold" with "fontWeight"
// gives "700"; the same font with a key that is not in the entry, such as "fontSize", gives
// nullopt, just as an unknown font does.
std::optional<QString> htmlFontValue(const QString& postScriptName, const QString& key)
{
    const auto& table = htmlSupportDictionary();
    // constFind only searches, so asking for an unknown font adds no empty entry to the shared
    // table.
    const auto font = table.constFind(postScriptName);
    // The end iterator refers to no entry, so this test has to come before the iterator is
    // followed below.
    if (font == table.constEnd())
        return std::nullopt;
    const auto value = font->constFind(key);
    if (value == font->constEnd())
        return std::nullopt;
    // Returns a QString of its own, so the caller holds no iterator or reference into the table.
    // The copy is cheap, since QString shares its characters until one side changes them.
    return *value;
}
