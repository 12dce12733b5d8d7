#include "app/inspector/TextPropertyPane.h"

#include "app/inspector/ZLColorWell.h"
#include "app/inspector/ZLIncrementIntegerTextFieldDelegate.h"
#include "app/inspector/ZLPaneRow.h"
#include "app/inspector/ZLPaneUndoGroups.h"
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/inspector/ZLSharedFieldValue.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSet>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

// The paragraphs of `document` from `position` to `position + added` keep their glyphs from one
// paint to the next. Otherwise each paint of the field (each blink of its insertion point) shapes
// a whole paragraph again: a tenth of a second for a line of a million characters.
void keepGlyphsBetweenPaints(const QTextDocument& document, int position, int added)
{
    for (QTextBlock block = document.findBlock(position); block.isValid() && block.position() <= position + added; block = block.next())
        block.layout()->setCacheEnabled(true);
}

// A text is never set smaller than this: a size of zero or less draws nothing and cannot be
// measured.
constexpr double kMinimumFontSize = 1.0;
// Nor larger than this: the font engines measure a glyph wrongly once its ascent passes 16,384
// pixels, which the tallest of the offered fonts reach at about twice this size, and a text this
// large already outgrows any canvas (a scale makes it larger still).
constexpr double kMaximumFontSize = 10000.0;

double validFontSize(double size) { return std::clamp(size, kMinimumFontSize, kMaximumFontSize); }

// Sizes show as the other number fields do: up to three decimals.
constexpr ZLSharedFieldValue::Format kSizeFormat = ZLSharedFieldValue::Format::floatNumber;

// The size every text of `elements` has, as stored; nothing when they differ.
std::optional<double> sharedFontSize(const TextPropertyPane::TextElements& elements)
{
    std::set<double> sizes;
    for (const auto& element : elements)
        sizes.insert(element->fontSize());
    if (sizes.size() != 1)
        return std::nullopt;
    return *sizes.begin();
}

} // namespace

int64_t TextPropertyPane::alignmentModeForSegment(int segment)
{
    switch (segment) {
    case 0: return int64_t(ZLTextElement::AlignmentMode::left);
    case 2: return int64_t(ZLTextElement::AlignmentMode::right);
    case 3: return int64_t(ZLTextElement::AlignmentMode::justified);
    default: return int64_t(ZLTextElement::AlignmentMode::center);
    }
}

int TextPropertyPane::segmentForAlignmentMode(int64_t mode)
{
    switch (mode) {
    case 1: return 2;
    case 2: return 1;
    case 3: return 3;
    default: return 0;
    }
}

TextPropertyPane::TextPropertyPane(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TextPropertyPane"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    QHBoxLayout* header = ZLPaneRow::makeHeaderRow(this, QStringLiteral("Text"), m_iconButton);
    m_foregroundColorWell = new ZLColorWell(this);
    header->addWidget(m_foregroundColorWell);
    layout->addLayout(header);

    m_textView = new QPlainTextEdit(this);
    m_textView->setFixedHeight(60);
    layout->addWidget(m_textView);
    QTextDocument* const shown = m_textView->document();
    keepGlyphsBetweenPaints(*shown, 0, shown->characterCount());
    connect(shown, &QTextDocument::contentsChange, this,
            [shown](int position, int, int added) { keepGlyphsBetweenPaints(*shown, position, added); });

    auto* fontRow = new QHBoxLayout;
    m_fontsPopUp = new QComboBox(this);
    // Long font names must not widen the pane.
    m_fontsPopUp->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_fontsPopUp->setMinimumContentsLength(8);
    fontRow->addWidget(m_fontsPopUp, 1);
    m_textSizeField = new ZLScrubbyTextField(this);
    m_textSizeField->setObjectName(QStringLiteral("TextSize"));
    m_textSizeField->setFixedWidth(56);
    m_textSizeField->setAlignment(Qt::AlignCenter);
    fontRow->addWidget(m_textSizeField);
    layout->addLayout(fontRow);

    auto* alignmentRow = new QHBoxLayout;
    alignmentRow->setSpacing(2);
    m_alignmentSegmentedControl = new QButtonGroup(this);
    const QStringList titles {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right"), QStringLiteral("Justify")};
    for (int segment = 0; segment < titles.size(); ++segment) {
        auto* button = new QToolButton(this);
        button->setText(titles[segment]);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_alignmentSegmentedControl->addButton(button, segment);
        alignmentRow->addWidget(button);
    }
    layout->addLayout(alignmentRow);

    m_undoGroups = new ZLPaneUndoGroups(this);
    reloadFontsPopUp();
    connect(m_textView, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_refreshing)
            textDidChange();
    });
    connect(m_foregroundColorWell, &ZLColorWell::colorChosen, this, &TextPropertyPane::actionForegroundColorChanged);
    connect(m_fontsPopUp, qOverload<int>(&QComboBox::activated), this, &TextPropertyPane::actionFontsPopupChanged);
    connect(m_alignmentSegmentedControl, &QButtonGroup::idClicked, this, &TextPropertyPane::actionAlignmentModeChanged);
    // A typed size that was not taken (not a number) gives way to the model's values again.
    connect(m_textSizeField, &ZLScrubbyTextField::editingEnded, this, &TextPropertyPane::refreshInterface);
    ZLDThemeManager::sharedManager().registerThemeChangeWatcher(this);
}

TextPropertyPane::~TextPropertyPane()
{
    // The field ends its editing while the widgets are taken down; the pane hears no more of it.
    m_textSizeField->disconnect(this);
    m_textView->disconnect(this);
    m_undoGroups->endScrubGroup();
}

void TextPropertyPane::setDocument(const std::shared_ptr<ZLDocument>& document)
{
    m_document = document;
    m_undoGroups->setUndoManager(document && document->project() ? document->project()->undoManager() : nullptr);
    m_iconButton->setEnabled(false);
    refreshInterface();
    m_registration.attach(this, this, document, ZLPaneModelRegistration::Project | ZLPaneModelRegistration::Selection);
    QPointer<TextPropertyPane> self(this);
    m_textSizeFieldDelegate = ZLIncrementIntegerTextFieldDelegate::takingDecimals(
        [self](const QString&, float delta) {
            if (self)
                self->updateTextSizeWithDelta(delta);
        },
        [self](const QString&, double value) {
            if (self)
                self->updateTextSizeWithValue(value);
        },
        QStringLiteral("TextSize"));
    m_textSizeField->setDelegate(m_textSizeFieldDelegate.get());
    m_textSizeField->setScrubDelegate(this);
}

int TextPropertyPane::selectedAlignmentSegment() const { return m_alignmentSegmentedControl->checkedId(); }

void TextPropertyPane::selectAlignmentSegment(int segment)
{
    m_alignmentSegmentedControl->setExclusive(false);
    for (QAbstractButton* button : m_alignmentSegmentedControl->buttons())
        button->setChecked(m_alignmentSegmentedControl->id(button) == segment);
    m_alignmentSegmentedControl->setExclusive(true);
}

std::optional<TextPropertyPane::TextElements> TextPropertyPane::selectedTextElements() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->selectionManager())
        return std::nullopt;
    TextElements elements;
    for (const std::shared_ptr<ZLElement>& element : doc->selectionManager()->selectedElements()) {
        auto text = std::dynamic_pointer_cast<ZLTextElement>(element);
        if (!text)
            return std::nullopt;
        elements.push_back(text);
    }
    return elements;
}

bool TextPropertyPane::shouldDisplayPropertyPane() const
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->project() || !doc->project()->isSetupMode() || !doc->selectionManager())
        return false;
    const std::optional<TextElements> elements = selectedTextElements();
    return elements && !elements->empty();
}

// ---- showing the values ------------------------------------------------------------------------------

void TextPropertyPane::refreshInterface()
{
    const std::shared_ptr<ZLDocument> doc = document();
    if (!doc || !doc->selectionManager())
        return;
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements)
        return;
    m_refreshing = true;
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme())
        ZLPaneRow::applyTheme(m_iconButton, theme->textIMG());
    refreshAlignment(*elements);
    refreshFonts(*elements);
    refreshColor(*elements);
    refreshString(*elements);
    refreshSize(*elements);
    m_refreshing = false;
}

void TextPropertyPane::refreshAlignment(const TextElements& elements)
{
    std::set<int64_t> modes;
    for (const auto& element : elements)
        modes.insert(int64_t(element->alignmentMode()));
    selectAlignmentSegment(modes.size() == 1 ? segmentForAlignmentMode(*modes.begin()) : -1);
}

void TextPropertyPane::refreshFonts(const TextElements& elements)
{
    const QSignalBlocker blocker(m_fontsPopUp);
    const int mixedIndex = m_fontsPopUp->findText(mixedFontsTitle(), Qt::MatchExactly);
    if (mixedIndex >= 0)
        m_fontsPopUp->removeItem(mixedIndex);
    QSet<QString> fonts;
    for (const auto& element : elements)
        fonts.insert(element->font().normalized(QString::NormalizationForm_C));
    const int fontIndex = fonts.size() == 1 ? m_fontsPopUp->findText(*fonts.begin(), Qt::MatchExactly) : -1;
    if (fonts.size() == 1 && fontIndex >= 0) {
        m_fontsPopUp->setCurrentIndex(fontIndex);
        return;
    }
    m_fontsPopUp->addItem(mixedFontsTitle());
    m_fontsPopUp->setCurrentIndex(m_fontsPopUp->count() - 1);
}

void TextPropertyPane::refreshColor(const TextElements& elements)
{
    std::vector<platform::Color> colors;
    for (const auto& element : elements)
        if (std::find(colors.begin(), colors.end(), element->foregroundColor()) == colors.end())
            colors.push_back(element->foregroundColor());
    m_foregroundColorWell->setColor(colors.size() == 1 ? colors.front().toQColor() : QColor::fromRgbF(0, 0, 0, 0));
}

void TextPropertyPane::refreshString(const TextElements& elements)
{
    QSet<QString> strings;
    QString shown;
    for (const auto& element : elements)
        if (element->string()) {
            strings.insert(element->string()->normalized(QString::NormalizationForm_C));
            shown = *element->string();
        }
    if (strings.size() != 1)
        shown.clear();
    // An equal text is left alone so that typing keeps its insertion point.
    if (m_textView->toPlainText().normalized(QString::NormalizationForm_C) == shown.normalized(QString::NormalizationForm_C))
        return;
    m_textView->setPlainText(shown);
    m_textView->moveCursor(QTextCursor::End);
}

void TextPropertyPane::refreshSize(const TextElements& elements)
{
    // Sizes compare as they are stored (as the pane's other controls compare their values); the
    // field shows the one size, or the mixed-value mark every numeric field shows.
    const std::optional<double> shared = sharedFontSize(elements);
    if (!shared) {
        ZLSharedFieldValue::showMixedIn(*m_textSizeField);
        return;
    }
    ZLSharedFieldValue size(kSizeFormat);
    size.add(*shared);
    size.showIn(*m_textSizeField);
}

void TextPropertyPane::reloadFontsPopUp()
{
    const QSignalBlocker blocker(m_fontsPopUp);
    m_fontsPopUp->clear();
    for (const QString& name : ZLTextElement::supportedFonts()) {
        m_fontsPopUp->addItem(name);
        QFont font(name);
        font.setPointSize(12);
        m_fontsPopUp->setItemData(m_fontsPopUp->count() - 1, font, Qt::FontRole);
    }
}

// ---- edits -------------------------------------------------------------------------------------------

void TextPropertyPane::textDidChange()
{
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements)
        return;
    const QString string = m_textView->toPlainText();
    for (const auto& element : *elements)
        element->setString(string);
}

void TextPropertyPane::actionForegroundColorChanged(const QColor& color)
{
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements || !color.isValid())
        return;
    // Taken once: each write refreshes the well, which shows a mixed colour half-way through.
    const platform::Color chosen = platform::Color::fromQColor(color);
    for (const auto& element : *elements)
        element->setForegroundColor(chosen);
}

void TextPropertyPane::actionFontsPopupChanged(int index)
{
    const std::optional<TextElements> elements = selectedTextElements();
    const QStringList& fonts = ZLTextElement::supportedFonts();
    // The mixed-value item, and any index past the table, names no font.
    if (!elements || index < 0 || index >= fonts.size()) {
        refreshInterface();
        return;
    }
    const QString font = fonts[index];
    for (const auto& element : *elements)
        element->setFont(font);
}

void TextPropertyPane::actionAlignmentModeChanged(int segment)
{
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements)
        return;
    const auto mode = ZLTextElement::AlignmentMode(alignmentModeForSegment(segment));
    for (const auto& element : *elements)
        element->setAlignmentMode(mode);
}

void TextPropertyPane::writeFontSizes(const std::function<double(double)>& newSize)
{
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements)
        return;
    for (const auto& element : *elements)
        element->setFontSize(validFontSize(newSize(element->fontSize())));
}

void TextPropertyPane::scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField*) { m_undoGroups->beginScrubGroup(); }

void TextPropertyPane::scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField*, float delta)
{
    updateTextSizeWithDelta(double(delta));
}

void TextPropertyPane::scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField*) { m_undoGroups->endScrubGroup(); }

void TextPropertyPane::updateTextSizeWithDelta(double delta)
{
    // A step lands on a size the field shows as it is.
    writeFontSizes([delta](double size) { return ZLSharedFieldValue::takenNumber(size + delta, kSizeFormat); });
}

void TextPropertyPane::updateTextSizeWithValue(double value)
{
    // The size the field shows, typed back, keeps the sizes as they are (a scaled canvas may
    // leave more decimals than are shown).
    const std::optional<TextElements> elements = selectedTextElements();
    if (!elements)
        return;
    if (const std::optional<double> shared = sharedFontSize(*elements)) {
        ZLSharedFieldValue shown(kSizeFormat);
        shown.add(*shared);
        if (shown.shows(value))
            return;
    }
    const double taken = ZLSharedFieldValue::takenNumber(value, kSizeFormat);
    writeFontSizes([taken](double) { return taken; });
}

bool TextPropertyPane::groupingScrubbyUndos() const { return m_undoGroups->groupingScrubbyUndos(); }
