/*
 * Edits one opacity through two controls with different units: the field counts percent, while the
 * slider and ZLOpacityCalculator use the fraction. Field edits arrive at applyDelta and
 * applyValue, slider moves at opacityChanged, and both paths end in the calculator. Values come
 * back through shownValues and showValues, which turn the fraction into percent for the field and
 * back again for the slider.
 */
#include "app/inspector/ZLPropertyOpacityViewController.h"

#include "app/ui/theme/ZLDTheme.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"

ZLPropertyOpacityViewController::ZLPropertyOpacityViewController(QWidget* parent)
    : ZLNumericPropertyPane(QStringLiteral("ZLPropertyOpacityViewController"), QStringLiteral("Opacity"), parent)
    , m_opacitySlider(new ZLEventSlider(this))
{
    addComponent(QString(), QStringLiteral("Opacity"), LiveRecordTimelineTypeOpacity, ZLKeyedPropertyType::Opacity,
                 [](const ZLElementTimelines& t) { return t.opacity(); });
    m_opacitySlider->setToolTip(QStringLiteral("Opacity"));
    addExtraControl(m_opacitySlider);
    connect(m_opacitySlider, &ZLEventSlider::action, this, [this] { opacityChanged(); });
}

std::vector<double> ZLPropertyOpacityViewController::shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const
{
    const double opacity = setupMode ? element.opacity() : ZLElementKeyframes::opacityAtTimeInMS(element, timeInMS);
    return {opacity * 100.0};
}

void ZLPropertyOpacityViewController::applyDelta(std::size_t, double units, const Context& context, bool liveRecorded)
{
    // A step of 5 in the field reaches the calculator as 0.05.
    ZLOpacityCalculator::updateElementsWithDelta(context.elements, units / 100.0, context.setupMode, context.timeInMS, liveRecorded);
}

void ZLPropertyOpacityViewController::applyValue(std::size_t, double units, const Context& context)
{
    // The final false marks a typed number as not live recorded; opacityChanged passes recording()
    // in the same place.
    ZLOpacityCalculator::updateElementsWithValue(context.elements, units / 100.0, context.setupMode, context.timeInMS, false);
}

QImage ZLPropertyOpacityViewController::iconImage(const ZLDTheme& theme) const { return theme.propOpacityIMG(); }

QColor ZLPropertyOpacityViewController::highlightColor() const { return ZaltroStyle::opacityColor().toQColor(); }

double ZLPropertyOpacityViewController::shownNumber(double value, bool) const
{
    // The opacity in single precision, times 100.
    return float(value / 100.0) * 100.0f;
}

void ZLPropertyOpacityViewController::showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>& first)
{
    ZLNumericPropertyPane::showValues(shown, first);
    // A shared 40 puts the slider at 0.4. When the selected elements differ there is no single
    // value to show, so the slider rests at 1.0.
    m_opacitySlider->setDoubleValue(shown[0].shared() ? float(first[0] / 100.0) : 1.0);
}

void ZLPropertyOpacityViewController::sliderDidStartSliding(ZLEventSlider*) { beginLiveGesture(LiveRecordTimelineTypeOpacity); }

void ZLPropertyOpacityViewController::sliderDidEndSliding(ZLEventSlider*) { endLiveGesture(); }

void ZLPropertyOpacityViewController::opacityChanged()
{
    // A refusal skips only the write; the refresh below runs in either case.
    if (!refusedByLiveRecording(LiveRecordTimelineTypeOpacity)) {
        const Context now = context();
        // The slider's value is already a fraction, so it is not divided by 100 as in applyValue.
        ZLOpacityCalculator::updateElementsWithValue(now.elements, m_opacitySlider->doubleValue(), now.setupMode,
                                                     now.timeInMS, recording());
    }
    refreshInterface();
}
