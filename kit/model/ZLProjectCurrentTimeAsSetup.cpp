// The pose at the playhead becomes the setup pose: new setup values for every element, then
// every stored keyframe value rewritten against them so the animations look as before.
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <QHash>
#include <cmath>
#include <optional>
#include <numbers>

namespace {

struct SetupValues {
    QPointF position;
    QPointF scale;
    double opacity = 1.0;
    double rotation = 0.0;
};

SetupValues setupValuesOf(const ZLElement& element)
{
    return { element.position(), element.scale(), element.opacity(), element.zRotation() };
}

SetupValues valuesAtTime(const ZLElement& element, int32_t timeInMS)
{
    return { ZLElementKeyframes::positionAtTimeInMS(element, timeInMS),
             ZLElementKeyframes::scaleAtTimeInMS(element, timeInMS),
             ZLElementKeyframes::opacityAtTimeInMS(element, timeInMS),
             ZLElementKeyframes::zRotationAtTimeInMS(element, timeInMS) };
}

// The rotation in [0, 2π).
double rotationInOneTurn(double radians)
{
    const double turn = 2.0 * std::numbers::pi;
    double remainder = std::fmod(radians, turn);
    if (remainder < 0.0)
        remainder += turn;
    return remainder;
}

// The setup value a timeline computes with: held at single precision, then pushed off zero.
double parsedSetup(double setupValue)
{
    return double(float(ZLKeyedPropertyTimeline::floatParsedByThreshold(double(float(setupValue)))));
}

// The stored value that shows under `now` what `stored` showed under `before`; nullopt when the
// property is not stored relative to a setup value.
std::optional<double> restoredValue(ZLKeyedPropertyType type, double stored, const SetupValues& before,
                                    const SetupValues& now)
{
    switch (type) {
    case ZLKeyedPropertyType::Opacity:
        return stored * parsedSetup(before.opacity) / parsedSetup(now.opacity);
    case ZLKeyedPropertyType::XScale:
        return stored * parsedSetup(before.scale.x()) / parsedSetup(now.scale.x());
    case ZLKeyedPropertyType::YScale:
        return stored * parsedSetup(before.scale.y()) / parsedSetup(now.scale.y());
    case ZLKeyedPropertyType::XPosition:
        return stored + before.position.x() - now.position.x();
    case ZLKeyedPropertyType::YPosition:
        return stored + before.position.y() - now.position.y();
    case ZLKeyedPropertyType::Rotation:
        return stored + parsedSetup(before.rotation) - parsedSetup(now.rotation);
    default:
        return std::nullopt;
    }
}

// Stores the value, registers the inverse (which itself is undoable, for redo) and announces the
// change, which drops the animation's cached package file and refreshes keyframe views.
void storeKeyframeValue(const std::weak_ptr<ZLProject>& weakProject,
                        const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                        const std::shared_ptr<ZLPropertyKeyframe>& keyframe, double value)
{
    const std::shared_ptr<ZLProject> project = weakProject.lock();
    if (!project || !ZLKeyedPropertyTimeline::isStorableFloatValue(value))
        return;
    const double previous = keyframe->floatPropertyValue();
    keyframe->setFloatPropertyValue(value);
    if (const std::shared_ptr<platform::UndoManager> undo = project->undoManager()) {
        undo->registerUndo(keyframe.get(), [weakProject, timeline, keyframe, previous] {
            storeKeyframeValue(weakProject, timeline, keyframe, previous);
        });
    }
    project->postTimelineChangedKeyframe(timeline, keyframe);
}

} // namespace

void ZLProject::applyCurrentAnimationTimeAsSetup()
{
    if (!m_animationsManager || !m_animationsManager->selectedAnimation())
        return;
    const std::shared_ptr<ZaltroDocument> doc = document();
    const std::shared_ptr<ZLProjectTimeManager> timeManager = doc ? doc->timeManager() : nullptr;
    const int32_t timeInMS = timeManager ? timeManager->playheadPositionInMS() : 0;

    // Every value is read before any setup value changes.
    QHash<QString, SetupValues> recordedSetups;
    std::vector<std::pair<ElementPtr, SetupValues>> poses;
    for (const ElementPtr& element : allElements()) {
        if (!element)
            continue;
        recordedSetups.insert(element->identifier(), setupValuesOf(*element));
        poses.emplace_back(element, valuesAtTime(*element, timeInMS));
    }

    if (m_undoManager)
        m_undoManager->beginUndoGrouping();
    for (const auto& [element, pose] : poses) {
        element->setPosition(pose.position);
        element->setScale(pose.scale);
        element->setOpacity(pose.opacity);
        element->setZRotation(rotationInOneTurn(pose.rotation));
    }

    const std::weak_ptr<ZLProject> weakSelf = weak_from_this();
    for (const AnimationPtr& animation : m_animationsManager->allAnimations()) {
        if (!animation)
            continue;
        for (const auto& bundle : animation->allElementTimelines()) {
            if (!bundle)
                continue;
            for (const auto& timeline : bundle->allNonNilTimelines()) {
                if (timeline->isEmpty())
                    continue;
                const ElementPtr timelineElement = timeline->element();
                if (!timelineElement || !recordedSetups.contains(timelineElement->identifier()))
                    continue;
                const ElementPtr element = elementForIdentifier(timelineElement->identifier());
                if (!element)
                    continue;
                const SetupValues before = recordedSetups.value(element->identifier());
                const SetupValues now = setupValuesOf(*element);
                for (const auto& keyframe : timeline->keyframesSortedByTime()) {
                    const std::optional<double> value =
                        restoredValue(timeline->propertyType(), keyframe->floatPropertyValue(), before, now);
                    if (value && *value != keyframe->floatPropertyValue())
                        storeKeyframeValue(weakSelf, timeline, keyframe, *value);
                }
            }
        }
    }
    if (m_undoManager)
        m_undoManager->endUndoGrouping();
}
