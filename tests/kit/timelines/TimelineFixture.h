/*
 * Builds a small project in which keyframe edits can be made, undone and observed. SetUp wires
 * project, element, animation and timelines together, then clears the undo history and attaches
 * the listener last, so a test starts with no recorded calls and nothing to undo. A test makes its
 * edits through step(), which closes each one into its own undo group on the project's undo
 * manager. It can take a snapshot before and after and compare the two by value, while the
 * listener's calls show which callbacks arrived and in what order.
 */
#pragma once
// A project with one element shown in a selected animation, a listener that records keyframe
// callbacks, and a snapshot of a timeline for comparing before and after undo.
#include "kit/document/ZLProjectPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLChangeListener.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/UndoManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <memory>
#include <vector>

namespace timelinetest {

// A keyframe at `time` ms, on no timeline.
inline std::shared_ptr<ZLPropertyKeyframe> keyframeAt(int32_t time)
{
    auto keyframe = std::make_shared<ZLPropertyKeyframe>();
    keyframe->setTimeInMS(time);
    return keyframe;
}

// One callback reduced to plain values, so that a whole sequence can be compared with an expected
// list.
struct RecordedCall {
    enum Kind { Added, Changed, Deleted, RepeatChanged } kind;
    int32_t time;
    bool operator==(const RecordedCall& other) const { return kind == other.kind && time == other.time; }
};

// Copies the keyframe's time when the callback arrives and keeps no pointer to it, so moving the
// keyframe later does not change what was recorded.
class RecordingListener : public ZLChangeListener {
public:
    void timelineAddedKeyframe(const TimelinePtr&, const KeyframePtr& keyframe) override { calls.push_back({ RecordedCall::Added, keyframe->timeInMS() }); }
    void timelineChangedKeyframe(const TimelinePtr&, const KeyframePtr& keyframe) override { calls.push_back({ RecordedCall::Changed, keyframe->timeInMS() }); }
    void timelineDeletedKeyframe(const TimelinePtr&, const KeyframePtr& keyframe) override { calls.push_back({ RecordedCall::Deleted, keyframe->timeInMS() }); }
    // This callback has no keyframe, so -1 fills the time field; an expected entry has to use the
    // same value.
    void timelineChangedRepeatBehavior(const TimelinePtr&) override { calls.push_back({ RecordedCall::RepeatChanged, -1 }); }
    int count(RecordedCall::Kind kind) const
    {
        return int(std::count_if(calls.begin(), calls.end(), [kind](const RecordedCall& c) { return c.kind == kind; }));
    }
    // In order of arrival. The listener never empties it, so a test that wants only the calls of a
    // later edit has to clear it first.
    std::vector<RecordedCall> calls;
};

// Everything a timeline holds that an edit can change. Undo restores stored float values as
// they were, so they compare exactly.
struct KeyframeState {
    int32_t time;
    double value;
    QString string;
    QStringList array;
    ZLPropertyKeyframeEasingMode easing;
    bool operator==(const KeyframeState& o) const
    {
        return time == o.time && value == o.value && string == o.string && array == o.array && easing == o.easing;
    }
};

struct TimelineState {
    std::vector<KeyframeState> keyframes;
    ZLKeyedPropertyTimelineRepeatBehavior repeat;
    bool operator==(const TimelineState& o) const { return keyframes == o.keyframes && repeat == o.repeat; }
};

// Copies values out of the live keyframes, so the result stays as it was when the timeline is
// edited. Keyframes are taken in time order, which makes the comparison independent of the order
// they were added in.
inline TimelineState snapshot(const ZLKeyedPropertyTimeline& timeline)
{
    TimelineState state { {}, timeline.repeatBehavior() };
    for (const auto& k : timeline.keyframesSortedByTime())
        state.keyframes.push_back({ k->timeInMS(), k->floatPropertyValue(), k->stringPropertyValue(), k->arrayPropertyValue(), k->easingMode() });
    return state;
}

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// it has to stay in the namespace of TimelineState. Array values are compared but not printed.
inline void PrintTo(const TimelineState& state, std::ostream* os)
{
    *os << "{";
    for (const auto& k : state.keyframes)
        *os << " <" << k.time << " " << k.value << " " << k.string.toStdString() << " e" << int(k.easing) << ">";
    *os << " repeat " << int(state.repeat) << " }";
}

inline std::shared_ptr<ZLKeyedPropertyTimeline> keyAllTimelineOf(const std::shared_ptr<ZLAnimation>& animation)
{
    return animation->masterKeyframesTimeline();
}

class TimelineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        project = ZLProject::newProjectForDocument(nullptr);
        // Undo groups are opened and closed by hand in step(), so they do not depend on an event
        // loop that a unit test does not run.
        undo().setGroupsByEvent(false);
        element = ZLElement::create();
        project->canvas()->insertSubelement(element, 0);
        animation = std::make_shared<ZLAnimation>();
        project->animationsManager()->addAnimation(animation);
        project->animationsManager()->setSelectedAnimation(animation);
        bundle = ZLElementTimelines::create();
        bundle->applyToElement(element);
        if (const auto keyAll = keyAllTimelineOf(animation))
            keyAll->setProject(project);
        // Inserting the element and adding the animation above belong to the setup. Clearing here
        // means that the first undo in a test reaches the test's own edit.
        undo().removeAllActions();
        listener = std::make_shared<RecordingListener>();
        project->addChangeListener(listener);
    }

    platform::UndoManager& undo() { return *project->undoManager(); }

    // Runs `edit` as one undo step.
    template <class Edit>
    auto step(Edit&& edit)
    {
        undo().beginUndoGrouping();
        // A void result cannot be stored in a variable, so the two cases need separate branches.
        // In the other one the result is held until the group is closed, and is then returned by
        // value.
        if constexpr (std::is_void_v<decltype(edit())>) {
            edit();
            undo().endUndoGrouping();
        } else {
            auto result = edit();
            undo().endUndoGrouping();
            return result;
        }
    }

    void setDefaultEasing(ZLPropertyKeyframeEasingMode mode) { project->preferences()->setDefaultEasingMode(mode); }

    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLElement> element;
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<ZLElementTimelines> bundle;
    std::shared_ptr<RecordingListener> listener;
};

} // namespace timelinetest
