#pragma once
// Live recording: while armed, a gesture starts playback and the changes it makes are written
// as keyframes at the running playhead. The recorder writes the opening and closing keyframes
// of each recorded run, finds the time at which the recording must stop so that it never runs
// into a keyframe that already exists, stops there by itself, and answers whether a time lies
// inside an earlier recorded run. One per document; main thread only.
#include "kit/timelines/ZLLiveRecordStateListener.h"
#include "kit/timelines/ZLProjectTimeManagerListeners.h"

#include <cstdint>
#include <memory>
#include <vector>

class ZLElement;
class ZLKeyedPropertyTimeline;
class ZLProjectTimeManager;

// An option set naming the timelines of an element to record; other bits are ignored.
using LiveRecordTimelineType = int64_t;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeXScale = 1;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeYScale = 2;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeXPosition = 4;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeYPosition = 8;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeOpacity = 16;
constexpr LiveRecordTimelineType LiveRecordTimelineTypeZRotation = 32;

// Lists of single-bit values (not combined masks) that go with the option set.
struct LiveRecordTimelineTypes {
    static const std::vector<LiveRecordTimelineType> Scale;
    static const std::vector<LiveRecordTimelineType> Translation;
    static const std::vector<std::vector<LiveRecordTimelineType>> Freeform;
};

class ZLLiveRecorder : public ZLProjectTimeManagerPlayheadListener {
public:
    using ElementPtr = std::shared_ptr<ZLElement>;
    using TimelinePtr = std::shared_ptr<ZLKeyedPropertyTimeline>;
    using ListenerPtr = std::shared_ptr<ZLLiveRecordStateListener>;

    // Start time and stop limit 0, empty lists, no time manager, state Off.
    ZLLiveRecorder() = default;
    ~ZLLiveRecorder() override;
    ZLLiveRecorder(const ZLLiveRecorder&) = delete;
    ZLLiveRecorder& operator=(const ZLLiveRecorder&) = delete;

    std::shared_ptr<ZLProjectTimeManager> timeManager() const { return m_timeManager.lock(); }
    void setTimeManager(const std::shared_ptr<ZLProjectTimeManager>& manager) { m_timeManager = manager; }

    ZLLiveRecordState recordState() const { return m_recordState; }
    // Tells every listener, in the order added, when the state differs from the current one.
    void setRecordState(ZLLiveRecordState state);

    // Listeners are held strongly: a listener removes itself before it goes away. Adding one
    // that is already there, or removing one that is not, changes nothing.
    void addLiveRecordListener(const ListenerPtr& listener);
    void removeLiveRecordStateListener(const ZLLiveRecordStateListener* listener);

    // Whether `timeInMS` lies inside a recorded run of one of the named timelines of the
    // elements; the application refuses edits there.
    bool timeInMSIsInMiddleOfLiveRecordedTimelines(int32_t timeInMS, LiveRecordTimelineType types,
                                                   const std::vector<ElementPtr>& elements) const;

    // Starts recording the named timelines of the elements at the playhead: opening keyframes
    // 1 ms after it, playback from 1 ms later. A start whose stop limit would not lie after
    // the opening time (the playhead sits inside a recorded run, or a keyframe follows right
    // after it) is refused: nothing is written and the state stays as it was.
    // Answers whether the recording started. Nothing without a time manager.
    bool startRecordingWithTimelines(LiveRecordTimelineType types, const std::vector<ElementPtr>& elements);
    // Writes the closing keyframes at the playhead (never past the stop limit, never before
    // the opening keyframes), switches the state off, stops playback and puts the playhead
    // back where the recording started. Nothing without a time manager.
    void stopRecording();

    // ZLProjectTimeManagerPlayheadListener: the per-frame tick during playback marks the
    // recorded elements' layers dirty and stops the recording at its limit, or at the end of the
    // clock, where playback ends.
    void timeManagerDidUpdatePlayhead(ZLProjectTimeManager&) override {}
    void timeManagerPlaybackDidAdvanceToTimeInMS(int32_t timeInMS) override;

    std::vector<ElementPtr> elementsBeingRecorded() const { return m_elementsBeingRecorded; }
    void setElementsBeingRecorded(const std::vector<ElementPtr>& elements) { m_elementsBeingRecorded = elements; }
    const std::vector<TimelinePtr>& timelinesBeingRecorded() const { return m_timelinesBeingRecorded; }
    int32_t startRecordTime() const { return m_startRecordTime; }
    int32_t timeToStopRecording() const { return m_timeToStopRecording; }

private:
    static std::vector<TimelinePtr> timelinesFor(LiveRecordTimelineType types, const std::vector<ElementPtr>& elements);
    static int64_t stopLimitFor(const std::vector<TimelinePtr>& timelines, int32_t openingTimeInMS);
    static void markRecorded(const TimelinePtr& timeline, int32_t timeInMS, bool opening);

    int32_t m_startRecordTime = 0;
    std::vector<ListenerPtr> m_liveRecordListeners;
    int32_t m_timeToStopRecording = 0;
    std::vector<TimelinePtr> m_timelinesBeingRecorded;
    std::weak_ptr<ZLProjectTimeManager> m_timeManager;
    std::vector<ElementPtr> m_elementsBeingRecorded;
    ZLLiveRecordState m_recordState = ZLLiveRecordState::Off;
};
