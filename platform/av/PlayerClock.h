#pragma once
// The animation clock: the current time of a player item, moved by the host clock at the
// player's rate and held within [0, item duration]. Seeks are exact: a seek to a time makes
// that very time current. Nothing is decoded here; the clock only keeps time. Safe to read
// from any thread.
#include "platform/av/HostTimeSource.h"
#include "platform/av/MediaTime.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace platform {

class MediaAsset;
class TrackedAsset;

// What the clock plays: a timeline of a given duration (invalid or infinite: unbounded), and
// the asset it was made from, if any, for those who show its pictures.
struct PlayerItem {
    MediaTime duration;
    std::shared_ptr<const TrackedAsset> asset;

    static PlayerItem withDuration(MediaTime duration) { return PlayerItem{duration, nullptr}; }
    static PlayerItem fromAsset(const MediaAsset& asset);
    // An item of `asset`'s duration that keeps the asset.
    static PlayerItem fromTrackedAsset(std::shared_ptr<const TrackedAsset> asset);
};

class PlayerClock {
public:
    explicit PlayerClock(std::shared_ptr<const HostTimeSource> host = SystemHostClock::shared());
    PlayerClock(const PlayerClock&) = delete;
    PlayerClock& operator=(const PlayerClock&) = delete;

    // A new item starts at time zero; the rate stays. No item: the time stays zero.
    void replaceItem(std::optional<PlayerItem> item);
    std::optional<PlayerItem> currentItem() const;

    // 0 stops the clock; any other finite rate runs it (negative: backwards). A rate that is
    // not finite is ignored.
    void setRate(double rate);
    double rate() const;

    MediaTime currentTime() const;
    // currentTime() in whole milliseconds, truncated toward zero.
    int64_t currentTimeInMilliseconds() const { return currentTime().milliseconds(); }

    // Whether forward playback has reached the end of a bounded item at `time` (a time this clock
    // answered). The clock holds still there with its rate unchanged: whoever plays it ends the
    // playback.
    bool hasPlayedToEnd(const MediaTime& time) const;

    // Makes `time`, held within [0, duration], the current time exactly. An invalid time, or
    // any seek without an item, changes nothing and answers false.
    bool seek(const MediaTime& time);
    bool seekToMilliseconds(int64_t milliseconds) { return seek(MediaTime::fromMilliseconds(milliseconds)); }

    // Nothing needs loading ahead of playback: `completion` runs at once with true when there is
    // an item to play and the clock is stopped, else with false.
    void preroll(double rate, const std::function<void(bool finished)>& completion);

    // Takes the time of an outside clock that plays this clock's timeline (a sound device): while
    // running, a current time more than `tolerance` away from `time` jumps to it, so that the
    // pictures follow the sound without jittering on every small difference. Answers whether the
    // clock moved. Ignored while stopped.
    bool follow(const MediaTime& time, const MediaTime& tolerance);

    // Observers of a new item, a rate change or a seek; called on the thread that made the change,
    // after it took effect, outside the clock's lock. Observers must not add or remove observers.
    using ObserverToken = int64_t;
    ObserverToken addChangeObserver(std::function<void()> observer);
    void removeChangeObserver(ObserverToken token);

private:
    MediaTime currentTimeLocked(std::chrono::nanoseconds hostNow) const;
    void notifyObservers();
    MediaTime clampedLocked(const MediaTime& time) const;

    std::shared_ptr<const HostTimeSource> m_host;
    mutable std::mutex m_mutex;
    std::optional<PlayerItem> m_item;
    double m_rate = 0.0;
    MediaTime m_anchorTime = MediaTime::zero();          // item time at m_anchorHost
    std::chrono::nanoseconds m_anchorHost{0};
    std::mutex m_observerMutex;
    ObserverToken m_nextObserver = 1;
    std::vector<std::pair<ObserverToken, std::shared_ptr<std::function<void()>>>> m_observers;
};

} // namespace platform
