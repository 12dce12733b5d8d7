/*
 * Keeps the text of an element and passes each change of it on. A setter swaps the new value into
 * its field and gives propertyDidChange a closure holding the old one; from there the project is
 * told, the size is fitted where it depends on the value, the layer is marked and the closure
 * becomes the undo action. Undoing calls the same setter, so it takes the same path and registers
 * the opposite change in turn. Without a project only the field changes. Decoding writes the five
 * fields directly and so bypasses that path.
 */
#include "kit/model/ZLTextElement.h"

#include "kit/document/KeyedCoderExtensions.h"
#include "kit/model/ZLProject.h"
#include "platform/graphics/FontTable.h"
#include "kit/utilities/ZLBlockPool.h"

#include <cmath>
#include <utility>

namespace {

// These names are shared by initWithCoder and encodeWithCoder and are part of the stored format.
// Changing one leaves that value unread in existing archives, which then load with the default.
const QString kStringKey = QStringLiteral("string");
const QString kFontKey = QStringLiteral("font");
const QString kFontSizeKey = QStringLiteral("fontSize");
const QString kForegroundColorKey = QStringLiteral("foregroundColor");
const QString kAlignmentModeKey = QStringLiteral("alignmentMode");

// supportedFonts() hands this list out in the order written here, without sorting, so a new name
// must go in at its place in byte order. The hyphen sorts before letters: "Avenir-Roman" comes
// before "AvenirNext-Bold". Names must stay within Latin-1, as they are converted with fromLatin1.
const char* const kSupportedFonts[] = {
        "AppleSDGothicNeo-Bold", "AppleSDGothicNeo-Light", "AppleSDGothicNeo-Medium", "AppleSDGothicNeo-Regular",
        "AppleSDGothicNeo-SemiBold", "AppleSDGothicNeo-Thin", "AppleSDGothicNeo-UltraLight", "ArialHebrew",
        "ArialHebrew-Bold", "ArialHebrew-Light", "Avenir-Black", "Avenir-BlackOblique", "Avenir-Book",
        "Avenir-BookOblique", "Avenir-Heavy", "Avenir-HeavyOblique", "Avenir-Light", "Avenir-LightOblique",
        "Avenir-Medium", "Avenir-MediumOblique", "Avenir-Oblique", "Avenir-Roman", "AvenirNext-Bold",
        "AvenirNext-BoldItalic", "AvenirNext-DemiBold", "AvenirNext-DemiBoldItalic", "AvenirNext-Heavy",
        "AvenirNext-HeavyItalic", "AvenirNext-Italic", "AvenirNext-Medium", "AvenirNext-MediumItalic",
        "AvenirNext-Regular", "AvenirNext-UltraLight", "AvenirNext-UltraLightItalic", "Copperplate",
        "Copperplate-Bold", "Copperplate-Light", "Courier", "Courier-Bold", "Courier-BoldOblique", "Courier-Oblique",
        "CourierNewPS-BoldItalicMT", "CourierNewPS-BoldMT", "CourierNewPS-ItalicMT", "CourierNewPSMT",
        "EuphemiaUCAS", "EuphemiaUCAS-Bold", "EuphemiaUCAS-Italic", "GeezaPro", "GeezaPro-Bold", "GujaratiSangamMN",
        "GujaratiSangamMN-Bold", "GurmukhiMN", "GurmukhiMN-Bold", "Helvetica", "Helvetica-Bold", "Helvetica-BoldOblique",
        "Helvetica-Light", "Helvetica-LightOblique", "Helvetica-Oblique", "HelveticaNeue", "HelveticaNeue-Bold",
        "HelveticaNeue-BoldItalic", "HelveticaNeue-CondensedBlack", "HelveticaNeue-CondensedBold", "HelveticaNeue-Italic",
        "HelveticaNeue-Light", "HelveticaNeue-LightItalic", "HelveticaNeue-Medium", "HelveticaNeue-MediumItalic",
        "HelveticaNeue-Thin", "HelveticaNeue-ThinItalic", "HelveticaNeue-UltraLight", "HelveticaNeue-UltraLightItalic",
        "HiraginoSans-W3", "HiraginoSans-W6", "IowanOldStyle-Bold", "IowanOldStyle-BoldItalic", "IowanOldStyle-Italic",
        "IowanOldStyle-Roman", "Kailasa", "Kailasa-Bold", "KannadaSangamMN", "KannadaSangamMN-Bold",
        "KhmerSangamMN", "KohinoorBangla-Light", "KohinoorBangla-Regular", "KohinoorBangla-Semibold",
        "KohinoorDevanagari-Light", "KohinoorDevanagari-Regular", "KohinoorDevanagari-Semibold", "KohinoorTelugu-Light",
        "KohinoorTelugu-Medium", "KohinoorTelugu-Regular", "LaoSangamMN", "MalayalamSangamMN", "MalayalamSangamMN-Bold",
        "Menlo-Bold", "Menlo-BoldItalic", "Menlo-Italic", "Menlo-Regular", "OriyaSangamMN", "OriyaSangamMN-Bold",
        "PingFangHK-Light", "PingFangHK-Medium", "PingFangHK-Regular", "PingFangHK-Semibold", "PingFangHK-Thin",
        "PingFangHK-Ultralight", "PingFangSC-Light", "PingFangSC-Medium", "PingFangSC-Regular", "PingFangSC-Semibold",
        "PingFangSC-Thin", "PingFangSC-Ultralight", "PingFangTC-Light", "PingFangTC-Medium", "PingFangTC-Regular",
        "PingFangTC-Semibold", "PingFangTC-Thin", "PingFangTC-Ultralight", "SavoyeLetPlain", "SinhalaSangamMN",
        "SinhalaSangamMN-Bold", "Symbol", "TamilSangamMN", "TamilSangamMN-Bold", "Thonburi", "Thonburi-Bold",
        "Thonburi-Light", "TimesNewRomanPS-BoldItalicMT", "TimesNewRomanPS-BoldMT", "TimesNewRomanPS-ItalicMT",
        "TimesNewRomanPSMT", "Trebuchet-BoldItalic", "TrebuchetMS", "TrebuchetMS-Bold", "TrebuchetMS-Italic",
        "ZapfDingbatsITC",
};

// One NaN or infinite component is enough to fail the whole colour. Finite components outside
// 0...1 pass.
bool isFinite(const platform::Color& color)
{
    return std::isfinite(color.red) && std::isfinite(color.green) && std::isfinite(color.blue) && std::isfinite(color.alpha);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Alignment modes and fonts

std::optional<ZLTextElement::AlignmentMode> ZLTextElement::alignmentModeFromRawValue(int64_t rawValue)
{
    // The test has to come before the cast: the enum has a fixed underlying type, so the cast
    // accepts any integer and would give a mode without an enumerator. 3 gives justified, 4 gives
    // none. A mode added to the enum needs this upper bound raised too.
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return AlignmentMode(rawValue);
}

QString ZLTextElement::caAlignmentMode(AlignmentMode mode)
{
    // Left has no case of its own but falls to the default, so encodeWithCoder writes one of the
    // four known names whatever the field holds. A new mode without a case here would be saved as
    // left.
    switch (mode) {
    case AlignmentMode::right:
        return kCAAlignmentRight;
    case AlignmentMode::center:
        return kCAAlignmentCenter;
    case AlignmentMode::justified:
        return kCAAlignmentJustified;
    default:
        return kCAAlignmentLeft;
    }
}

ZLTextElement::AlignmentMode ZLTextElement::alignmentModeFromCAAlignmentMode(const QString& name)
{
    // The comparison is exact, case included: "Left" matches none of the three names and ends as
    // justified. An unknown name thus gives justified, while an unknown mode in caAlignmentMode
    // gives left.
    if (name == kCAAlignmentLeft)
        return AlignmentMode::left;
    if (name == kCAAlignmentRight)
        return AlignmentMode::right;
    if (name == kCAAlignmentCenter)
        return AlignmentMode::center;
    return AlignmentMode::justified;
}

const QStringList& ZLTextElement::supportedFonts()
{
    // The initialisation of a local static is thread-safe, so simultaneous first calls still build
    // one list, and the returned reference stays valid after the call.
    static const QStringList fonts = [] {
        QStringList list;
        for (const char* name : kSupportedFonts)
            list.append(QString::fromLatin1(name));
        return list;
    }();
    return fonts;
}

// ---------------------------------------------------------------------------------------------
// Making and archiving

std::shared_ptr<ZLTextElement> ZLTextElement::create()
{
    // The lambda builds the element in the block it is given. Being written inside a member, it
    // may use the protected constructor, which std::make_shared could not.
    return initialized(makePooledSharedWith<ZLTextElement>([](void* block) { return new (block) ZLTextElement(); }));
}

std::shared_ptr<ZLTextElement> ZLTextElement::createWithIdentifier(const QString& identifier)
{
    // The identifier is captured by reference, so the lambda must not be kept beyond this call.
    // The constructor is inherited from ZLElement; the text fields take the initial values given
    // in the header.
    return initialized(makePooledSharedWith<ZLTextElement>([&identifier](void* block) { return new (block) ZLTextElement(identifier); }));
}

std::shared_ptr<ZLTextElement> ZLTextElement::createWithCoder(const platform::KeyedDecoder& coder)
{
    return initializedWithCoder(makePooledSharedWith<ZLTextElement>([](void* block) { return new (block) ZLTextElement(); }), coder);
}

void ZLTextElement::initWithCoder(const platform::KeyedDecoder& coder)
{
    // The base part is read first, then the fields are stored without their setters, so reading
    // them posts nothing, registers no undo and does not measure the text. The defaults for font,
    // size, colour and alignment equal the header's initial values.
    ZLElement::initWithCoder(coder);
    m_string = stringForKey(coder, kStringKey);
    m_font = stringForKey(coder, kFontKey, QStringLiteral("Helvetica"));
    m_fontSize = cgFloatForKey(coder, kFontSizeKey, 200.0);
    m_foregroundColor = cgColorForKey(coder, kForegroundColorKey, platform::Color::black());
    // The default name matters: without it a missing key could not be told from an unknown name,
    // which is read as justified.
    m_alignmentMode = alignmentModeFromCAAlignmentMode(stringForKey(coder, kAlignmentModeKey, kCAAlignmentLeft));
}

void ZLTextElement::encodeWithCoder(platform::KeyedEncoder& coder) const
{
    ZLElement::encodeWithCoder(coder);
    encodeWithString(coder, m_string, kStringKey);
    encodeWithString(coder, m_font, kFontKey);
    encodeWithCgFloat(coder, m_fontSize, kFontSizeKey);
    encodeWithCgColor(coder, m_foregroundColor, kForegroundColorKey);
    // Stored by name, so archives do not depend on the numbers of the enum.
    encodeWithString(coder, caAlignmentMode(m_alignmentMode), kAlignmentModeKey);
}

// ---------------------------------------------------------------------------------------------
// Properties. Each assignment stores, then runs the observer; there is no equality test.

void ZLTextElement::setString(std::optional<QString> string)
{
    // The field must hold the new value before propertyDidChange runs, since measuring reads it.
    // Going from "A" to "AB", the field holds "AB" and the closure "A"; undoing calls
    // setString("A"), whose closure then holds "AB".
    std::optional<QString> previous = std::exchange(m_string, std::move(string));
    propertyDidChange(Property::String, [previous](ZLTextElement& self) { self.setString(previous); });
}

void ZLTextElement::setFont(QString font)
{
    QString previous = std::exchange(m_font, std::move(font));
    propertyDidChange(Property::Font, [previous](ZLTextElement& self) { self.setFont(previous); });
}

void ZLTextElement::setFontSize(double fontSize)
{
    // Refused before anything is stored, so there is no post and no undo step either.
    if (!std::isfinite(fontSize))
        return;
    const double previous = std::exchange(m_fontSize, fontSize);
    propertyDidChange(Property::FontSize, [previous](ZLTextElement& self) { self.setFontSize(previous); });
}

void ZLTextElement::setForegroundColor(const platform::Color& color)
{
    if (!isFinite(color))
        return;
    const platform::Color previous = std::exchange(m_foregroundColor, color);
    propertyDidChange(Property::ForegroundColor, [previous](ZLTextElement& self) { self.setForegroundColor(previous); });
}

void ZLTextElement::setAlignmentMode(AlignmentMode mode)
{
    const AlignmentMode previous = std::exchange(m_alignmentMode, mode);
    propertyDidChange(Property::AlignmentMode, [previous](ZLTextElement& self) { self.setAlignmentMode(previous); });
}

void ZLTextElement::propertyDidChange(Property property, std::function<void(ZLTextElement&)> restorePrevious)
{
    // The value is already stored by now. An element set up outside a project keeps its old size
    // until sizeToFitText is called on it.
    const std::shared_ptr<ZLProject> project = this->project();
    if (!project)
        return;
    // The post comes before the measuring: an observer that runs during it sees the new value with
    // the old size.
    switch (property) {
    case Property::String:
        project->postTextElementStringChanged(sharedText());
        break;
    case Property::Font:
        project->postTextElementFontChanged(sharedText());
        break;
    case Property::FontSize:
        project->postTextElementFontSizeChanged(sharedText());
        break;
    case Property::ForegroundColor:
        project->postTextElementForegroundColorChanged(sharedText());
        break;
    case Property::AlignmentMode:
        project->postTextElementAlignmentModeChanged(sharedText());
        break;
    }
    // Colour and alignment do not enter the measurement. An undo passes here as well, so the size
    // is worked out again from the restored value.
    if (property == Property::String || property == Property::Font || property == Property::FontSize)
        sizeToFitText();
    markViewLayerDirty();
    // The closure is given the element instead of capturing it, so it does not keep the element
    // alive. The cast holds because the action is registered on this very object.
    registerUndo([restorePrevious = std::move(restorePrevious)](ZLElement& self) {
        restorePrevious(static_cast<ZLTextElement&>(self));
    });
}

void ZLTextElement::sizeToFitText()
{
    // No string differs from an empty one, which is still measured.
    if (!m_string)
        return;
    const std::optional<platform::Font> font = platform::FontTable::lookup(m_font, m_fontSize);
    if (!font)
        return;
    // Replaces whatever size the element had, so a size set by other means lasts until the next
    // change of string, font or font size within a project.
    setSize(font->measureLines(*m_string));
}
