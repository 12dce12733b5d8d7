/*
 * Runs a live recording over a set of timelines, bracketing the recorded stretch with marked
 * keyframes. Starting works out how far the run may go before it meets existing keyframes, writes
 * the opening keyframes just after the playhead and starts playback. Each playback advance is then
 * compared with that limit, and reaching it, or the end of the clock, stops the run. Stopping
 * writes the closing keyframes and returns the playhead to where it began. The recording state
 * gates the playback callback, so its changes are ordered around the calls to the time manager.
 */
#include "kit/timelines/ZLLiveRecorder.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "kit/timelines/ZLPropertyKeyframe.h"

#include <algorithm>
#include <limits>

const std::vector<LiveRecordTimelineType> LiveRecordTimelineTypes::Scale = { LiveRecordTimelineTypeXScale, LiveRecordTimelineTypeYScale };
const std::vector<LiveRecordTimelineType> LiveRecordTimelineTypes::Translation = { LiveRecordTimelineTypeXPosition, LiveRecordTimelineTypeYPosition };
// Copies the two lists above, so it must stay below them: objects in one source file are
// initialised in order of definition.
const std::vector<std::vector<LiveRecordTimelineType>> LiveRecordTimelineTypes::Freeform = { LiveRecordTimelineTypes::Scale, LiveRecordTimelineTypes::Translation };

namespace {

using TimelinePtr = ZLLiveRecorder::TimelinePtr;
using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

// Held in 64 bits so that subtracting one from any 32-bit keyframe time cannot overflow; the value
// itself still fits the 32-bit stop time.
constexpr int64_t kNoLimit = std::numeric_limits<int32_t>::max();

// The bundle's timeline for one option bit, in the bit order 1, 2, 4, 8, 16, 32.
struct BitTimeline {
    LiveRecordTimelineType bit;
    const TimelinePtr& (ZLElementTimelines::*timeline)() const;
};
// timelinesFor walks this table, so its order is the order of each element's timelines in the
// result, and an option bit without a row here selects nothing.
constexpr BitTimeline kBitTimelines[] = {
    { LiveRecordTimelineTypeXScale, &ZLElementTimelines::xScale },
    { LiveRecordTimelineTypeYScale, &ZLElementTimelines::yScale },
    { LiveRecordTimelineTypeXPosition, &ZLElementTimelines::xPosition },
    { LiveRecordTimelineTypeYPosition, &ZLElementTimelines::yPosition },
    { LiveRecordTimelineTypeOpacity, &ZLElementTimelines::opacity },
    { LiveRecordTimelineTypeZRotation, &ZLElementTimelines::zRotation },
};

// The limit lowered to just before the first keyframe at or after the time, and before the
// opening keyframe of the recorded run that keyframe belongs to.
int64_t lowerLimitBefore(int64_t limit, const ZLKeyedPropertyTimeline& timeline, int32_t timeInMS)
{
    const KeyframePtr next = timeline.keyframeAtOrAfterTimeInMS(timeInMS);
    if (!next)
        return limit;
    limit = std::min<int64_t>(limit, int64_t(next->timeInMS()) - 1);
    // With a start at 401, a next keyframe at 500 whose run opened at 300 gives 299. That lies
    // before the start, which is how startRecordingWithTimelines detects a playhead inside a
    // recorded run.
    if (next->liveRecorded()) {
        if (const KeyframePtr opening = next->liveRecordedFirstKF())
            limit = std::min<int64_t>(limit, int64_t(opening->timeInMS()) - 1);
    }
    return limit;
}

// Follows the project to its selected animation; a missing link gives null, and stopLimitFor then
// leaves the master keyframes out of the limit.
std::shared_ptr<ZLKeyedPropertyTimeline> keyAllTimelineFor(const ZLKeyedPropertyTimeline& timeline)
{
    const auto project = timeline.project();
    if (!project)
        return nullptr;
    const auto manager = project->animationsManager();
    const auto selected = manager ? manager->selectedAnimation() : nullptr;
    return selected ? selected->masterKeyframesTimeline() : nullptr;
}

} // namespace

ZLLiveRecorder::~ZLLiveRecorder() = default;

void ZLLiveRecorder::setRecordState(ZLLiveRecordState state)
{
    const ZLLiveRecordState previous = m_recordState;
    m_recordState = state;
    if (state == previous)
        return;
    // Iterating over a copy lets a listener add or remove listeners from inside the call without
    // disturbing the loop. The new state is already stored by then.
    const std::vector<ListenerPtr> listeners = m_liveRecordListeners;
    for (const ListenerPtr& listener : listeners)
        listener->liveRecordDidChangeState(state, previous);
}

void ZLLiveRecorder::addLiveRecordListener(const ListenerPtr& listener)
{
    // Refusing null and duplicates lets the notification loops call each entry unchecked, and
    // makes a single removal enough.
    if (!listener || std::find(m_liveRecordListeners.begin(), m_liveRecordListeners.end(), listener) != m_liveRecordListeners.end())
        return;
    m_liveRecordListeners.push_back(listener);
}

void ZLLiveRecorder::removeLiveRecordStateListener(const ZLLiveRecordStateListener* listener)
{
    const auto found = std::find_if(m_liveRecordListeners.begin(), m_liveRecordListeners.end(),
                                    [listener](const ListenerPtr& entry) { return entry.get() == listener; });
    if (found != m_liveRecordListeners.end())
        m_liveRecordListeners.erase(found);
}

// Elements without a bundle and missing timelines are skipped, so callers can dereference each
// pointer in the result. An element listed twice contributes its timelines twice.
std::vector<TimelinePtr> ZLLiveRecorder::timelinesFor(LiveRecordTimelineType types, const std::vector<ElementPtr>& elements)
{
    std::vector<TimelinePtr> timelines;
    for (const ElementPtr& element : elements) {
        const auto bundle = element ? element->timelines() : nullptr;
        if (!bundle)
            continue;
        for (const BitTimeline& entry : kBitTimelines) {
            if ((types & entry.bit) == 0)
                continue;
            if (const TimelinePtr& timeline = ((*bundle).*entry.timeline)())
                timelines.push_back(timeline);
        }
    }
    return timelines;
}

bool ZLLiveRecorder::timeInMSIsInMiddleOfLiveRecordedTimelines(int32_t timeInMS, LiveRecordTimelineType types,
                                                               const std::vector<ElementPtr>& elements) const
{
    for (const TimelinePtr& timeline : timelinesFor(types, elements)) {
        if (timeline->timeInMSIsInMiddleOfLiveRecording(timeInMS))
            return true;
    }
    return false;
}

// The earliest obstacle on any of the timelines, or on the selected animation's master timeline,
// decides for all. With nothing in the way the result is kNoLimit.
int64_t ZLLiveRecorder::stopLimitFor(const std::vector<TimelinePtr>& timelines, int32_t openingTimeInMS)
{
    int64_t limit = kNoLimit;
    for (const TimelinePtr& timeline : timelines) {
        limit = lowerLimitBefore(limit, *timeline, openingTimeInMS);
        if (const auto keyAll = keyAllTimelineFor(*timeline))
            limit = lowerLimitBefore(limit, *keyAll, openingTimeInMS);
    }
    return limit;
}

// Writes the timeline's own value at the time as the opening or closing keyframe of a run.
void ZLLiveRecorder::markRecorded(const TimelinePtr& timeline, int32_t timeInMS, bool opening)
{
    if (!timeline->isFloatProperty())
        return;
    // Sampling and writing at the same time pins the value the timeline already has there. The
    // recorded flag set below is what lowerLimitBefore looks for in later recordings.
    const KeyframePtr keyframe = timeline->setFloatPropertyValueAtTimeInMS(timeline->floatValueAtTimeInMS(timeInMS), timeInMS);
    if (!keyframe)
        return;
    keyframe->setLiveRecorded(true);
    if (opening)
        keyframe->setLiveRecordedStart(true);
    else
        keyframe->setLiveRecordedEnd(true);
    keyframe->setEasingMode(ZLPropertyKeyframeEasingMode::Instant);
}

bool ZLLiveRecorder::startRecordingWithTimelines(LiveRecordTimelineType types, const std::vector<ElementPtr>& elements)
{
    const auto manager = m_timeManager.lock();
    if (!manager)
        return false;
    const int32_t playhead = manager->playheadPositionInMS();
    // Opening keyframes at P + 1 and the playhead at P + 2 must stay within 32 bits.
    if (playhead > std::numeric_limits<int32_t>::max() - 2)
        return false;
    const int32_t openingTime = playhead + 1;

    // A call during a recording joins the new timelines to those already running, so the limit is
    // worked out for both. The work is done on a local copy: a refusal below leaves the members
    // untouched.
    std::vector<TimelinePtr> timelines = m_timelinesBeingRecorded;
    const std::vector<TimelinePtr> added = timelinesFor(types, elements);
    timelines.insert(timelines.end(), added.begin(), added.end());

    // A limit at or before the opening time would close the runs on or before their opening
    // keyframes: the playhead is inside a recorded run, or a keyframe follows right after it.
    const int64_t limit = stopLimitFor(timelines, openingTime);
    // For a playhead at 1000 the opening time is 1001. A keyframe at 1002 gives limit 1001 and is
    // refused; one at 1003 gives 1002, which leaves room for a closing keyframe.
    if (limit <= openingTime)
        return false;

    m_startRecordTime = playhead;
    m_elementsBeingRecorded.insert(m_elementsBeingRecorded.end(), elements.begin(), elements.end());
    m_timelinesBeingRecorded = std::move(timelines);
    m_timeToStopRecording = int32_t(limit);
    for (const TimelinePtr& timeline : m_timelinesBeingRecorded)
        markRecorded(timeline, openingTime, true);
    manager->setPlayheadPositionInMS(openingTime + 1);
    // The state changes before playback starts, so the first advance that playback reports is
    // already checked against the limit.
    setRecordState(ZLLiveRecordState::Recording);
    manager->setPlayback(true);
    return true;
}

void ZLLiveRecorder::stopRecording()
{
    const auto manager = m_timeManager.lock();
    if (!manager)
        return;
    m_elementsBeingRecorded.clear();
    // Never past the limit, and never on or before the opening keyframes (the limit of a
    // started recording always lies after them).
    const int32_t openingTime = m_startRecordTime + 1;
    // With a limit of 1200 and a playhead that overshot to 1216, the run closes at 1200. For a run
    // opened at 1001 and a playhead moved back to 900, it closes at 1002.
    int32_t closingTime = std::min(manager->playheadPositionInMS(), m_timeToStopRecording);
    if (closingTime <= openingTime)
        closingTime = std::min(openingTime + 1, m_timeToStopRecording);
    // Must come before the calls that halt playback and move the playhead: an advance reported
    // from within them then leaves the callback at its state check and does not stop the run
    // again.
    setRecordState(ZLLiveRecordState::Off);
    const std::vector<TimelinePtr> timelines = std::move(m_timelinesBeingRecorded);
    m_timelinesBeingRecorded.clear();
    if (closingTime > openingTime) {
        for (const TimelinePtr& timeline : timelines)
            markRecorded(timeline, closingTime, false);
    }
    manager->setPlayback(false);
    manager->setPlayheadPositionInMS(m_startRecordTime);
}

void ZLLiveRecorder::timeManagerPlaybackDidAdvanceToTimeInMS(int32_t timeInMS)
{
    for (const ElementPtr& element : m_elementsBeingRecorded) {
        if (element && element->viewLayer())
            element->viewLayer()->setDirty(true);
    }
    if (m_recordState != ZLLiveRecordState::Recording)
        return;
    // The limit itself still belongs to the run: with 1200, an advance to 1199 goes on and one to
    // 1200 or later stops.
    if (timeInMS < m_timeToStopRecording) {
        // Playback ends where the clock ends: the run closes there, while the playhead still
        // reads the clock. No keyframe was in the way, so no listener hears of a forced stop.
        const auto manager = m_timeManager.lock();
        if (manager && manager->playbackHasReachedEndOfClock())
            stopRecording();
        return;
    }
    // Stopping first means listeners hear the change to Off before the forced stop. The list is
    // copied afterwards, so it includes changes they made while hearing of Off.
    stopRecording();
    const std::vector<ListenerPtr> listeners = m_liveRecordListeners;
    for (const ListenerPtr& listener : listeners)
        listener->liveRecordingDidForciblyStop();
}
