/*
 * Answers what an element's values are "now" and writes them to match the project's mode. The
 * smart getters share one decision: with a playhead available they ask for the value at that time,
 * otherwise they return the value stored on the element. The stamping functions ignore mode and
 * playhead and take their time from the caller, turning the value a timeline yields at that time
 * into a value set there. The rest walks parent links and converts media times to plain numbers.
 * Nothing here keeps state between calls, so each call looks up the project, document and time
 * manager again.
 */
#include "kit/model/ZLElementConvenience.h"

#include "kit/document/ZaltroDocument.h"
#include "kit/export/GsapNames.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"

#include <cmath>
#include <limits>
#include <optional>

namespace {

using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;

// An element outside any project counts as being in setup mode, so its stored values can still be
// edited.
bool isInSetupMode(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
    return !project || project->isSetupMode();
}

// The playhead while the element's project is in animate mode and a time manager is reachable.
std::optional<int32_t> animatePlayhead(const ZLElement& element)
{
    const std::shared_ptr<ZLProject> project = element.project();
    if (!project || project->isSetupMode()) {
        return std::nullopt;
    }
    const std::shared_ptr<ZaltroDocument> document = project->document();
    // A project without a document ends in the same empty result as setup mode. The getters then
    // fall back to stored values, whereas setSmartOpacity, which tests the mode separately, writes
    // nothing.
    const std::shared_ptr<ZLProjectTimeManager> manager = document ? document->timeManager() : nullptr;
    if (!manager) {
        return std::nullopt;
    }
    return manager->playheadPositionInMS();
}

void stampFloat(const TimelinePtr& timeline, int32_t timeInMS)
{
    if (timeline) {
        // The value is read before the write at the same time, so the timeline's own result there
        // is what gets stored.
        timeline->setFloatPropertyValueAtTimeInMS(timeline->floatValueAtTimeInMS(timeInMS), timeInMS);
    }
}

} // namespace

namespace ZLElementConvenience {

QPointF smartScale(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    // The test is whether a playhead exists, not its value: a playhead at 0 ms still takes the
    // keyframe branch.
    return playhead ? ZLElementKeyframes::scaleAtTimeInMS(element, *playhead) : element.scale();
}

double smartZRotation(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? ZLElementKeyframes::zRotationAtTimeInMS(element, *playhead) : element.zRotation();
}

double smartOpacity(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? ZLElementKeyframes::opacityAtTimeInMS(element, *playhead) : element.opacity();
}

QPointF smartPosition(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? ZLElementKeyframes::positionAtTimeInMS(element, *playhead) : element.position();
}

// Mixes two quantities: the translation at the playhead in animate mode, but the stored position
// otherwise. Callers that need zero as the fallback use smartTranslation.
QPointF smartPositionOrTranslation(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? ZLElementKeyframes::translationAtTimeInMS(element, *playhead) : element.position();
}

QPointF smartTranslation(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? ZLElementKeyframes::translationAtTimeInMS(element, *playhead) : QPointF(0.0, 0.0);
}

double smartNetRotation(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? element.netRotationAtTimeInMS(*playhead) : element.netRotation();
}

QPointF smartNetScale(const ZLElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? element.netScaleAtTimeInMS(*playhead) : element.netScale();
}

std::shared_ptr<ImageSet> smartImageSet(const ZLImageElement& element)
{
    const auto playhead = animatePlayhead(element);
    return playhead ? element.imageSetAtTimeInMS(*playhead) : element.imageSet();
}

void setSmartOpacity(ZLElement& element, double opacity, bool liveRecorded)
{
    if (isInSetupMode(element)) {
        element.setOpacity(opacity);
        return;
    }
    // In animate mode the stored opacity is left alone; without a reachable time manager the call
    // changes nothing.
    if (const auto playhead = animatePlayhead(element)) {
        ZLElementKeyframes::setOpacityAtTimeInMS(element, opacity, *playhead, liveRecorded);
    }
}

void stampImageSourceAtTime(ZLElement& element, int32_t timeInMS)
{
    const auto timelines = element.timelines();
    if (timelines && timelines->contents()) {
        const TimelinePtr& timeline = timelines->contents();
        timeline->setStringPropertyValueAtTimeInMS(timeline->stringValueAtTimeInMS(timeInMS), timeInMS);
    }
}

void stampScaleAtTime(ZLElement& element, int32_t timeInMS)
{
    if (const auto timelines = element.timelines()) {
        // The axes are stamped independently, so a missing x timeline does not keep y from being
        // stamped.
        stampFloat(timelines->xScale(), timeInMS);
        stampFloat(timelines->yScale(), timeInMS);
    }
}

void stampRotationAtTime(ZLElement& element, int32_t timeInMS)
{
    if (const auto timelines = element.timelines()) {
        stampFloat(timelines->zRotation(), timeInMS);
    }
}

void stampTranslationAtTime(ZLElement& element, int32_t timeInMS)
{
    if (const auto timelines = element.timelines()) {
        stampFloat(timelines->xPosition(), timeInMS);
        stampFloat(timelines->yPosition(), timeInMS);
    }
}

void stampOpacityAtTime(ZLElement& element, int32_t timeInMS)
{
    if (const auto timelines = element.timelines()) {
        stampFloat(timelines->opacity(), timeInMS);
    }
}

void stampChildrenZOrderAtTime(ZLElement& element, int32_t timeInMS)
{
    const auto timelines = element.timelines();
    if (timelines && timelines->childrenZPositions()) {
        const TimelinePtr& timeline = timelines->childrenZPositions();
        timeline->setArrayPropertyValueAtTimeInMS(timeline->arrayValueAtTimeInMS(timeInMS), timeInMS);
    }
}

// Lists the ancestors outermost first, leaving out the canvas and the element itself. For canvas >
// A > B > element, the call for A gives an empty list, the call for B adds A, and this one adds B:
// {A, B}. In a tree without a canvas the topmost ancestor is included.
std::vector<std::shared_ptr<ZLElement>> ancestorsToCanvas(const ZLElement& element)
{
    const std::shared_ptr<ZLElement> parent = element.parentElement();
    if (element.isCanvas() || !parent || parent->isCanvas()) {
        return {};
    }
    std::vector<std::shared_ptr<ZLElement>> result = ancestorsToCanvas(*parent);
    result.push_back(parent);
    return result;
}

// Climbs from the element until it meets root, so an element lies within itself.
bool liesWithin(const ZLElement& element, const ZLElement& root)
{
    const ZLElement* current = &element;
    std::shared_ptr<ZLElement> parent;
    while (current != &root) {
        parent = current->parentElement();
        // A parent link alone is not enough: the parent must also hold the current element as its
        // mask or list it among its children. An element that still points to a parent which no
        // longer holds it is therefore not within root.
        if (!parent || (parent->mask().get() != current && current->indexUnder(*parent) < 0))
            return false;
        current = parent.get();
    }
    return true;
}

// Picks the nearest unlocked element, starting with the given one and moving up; a locked child of
// an unlocked group yields the group. Locked ancestors of an unlocked element are not considered,
// and reaching the canvas or a missing parent gives null.
std::shared_ptr<ZLElement> nonLockedElementToHandle(ZLElement& element)
{
    if (element.isCanvas()) {
        return nullptr;
    }
    if (!element.locked()) {
        return element.shared_from_this();
    }
    const std::shared_ptr<ZLElement> parent = element.parentElement();
    return parent ? nonLockedElementToHandle(*parent) : nullptr;
}

double asTimeInterval(const platform::MediaTime& time)
{
    if (!time.isValid()) {
        return 0.0;
    }
    if (!time.isNumeric()) {
        return time.seconds();
    }
    // Both operands are converted first, because integer division would drop the fraction: 1 / 2
    // must give 0.5, not 0.
    return double(time.value()) / double(time.timescale());
}

int32_t inMS(const platform::MediaTime& time)
{
    if (!time.isValid()) {
        return 0;
    }
    // Truncation is toward zero, so 1.2345 s gives 1234 and -1.2345 s gives -1234.
    const double milliseconds = std::trunc(time.seconds() * 1000.0);
    // NaN has to be caught before the range checks: it compares false with both limits and would
    // reach the integer cast, which is undefined for it.
    if (std::isnan(milliseconds)) {
        return 0;
    }
    // Values beyond the int32_t range, infinities included, are clamped, since casting them would
    // be undefined.
    if (milliseconds >= double(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    if (milliseconds <= double(std::numeric_limits<int32_t>::min())) {
        return std::numeric_limits<int32_t>::min();
    }
    return int32_t(milliseconds);
}

QString gsap_codeFriendlyName(const ZLAnimation& animation)
{
    return gsap_codeFriendlyString(animation.name());
}

} // namespace ZLElementConvenience
