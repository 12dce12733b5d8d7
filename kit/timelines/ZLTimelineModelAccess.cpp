/*
 * Passes each request of the timelines on to the element, project or animation given, and keeps no
 * state between calls. The undo functions, the default easing and the selected animation go
 * through a helper object of the project that may be absent, so they test for it first: undo calls
 * then do nothing, and the two queries answer with a fallback. The remaining functions forward
 * directly and return what the model returns.
 */
#include "kit/timelines/ZLTimelineModelAccess.h"

#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/UndoManager.h"

std::shared_ptr<ZLProject> ZLTimelineModelAccess::projectOfElement(const ZLElement& element)
{
    return element.project();
}

QVariant ZLTimelineModelAccess::setupValueOfElement(const ZLElement& element, ZLKeyedPropertyType type)
{
    return element.setupValueForPropertyType(type);
}

double ZLTimelineModelAccess::setupFloatValueOfElement(const ZLElement& element, ZLKeyedPropertyType type)
{
    return element.setupFloatValueForPropertyType(type);
}

QString ZLTimelineModelAccess::nameOfElement(const ZLElement& element)
{
    return element.name();
}

// Takes the element as non-const because the link is stored through its setter; the timelines are
// handed over as a shared pointer, not as a bare reference.
void ZLTimelineModelAccess::linkElementToTimelines(ZLElement& element, const std::shared_ptr<ZLElementTimelines>& timelines)
{
    element.setTimelines(timelines);
}

// Without an undo manager the action is dropped without being run, and the caller is not told. The
// target is a bare pointer, so nothing here keeps it alive for as long as the action is
// registered.
void ZLTimelineModelAccess::registerUndo(ZLProject& project, const void* target, std::function<void()> action)
{
    if (const auto undoManager = project.undoManager())
        undoManager->registerUndo(target, std::move(action));
}

// Nothing here turns registration back on, so a caller that disables it must call
// enableUndoRegistration on every way out, early returns included.
void ZLTimelineModelAccess::disableUndoRegistration(ZLProject& project)
{
    if (const auto undoManager = project.undoManager())
        undoManager->disableUndoRegistration();
}

void ZLTimelineModelAccess::enableUndoRegistration(ZLProject& project)
{
    if (const auto undoManager = project.undoManager())
        undoManager->enableUndoRegistration();
}

// Pausing and resuming are separate calls with no guard object, so the caller has to pair them
// itself.
void ZLTimelineModelAccess::pauseNotifications(ZLProject& project) { project.pauseNotifications(); }

void ZLTimelineModelAccess::resumeNotifications(ZLProject& project) { project.resumeNotifications(); }

// This and the three functions after it only pass the news to the project; they do not touch the
// timeline or keyframe themselves, so the caller makes the edit.
void ZLTimelineModelAccess::postTimelineAddedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                      const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    project.postTimelineAddedKeyframe(timeline, keyframe);
}

void ZLTimelineModelAccess::postTimelineChangedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                        const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    project.postTimelineChangedKeyframe(timeline, keyframe);
}

void ZLTimelineModelAccess::postTimelineDeletedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                                        const std::shared_ptr<ZLPropertyKeyframe>& keyframe)
{
    project.postTimelineDeletedKeyframe(timeline, keyframe);
}

void ZLTimelineModelAccess::postTimelineChangedRepeatBehavior(ZLProject& project,
                                                              const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline)
{
    project.postTimelineChangedRepeatBehavior(timeline);
}

ZLPropertyKeyframeEasingMode ZLTimelineModelAccess::defaultEasingMode(const ZLProject& project)
{
    const auto preferences = project.preferences();
    // A project without preferences gets linear easing, so callers always receive a usable mode.
    return preferences ? preferences->defaultEasingMode() : ZLPropertyKeyframeEasingMode::Linear;
}

std::shared_ptr<ZLAnimation> ZLTimelineModelAccess::selectedAnimation(const ZLProject& project)
{
    const auto manager = project.animationsManager();
    // Null when the project has no animations manager, so the result needs a test before use.
    return manager ? manager->selectedAnimation() : nullptr;
}

std::shared_ptr<ZLKeyedPropertyTimeline> ZLTimelineModelAccess::masterKeyframesTimeline(const ZLAnimation& animation)
{
    return animation.masterKeyframesTimeline();
}

std::shared_ptr<ZLProject> ZLTimelineModelAccess::projectOfAnimation(const ZLAnimation& animation)
{
    return animation.project();
}
