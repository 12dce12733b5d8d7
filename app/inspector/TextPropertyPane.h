#pragma once
// The text elements' string, font, size, colour and alignment, edited for every selected text
// element at once. Shown in setup mode while the selection holds text elements and nothing
// else. Each control shows the value all selected text elements share, or its mixed-value mark
// ("---" in the fonts menu, no segment, the clear colour, empty text).
#include "app/inspector/ZLPaneModelObserver.h"
#include "app/inspector/ZLPropertyPane.h"
#include "app/inspector/ZLScrubbyTextFieldDelegate.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QButtonGroup;
class QComboBox;
class ZLPropertyIconButton;
class QPlainTextEdit;
class ZLColorWell;
class ZLIncrementIntegerTextFieldDelegate;
class ZLPaneUndoGroups;
class ZLScrubbyTextField;
class ZLDocument;
class ZLTextElement;

class TextPropertyPane : public QWidget,
                         public ZLPropertyPane,
                         public ZLPaneModelObserver,
                         public ZLScrubbyTextFieldDelegate,
                         public ZLDThemeWatcher {
    Q_OBJECT
public:
    using TextElements = std::vector<std::shared_ptr<ZLTextElement>>;

    // The title of the fonts menu's mixed-value item.
    static QString mixedFontsTitle() { return QStringLiteral("---"); }
    // The alignment mode a segment writes (left, center, right, justified), and the segment
    // that shows a mode.
    static int64_t alignmentModeForSegment(int segment);
    static int segmentForAlignmentMode(int64_t mode);

    explicit TextPropertyPane(QWidget* parent = nullptr);
    ~TextPropertyPane() override;

    std::shared_ptr<ZLDocument> document() const { return m_document.lock(); }
    void setDocument(const std::shared_ptr<ZLDocument>& document);

    ZLScrubbyTextField* textSizeField() const { return m_textSizeField; }
    ZLColorWell* foregroundColorWell() const { return m_foregroundColorWell; }
    QComboBox* fontsPopUp() const { return m_fontsPopUp; }
    QPlainTextEdit* textView() const { return m_textView; }
    // The selected segment, -1 for none.
    int selectedAlignmentSegment() const;
    void selectAlignmentSegment(int segment);

    // The user's actions.
    void textDidChange();
    void actionForegroundColorChanged(const QColor& color);
    void actionFontsPopupChanged(int index);
    void actionAlignmentModeChanged(int segment);
    void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field) override;
    void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta) override;
    void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField* field) override;
    // Sizes never go below one point.
    void updateTextSizeWithDelta(double delta);
    void updateTextSizeWithValue(double value);
    bool groupingScrubbyUndos() const;

    bool shouldDisplayPropertyPane() const override;
    QWidget* view() override { return this; }

    void textElementChanged() override { refreshInterface(); }
    void selectionChanged() override { refreshInterface(); }
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }

    // The selected elements as text elements; none when a selected element is not one.
    std::optional<TextElements> selectedTextElements() const;
    void refreshInterface();

private:
    void reloadFontsPopUp();
    void refreshAlignment(const TextElements& elements);
    void refreshFonts(const TextElements& elements);
    void refreshColor(const TextElements& elements);
    void refreshString(const TextElements& elements);
    void refreshSize(const TextElements& elements);
    void writeFontSizes(const std::function<double(double)>& newSize);

    ZLPropertyIconButton* m_iconButton = nullptr;
    ZLScrubbyTextField* m_textSizeField = nullptr;
    std::unique_ptr<ZLIncrementIntegerTextFieldDelegate> m_textSizeFieldDelegate;
    ZLColorWell* m_foregroundColorWell = nullptr;
    QComboBox* m_fontsPopUp = nullptr;
    QPlainTextEdit* m_textView = nullptr;
    QButtonGroup* m_alignmentSegmentedControl = nullptr;
    std::weak_ptr<ZLDocument> m_document;
    ZLPaneModelRegistration m_registration;
    // The scrub's undo group.
    ZLPaneUndoGroups* m_undoGroups = nullptr;
    bool m_refreshing = false;
};
