#include "app/inspector/ZLPropertyRotateViewController.h"

#include "app/ui/theme/ZLDTheme.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLPropertyCalculators.h"
#include "kit/style/ZaltroStyle.h"
#include "kit/timelines/ZLElementTimelines.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kPi = std::numbers::pi;
// How far from a whole turn a number may lie and still read 360 in the field: more than half its
// last decimal, so that no number the decimals round to 360 is missed.
constexpr double kNearWholeTurn = 1.0 / 1000.0;
static_assert(ZLSharedFieldValue::kShownDecimals == 3);
}

ZLPropertyRotateViewController::ZLPropertyRotateViewController(QWidget* parent)
    : ZLNumericPropertyPane(QStringLiteral("ZLPropertyRotateViewController"), QStringLiteral("Rotation"), parent)
    , m_rotateControl(new ZLRotateControl(this))
{
    addComponent(QString(), QStringLiteral("ZRotation"), LiveRecordTimelineTypeZRotation, ZLKeyedPropertyType::Rotation,
                 [](const ZLElementTimelines& t) { return t.zRotation(); });
    m_rotateControl->setToolTip(QStringLiteral("Rotate"));
    m_rotateControl->setFixedSize(44, 44);
    addExtraControl(m_rotateControl);
}

std::vector<double> ZLPropertyRotateViewController::shownValues(const ZLElement& element, bool setupMode, int32_t timeInMS) const
{
    const double radians = setupMode ? element.zRotation() : ZLElementKeyframes::zRotationAtTimeInMS(element, timeInMS);
    return {180.0 * radians / kPi};
}

void ZLPropertyRotateViewController::applyDelta(std::size_t, double units, const Context& context, bool liveRecorded)
{
    // The calculator subtracts its delta: the negated step raises the rotation by `units` degrees.
    ZLRotationCalculator::updateElementsWithDelta(context.elements, -units * kPi / 180.0, context.setupMode,
                                                  context.timeInMS, liveRecorded);
}

void ZLPropertyRotateViewController::applyValue(std::size_t, double units, const Context& context)
{
    // A setup rotation is kept within one turn: the turn is taken in degrees, as the field shows
    // it, so that its text typed back gives the very same angle.
    double degrees = units;
    if (context.setupMode) {
        degrees = std::fmod(units, 360.0);
        if (degrees < 0.0)
            degrees += 360.0;
        // The remainder of a number of three decimals may not have three decimals in binary.
        degrees = ZLSharedFieldValue::takenNumber(degrees, fieldFormat());
        if (degrees >= 360.0)
            degrees = 0.0;
    }
    ZLRotationCalculator::setRotation(degrees * kPi / 180.0, context.elements, context.setupMode, context.timeInMS);
}

QImage ZLPropertyRotateViewController::iconImage(const ZLDTheme& theme) const { return theme.propRotationIMG(); }

QColor ZLPropertyRotateViewController::highlightColor() const { return ZaltroStyle::rotationColor().toQColor(); }

double ZLPropertyRotateViewController::shownNumber(double value, bool setupMode) const
{
    // A setup turn just short of a whole one that the field's decimals show as 360 is shown as the
    // 0 it is taken as (a typed 360 is a whole turn, 0). A keyframe keeps its turns as they are:
    // a keyed 360 turns the element once on its way there. Only a number near 360 can read so: the
    // field's text is made for those alone, since the pane asks this of every selected element.
    if (!setupMode || std::abs(std::abs(value) - 360.0) > kNearWholeTurn)
        return value;
    const double shown = ZLSharedFieldValue::takenNumber(value, fieldFormat());
    return std::abs(shown) == 360.0 ? 0.0 : value;
}

void ZLPropertyRotateViewController::showValues(const std::vector<ZLSharedFieldValue>& shown, const std::vector<double>& first)
{
    ZLNumericPropertyPane::showValues(shown, first);
    m_rotateControl->setRadians(shown[0].shared() ? first[0] * kPi / 180.0 : 0.0);
}

void ZLPropertyRotateViewController::refreshExtras(const Context&)
{
    if (const std::shared_ptr<ZLDTheme> theme = ZLDThemeManager::currentTheme()) {
        m_rotateControl->setBackgroundColor(theme->rotateControlBackground());
        m_rotateControl->setHandleColor(theme->rotateControlHandle());
    }
}

void ZLPropertyRotateViewController::rotateControlDidStartChanging(ZLRotateControl*)
{
    beginLiveGesture(LiveRecordTimelineTypeZRotation);
}

void ZLPropertyRotateViewController::rotateControlDidEndChanging(ZLRotateControl*) { endLiveGesture(); }

bool ZLPropertyRotateViewController::rotateControlShouldChangeBy(ZLRotateControl*, float degrees)
{
    if (refusedByLiveRecording(LiveRecordTimelineTypeZRotation))
        return false;
    const Context now = context();
    ZLRotationCalculator::updateElementsWithDelta(now.elements, -double(degrees) * kPi / 180.0, now.setupMode, now.timeInMS,
                                                  recording());
    return true;
}
