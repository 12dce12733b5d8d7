// The opacity, position, rotation and scale calculators of the canvas editor and the panes.
#include "kit/model/ZLPropertyCalculators.h"

#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/utilities/ZLCollectionExtensions.h"

#include <cmath>
#include <numbers>

namespace {

// The elements without null entries.
ZLCalculatorElements nonNull(const ZLCalculatorElements& elements)
{
    // The copy keeps order and repeats, so an element listed twice is visited twice and gets a
    // delta twice. It also holds a shared reference to each element for the whole of the caller's
    // loop.
    ZLCalculatorElements present;
    for (const auto& element : elements) {
        if (element)
            present.push_back(element);
    }
    return present;
}

bool isFinitePoint(const QPointF& point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// sx / sy; 1 where that is 0 or not finite (a y scale of 0), so locked scales never divide by 0.
double aspectRatio(const QPointF& scale)
{
    // A scale of (2, 4) gives 0.5. The sign is kept, so (-1, 1) gives -1 and a mirrored element
    // stays mirrored when its scales are locked. (3, 0) gives infinity and (0, 0) gives NaN; both
    // end as 1.
    const double ratio = scale.x() / scale.y();
    return (ratio == 0.0 || !std::isfinite(ratio)) ? 1.0 : ratio;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Opacity

ZLCalculatorKeyframes ZLOpacityCalculator::updateElementsWithValue(const ZLCalculatorElements& elements, double opacity,
                                                                   bool setupMode, int32_t timeInMS, bool liveRecorded)
{
    ZLCalculatorKeyframes keyframes;
    for (const auto& element : nonNull(elements)) {
        if (setupMode)
            element->setOpacity(opacity);
        else
            addObjectIfNotNull(keyframes, ZLElementKeyframes::setOpacityAtTimeInMS(*element, opacity, timeInMS, liveRecorded));
    }
    return keyframes;
}

ZLCalculatorKeyframes ZLOpacityCalculator::updateElementsWithDelta(const ZLCalculatorElements& elements, double delta,
                                                                   bool setupMode, int32_t timeInMS, bool liveRecorded)
{
    ZLCalculatorKeyframes keyframes;
    for (const auto& element : nonNull(elements)) {
        if (setupMode) {
            // The delta is added to each element's own value, so differences within the selection
            // stay: 0.2 and 0.6 with a delta of 0.1 become 0.3 and 0.7.
            element->setOpacity(element->opacity() + delta);
        } else {
            // Starts from the opacity at the edited time rather than the setup value, so the
            // change builds on the animation at that point.
            const double value = ZLElementKeyframes::opacityAtTimeInMS(*element, timeInMS) + delta;
            addObjectIfNotNull(keyframes, ZLElementKeyframes::setOpacityAtTimeInMS(*element, value, timeInMS, liveRecorded));
        }
    }
    return keyframes;
}

// ---------------------------------------------------------------------------------------------
// Position

ZLCalculatorKeyframes ZLPositionCalculator::updateElementsWithDelta(const ZLCalculatorElements& elements, const QPointF& delta,
                                                                    bool setupMode, int32_t timeInMS, bool liveRecord)
{
    ZLCalculatorKeyframes keyframes;
    for (const auto& element : nonNull(elements)) {
        const std::shared_ptr<ZLElement> parent = element->parentElement();
        if (!parent)
            continue; // the canvas, or an element outside the tree: no parent space to move in
        if (setupMode) {
            // The position is in the parent's space and the delta in the canvas's, so they can
            // only be added after converting. Under a parent that shows at twice its size, a
            // canvas delta of 10 changes the position by 5.
            element->setPosition(parent->convertToElement(parent->convertToCanvas(element->position()) + delta));
            continue;
        }
        // The translation goes through the parent's conversions as if it were a point. With an
        // affine conversion the parent's offset cancels on the way back, leaving the translation
        // plus the delta in parent space. Both conversions need the same time, or even a zero
        // delta would move the element.
        const QPointF translation = ZLElementKeyframes::translationAtTimeInMS(*element, timeInMS);
        const QPointF moved =
            parent->convertToElement(parent->convertToCanvas(translation, timeInMS) + delta, timeInMS);
        // Both axes are written, because under a rotated parent a purely horizontal canvas delta
        // changes x and y.
        addObjectIfNotNull(keyframes, ZLElementKeyframes::setXTranslationAtTimeInMS(*element, moved.x(), timeInMS, liveRecord));
        addObjectIfNotNull(keyframes, ZLElementKeyframes::setYTranslationAtTimeInMS(*element, moved.y(), timeInMS, liveRecord));
    }
    return keyframes;
}

void ZLPositionCalculator::setXPosition(double x, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS,
                                        bool liveRecord)
{
    const double value = x;
    for (const auto& element : nonNull(elements)) {
        // The value is taken in the parent's space with no canvas conversion, unlike the delta
        // version. Setup mode has to pass the old y along because the setter takes the whole
        // point.
        if (setupMode)
            element->setPosition(QPointF(value, element->position().y()));
        else
            ZLElementKeyframes::setXTranslationAtTimeInMS(*element, value, timeInMS, liveRecord);
    }
}

void ZLPositionCalculator::setYPosition(double y, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS,
                                        bool liveRecord)
{
    const double value = y;
    for (const auto& element : nonNull(elements)) {
        if (setupMode)
            element->setPosition(QPointF(element->position().x(), value));
        else
            ZLElementKeyframes::setYTranslationAtTimeInMS(*element, value, timeInMS, liveRecord);
    }
}

// ---------------------------------------------------------------------------------------------
// Rotation

double ZLRotationCalculator::radiansBetweenStartPoint(const QPointF& start, const QPointF& end, const QPointF& centre)
{
    const double startAngle = std::atan2(start.y() - centre.y(), start.x() - centre.x());
    const double endAngle = std::atan2(end.y() - centre.y(), end.x() - centre.x());
    // Each angle lies in [−π, π], so the raw difference can reach a full turn either way. From
    // 170° to −170° it is −340°, which the steps below fold to the short way round, +20°; the
    // reverse gives −20°. Exactly half a turn keeps its sign.
    double difference = std::fmod(endAngle - startAngle, 2.0 * std::numbers::pi);
    if (difference < -std::numbers::pi)
        difference += 2.0 * std::numbers::pi;
    if (difference > std::numbers::pi)
        difference -= 2.0 * std::numbers::pi;
    return difference;
}

ZLCalculatorKeyframes ZLRotationCalculator::updateElementsWithDelta(const ZLCalculatorElements& elements, double delta,
                                                                    bool setupMode, int32_t timeInMS, bool liveRecorded)
{
    ZLCalculatorKeyframes keyframes;
    for (const auto& element : nonNull(elements)) {
        // Live recording wins over setup mode: with both flags set the code falls through to the
        // keyframe writer, so the answered set can hold keyframes even in setup mode.
        if (!liveRecorded && setupMode) {
            element->setZRotation(element->zRotation() - delta);
            continue;
        }
        const double value = ZLElementKeyframes::zRotationAtTimeInMS(*element, timeInMS) - delta;
        addObjectIfNotNull(keyframes, ZLElementKeyframes::setZRotationAtTimeInMS(*element, value, timeInMS, liveRecorded));
    }
    return keyframes;
}

void ZLRotationCalculator::setRotation(double radians, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS)
{
    for (const auto& element : nonNull(elements)) {
        if (setupMode)
            element->setZRotation(radians);
        else
            ZLElementKeyframes::setZRotationAtTimeInMS(*element, radians, timeInMS, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Scale

ZLCalculatorKeyframes ZLScaleCalculator::updateElementsWithDelta(const ZLCalculatorElements& elements, const QPointF& delta,
                                                                 bool setupMode, int32_t timeInMS, bool liveRecorded)
{
    ZLCalculatorKeyframes keyframes;
    // Decided once from the delta, so the whole selection scales along the same axis. The smaller
    // component is dropped, even for elements whose scales are not locked.
    const bool changesX = std::abs(delta.x()) >= std::abs(delta.y());
    for (const auto& element : nonNull(elements)) {
        const QPointF current = setupMode ? element->scale() : ZLElementKeyframes::scaleAtTimeInMS(*element, timeInMS);
        // Taken before the change, so a locked pair keeps its proportions: (2, 4) with a delta of
        // 1 on x becomes (3, 6), and with 1 on y it becomes (2.5, 5).
        const double ratio = aspectRatio(current);
        const bool locked = element->scalesLocked();
        QPointF scale;
        if (changesX) {
            const double x = current.x() + delta.x();
            scale = QPointF(x, locked ? x / ratio : current.y());
        } else {
            const double y = current.y() + delta.y();
            scale = QPointF(locked ? ratio * y : current.x(), y);
        }
        // An overflow or a NaN on either axis skips the element before anything is stored, so it
        // never ends up with just one axis changed; the others still go on.
        if (!isFinitePoint(scale))
            continue;
        if (setupMode) {
            element->setScale(scale);
        } else {
            // The axis that did not change is written too, with its value at this time.
            addObjectIfNotNull(keyframes, ZLElementKeyframes::setXScaleAtTimeInMS(*element, scale.x(), timeInMS, liveRecorded));
            addObjectIfNotNull(keyframes, ZLElementKeyframes::setYScaleAtTimeInMS(*element, scale.y(), timeInMS, liveRecorded));
        }
    }
    return keyframes;
}

void ZLScaleCalculator::setXScale(double x, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS)
{
    for (const auto& element : nonNull(elements)) {
        const QPointF setup = element->scale();
        // The ratio comes from the setup scale in both modes. With a setup scale of (1, 2), a
        // locked x of 3 gives y 6, whatever the animated scale is at this time.
        const double ratio = aspectRatio(setup);
        const bool locked = element->scalesLocked();
        const QPointF scale(x, locked ? x / ratio : setup.y());
        if (!isFinitePoint(scale))
            continue;
        if (setupMode) {
            element->setScale(scale);
        } else {
            ZLElementKeyframes::setXScaleAtTimeInMS(*element, scale.x(), timeInMS, false);
            // Without the lock, scale.y() is just the setup value; writing it would replace the
            // animated y at this time.
            if (locked)
                ZLElementKeyframes::setYScaleAtTimeInMS(*element, scale.y(), timeInMS, false);
        }
    }
}

void ZLScaleCalculator::setYScale(double y, const ZLCalculatorElements& elements, bool setupMode, int32_t timeInMS)
{
    for (const auto& element : nonNull(elements)) {
        const QPointF setup = element->scale();
        const double ratio = aspectRatio(setup);
        const bool locked = element->scalesLocked();
        // The mirror of setXScale, multiplying where that divides: a setup scale of (1, 2) with a
        // locked y of 3 gives x 1.5.
        const QPointF scale(locked ? ratio * y : setup.x(), y);
        if (!isFinitePoint(scale))
            continue;
        if (setupMode) {
            element->setScale(scale);
        } else {
            ZLElementKeyframes::setYScaleAtTimeInMS(*element, scale.y(), timeInMS, false);
            // As in setXScale, an unlocked x here is only the setup value and must not reach the
            // keyframes.
            if (locked)
                ZLElementKeyframes::setXScaleAtTimeInMS(*element, scale.x(), timeInMS, false);
        }
    }
}
