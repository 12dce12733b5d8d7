/*
 * Keeps a document's stored playhead, skim position, playback flag and ruler spacing, and drives a
 * media clock that it holds weakly. Moving the playhead or skim bar stores the time and then seeks
 * the clock; during playback the clock supplies the time and the stored playhead stays put unless
 * it is set. While playback runs, a display link passes the clock time to the playhead listeners
 * and ends playback when the item is over. A zoom change picks a table row, derives the segment
 * and tick widths from it, and the tick searches use those widths. State is stored before
 * listeners are called, so they read the new values.
 */
#include "kit/timelines/ZLProjectTimeManager.h"

#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "platform/av/PlayerClock.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Values outside the 32-bit range saturate and NaN reads as 0, so extreme zooms and clock
// times give a bounded answer instead of an undefined conversion.
int32_t saturatedInt32(long double value)
{
    // NaN has to be caught first: it fails both range comparisons below and would reach the cast,
    // which is undefined for it.
    if (std::isnan(value))
        return 0;
    if (value >= (long double)INT32_MAX)
        return INT32_MAX;
    if (value <= (long double)INT32_MIN)
        return INT32_MIN;
    return int32_t(value);
}

int32_t saturatedInt32(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

struct ZoomRow {
    int32_t segmentWidthInMS;
    int32_t numberOfSubsegments;
};

// Indexed by the result of zoomRowFor, so the rows and its thresholds must change together. Each
// width divides evenly by its tick count (1000 / 8 = 125 ms, 20000 / 8 = 2500 ms), which keeps the
// last tick on the segment's end.
constexpr ZoomRow zoomTable[] = {
    {100, 10}, {250, 10}, {500, 10}, {1000, 8}, {5000, 10}, {10000, 10}, {20000, 8},
};

// Row 0 compares the float zoom with 1.0; the others compare it widened to double, so the
// float nearest 0.02 (slightly below it) falls into row 5.
uint64_t zoomRowFor(float zoom)
{
    // Each bound belongs to the next row: a zoom of exactly 1.0 gives row 1. A zoom that passes
    // none of the tests, including 0, a negative value or NaN, ends in row 6, so the result is a
    // valid index into zoomTable.
    if (zoom > 1.0f)
        return 0;
    const double z = zoom;
    if (z > 0.4)
        return 1;
    if (z > 0.2)
        return 2;
    if (z > 0.1)
        return 3;
    if (z > 0.02)
        return 4;
    if (z > 0.01)
        return 5;
    return 6;
}

// Calls `call` with every listener of `table`, walking a snapshot: one removed during the walk
// is not called after its removal, one added waits for the next walk.
template <class Listener, class Call>
void callEachTimeListener(const platform::WeakSet<Listener>& table, Call call)
{
    // The snapshot holds strong pointers, so a listener whose owner drops it during the walk stays
    // alive until the walk ends.
    for (const std::shared_ptr<Listener>& listener : table.snapshot()) {
        if (table.contains(listener.get()))
            call(*listener);
    }
}

} // namespace

std::shared_ptr<ZLProjectTimeManager> ZLProjectTimeManager::create(platform::DisplayLink::Mode linkMode)
{
    // Creation has two stages because the display link adapter needs the shared pointer to its
    // target, which does not exist yet inside the constructor.
    std::shared_ptr<ZLProjectTimeManager> manager = std::make_shared<ZLProjectTimeManager>(Token{});
    manager->m_playbackProgressDisplayLink = ZLDisplaylinkAdapter::displayLinkWithTarget(
        manager, &ZLProjectTimeManager::playbackProgressDisplayLinkUpdate, linkMode);
    manager->m_playbackProgressDisplayLink->addToRunLoop();
    // Must follow the creation of the display link, which setPlayback dereferences. With no clock
    // or listeners yet, its effect here is to pause the link.
    manager->setPlayback(false);
    manager->m_playbackRate = 1.0f;
    manager->m_playheadPositionInMS = 0;
    manager->m_skimPositionInMS = 0;
    manager->m_usingSkimbar = false;
    // Until the first zoom change the ruler has 4 ticks per 1000 ms segment.
    manager->m_zoomInPointsPerMillisecond = 0.101f;
    // These values are set by hand, not through setZoomInPointsPerMillisecond, which would choose
    // 8 ticks of 125 ms for this zoom. The segment is 1000 × 0.101 = 101 points wide and a tick
    // 25.25 points.
    manager->m_segmentWidthInMS = 1000;
    manager->m_segmentScale = 3;
    manager->m_segmentWidthInPoints = float(manager->m_segmentWidthInMS) * manager->m_zoomInPointsPerMillisecond;
    manager->m_numberOfSubsegments = 4;
    manager->m_subsegmentWidthInMS = 250;
    manager->m_halfSubsegmentWidthInMS = 125.0f;
    manager->m_subsegmentWidthInPoints = float(manager->m_subsegmentWidthInMS) * manager->m_zoomInPointsPerMillisecond;
    return manager;
}

ZLProjectTimeManager::ZLProjectTimeManager(Token)
{
}

ZLProjectTimeManager::~ZLProjectTimeManager() = default;

// ---- clock ----

void ZLProjectTimeManager::setAVPlayerItem(const platform::PlayerItem& item)
{
    // The weak pointer keeps a queued block from prolonging the manager's life. The clock is
    // looked up when the block runs, so the item goes to the clock set at that moment, not the one
    // set at the call.
    std::weak_ptr<ZLProjectTimeManager> weakSelf = weak_from_this();
    platform::dispatch::mainAsync([weakSelf, item] {
        const std::shared_ptr<ZLProjectTimeManager> self = weakSelf.lock();
        if (!self)
            return;
        if (const std::shared_ptr<platform::PlayerClock> clock = self->timingPlayer())
            clock->replaceItem(item);
    });
}

void ZLProjectTimeManager::prepareToRecordAtPlayhead()
{
    if (const std::shared_ptr<platform::PlayerClock> clock = timingPlayer())
        clock->preroll(m_playbackRate, [](bool) {});
}

void ZLProjectTimeManager::seekClockTo(int32_t timeInMS) const
{
    // A timescale of 1000 makes the value whole milliseconds: 1500 stands for 1.5 seconds.
    if (const std::shared_ptr<platform::PlayerClock> clock = timingPlayer())
        clock->seek(platform::MediaTime(timeInMS, 1000));
}

// value × 1000 / timescale, truncated toward zero.
int32_t ZLProjectTimeManager::clockTimeInMS(const platform::PlayerClock& clock) const
{
    const platform::MediaTime time = clock.currentTime();
    // Tested before isNumeric so that an endless time reads as the latest possible one instead of
    // 0.
    if (time.isPositiveInfinity())
        return INT32_MAX;
    if (!time.isNumeric())
        return 0;
    int64_t scaled = 0;
    // The usual path multiplies in 64 bits: value 100 at timescale 600 gives 100000 / 600, so 166
    // ms. When the product overflows, the line below repeats the calculation in floating point and
    // saturates.
    if (!__builtin_mul_overflow(time.value(), int64_t(1000), &scaled))
        return saturatedInt32((long double)(double(scaled) / double(time.timescale())));
    return saturatedInt32((long double)time.value() * 1000.0L / (long double)time.timescale());
}

// ---- playhead, skim bar, playback ----

int32_t ZLProjectTimeManager::playheadPositionInMS() const
{
    if (m_playback) {
        if (const std::shared_ptr<platform::PlayerClock> clock = timingPlayer())
            return clockTimeInMS(*clock);
    }
    return m_playheadPositionInMS;
}

void ZLProjectTimeManager::setPlayheadPositionInMS(int32_t timeInMS)
{
    const int32_t time = std::max(timeInMS, 0);
    // The comparison is with the stored playhead, not the clock. An unchanged time causes neither
    // a seek nor a notification, so a listener may set the same time again without starting a
    // loop.
    if (time == m_playheadPositionInMS)
        return;
    m_playheadPositionInMS = time;
    seekClockTo(time);
    notifyPlayheadListeners();
}

void ZLProjectTimeManager::setSkimPositionInMS(int32_t timeInMS)
{
    const int32_t time = std::max(timeInMS, 0);
    if (time == m_skimPositionInMS)
        return;
    // The skim bar seeks the same clock as the playhead but leaves the stored playhead alone and
    // tells no listener.
    m_skimPositionInMS = time;
    seekClockTo(time);
}

int32_t ZLProjectTimeManager::visualTimeInMS() const
{
    return m_usingSkimbar ? m_skimPositionInMS : playheadPositionInMS();
}

// There is no check for an unchanged state: a repeated call acts on the clock and notifies the
// listeners again.
void ZLProjectTimeManager::setPlayback(bool playback)
{
    const std::shared_ptr<platform::PlayerClock> clock = timingPlayer();
    // Set before the listeners run, because playheadPositionInMS chooses between clock and stored
    // time by this flag.
    m_playback = playback;
    if (playback) {
        m_playbackStartPlayhead = m_playheadPositionInMS;
        if (clock)
            clock->setRate(m_playbackRate);
        m_playbackProgressDisplayLink->setPaused(false);
    } else {
        if (clock)
            clock->setRate(0.0);
        // Puts the clock back on the stored playhead. After playing from 2000 to 3500 ms, a stop
        // returns to 2000, so a caller that wants to keep the reached time must read
        // playheadPositionInMS before stopping.
        seekClockTo(m_playheadPositionInMS);
        m_playbackProgressDisplayLink->setPaused(true);
    }
    notifyPlaybackStateListeners();
}

// ---- zoom and ruler ----

void ZLProjectTimeManager::setZoomInPointsPerMillisecond(float zoom)
{
    // A zoom of 0.5 picks row 1: segments of 250 ms and 125 points, with ticks every 25 ms or 12.5
    // points. Listeners are told last, once all these widths agree.
    m_zoomInPointsPerMillisecond = zoom;
    m_segmentScale = zoomRowFor(zoom);
    const ZoomRow& row = zoomTable[m_segmentScale];
    m_segmentWidthInMS = row.segmentWidthInMS;
    m_numberOfSubsegments = row.numberOfSubsegments;
    m_segmentWidthInPoints = float(m_segmentWidthInMS) * zoom;
    m_subsegmentWidthInMS = m_segmentWidthInMS / m_numberOfSubsegments;
    // Kept as a float because a tick width can be odd: half of 25 ms is 12.5.
    m_halfSubsegmentWidthInMS = float(double(m_subsegmentWidthInMS) * 0.5);
    m_subsegmentWidthInPoints = float(m_subsegmentWidthInMS) * zoom;
    notifyZoomListeners();
}

double ZLProjectTimeManager::pointValueFromMS(int32_t timeInMS) const
{
    return double(float(timeInMS) * m_zoomInPointsPerMillisecond);
}

int32_t ZLProjectTimeManager::msFromPointValue(double points) const
{
    // The fraction is dropped toward zero: 12.3 points at zoom 0.5 are 24.6 ms and give 24. At
    // zoom 0 the quotient is infinite or NaN, which saturatedInt32 turns into a limit or 0.
    return saturatedInt32((long double)(points / double(m_zoomInPointsPerMillisecond)));
}

// The plain setters can store a width of 0; the ruler operations then answer the time itself
// instead of dividing by zero. Sums are formed in 64 bits and saturate.

int32_t ZLProjectTimeManager::segmentStartInMSNotAfterTimeInMS(int32_t timeInMS) const
{
    const int64_t t = timeInMS;
    const int64_t width = m_segmentWidthInMS;
    if (width <= 0 || t == 0)
        return timeInMS;
    if (t > 0)
        return saturatedInt32(t - t % width);
    // The remainder of a negative time is negative or zero, so a whole width is subtracted to land
    // before the time: with 1000 ms segments, -300 gives -1000, while 2300 above gives 2000.
    return saturatedInt32(t - width - t % width);
}

int32_t ZLProjectTimeManager::zoomSpecificTickClosestToTimeInMS(int32_t timeInMS) const
{
    const int64_t t = timeInMS;
    const int64_t width = m_subsegmentWidthInMS;
    if (width <= 0)
        return timeInMS;
    const int64_t r = t % width;
    // Halfway goes to the later tick: with 250 ms ticks, 625 gives 750 and 624 gives 500. The half
    // width comes from create or the last zoom change; setSubsegmentWidthInMS does not touch it.
    if (float(r) >= m_halfSubsegmentWidthInMS)
        return saturatedInt32(t - r + width);
    return saturatedInt32(t - r);
}

int32_t ZLProjectTimeManager::zoomSpecificTickBeforeTimeInMS(int32_t timeInMS) const
{
    const int64_t t = timeInMS;
    const int64_t width = m_subsegmentWidthInMS;
    if (width <= 0)
        return timeInMS;
    const int64_t r = t % width;
    // A time already on a tick moves a full tick back, so repeated calls keep stepping: with 250
    // ms ticks, 600 gives 500 and 500 gives 250. Time 0 gives -250, which setPlayheadPositionInMS
    // would clamp to 0.
    return saturatedInt32(r != 0 ? t - r : t - width);
}

int32_t ZLProjectTimeManager::zoomSpecificTickAfterTimeInMS(int32_t timeInMS) const
{
    const int64_t t = timeInMS;
    const int64_t width = m_subsegmentWidthInMS;
    if (width <= 0)
        return timeInMS;
    // On a tick the remainder is 0 and a full width is added, so the result lies after the time:
    // 500 and 600 both give 750 with 250 ms ticks.
    return saturatedInt32(t - t % width + width);
}

// ---- text ----

QString ZLProjectTimeManager::displayStringForTimeInMS(int32_t timeInMS)
{
    const int32_t t = std::max(timeInMS, 0);
    // The cast cuts off, so the hundredths never reach 100: 999 ms gives 99.95 and prints 99. A
    // time of 12345 ms reads 12.34.
    const int hundredths = int((double(t % 1000) + 0.5) / 10.0);
    if (t < 60000)
        return platform::strings::format("%d.%02d", t / 1000, hundredths);
    // Minutes are not split into hours: 3600000 ms reads 60:00.00.
    return platform::strings::format("%d:%02d.%02d", t / 60000, (t / 1000) % 60, hundredths);
}

QString ZLProjectTimeManager::displayStringForCurrentPlayhead() const
{
    // Uses the stored playhead, so this text does not advance with the clock during playback,
    // unlike debugDescription.
    return displayStringForTimeInMS(m_playheadPositionInMS);
}

QString ZLProjectTimeManager::debugDescription() const
{
    return platform::strings::format("<ZLProjectTimeManager playhead:%d zoomInPointsPerMS:%0.3f/>",
                                     playheadPositionInMS(), double(m_zoomInPointsPerMillisecond));
}

// ---- listeners ----
// Each walk takes a snapshot, so a listener may add or remove listeners from inside its call.

void ZLProjectTimeManager::addPlayheadTimeListener(const std::shared_ptr<ZLProjectTimeManagerPlayheadListener>& listener)
{
    m_timePlayheadListeners.add(listener);
}

void ZLProjectTimeManager::removePlayheadTimeListener(const ZLProjectTimeManagerPlayheadListener* listener)
{
    m_timePlayheadListeners.remove(listener);
}

void ZLProjectTimeManager::addZoomTimeListener(const std::shared_ptr<ZLProjectTimeManagerZoomListener>& listener)
{
    m_timeZoomListeners.add(listener);
}

void ZLProjectTimeManager::removeZoomTimeListener(const ZLProjectTimeManagerZoomListener* listener)
{
    m_timeZoomListeners.remove(listener);
}

void ZLProjectTimeManager::addPlaybackStateListener(
    const std::shared_ptr<ZLProjectTimeManagerPlaybackStateListener>& listener)
{
    m_playbackStateListeners.add(listener);
}

void ZLProjectTimeManager::removePlaybackStateListener(const ZLProjectTimeManagerPlaybackStateListener* listener)
{
    m_playbackStateListeners.remove(listener);
}

void ZLProjectTimeManager::removeAllListeners()
{
    for (const auto& listener : m_timeZoomListeners.snapshot())
        removeZoomTimeListener(listener.get());
    for (const auto& listener : m_timePlayheadListeners.snapshot())
        removePlayheadTimeListener(listener.get());
    for (const auto& listener : m_playbackStateListeners.snapshot())
        removePlaybackStateListener(listener.get());
}

void ZLProjectTimeManager::notifyPlayheadListeners()
{
    callEachTimeListener(m_timePlayheadListeners,
                         [this](ZLProjectTimeManagerPlayheadListener& listener) { listener.timeManagerDidUpdatePlayhead(*this); });
}

void ZLProjectTimeManager::notifyZoomListeners()
{
    callEachTimeListener(m_timeZoomListeners,
                         [this](ZLProjectTimeManagerZoomListener& listener) { listener.timeManagerDidUpdateZoom(*this); });
}

void ZLProjectTimeManager::notifyPlaybackStateListeners()
{
    callEachTimeListener(m_playbackStateListeners, [this](ZLProjectTimeManagerPlaybackStateListener& listener) {
        listener.timeManagerDidChangePlaybackState(*this);
    });
}

// ---- display link ----

void ZLProjectTimeManager::invalidateDisplayLink()
{
    m_playbackProgressDisplayLink->invalidate();
}

void ZLProjectTimeManager::playbackProgressDisplayLinkUpdate()
{
    const std::shared_ptr<platform::PlayerClock> clock = timingPlayer();
    if (!clock)
        return;
    // Read once before the walk, so the listeners of one tick receive the same time even if one of
    // them seeks the clock.
    const int32_t timeInMS = clockTimeInMS(*clock);
    callEachTimeListener(m_timePlayheadListeners, [timeInMS](ZLProjectTimeManagerPlayheadListener& listener) {
        listener.timeManagerPlaybackDidAdvanceToTimeInMS(timeInMS);
    });
    // The clock holds still at the end of its item, so playback is over there. The clock is read
    // again: a listener may have stopped playback or moved the playhead.
    if (playbackHasReachedEndOfClock())
        endPlaybackAtEndOfClock();
}

bool ZLProjectTimeManager::playbackHasReachedEndOfClock() const
{
    const std::shared_ptr<platform::PlayerClock> clock = timingPlayer();
    // The playback flag comes first, so a listener that stopped playback during the tick keeps the
    // end from being handled a second time.
    return m_playback && clock && clock->hasPlayedToEnd(clock->currentTime());
}

void ZLProjectTimeManager::endPlaybackAtEndOfClock()
{
    // Stopping first means that listeners hear of the end when isPlayingBack is already false and
    // the clock has been sent back to the stored playhead.
    setPlayback(false);
    callEachTimeListener(m_playbackStateListeners, [this](ZLProjectTimeManagerPlaybackStateListener& listener) {
        listener.timeManagerPlaybackDidReachEnd(*this);
    });
}
