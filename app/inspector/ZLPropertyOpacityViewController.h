/*
 * Declares a numeric pane with a single component that is also the delegate of its own slider. The
 * field writes through the applyDelta and applyValue overrides, the slider through opacityChanged,
 * with the start and end of a slide opening and closing a live gesture.
 */
#pragma once
// The opacity pane: the opacity in percent and a slider over 0...1.
#include "app/inspector/ZLEventSlider.h"
#include "app/inspector/ZLNumericPropertyPane.h"

class ZLPropertyOpacityViewController : public ZLNumericPropertyPane, public ZLEventSliderDelegate {
    Q_OBJECT
public:
    explicit ZLPropertyOpacityViewController(QWidget* parent = nullptr);

    ZLScrubbyTextField* opacityField() const { return field(0); }
    ZLEventSlider* opacitySlider() const { return m_opacitySlider; }

    // The slider's action: its value becomes every selected element's opacity.
    void opacityChanged();
    void sliderDidStartSliding(ZLEventSlider* slider) override;
    void sliderDidEndSliding(ZLEventSlider* slider) override;
    void elementOpacityChanged(const ElementPtr&) override { refreshForElementChange(); }

protected:
    std::vector<double> shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const override;
    void applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded) override;
    void applyValue(std::size_t component, double units, const Context& context) override;
    // All three flags stay off, whereas the position, rotation and scale panes each raise one.
    GhostKeep ghostKeep() const override { return {false, false, false}; }
    QImage iconImage(const ZLDTheme& theme) const override;
    QColor highlightColor() const override;
    double shownNumber(double value, bool setupMode) const override;
    void showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>& first) override;
    // The constructor connects only the slider's action; the start and end of a slide reach the
    // pane once it has been bound.
    void didBind() override { m_opacitySlider->setEventDelegate(this); }

private:
    ZLEventSlider* m_opacitySlider;
};
