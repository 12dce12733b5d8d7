/*
 * Supplies the numeric pane with its position parts: two components, whose index picks the axis in
 * every write. Reads return both coordinates together, while a write names one axis. Numbers pass
 * through unscaled, since the fields and the model use the same unit.
 */
#include "app/inspector/ZLPropertyPositionViewController.h"

#include "app/ui/theme/ZLDTheme.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"

ZLPropertyPositionViewController::ZLPropertyPositionViewController(QWidget* parent)
    : ZLNumericPropertyPane(QStringLiteral("ZLPropertyPositionViewController"), QStringLiteral("Position"), parent)
{
    // The order of these calls sets the indexes: X must come first, because positionXField takes
    // field(0) and the apply methods treat 0 as X.
    addComponent(QStringLiteral("X"), QStringLiteral("XPosition"), LiveRecordTimelineTypeXPosition,
                 ZLKeyedPropertyType::XPosition, [](const ZLElementTimelines& t) { return t.xPosition(); });
    addComponent(QStringLiteral("Y"), QStringLiteral("YPosition"), LiveRecordTimelineTypeYPosition,
                 ZLKeyedPropertyType::YPosition, [](const ZLElementTimelines& t) { return t.yPosition(); });
}

std::vector<double> ZLPropertyPositionViewController::shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const
{
    // An element set up at x 100 and moved 20 to the right at the playhead shows 100 in setup mode
    // and 20 in animate mode.
    const QPointF value = setupMode ? element.position() : ZLElementKeyframes::translationAtTimeInMS(element, timeInMS);
    return {value.x(), value.y()};
}

void ZLPropertyPositionViewController::applyDelta(std::size_t component, double units, const Context& context, bool liveRecorded)
{
    // The other axis gets 0 and so does not move: a step of 5 in Y becomes (0, 5).
    const QPointF delta = component == 0 ? QPointF(units, 0) : QPointF(0, units);
    ZLPositionCalculator::updateElementsWithDelta(context.elements, delta, context.setupMode, context.timeInMS, liveRecorded);
}

void ZLPropertyPositionViewController::applyValue(std::size_t component, double units, const Context& context)
{
    // A typed number says nothing about the other axis, so each axis has its own setter instead of
    // a shared point.
    if (component == 0)
        ZLPositionCalculator::setXPosition(units, context.elements, context.setupMode, context.timeInMS, false);
    else
        ZLPositionCalculator::setYPosition(units, context.elements, context.setupMode, context.timeInMS, false);
}

QImage ZLPropertyPositionViewController::iconImage(const ZLDTheme& theme) const { return theme.propPositionIMG(); }

QColor ZLPropertyPositionViewController::highlightColor() const { return ZaltroStyle::positionColor().toQColor(); }

void ZLPropertyPositionViewController::refreshExtras(const Context& context)
{
    // Set on each refresh because the mode can change after the constructor has given the title.
    headerLabel()->setText(context.setupMode ? QStringLiteral("Position") : QStringLiteral("Translation"));
}
