#pragma once
// The anchor point pane: x and y in unit coordinates of the element's size, shown in setup mode
// while something is selected. Edits write the base anchor point directly (the element stays put
// on the canvas): a scrub step is 0.1 per drag event, an arrow step 0.01 (0.1 with Shift), a
// typed value replaces the component. The round button stays disabled.
#include "app/inspector/ZLPropertyIconButton.h"
#include "app/inspector/ZLPropertyPaneView.h"
#include "app/inspector/ZLScrubbyTextField.h"
#include "app/inspector/ZLSelectionChangeRefresh.h"
#include "app/inspector/ZLSharedFieldValue.h"

#include <QWidget>
#include <functional>

class ZLDocument;
class ZLInspectorWindow;

class ZLDPropertyAnchorPointViewController : public ZLPropertyPaneView,
                                             public ZLTextFieldDelegate,
                                             public ZLScrubbyTextFieldDelegate,
                                             public ZLPropertyIconButtonDataSource,
                                             public ZLChangeListener,
                                             public ZLElementSelectionManagerListener {
    Q_OBJECT
public:
    explicit ZLDPropertyAnchorPointViewController(QWidget* parent = nullptr);
    void setWc(ZLInspectorWindow* wc);

    bool shouldDisplayPropertyPane() const override;

    void refreshInterface();
    void iconButtonPressed();

    ZLScrubbyTextField* anchorXField() const { return m_anchorXField; }
    ZLScrubbyTextField* anchorYField() const { return m_anchorYField; }
    ZLPropertyIconButton* iconButton() const { return m_iconButton; }
    // How many refreshes changes of anchor points have made.
    uint64_t anchorChangeRefreshes() const { return m_anchorChangeRefresh.refreshes(); }

    // The step of an editing command: ±0.01 for Up and Down, ±0.1 with Shift, 0 otherwise.
    static double stepForCommand(ZLTextCommand command);

    // --- ZLTextFieldDelegate
    bool controlTextViewDoCommandBySelector(QLineEdit* control, ZLTextCommand command) override;
    bool controlTextShouldEndEditing(QLineEdit* control) override;
    // --- ZLScrubbyTextFieldDelegate
    void scrubbyTextFieldDidStartScrubbing(ZLScrubbyTextField* field) override;
    void scrubbyTextFieldDidScrubWithDelta(ZLScrubbyTextField* field, float delta) override;
    void scrubbyTextFieldDidEndScrubbing(ZLScrubbyTextField* field) override;
    // --- model
    void elementAnchorPointChanged(const ElementPtr&) override;
    void elementSelectionManagerDidSelectElement(ZLElementSelectionManager&, const ElementPtr&) override { refreshInterface(); }
    void elementSelectionManagerDidDeselectElement(ZLElementSelectionManager&, const ElementPtr&) override { refreshInterface(); }
    void elementSelectionManagerDidChangeSelection(ZLElementSelectionManager&, const std::vector<ZLElementSelectionChange>&) override
    {
        refreshInterface();
    }
    void receiveThemeChangeNotification(const platform::Notification&) override { refreshInterface(); }
    bool propertyIconButtonIsInstantKeyframe(ZLPropertyIconButton*) override { return false; }

private:
    // Changes the x (x field) or y (y field) component of every selected element's anchor point.
    void changeAnchorPoints(const QLineEdit* field, const std::function<double(double)>& change);
    // What the field (x or y) shows for the selected elements.
    ZLSharedFieldValue sharedAnchor(const QLineEdit* field) const;
    static double steppedAnchor(double value, double step);

    ZLScrubbyTextField* m_anchorXField;
    ZLScrubbyTextField* m_anchorYField;
    ZLPropertyIconButton* m_iconButton;
    ZLSelectionChangeRefresh m_anchorChangeRefresh{this, [this] { refreshInterface(); }};
};
