// Live recording driven by a manual host clock and manual display-link ticks: opening and
// closing keyframes, the stop limit and the forced stop, the 250 ms easing rule of the
// recorded keyframes, refused starts inside a recorded run, and the listeners.
#include "TimelineFixture.h"

#include "kit/canvas/ZLLayer.h"
#include "kit/model/ZLElementKeyframes.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/av/PlayerClock.h"
#include "tests/support/TestSupport.h"

#include <QStringList>

#include <limits>

namespace {

using namespace timelinetest;
using Mode = ZLPropertyKeyframeEasingMode;
using State = ZLLiveRecordState;
using KeyframePtr = std::shared_ptr<ZLPropertyKeyframe>;

// Drives a recorder through whole sessions without real time passing: the fixture links a manual
// host clock, a player clock, a time manager and the recorder, and tests move time by hand. A
// session is armed, started, advanced by ticks, then stopped by the test, by the limit or by the
// end of the clock. The tests then read the keyframes written to the timelines, the playhead and
// the listener log. With the playhead at P, the opening keyframe lands at P + 1 and playback goes
// on from P + 2, which explains most of the expected times.
constexpr int32_t kNoLimit = std::numeric_limits<int32_t>::max();

QString name(State state)
{
    switch (state) {
    case State::Off:
        return QStringLiteral("off");
    case State::Armed:
        return QStringLiteral("armed");
    case State::Recording:
        return QStringLiteral("recording");
    }
    // Reached only by a value outside the three enumerators; the switch has no default, so a
    // compiler can warn when a state is added.
    return QStringLiteral("?");
}

class LoggingListener : public ZLLiveRecordStateListener {
public:
    // The listener borrows the log and writes through the pointer, so the list must outlive each
    // callback. The tag tells listeners apart, as in "2:off->armed".
    explicit LoggingListener(QStringList* log, QString tag = {})
        : m_log(log)
        , m_tag(std::move(tag))
    {
    }
    void liveRecordDidChangeState(State state, State fromState) override
    {
        // The callback gets the new state first, while the entry reads from old to new.
        m_log->append(m_tag + name(fromState) + QStringLiteral("->") + name(state));
    }
    void liveRecordingDidForciblyStop() override { m_log->append(m_tag + QStringLiteral("forced")); }

private:
    QStringList* m_log;
    QString m_tag;
};

// Implements only the required callback.
class StateOnlyListener : public ZLLiveRecordStateListener {
public:
    void liveRecordDidChangeState(State, State) override { ++changes; }
    int changes = 0;
};

class ZLLiveRecorderTest : public TimelineFixture {
protected:
    // The base fixture goes first, because the animation, bundle and element used here come from
    // it. The recorder needs both links to the time manager: one to control playback, the other to
    // hear the playhead move.
    void SetUp() override
    {
        TimelineFixture::SetUp();
        animation->addTimelineGroup(bundle, element->identifier());
        // The item lasts 240000 ms, which sets the end that the end-of-clock test runs into.
        clock->replaceItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(240000)));
        timeManager->setTimingPlayer(clock);
        recorder->setTimeManager(timeManager);
        timeManager->addPlayheadTimeListener(recorder);
        recorder->addLiveRecordListener(logger);
    }

    // Moves the host clock on and lets one display frame reach the recorder.
    void advanceAndTick(int64_t milliseconds)
    {
        // The clock moves before the tick, so the tick reports the new time; events are pumped
        // last so that queued work is done before the test looks.
        host->advanceMilliseconds(milliseconds);
        timeManager->playbackProgressDisplayLink().internalDisplayLink().tick();
        testsupport::pumpEvents();
    }

    void armAt(int32_t playhead)
    {
        timeManager->setPlayheadPositionInMS(playhead);
        recorder->setRecordState(State::Armed);
        // Drops the entry made by arming, so the expected logs of the tests start at
        // "armed->recording".
        log.clear();
    }

    KeyframePtr writeX(double value, int32_t time, Mode easing = Mode::Linear)
    {
        // Returning the keyframe lets a caller set the recording flags on it.
        auto keyframe = bundle->xPosition()->setFloatPropertyValueAtTimeInMS(value, time);
        keyframe->setEasingMode(easing);
        return keyframe;
    }

    // A recorded run of x position: opening, middle and closing keyframes.
    void recordedRun(int32_t opening, int32_t middle, int32_t closing)
    {
        // Values follow the times, such as 120 at 1200 ms. All three keyframes are marked as
        // recorded, but only the outer two carry the start and end flags that bound the run.
        for (int32_t time : { opening, middle, closing })
            writeX(time / 10.0, time)->setLiveRecorded(true);
        bundle->xPosition()->existingKeyframeAtTimeInMS(opening)->setLiveRecordedStart(true);
        bundle->xPosition()->existingKeyframeAtTimeInMS(closing)->setLiveRecordedEnd(true);
    }

    static constexpr LiveRecordTimelineType kTranslation = LiveRecordTimelineTypeXPosition | LiveRecordTimelineTypeYPosition;

    // Must stay ahead of clock, whose initializer takes the host; members are initialized in the
    // order they are declared.
    std::shared_ptr<platform::ManualHostClock> host = std::make_shared<platform::ManualHostClock>();
    std::shared_ptr<platform::PlayerClock> clock = std::make_shared<platform::PlayerClock>(host);
    std::shared_ptr<ZLProjectTimeManager> timeManager = ZLProjectTimeManager::create(platform::DisplayLink::Mode::Manual);
    std::shared_ptr<ZLLiveRecorder> recorder = std::make_shared<ZLLiveRecorder>();
    QStringList log;
    std::shared_ptr<LoggingListener> logger = std::make_shared<LoggingListener>(&log);
};

TEST_F(ZLLiveRecorderTest, SessionWritesOpeningGestureAndClosingKeyframes)
{
    armAt(1000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(kTranslation, { element }));
    EXPECT_EQ(recorder->recordState(), State::Recording);
    EXPECT_EQ(recorder->startRecordTime(), 1000);
    EXPECT_EQ(recorder->timeToStopRecording(), kNoLimit);
    EXPECT_EQ(recorder->timelinesBeingRecorded().size(), 2u);
    EXPECT_TRUE(timeManager->isPlayingBack());
    // Playback starts one millisecond past the opening keyframe at 1001, so a gesture at the first
    // playhead time does not overwrite it.
    EXPECT_EQ(timeManager->playheadPositionInMS(), 1002);
    for (const auto& timeline : { bundle->xPosition(), bundle->yPosition() }) {
        const KeyframePtr opening = timeline->existingKeyframeAtTimeInMS(1001);
        ASSERT_TRUE(opening);
        EXPECT_TRUE(opening->liveRecorded() && opening->liveRecordedStart());
        EXPECT_EQ(opening->easingMode(), Mode::Instant);
    }

    // The gesture writes at the running playhead; a gap of 250 ms or more since the previous
    // recorded keyframe makes the value hold and then jump.
    struct GestureStep {
        int64_t gap;
        Mode easing;
    };
    // The first gap counts from the opening: 1002 + 99 = 1101, which is 100 ms after 1001. The
    // steps of 249 and 250 then test both sides of the limit, at 1350 and 1600.
    const GestureStep steps[] = { { 99, Mode::Linear }, { 249, Mode::Linear }, { 250, Mode::Instant },
                                  { 30, Mode::Linear }, { 400, Mode::Instant } };
    double value = 10;
    for (const GestureStep& step : steps) {
        // Cleared on each pass, so the check after the tick shows that this tick marked the layer
        // and not an earlier one.
        element->viewLayer()->setDirty(false);
        advanceAndTick(step.gap);
        EXPECT_TRUE(element->viewLayer()->dirty());
        const int32_t now = timeManager->playheadPositionInMS();
        const KeyframePtr written = ZLElementKeyframes::setXTranslationAtTimeInMS(*element, value += 10, now, true);
        ASSERT_TRUE(written) << now;
        EXPECT_EQ(written->easingMode(), step.easing) << "gap " << step.gap;
    }
    EXPECT_EQ(recorder->recordState(), State::Recording);

    advanceAndTick(100);
    const int32_t closingTime = timeManager->playheadPositionInMS();
    // The sum is 2130: the playhead moves exactly as far as the host clock does.
    EXPECT_EQ(closingTime, 1002 + 99 + 249 + 250 + 30 + 400 + 100);
    recorder->stopRecording();
    EXPECT_EQ(log, QStringList({ "armed->recording", "recording->off" }));
    EXPECT_FALSE(timeManager->isPlayingBack());
    // Stopping takes the playhead back to where it stood before the start.
    EXPECT_EQ(timeManager->playheadPositionInMS(), 1000);
    EXPECT_TRUE(recorder->elementsBeingRecorded().empty());
    EXPECT_TRUE(recorder->timelinesBeingRecorded().empty());
    for (const auto& timeline : { bundle->xPosition(), bundle->yPosition() }) {
        const KeyframePtr closing = timeline->existingKeyframeAtTimeInMS(closingTime);
        ASSERT_TRUE(closing);
        EXPECT_TRUE(closing->liveRecorded() && closing->liveRecordedEnd());
        EXPECT_EQ(closing->easingMode(), Mode::Instant);
        // The y timeline got no gesture keyframes, yet its opening and closing alone make 1200
        // count as inside a run.
        EXPECT_TRUE(timeline->timeInMSIsInMiddleOfLiveRecording(1200));
    }
    // The closing keyframe holds the last gesture value, 60 after five steps of 10 from 10.
    EXPECT_DOUBLE_EQ(bundle->xPosition()->floatValueAtTimeInMS(closingTime), value);
}

TEST_F(ZLLiveRecorderTest, StopLimitStopsAtTheNextKeyframe)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        int32_t limit;
    };
    // The limit is one millisecond before the next keyframe that matters, so the closing cannot
    // overwrite it: 1500 gives 1499. Recorded timelines and Key All count, other timelines do not.
    // A keyframe at 1003 is the nearest one accepted, since it leaves 1002 for the closing after
    // the opening at 1001.
    const std::vector<Case> cases = {
        { "nothing ahead", [] {}, kNoLimit },
        { "keyframe in a recorded timeline", [&] { writeX(5, 1500); }, 1499 },
        { "keyframe in another timeline", [&] { bundle->opacity()->setFloatPropertyValueAtTimeInMS(0.5, 1200); }, kNoLimit },
        { "Key All keyframe", [&] { animation->addKeyAll(1300); }, 1299 },
        { "later recorded run", [&] { recordedRun(1200, 1400, 1600); }, 1199 },
        { "keyframe two after the opening", [&] { writeX(5, 1003); }, 1002 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keyframes left from the case before would lie ahead of the playhead and change the
        // limit, or have the start refused.
        bundle->xPosition()->removeAllKeyframes();
        bundle->yPosition()->removeAllKeyframes();   // the runs recorded by the previous case
        bundle->opacity()->removeAllKeyframes();
        animation->masterKeyframesTimeline()->removeAllKeyframes();
        c.prepare();
        armAt(1000);
        ASSERT_TRUE(recorder->startRecordingWithTimelines(kTranslation, { element }));
        EXPECT_EQ(recorder->timeToStopRecording(), c.limit);
        // Ends the session so that the next case can arm and start anew.
        recorder->stopRecording();
    }
}

TEST_F(ZLLiveRecorderTest, RecordingStopsByItselfAtTheLimit)
{
    writeX(5, 1500);
    armAt(1000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeXPosition, { element }));
    advanceAndTick(400);
    EXPECT_EQ(recorder->recordState(), State::Recording);
    advanceAndTick(200);   // the clock is at 1602, past the limit 1499

    // The state change is reported before the forced stop, so a listener that gets the second
    // message already knows that recording is off.
    EXPECT_EQ(log, QStringList({ "armed->recording", "recording->off", "forced" }));
    EXPECT_EQ(recorder->recordState(), State::Off);
    EXPECT_FALSE(timeManager->isPlayingBack());
    EXPECT_EQ(timeManager->playheadPositionInMS(), 1000);
    // The closing lands on the limit and not at 1602, where the late tick found the clock.
    const KeyframePtr closing = bundle->xPosition()->existingKeyframeAtTimeInMS(1499);
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->liveRecordedEnd());
    // The keyframe that caused the stop stays in place and does not become part of the run.
    EXPECT_FALSE(bundle->xPosition()->existingKeyframeAtTimeInMS(1500)->liveRecorded());

    // Later ticks (the link may still deliver one) change nothing.
    advanceAndTick(16);
    EXPECT_EQ(log.size(), 3);
}

// The clock holds at the end of its item and playback ends there: the run closes at the end,
// without the message of a collision.
TEST_F(ZLLiveRecorderTest, RecordingStopsByItselfAtTheEndOfTheClock)
{
    armAt(239000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeXPosition, { element }));
    advanceAndTick(500);
    EXPECT_EQ(recorder->recordState(), State::Recording);
    // From 239502 the clock would reach 240502, but it holds at the item's end.
    advanceAndTick(1000);   // the clock holds at 240000

    EXPECT_EQ(log, QStringList({ "armed->recording", "recording->off" }));
    EXPECT_FALSE(timeManager->isPlayingBack());
    EXPECT_EQ(timeManager->playheadPositionInMS(), 239000);
    // The player clock goes back together with the playhead.
    EXPECT_EQ(clock->currentTimeInMilliseconds(), 239000);
    const KeyframePtr closing = bundle->xPosition()->existingKeyframeAtTimeInMS(240000);
    ASSERT_TRUE(closing);
    EXPECT_TRUE(closing->liveRecorded() && closing->liveRecordedEnd());
}

TEST_F(ZLLiveRecorderTest, StartInsideARecordedRunIsRefused)
{
    struct Case {
        const char* name;
        int32_t playhead;
        std::function<void()> prepare;
    };
    // An opening at playhead + 1 must fall outside any run and on a free time, with at least one
    // free millisecond after it for the closing. Playhead 899 would open on the run's first
    // keyframe at 900, and a keyframe at 1002 leaves nothing after 1001. In the last case the
    // opening would take the largest int32_t, and no later time exists.
    const std::vector<Case> cases = {
        { "inside a run", 1000, [&] { recordedRun(900, 1200, 1800); } },
        { "on a run's opening keyframe", 899, [&] { recordedRun(900, 1200, 1800); } },
        { "keyframe right after the opening", 1000, [&] { writeX(5, 1002); } },
        { "keyframe at the opening time", 1000, [&] { writeX(5, 1001); } },
        { "playhead at the end of the time range", kNoLimit - 1, [] {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bundle->xPosition()->removeAllKeyframes();
        c.prepare();
        armAt(c.playhead);
        // Taken after the case has written its keyframes, and the undo stack is emptied next, so a
        // difference or an undo step found later can only come from the refused start.
        const TimelineState before = snapshot(*bundle->xPosition());
        undo().removeAllActions();

        EXPECT_FALSE(recorder->startRecordingWithTimelines(kTranslation, { element }));
        EXPECT_EQ(recorder->recordState(), State::Armed);
        EXPECT_TRUE(log.isEmpty());
        EXPECT_EQ(snapshot(*bundle->xPosition()), before);
        // Only x position blocks the start, but y position was asked for too: a refusal must not
        // leave an opening in the timelines that were free.
        EXPECT_TRUE(bundle->yPosition()->isEmpty());
        EXPECT_FALSE(undo().canUndo());
        EXPECT_FALSE(timeManager->isPlayingBack());
        EXPECT_TRUE(recorder->timelinesBeingRecorded().empty());
        EXPECT_TRUE(recorder->elementsBeingRecorded().empty());
    }
}

TEST_F(ZLLiveRecorderTest, RefusedSecondStartKeepsTheRunningRecording)
{
    auto other = ZLElement::create();
    project->canvas()->insertSubelement(other, 0);
    auto otherBundle = ZLElementTimelines::create();
    otherBundle->applyToElement(other);
    // The first start leaves the playhead at 1002, so an opening for the second one would fall on
    // this keyframe.
    otherBundle->opacity()->setFloatPropertyValueAtTimeInMS(0.2, 1003);   // right after the playhead

    armAt(1000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeXPosition, { element }));
    EXPECT_FALSE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeOpacity, { other }));
    EXPECT_EQ(recorder->recordState(), State::Recording);
    EXPECT_EQ(recorder->timelinesBeingRecorded().size(), 1u);
    EXPECT_EQ(recorder->elementsBeingRecorded().size(), 1u);
    // The second request must not leave its own limit behind, as the keyframe at 1003 would end
    // the running session almost at once.
    EXPECT_EQ(recorder->timeToStopRecording(), kNoLimit);

    advanceAndTick(300);
    recorder->stopRecording();
    // 1002 + 300 = 1302: the first session closes as if the second start had not been tried.
    EXPECT_TRUE(bundle->xPosition()->existingKeyframeAtTimeInMS(1302)->liveRecordedEnd());
    EXPECT_EQ(otherBundle->opacity()->keyframesCount(), 1);
}

TEST_F(ZLLiveRecorderTest, ClosingNeverLandsBeforeTheOpening)
{
    // The clock's item ends at the playhead: playback cannot pass the opening keyframes.
    clock->replaceItem(platform::PlayerItem::withDuration(platform::MediaTime::fromMilliseconds(1000)));
    armAt(1000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeXPosition, { element }));
    advanceAndTick(50);
    EXPECT_LE(timeManager->playheadPositionInMS(), 1001);
    recorder->stopRecording();

    const auto keyframes = bundle->xPosition()->keyframesSortedByTime();
    ASSERT_EQ(keyframes.size(), 2u);
    EXPECT_TRUE(keyframes[0]->liveRecordedStart());
    EXPECT_EQ(keyframes[0]->timeInMS(), 1001);
    EXPECT_TRUE(keyframes[1]->liveRecordedEnd());
    // The playhead is no later than the opening here, so a closing written at the playhead would
    // replace the opening or come before it. The closing must move past 1001 for the run to keep
    // two keyframes.
    EXPECT_GT(keyframes[1]->timeInMS(), 1001);
}

TEST_F(ZLLiveRecorderTest, RecordedRunQuery)
{
    recordedRun(900, 1200, 1800);
    struct Case {
        int32_t time;
        LiveRecordTimelineType types;
        bool withElement;
        bool expected;
    };
    // The run covers 900 to 1800 in x position only. One matching type among those asked for is
    // enough, so x with y gives true and y with opacity gives false. No types, no elements, or
    // bits that match no recorded timeline give false, as does 2000, which lies after the closing.
    const Case cases[] = {
        { 1000, LiveRecordTimelineTypeXPosition, true, true },
        { 1000, kTranslation, true, true },
        { 1000, LiveRecordTimelineTypeYPosition | LiveRecordTimelineTypeOpacity, true, false },
        { 1000, 0, true, false },
        { 1000, LiveRecordTimelineTypeXPosition, false, false },
        { 2000, LiveRecordTimelineTypeXPosition, true, false },
        { 1000, 64 | 128, true, false },
    };
    for (const Case& c : cases) {
        std::vector<std::shared_ptr<ZLElement>> elements;
        if (c.withElement)
            elements = { element };
        EXPECT_EQ(recorder->timeInMSIsInMiddleOfLiveRecordedTimelines(c.time, c.types, elements), c.expected)
            << c.time << " types " << c.types;
    }
}

TEST_F(ZLLiveRecorderTest, ListenersAndStates)
{
    QStringList secondLog;
    auto second = std::make_shared<LoggingListener>(&secondLog, QStringLiteral("2:"));
    auto minimal = std::make_shared<StateOnlyListener>();
    recorder->addLiveRecordListener(second);
    // Added twice on purpose: the single entry in secondLog below shows that a listener is called
    // once per change.
    recorder->addLiveRecordListener(second);
    recorder->addLiveRecordListener(minimal);
    // Removing a listener that was not added must leave the others registered.
    recorder->removeLiveRecordStateListener(std::make_shared<StateOnlyListener>().get());

    recorder->setRecordState(State::Armed);
    // Setting the state it already has must not call the listeners.
    recorder->setRecordState(State::Armed);
    EXPECT_EQ(log, QStringList({ "off->armed" }));
    EXPECT_EQ(secondLog, QStringList({ "2:off->armed" }));
    EXPECT_EQ(minimal->changes, 1);

    recorder->removeLiveRecordStateListener(second.get());
    writeX(5, 1300);
    // armAt is not used here, because it would clear the log that the test checks from the first
    // change on.
    timeManager->setPlayheadPositionInMS(1000);
    ASSERT_TRUE(recorder->startRecordingWithTimelines(LiveRecordTimelineTypeXPosition, { element }));
    // The keyframe at 1300 sets the limit to 1299, and this tick finds the clock at 1402.
    advanceAndTick(400);   // forced stop: a listener without the optional callback is skipped
    EXPECT_EQ(log, QStringList({ "off->armed", "armed->recording", "recording->off", "forced" }));
    EXPECT_EQ(secondLog.size(), 1);
    // Armed, recording and off make three changes; the forced stop adds none.
    EXPECT_EQ(minimal->changes, 3);

    EXPECT_EQ(ZLLiveRecordStateFromRawValue(2), State::Recording);
    // Raw values come in as plain numbers, so one past the last state must give no value instead
    // of an invalid state.
    EXPECT_FALSE(ZLLiveRecordStateFromRawValue(3).has_value());
    EXPECT_EQ(LiveRecordTimelineTypes::Freeform.size(), 2u);
    EXPECT_EQ(LiveRecordTimelineTypes::Freeform[1], LiveRecordTimelineTypes::Translation);
}

TEST_F(ZLLiveRecorderTest, NothingWithoutATimeManager)
{
    auto lone = std::make_shared<ZLLiveRecorder>();
    lone->addLiveRecordListener(logger);
    lone->setRecordState(State::Armed);
    // Arming works without a time manager and is logged, so the log is cleared to show that the
    // refused start and the stop report nothing.
    log.clear();
    EXPECT_FALSE(lone->startRecordingWithTimelines(kTranslation, { element }));
    lone->stopRecording();
    // Stopping when nothing is being recorded leaves the armed state as it was and does not switch
    // it to off.
    EXPECT_EQ(lone->recordState(), State::Armed);
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(bundle->xPosition()->isEmpty());
}

} // namespace
