#pragma once
// Plays one asset on a player clock: rate, exact seeks, the picture at the current time (decoded
// ahead of the clock while playing), its sound through the audio mix on the default sound output
// (the clock follows the device when there is one), and time observers (boundary times crossed while playing, a periodic call while playing, the end of the
// item). At the end of the item the player pauses itself (rate 0) and reports the end. Observers
// are checked on the main thread by a timer while the rate is not 0, or by hand through
// checkTimes() (tests drive a manual host clock). Main thread only.
#include "platform/av/AudioMix.h"
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerVideoOutput.h"
#include "platform/av/TrackedAsset.h"

#include <QImage>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace platform {

class AudioOutput;
class PlayerSound;

class MediaPlayer {
public:
    using TimeObserverToken = int64_t;

    // A paused player at time zero over `asset` (null: the empty asset), sounding through the
    // default sound output.
    MediaPlayer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> audioMix,
                std::shared_ptr<const HostTimeSource> host = SystemHostClock::shared());
    // The same sounding through `output` (null: no sound device).
    MediaPlayer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> audioMix,
                std::shared_ptr<const HostTimeSource> host, std::unique_ptr<AudioOutput> output);
    ~MediaPlayer();
    MediaPlayer(const MediaPlayer&) = delete;
    MediaPlayer& operator=(const MediaPlayer&) = delete;

    std::shared_ptr<const TrackedAsset> asset() const { return m_asset; }
    std::shared_ptr<const AudioMix> audioMix() const { return m_audioMix; }
    std::shared_ptr<PlayerClock> clock() const { return m_clock; }
    MediaTime itemDuration() const;
    // Where forward playback ends; invalid (the default): no end of its own.
    MediaTime forwardPlaybackEndTime() const { return m_forwardPlaybackEndTime; }
    void setForwardPlaybackEndTime(const MediaTime& time) { m_forwardPlaybackEndTime = time; }

    double rate() const { return m_clock->rate(); }
    void setRate(double rate);
    void pause() { setRate(0.0); }
    MediaTime currentTime() const { return m_clock->currentTime(); }
    // Exact seek within [0, duration] (the tolerances are accepted and not needed: every seek is
    // exact). Observers see the jump as no crossing.
    void seek(const MediaTime& time, const MediaTime& toleranceBefore = MediaTime::positiveInfinity(),
              const MediaTime& toleranceAfter = MediaTime::positiveInfinity());

    // `action` runs when playback moves forward across one of `times` (or reaches it).
    TimeObserverToken addBoundaryTimeObserver(std::vector<MediaTime> times, std::function<void()> action);
    // `block` runs with the current time every `interval` of host time while playing.
    TimeObserverToken addPeriodicTimeObserver(const MediaTime& interval, std::function<void(const MediaTime&)> block);
    void removeTimeObserver(TimeObserverToken token);
    std::size_t observerCount() const { return m_boundaries.size() + m_periodics.size(); }
    // Called when playback reaches the end of the item.
    void setDidPlayToEndHandler(std::function<void()> handler) { m_didPlayToEnd = std::move(handler); }

    // The sound of the player (what it has mixed, whether it sounds).
    const PlayerSound& sound() const { return *m_sound; }

    // Runs the observers that are due now.
    void checkTimes();

    // The video picture at the current time, turned upright; a null image where the asset has no
    // picture there. AtMostAFrame: the nearest picture held stands in for one not decoded within
    // a display frame (currentVideoFrameIsExact() then says so until a later call gives it).
    QImage currentVideoFrame(PictureWait wait = PictureWait::UntilDecoded);
    bool currentVideoFrameIsExact() const;

private:
    struct Boundary {
        std::vector<MediaTime> times;
        std::function<void()> action;
    };
    struct Periodic {
        double intervalSeconds;
        std::function<void(const MediaTime&)> block;
        double lastFired;
    };

    std::shared_ptr<const TrackedAsset> m_asset;
    std::shared_ptr<const AudioMix> m_audioMix;
    std::shared_ptr<const HostTimeSource> m_host;
    std::shared_ptr<PlayerClock> m_clock;
    MediaTime m_forwardPlaybackEndTime;
    MediaTime m_lastChecked = MediaTime::zero();
    TimeObserverToken m_nextToken = 1;
    std::map<TimeObserverToken, Boundary> m_boundaries;
    std::map<TimeObserverToken, Periodic> m_periodics;
    std::function<void()> m_didPlayToEnd;
    std::unique_ptr<QTimer> m_timer;
    std::unique_ptr<PlayerVideoOutput> m_video;
    std::unique_ptr<PlayerSound> m_sound;
};

} // namespace platform
