#pragma once
// An element that shows a string in a named font, at a point size, in a colour, with an
// alignment. With a project, every assignment of the five properties is posted and undoable,
// and a change of the string, font or size makes the element exactly as large as its text.
#include "kit/model/ZLElement.h"

#include <QStringList>
#include <optional>

// The text-layer alignment names.
inline const QString kCAAlignmentLeft = QStringLiteral("left");
inline const QString kCAAlignmentRight = QStringLiteral("right");
inline const QString kCAAlignmentCenter = QStringLiteral("center");
inline const QString kCAAlignmentJustified = QStringLiteral("justified");

class ZLTextElement : public ZLElement {
public:
    ZLType elementType() const final { return ZLType::text; }
    enum class AlignmentMode : int64_t { left = 0, right = 1, center = 2, justified = 3 };
    // 0...3; none for any other integer.
    static std::optional<AlignmentMode> alignmentModeFromRawValue(int64_t rawValue);
    // The text-layer name; values outside 1...3 give kCAAlignmentLeft.
    static QString caAlignmentMode(AlignmentMode mode);
    // Left, right and center by name; every other string gives justified.
    static AlignmentMode alignmentModeFromCAAlignmentMode(const QString& name);

    // The PostScript names of the fonts offered for text, in byte order; built once.
    static const QStringList& supportedFonts();

    static std::shared_ptr<ZLTextElement> create();
    // A new element with `identifier` (one read from a record), none drawn for it first.
    static std::shared_ptr<ZLTextElement> createWithIdentifier(const QString& identifier);
    // Reads the five properties (defaults for missing keys), stored directly.
    static std::shared_ptr<ZLTextElement> createWithCoder(const platform::KeyedDecoder& coder);

    const std::optional<QString>& string() const { return m_string; }
    // Setters take their value by copy: assigning an element its own value is allowed.
    void setString(std::optional<QString> string);
    const QString& font() const { return m_font; }
    void setFont(QString font);
    double fontSize() const { return m_fontSize; }
    // A size that is not finite is refused.
    void setFontSize(double fontSize);
    platform::Color foregroundColor() const { return m_foregroundColor; }
    // A colour with a component that is not finite is refused.
    void setForegroundColor(const platform::Color& color);
    AlignmentMode alignmentMode() const { return m_alignmentMode; }
    void setAlignmentMode(AlignmentMode mode);

    // Sets the element size to the single-line size of the string in the font; nothing when
    // there is no string or the font cannot be found.
    void sizeToFitText();

    void encodeWithCoder(platform::KeyedEncoder& coder) const override;

protected:
    ZLTextElement() = default;
    using ZLElement::ZLElement;
    void initWithCoder(const platform::KeyedDecoder& coder) override;

private:
    enum class Property { String, Font, FontSize, ForegroundColor, AlignmentMode };
    // Runs after every assignment: posts, measures, marks the layer dirty and registers
    // `restorePrevious` as the undo action. Nothing without a project.
    void propertyDidChange(Property property, std::function<void(ZLTextElement&)> restorePrevious);
    std::shared_ptr<ZLTextElement> sharedText() { return std::static_pointer_cast<ZLTextElement>(shared_from_this()); }

    std::optional<QString> m_string;
    QString m_font = QStringLiteral("Helvetica");
    double m_fontSize = 200.0;
    platform::Color m_foregroundColor = platform::Color::black();
    AlignmentMode m_alignmentMode = AlignmentMode::left;
};
