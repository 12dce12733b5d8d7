// The pose at the playhead becomes the setup pose: new setup values for every element, then
// every stored keyframe value of a changed property rewritten against them, and the old setup
// value pinned by a keyframe at 0 ms wherever an animation showed it, so that every animation
// shows at every time what it showed before. One undo step takes all of it back.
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
#include <algorithm>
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

// The setup value of one of the properties below.
double setupValueOf(ZLKeyedPropertyType type, const SetupValues& values)
{
    switch (type) {
    case ZLKeyedPropertyType::Opacity: return values.opacity;
    case ZLKeyedPropertyType::XScale: return values.scale.x();
    case ZLKeyedPropertyType::YScale: return values.scale.y();
    case ZLKeyedPropertyType::XPosition: return values.position.x();
    case ZLKeyedPropertyType::YPosition: return values.position.y();
    case ZLKeyedPropertyType::Rotation: return values.rotation;
    default: return 0.0;
    }
}

// Whether timelines read the property the same under both setup values: they read scale, opacity
// and rotation setup values at single precision, positions as they are.
bool readsTheSame(ZLKeyedPropertyType type, const SetupValues& before, const SetupValues& now)
{
    const double old = setupValueOf(type, before);
    const double changed = setupValueOf(type, now);
    if (type == ZLKeyedPropertyType::XPosition || type == ZLKeyedPropertyType::YPosition)
        return old == changed;
    return float(old) == float(changed);
}

// The stored value of a keyframe that shows, under `now`, what a stretch of a timeline without
// keyframes showed under `before`: the setup value itself (at single precision, as timelines read
// it; for positions, no translation from the old setup position).
double storedValueShowingSetup(ZLKeyedPropertyType type, const SetupValues& before, const SetupValues& now)
{
    switch (type) {
    case ZLKeyedPropertyType::XPosition:
    case ZLKeyedPropertyType::YPosition:
        return setupValueOf(type, before) - setupValueOf(type, now);
    case ZLKeyedPropertyType::Rotation:
        return double(float(before.rotation)) - parsedSetup(now.rotation);
    default:
        return double(float(setupValueOf(type, before))) / parsedSetup(setupValueOf(type, now));
    }
}

// The float properties whose keyframes are stored against a setup value, with their timelines.
struct RelativeProperty {
    ZLKeyedPropertyType type;
    const std::shared_ptr<ZLKeyedPropertyTimeline>& (ZLElementTimelines::*timeline)() const;
};
const RelativeProperty kRelativeProperties[] = {
    { ZLKeyedPropertyType::XPosition, &ZLElementTimelines::xPosition },
    { ZLKeyedPropertyType::YPosition, &ZLElementTimelines::yPosition },
    { ZLKeyedPropertyType::XScale, &ZLElementTimelines::xScale },
    { ZLKeyedPropertyType::YScale, &ZLElementTimelines::yScale },
    { ZLKeyedPropertyType::Rotation, &ZLElementTimelines::zRotation },
    { ZLKeyedPropertyType::Opacity, &ZLElementTimelines::opacity },
};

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

// Adds or removes the element's bundle in the animation, registering the opposite for undo.
void setBundle(const std::weak_ptr<ZLProject>& weakProject, const std::shared_ptr<ZLAnimation>& animation,
               const QString& elementIdentifier, const std::shared_ptr<ZLElementTimelines>& bundle, bool present)
{
    const std::shared_ptr<ZLProject> project = weakProject.lock();
    if (!project)
        return;
    if (present)
        animation->addTimelineGroup(bundle, elementIdentifier);
    else
        animation->removeTimelineGroup(elementIdentifier);
    if (const std::shared_ptr<platform::UndoManager> undo = project->undoManager()) {
        undo->registerUndo(animation.get(), [weakProject, animation, elementIdentifier, bundle, present] {
            setBundle(weakProject, animation, elementIdentifier, bundle, !present);
        });
    }
}

struct ChangedElement {
    ZLProject::ElementPtr element;
    SetupValues before;
    SetupValues now;
};

// Keeps what the animation shows of the element while its setup values went from `before` to
// `now`: every stored value of a changed property is rewritten against the new setup value, and
// where the animation showed the old setup value itself (no keyframes, or before a first keyframe
// later than 0 ms, which eases from the setup value) a keyframe at 0 ms holds it.
void keepAnimationShowing(const std::shared_ptr<ZLProject>& project, const std::shared_ptr<ZLAnimation>& animation,
                          const ChangedElement& changed)
{
    const std::weak_ptr<ZLProject> weakProject = project;
    const QString identifier = changed.element->identifier();
    std::shared_ptr<ZLElementTimelines> bundle = animation->timelinesForElementIdentifier(identifier);
    if (!bundle) {
        bundle = ZLElementTimelines::create();
        setBundle(weakProject, animation, identifier, bundle, true);
    }
    for (const RelativeProperty& property : kRelativeProperties) {
        if (readsTheSame(property.type, changed.before, changed.now))
            continue;
        const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline = (bundle.get()->*property.timeline)();
        if (!timeline)
            continue;
        // A timeline never shown nor read has no element or project yet: the pinned value is read
        // against the element's setup and undone through the project.
        if (!timeline->element())
            timeline->setElement(changed.element);
        if (!timeline->project())
            timeline->setProject(project);
        for (const auto& keyframe : timeline->keyframesSortedByTime()) {
            const std::optional<double> value =
                restoredValue(property.type, keyframe->floatPropertyValue(), changed.before, changed.now);
            if (value && *value != keyframe->floatPropertyValue())
                storeKeyframeValue(weakProject, timeline, keyframe, *value);
        }
        if (!timeline->existingKeyframeAtTimeInMS(0))
            timeline->_setFloatPropertyValueAtTimeInMS(storedValueShowingSetup(property.type, changed.before, changed.now), 0);
    }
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

    std::vector<ChangedElement> changes;
    for (const auto& [element, pose] : poses) {
        const SetupValues before = recordedSetups.value(element->identifier());
        const SetupValues now = setupValuesOf(*element);
        if (elementForIdentifier(element->identifier()) == element
            && std::any_of(std::begin(kRelativeProperties), std::end(kRelativeProperties), [&](const RelativeProperty& property) {
                   return !readsTheSame(property.type, before, now);
               }))
            changes.push_back({ element, before, now });
    }
    const std::shared_ptr<ZLProject> self = shared_from_this();
    for (const AnimationPtr& animation : m_animationsManager->allAnimations()) {
        if (!animation)
            continue;
        for (const ChangedElement& changed : changes)
            keepAnimationShowing(self, animation, changed);
    }
    if (m_undoManager)
        m_undoManager->endUndoGrouping();
}
