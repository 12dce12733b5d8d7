#pragma once
// The time of one open document: the playhead, the skim-bar position, playback against the
// media clock, the timeline zoom with the ruler's segment and tick spacing, the text form of
// times, and the listeners of these. Times are whole milliseconds; the zoom is in timeline
// points per millisecond. It never reads or changes the document model.
//
// Main thread only, except setAVPlayerItem, which may be called from any thread.
#include "kit/timelines/ZLProjectTimeManagerListeners.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/foundation/WeakSet.h"

#include <QString>
#include <cstdint>
#include <memory>

class ZLDisplaylinkAdapter;

namespace platform {
class PlayerClock;
struct PlayerItem;
} // namespace platform

class ZLProjectTimeManager : public std::enable_shared_from_this<ZLProjectTimeManager> {
    struct Token {};

public:
    // `linkMode` Manual lets tests tick the playback display link by hand.
    static std::shared_ptr<ZLProjectTimeManager> create(
        platform::DisplayLink::Mode linkMode = platform::DisplayLink::Mode::Timer);
    explicit ZLProjectTimeManager(Token);
    ~ZLProjectTimeManager();
    ZLProjectTimeManager(const ZLProjectTimeManager&) = delete;
    ZLProjectTimeManager& operator=(const ZLProjectTimeManager&) = delete;

    // ---- clock ----
    std::shared_ptr<platform::PlayerClock> timingPlayer() const { return m_timingPlayer.lock(); }
    void setTimingPlayer(const std::shared_ptr<platform::PlayerClock>& player) { m_timingPlayer = player; }
    // Gives the item to the clock on the main queue; callable from any thread.
    void setAVPlayerItem(const platform::PlayerItem& item);
    void prepareToRecordAtPlayhead();

    // ---- playhead, skim bar, playback ----
    // While playing: the clock's time (the stored playhead when there is no clock).
    int32_t playheadPositionInMS() const;
    void setPlayheadPositionInMS(int32_t timeInMS);
    int32_t skimPositionInMS() const { return m_skimPositionInMS; }
    void setSkimPositionInMS(int32_t timeInMS);
    bool usingSkimbar() const { return m_usingSkimbar; }
    void setUsingSkimbar(bool usingSkimbar) { m_usingSkimbar = usingSkimbar; }
    // The skim position while using the skim bar, else playheadPositionInMS().
    int32_t visualTimeInMS() const;

    bool isPlayingBack() const { return m_playback; }
    void setPlayback(bool playback);
    // While playing: whether the clock has played to the end of its item and holds still there.
    // Playback ends at the next progress tick.
    bool playbackHasReachedEndOfClock() const;
    float playbackRate() const { return m_playbackRate; }
    void setPlaybackRate(float rate) { m_playbackRate = rate; }

    // ---- zoom and ruler ----
    float zoomInPointsPerMillisecond() const { return m_zoomInPointsPerMillisecond; }
    void setZoomInPointsPerMillisecond(float zoom);
    uint64_t segmentScale() const { return m_segmentScale; }
    int32_t segmentWidthInMS() const { return m_segmentWidthInMS; }
    float segmentWidthInPoints() const { return m_segmentWidthInPoints; }
    // Plain values: the setters derive nothing and notify nobody.
    int32_t numberOfSubsegments() const { return m_numberOfSubsegments; }
    void setNumberOfSubsegments(int32_t value) { m_numberOfSubsegments = value; }
    int32_t subsegmentWidthInMS() const { return m_subsegmentWidthInMS; }
    void setSubsegmentWidthInMS(int32_t value) { m_subsegmentWidthInMS = value; }
    float subsegmentWidthInPoints() const { return m_subsegmentWidthInPoints; }
    void setSubsegmentWidthInPoints(float value) { m_subsegmentWidthInPoints = value; }

    double pointValueFromMS(int32_t timeInMS) const;
    int32_t msFromPointValue(double points) const;
    int32_t segmentStartInMSNotAfterTimeInMS(int32_t timeInMS) const;
    int32_t zoomSpecificTickClosestToTimeInMS(int32_t timeInMS) const;
    int32_t zoomSpecificTickBeforeTimeInMS(int32_t timeInMS) const;
    int32_t zoomSpecificTickAfterTimeInMS(int32_t timeInMS) const;

    // ---- text ----
    // "12.34" below a minute, "12:34.32" from a minute on; negative times read as 0.
    static QString displayStringForTimeInMS(int32_t timeInMS);
    QString displayStringForCurrentPlayhead() const;
    QString description() const { return debugDescription(); }
    QString debugDescription() const;

    // ---- listeners (held weakly; each table is walked as a snapshot) ----
    void addPlayheadTimeListener(const std::shared_ptr<ZLProjectTimeManagerPlayheadListener>& listener);
    void removePlayheadTimeListener(const ZLProjectTimeManagerPlayheadListener* listener);
    void addZoomTimeListener(const std::shared_ptr<ZLProjectTimeManagerZoomListener>& listener);
    void removeZoomTimeListener(const ZLProjectTimeManagerZoomListener* listener);
    void addPlaybackStateListener(const std::shared_ptr<ZLProjectTimeManagerPlaybackStateListener>& listener);
    void removePlaybackStateListener(const ZLProjectTimeManagerPlaybackStateListener* listener);
    void removeAllListeners();

    // ---- display link ----
    void invalidateDisplayLink();
    // The playback display link's action: tells the playhead listeners the clock's time. When the
    // clock has played to the end of its item, playback stops as setPlayback(false) stops it and
    // the playback-state listeners are then told that playback reached the end.
    void playbackProgressDisplayLinkUpdate();
    // The owner's handle on the playback link (tests tick it by hand in manual mode).
    ZLDisplaylinkAdapter& playbackProgressDisplayLink() { return *m_playbackProgressDisplayLink; }

private:
    void seekClockTo(int32_t timeInMS) const;
    int32_t clockTimeInMS(const platform::PlayerClock& clock) const;
    void notifyPlayheadListeners();
    void notifyZoomListeners();
    void notifyPlaybackStateListeners();
    void endPlaybackAtEndOfClock();

    bool m_playback = false;
    bool m_usingSkimbar = false;
    int32_t m_playheadPositionInMS = 0;
    float m_playbackRate = 1.0f;
    int32_t m_skimPositionInMS = 0;
    float m_zoomInPointsPerMillisecond = 0.0f;
    int32_t m_segmentWidthInMS = 0;
    float m_segmentWidthInPoints = 0.0f;
    int32_t m_numberOfSubsegments = 0;
    int32_t m_subsegmentWidthInMS = 0;
    float m_subsegmentWidthInPoints = 0.0f;
    float m_halfSubsegmentWidthInMS = 0.0f;
    int32_t m_playbackStartPlayhead = 0;
    std::weak_ptr<platform::PlayerClock> m_timingPlayer;
    uint64_t m_segmentScale = 0;
    std::shared_ptr<ZLDisplaylinkAdapter> m_playbackProgressDisplayLink;
    platform::WeakSet<ZLProjectTimeManagerPlayheadListener> m_timePlayheadListeners;
    platform::WeakSet<ZLProjectTimeManagerZoomListener> m_timeZoomListeners;
    platform::WeakSet<ZLProjectTimeManagerPlaybackStateListener> m_playbackStateListeners;
};
