/*
 * Declares a stateless set of static functions through which timeline code reaches the document
 * model. Each call names the element, project or animation it concerns, and a timeline typically
 * gets from its element to the project first, then uses that project for undo, notifications and
 * preferences.
 */
#pragma once
// What the timelines ask of the document model (element, project, animation), in one place:
// setup values, the undo manager, the change broadcast, the preferences' default easing and
// the animation being shown.
#include "kit/timelines/ZLEasingMode.h"
#include "kit/timelines/ZLKeyedPropertyType.h"

#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

// Forward declarations suffice because these types appear only as references or inside shared
// pointers. The model's own headers are included by the .cpp, which keeps them out of code that
// includes this one.
class ZLAnimation;
class ZLElement;
class ZLElementTimelines;
class ZLKeyedPropertyTimeline;
class ZLProject;
class ZLPropertyKeyframe;

class ZLTimelineModelAccess {
public:
    static std::shared_ptr<ZLProject> projectOfElement(const ZLElement& element);
    // A double, a QString or a QStringList.
    static QVariant setupValueOfElement(const ZLElement& element, ZLKeyedPropertyType type);
    // Gives the number directly, sparing the caller the unpacking of a QVariant.
    static double setupFloatValueOfElement(const ZLElement& element, ZLKeyedPropertyType type);
    static QString nameOfElement(const ZLElement& element);
    static void linkElementToTimelines(ZLElement& element, const std::shared_ptr<ZLElementTimelines>& timelines);

    // Does nothing when the project has no undo manager.
    static void registerUndo(ZLProject& project, const void* target, std::function<void()> action);
    static void disableUndoRegistration(ZLProject& project);
    static void enableUndoRegistration(ZLProject& project);
    // Must be matched by resumeNotifications on the same project.
    static void pauseNotifications(ZLProject& project);
    static void resumeNotifications(ZLProject& project);
    static void postTimelineAddedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                          const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    static void postTimelineChangedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                            const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    static void postTimelineDeletedKeyframe(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline,
                                            const std::shared_ptr<ZLPropertyKeyframe>& keyframe);
    static void postTimelineChangedRepeatBehavior(ZLProject& project, const std::shared_ptr<ZLKeyedPropertyTimeline>& timeline);
    static ZLPropertyKeyframeEasingMode defaultEasingMode(const ZLProject& project);
    // May be null, for one when the project has no animations manager.
    static std::shared_ptr<ZLAnimation> selectedAnimation(const ZLProject& project);

    static std::shared_ptr<ZLKeyedPropertyTimeline> masterKeyframesTimeline(const ZLAnimation& animation);
    static std::shared_ptr<ZLProject> projectOfAnimation(const ZLAnimation& animation);
};
