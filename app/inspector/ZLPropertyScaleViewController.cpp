/*
 * Edits scale as percent while the model holds factors, so 100 in a field is a factor of 1. The
 * component index picks the axis of a write, 0 for X and 1 for Y. The pane keeps no lock state of
 * its own: everySelectedElementLocked reads it from the elements for the icon and the button, and
 * linkScaleToggled writes it back to them.
 */
#include "app/inspector/ZLPropertyScaleViewController.h"

#include "app/ui/controls/ZLLockButton.h"
#include "app/ui/theme/ZLDTheme.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"

ZLPropertyScaleViewController::ZLPropertyScaleViewController(QWidget* parent)
    : ZLNumericPropertyPane(QStringLiteral("ZLPropertyScaleViewController"), QStringLiteral("Scale"), parent)
    , m_lockScaleButton(new ZLLockButton(this))
{
    // X is added first because xScaleField takes field(0) and the apply methods treat component 0
    // as X.
    addComponent(QStringLiteral("X"), QStringLiteral("XScale"), LiveRecordTimelineTypeXScale, ZLKeyedPropertyType::XScale,
                 [](const ZLElementTimelines& t) { return t.xScale(); });
    addComponent(QStringLiteral("Y"), QStringLiteral("YScale"), LiveRecordTimelineTypeYScale, ZLKeyedPropertyType::YScale,
                 [](const ZLElementTimelines& t) { return t.yScale(); });
    m_lockScaleButton->setToolTip(QStringLiteral("Lock Scales"));
    m_lockScaleButton->setFixedSize(20, 20);
    addExtraControl(m_lockScaleButton);
    connect(m_lockScaleButton, &QAbstractButton::clicked, this, [this] { linkScaleToggled(); });
}

std::vector<double> ZLPropertyScaleViewController::shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const
{
    const QPointF value = setupMode ? element.scale() : ZLElementKeyframes::scaleAtTimeInMS(element, timeInMS);
    return {value.x() * 100.0, value.y() * 100.0};
}

void ZLPropertyScaleViewController::applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded)
{
    // A step of 10 in X becomes (0.1, 0). The lock is not consulted here; the delta names only the
    // edited axis.
    const QPointF delta = component == 0 ? QPointF(units / 100.0, 0) : QPointF(0, units / 100.0);
    ZLScaleCalculator::updateElementsWithDelta(context.elements, delta, context.setupMode, context.timeInMS, liveRecorded);
}

void ZLPropertyScaleViewController::applyValue(std::size_t component, double units, const Context& context)
{
    if (component == 0)
        ZLScaleCalculator::setXScale(units / 100.0, context.elements, context.setupMode, context.timeInMS);
    else
        ZLScaleCalculator::setYScale(units / 100.0, context.elements, context.setupMode, context.timeInMS);
}

// One unlocked element is enough for false. With nothing selected the loop finds no unlocked
// element and the result is true.
bool ZLPropertyScaleViewController::everySelectedElementLocked() const
{
    const Context now = context();
    for (const std::shared_ptr<ZLElement>& element : now.elements) {
        if (!element->scalesLocked())
            return false;
    }
    return true;
}

QImage ZLPropertyScaleViewController::iconImage(const ZLDTheme& theme) const
{
    return everySelectedElementLocked() ? theme.propScaleLockedIMG() : theme.propScaleFreeIMG();
}

QColor ZLPropertyScaleViewController::highlightColor() const { return ZaltroStyle::scaleColor().toQColor(); }

void ZLPropertyScaleViewController::refreshExtras(const Context&) { m_lockScaleButton->setLocked(everySelectedElementLocked()); }

void ZLPropertyScaleViewController::linkScaleToggled()
{
    // Taken once, before the loop, so that a mixed selection ends up uniform: with two elements
    // locked and one free the button shows unlocked, and a click locks all three.
    const bool locked = !m_lockScaleButton->locked();
    for (const std::shared_ptr<ZLElement>& element : context().elements)
        element->setScalesLocked(locked);
    // The listener overrides of this class cover scale changes, not the lock, so the icon and
    // button are refreshed from here.
    refreshInterface();
}
