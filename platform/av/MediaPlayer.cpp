/*
 * Ties one asset's pictures, sound and time observers to a shared player clock. Setting a rate
 * goes to the clock and starts or stops a timer, whose ticks call checkTimes. That compares the
 * clock's time with the one seen at the previous check to find crossed boundaries, measures
 * periodic observers in host time, and pauses at the end of the item. What is due is collected
 * first and run last, so the callbacks may call back into the player.
 */
#include "platform/av/MediaPlayer.h"

#include "platform/av/AudioOutput.h"
#include "platform/av/MediaError.h"
#include "platform/av/PlayerSound.h"
#include "platform/av/PlayerVideoOutput.h"

#include <QTimer>

namespace platform {

namespace {

constexpr int kCheckIntervalMs = 10;

double hostSeconds(const HostTimeSource& host)
{
    return std::chrono::duration<double>(host.now()).count();
}

} // namespace

MediaPlayer::MediaPlayer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> audioMix,
                         std::shared_ptr<const HostTimeSource> host)
    : MediaPlayer(std::move(asset), std::move(audioMix), std::move(host), AudioOutput::makeDefault())
{
}

// Members are initialised in their declared order, so m_host is set before m_clock is made from
// it. The body uses m_asset and m_audioMix because the parameters have been moved from.
MediaPlayer::MediaPlayer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> audioMix,
                         std::shared_ptr<const HostTimeSource> host, std::unique_ptr<AudioOutput> output)
    : m_asset(asset ? std::move(asset) : TrackedAsset::makeEmpty())
    , m_audioMix(std::move(audioMix))
    , m_host(std::move(host))
    , m_clock(std::make_shared<PlayerClock>(m_host))
    , m_timer(std::make_unique<QTimer>())
{
    m_clock->replaceItem(PlayerItem::fromTrackedAsset(m_asset));
    m_timer->setInterval(kCheckIntervalMs);
    m_timer->callOnTimeout([this] { checkTimes(); });
    // A quarter second of 30 fps pictures ahead rides out a busy moment of the decoding thread.
    m_video = std::make_unique<PlayerVideoOutput>(m_clock, 8);
    m_sound = std::make_unique<PlayerSound>(m_clock, m_audioMix, std::move(output));
}

MediaPlayer::~MediaPlayer()
{
    // Sound and pictures stop before the clock they follow goes.
    m_sound.reset();
    m_video.reset();
}

MediaTime MediaPlayer::itemDuration() const
{
    return m_asset->duration();
}

void MediaPlayer::setRate(double rate)
{
    m_clock->setRate(rate);
    const double now = hostSeconds(*m_host);
    // Time spent paused does not count towards an interval: the first periodic call comes a full
    // interval after the rate was set.
    for (auto& [token, periodic] : m_periodics)
        periodic.lastFired = now;
    if (m_clock->rate() != 0.0)
        m_timer->start();
    else
        m_timer->stop();
}

void MediaPlayer::seek(const MediaTime& time, const MediaTime&, const MediaTime&)
{
    m_clock->seek(time);
    // Without this the next check would take the jump for playback and fire the boundaries in
    // between. A boundary exactly at the new time does not fire either, as a crossing must start
    // before it.
    m_lastChecked = m_clock->currentTime();
}

MediaPlayer::TimeObserverToken MediaPlayer::addBoundaryTimeObserver(std::vector<MediaTime> times, std::function<void()> action)
{
    const TimeObserverToken token = m_nextToken++;
    m_boundaries.emplace(token, Boundary{std::move(times), std::move(action)});
    return token;
}

MediaPlayer::TimeObserverToken MediaPlayer::addPeriodicTimeObserver(const MediaTime& interval,
                                                                    std::function<void(const MediaTime&)> block)
{
    const TimeObserverToken token = m_nextToken++;
    // An interval that is not numeric or not positive is stored as 0, which checkTimes skips: the
    // observer has a token but is not called.
    const double seconds = interval.isNumeric() ? interval.seconds() : 0.0;
    m_periodics.emplace(token, Periodic{seconds > 0.0 ? seconds : 0.0, std::move(block), hostSeconds(*m_host)});
    return token;
}

void MediaPlayer::removeTimeObserver(TimeObserverToken token)
{
    m_boundaries.erase(token);
    m_periodics.erase(token);
}

void MediaPlayer::checkTimes()
{
    const MediaTime previous = m_lastChecked;
    const MediaTime now = m_clock->currentTime();
    m_lastChecked = now;
    const double rate = m_clock->rate();
    std::vector<std::function<void()>> due;
    if (rate > 0.0 && previous < now) {
        for (const auto& [token, boundary] : m_boundaries) {
            for (const MediaTime& time : boundary.times) {
                // Open at the start and closed at the end, so a time that falls exactly on a check
                // fires once. The break below gives one call per check even when several times of
                // an observer were crossed.
                if (previous < time && time <= now) {
                    due.push_back(boundary.action);
                    break;
                }
            }
        }
    }
    const double host = hostSeconds(*m_host);
    if (rate != 0.0) {
        for (auto& [token, periodic] : m_periodics) {
            if (periodic.intervalSeconds > 0.0 && host - periodic.lastFired >= periodic.intervalSeconds) {
                // Counted from this check, not from when the call was due: with a 0.1 s interval,
                // a check 0.35 s late makes one call, not three.
                periodic.lastFired = host;
                due.push_back([block = periodic.block, now] { block(now); });
            }
        }
    }
    if (m_clock->hasPlayedToEnd(now)) {
        // Paused before the callbacks run, so they see rate 0 and one that sets a new rate is not
        // overruled. The end handler comes last in the list.
        setRate(0.0);
        if (m_didPlayToEnd)
            due.push_back(m_didPlayToEnd);
    }
    // Observers may change or even destroy the player: they run from copies, and nothing here
    // touches the player after them.
    for (const std::function<void()>& action : due)
        action();
}

QImage MediaPlayer::currentVideoFrame(PictureWait wait)
{
    return m_video->pictureForCurrentTime(wait);
}

bool MediaPlayer::currentVideoFrameIsExact() const { return m_video->shownPictureIsExact(); }

} // namespace platform
