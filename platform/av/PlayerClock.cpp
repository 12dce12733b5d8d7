/*
 * Computes the time on demand from an anchor: an item time, the host time it belongs to, and the
 * rate since then. Changes of item, rate or position set a new anchor under m_mutex, and reads
 * work from it. replaceItem(), setRate() and seek() notify the observers after unlocking; follow()
 * moves the anchor without telling them. The observer list has a mutex of its own.
 */
#include "platform/av/PlayerClock.h"

#include "platform/av/MediaAsset.h"
#include "platform/av/TrackedAsset.h"

#include <cmath>

namespace platform {

namespace {
constexpr int32_t nanosecondTimescale = 1'000'000'000;
// Nanosecond counts at or beyond this no longer fit the 64-bit value.
constexpr long double nanosecondLimit = 9.2e18L;
} // namespace

PlayerItem PlayerItem::fromAsset(const MediaAsset& asset)
{
    return PlayerItem{asset.duration(), nullptr};
}

PlayerItem PlayerItem::fromTrackedAsset(std::shared_ptr<const TrackedAsset> asset)
{
    // A null asset gives an item of zero length, on which the clock stays at zero.
    const MediaTime duration = asset ? asset->duration() : MediaTime::zero();
    return PlayerItem{duration, std::move(asset)};
}

PlayerClock::PlayerClock(std::shared_ptr<const HostTimeSource> host)
    : m_host(host ? std::move(host) : SystemHostClock::shared())
{
}

void PlayerClock::replaceItem(std::optional<PlayerItem> item)
{
    {
        std::lock_guard lock(m_mutex);
        m_item = std::move(item);
        m_anchorTime = MediaTime::zero();
        m_anchorHost = m_host->now();
    }
    // Called after the lock is released, so an observer can read the clock without a deadlock.
    notifyObservers();
}

std::optional<PlayerItem> PlayerClock::currentItem() const
{
    std::lock_guard lock(m_mutex);
    return m_item;
}

void PlayerClock::setRate(double rate)
{
    if (!std::isfinite(rate))
        return;
    {
        std::lock_guard lock(m_mutex);
        const std::chrono::nanoseconds now = m_host->now();
        // Fixes the time reached at the old rate before the rate changes; otherwise the time
        // already elapsed would count at the new rate and the clock would jump. Four seconds from
        // zero at rate 1, then rate 2: the anchor becomes 4 s, and one second later the clock
        // reads 6 s.
        m_anchorTime = currentTimeLocked(now);
        m_anchorHost = now;
        m_rate = rate;
    }
    notifyObservers();
}

double PlayerClock::rate() const
{
    std::lock_guard lock(m_mutex);
    return m_rate;
}

MediaTime PlayerClock::currentTime() const
{
    std::lock_guard lock(m_mutex);
    return currentTimeLocked(m_host->now());
}

bool PlayerClock::hasPlayedToEnd(const MediaTime& time) const
{
    std::lock_guard lock(m_mutex);
    if (!m_item || !(m_rate > 0.0) || !m_item->duration.isNumeric() || !time.isValid())
        return false;
    return time >= m_item->duration;
}

bool PlayerClock::seek(const MediaTime& time)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_item || !time.isValid())
            return false;
        const MediaTime target = clampedLocked(time);
        // With an unbounded item an infinite time passes the clamp unchanged, and it can't serve
        // as an anchor.
        if (!target.isNumeric())
            return false;
        m_anchorTime = target;
        m_anchorHost = m_host->now();
    }
    notifyObservers();
    return true;
}

bool PlayerClock::follow(const MediaTime& time, const MediaTime& tolerance)
{
    std::lock_guard lock(m_mutex);
    if (!m_item || m_rate == 0.0 || !time.isNumeric() || !tolerance.isNumeric())
        return false;
    const std::chrono::nanoseconds now = m_host->now();
    const double difference = std::abs(currentTimeLocked(now).seconds() - time.seconds());
    // With a tolerance of 0.05 s and the clock at 2.00 s, a time of 2.03 s changes nothing and
    // 2.10 s moves the anchor. Written as a negation so that a NaN difference changes nothing
    // either.
    if (!(difference > tolerance.seconds()))
        return false;
    m_anchorTime = clampedLocked(time);
    m_anchorHost = now;
    return true;
}

PlayerClock::ObserverToken PlayerClock::addChangeObserver(std::function<void()> observer)
{
    std::lock_guard lock(m_observerMutex);
    const ObserverToken token = m_nextObserver++;
    m_observers.emplace_back(token, std::make_shared<std::function<void()>>(std::move(observer)));
    return token;
}

void PlayerClock::removeChangeObserver(ObserverToken token)
{
    std::lock_guard lock(m_observerMutex);
    std::erase_if(m_observers, [token](const auto& entry) { return entry.first == token; });
}

void PlayerClock::notifyObservers()
{
    std::vector<std::shared_ptr<std::function<void()>>> observers;
    {
        std::lock_guard lock(m_observerMutex);
        for (const auto& entry : m_observers)
            observers.push_back(entry.second);
    }
    // Works on a copy with the observer lock released. An observer that another thread removes
    // meanwhile stays alive through its shared pointer and may still get this call.
    for (const auto& observer : observers)
        (*observer)();
}

void PlayerClock::preroll(double rate, const std::function<void(bool)>& completion)
{
    bool ready = false;
    {
        std::lock_guard lock(m_mutex);
        // `rate` is only tested for being finite; the clock is not started.
        ready = m_item.has_value() && m_rate == 0.0 && std::isfinite(rate);
    }
    if (completion)
        completion(ready);
}

// The caller holds m_mutex and passes the host time, so that it can anchor at the very instant
// this was computed for.
MediaTime PlayerClock::currentTimeLocked(std::chrono::nanoseconds hostNow) const
{
    if (!m_item)
        return MediaTime::zero();
    if (m_rate == 0.0)
        return clampedLocked(m_anchorTime);
    const MediaTime anchor = m_anchorTime.convertedToTimescale(nanosecondTimescale);
    if (!anchor.isNumeric())
        return clampedLocked(m_anchorTime);
    // A host time before the anchor counts as no time elapsed.
    const int64_t elapsed = std::max<int64_t>(0, (hostNow - m_anchorHost).count());
    // Anchor 2 s, 3 s elapsed, rate 0.5: 2e9 + 3e9 * 0.5 = 3.5e9 nanoseconds, or 3.5 s.
    const long double total = (long double)anchor.value() + (long double)elapsed * (long double)m_rate;
    if (total <= 0)
        return MediaTime::zero();
    // Checked before llround, whose result would not fit in 64 bits.
    if (total >= nanosecondLimit)
        return clampedLocked(MediaTime::positiveInfinity());
    return clampedLocked(MediaTime(int64_t(std::llround(total)), nanosecondTimescale));
}

MediaTime PlayerClock::clampedLocked(const MediaTime& time) const
{
    if (time.isNumeric() && time < MediaTime::zero())
        return MediaTime::zero();
    // Without a numeric duration only the lower bound of zero applies.
    const MediaTime duration = m_item ? m_item->duration : MediaTime::invalid();
    if (duration.isNumeric() && time > duration)
        return duration;
    return time;
}

} // namespace platform
