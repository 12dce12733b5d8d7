/*
 * Declares a numeric pane with one component that is also the delegate of its dial. Field edits go
 * through applyDelta and applyValue, dial moves through rotateControlShouldChangeBy, between the
 * start and end calls that open and close a live gesture.
 */
#pragma once
// The rotation pane: the rotation in degrees and the dial. A positive step, typed, stepped,
// scrubbed or dialled, turns the elements clockwise and raises the shown number.
#include "app/inspector/ZLNumericPropertyPane.h"
#include "app/inspector/ZLRotateControl.h"

class ZLPropertyRotateViewController : public ZLNumericPropertyPane, public ZLRotateControlDelegate {
    Q_OBJECT
public:
    explicit ZLPropertyRotateViewController(QWidget* parent = nullptr);

    ZLScrubbyTextField* rotateField() const { return field(0); }
    ZLRotateControl* rotateControl() const { return m_rotateControl; }

    void rotateControlDidStartChanging(ZLRotateControl* control) override;
    void rotateControlDidEndChanging(ZLRotateControl* control) override;
    // `degrees` is a step, not the new angle. False means live recording refused it and no element
    // was changed; true is returned after the elements are updated.
    bool rotateControlShouldChangeBy(ZLRotateControl* control, float degrees) override;
    void elementRotationChanged(const ElementPtr&) override { refreshForElementChange(); }
    void elementsRotationChanged(const std::vector<ElementPtr>&) override { refreshForElementChange(); }

protected:
    std::vector<double> shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const override;
    void applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded) override;
    // In setup mode the number is first brought into one turn: 450 becomes 90 and -90 becomes 270.
    // In animate mode it is written as typed.
    void applyValue(std::size_t component, double units, const Context& context) override;
    GhostKeep ghostKeep() const override { return {false, true, false}; }
    QImage iconImage(const ZLDTheme& theme) const override;
    QColor highlightColor() const override;
    double shownNumber(double value, bool setupMode) const override;
    void showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>& first) override;
    void refreshExtras(const Context& context) override;
    // Until this runs, the constructor's dial has not been given the pane as its delegate.
    void didBind() override { m_rotateControl->setDelegate(this); }

private:
    ZLRotateControl* m_rotateControl;
};
