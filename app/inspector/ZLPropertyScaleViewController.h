#pragma once
// The scale pane: x and y in percent, and the button that locks every selected element's x : y
// ratio.
#include "app/inspector/ZLNumericPropertyPane.h"

class ZLLockButton;

class ZLPropertyScaleViewController : public ZLNumericPropertyPane {
    Q_OBJECT
public:
    explicit ZLPropertyScaleViewController(QWidget* parent = nullptr);

    ZLScrubbyTextField* xScaleField() const { return field(0); }
    ZLScrubbyTextField* yScaleField() const { return field(1); }
    ZLLockButton* lockScaleButton() const { return m_lockScaleButton; }

    // The lock button's action: every selected element takes the opposite of the shown state.
    void linkScaleToggled();
    void elementScaleChanged(const ElementPtr&) override { refreshForElementChange(); }
    void elementsScaleChanged(const std::vector<ElementPtr>&) override { refreshForElementChange(); }

protected:
    std::vector<double> shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const override;
    void applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded) override;
    void applyValue(std::size_t component, double units, const Context& context) override;
    GhostKeep ghostKeep() const override { return {false, false, true}; }
    QImage iconImage(const ZLDTheme& theme) const override;
    QColor highlightColor() const override;
    void refreshExtras(const Context& context) override;
    // A scale that is not 0 never reads 0: typed back, it would collapse the element.
    ZLSharedFieldValue::Format fieldFormat() const override { return ZLSharedFieldValue::Format::nonZeroFloatNumber; }

private:
    bool everySelectedElementLocked() const;

    ZLLockButton* m_lockScaleButton;
};
