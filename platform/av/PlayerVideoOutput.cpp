#include "platform/av/PlayerVideoOutput.h"

#include "platform/av/MediaError.h"
#include "platform/av/VideoTrackFrames.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace platform {

struct PlayerVideoOutput::Shared {
    std::mutex mutex;
    std::condition_variable wake;     // the worker waits on it
    std::condition_variable answered; // the asking thread waits on it
    int capacity = 4;
    bool stopping = false;
    bool running = false;             // the clock runs forwards: decode ahead
    std::shared_ptr<const TrackedAsset> asset;
    uint64_t generation = 0;          // changes with the asset and on every seek
    std::deque<TimedVideoFrame> queue;
    MediaTime nextStart;              // where the next picture ahead starts; invalid: none
    std::optional<MediaTime> request; // the latest time asked that the worker has not taken yet
    std::optional<MediaTime> inFlight; // the time the worker decodes for a request
    std::shared_ptr<const TrackedAsset> inFlightAsset;
    std::optional<TimedVideoFrame> latest; // the last picture decoded for a request of this asset
    MediaTime latestAsked;                 // the time it was asked for
    std::optional<TimedVideoFrame> shown;  // the last picture given to the display
    bool shownExact = true;                // and whether it was the one for its time
    std::function<void()> beforeDecode;
    int64_t hits = 0;
    int64_t misses = 0;
    std::thread worker;

    void run();
    bool aheadWanted() const
    {
        return running && !request && int(queue.size()) < capacity && withinByteBudget() && nextStart.isNumeric() && asset;
    }
    // Large pictures (4K and up) are held fewer at a time, two at least.
    bool withinByteBudget() const
    {
        constexpr qsizetype kBudget = qsizetype(96) * 1024 * 1024;
        qsizetype bytes = 0;
        for (const TimedVideoFrame& frame : queue)
            bytes += frame.image.sizeInBytes();
        return queue.size() < 2 || bytes < kBudget;
    }
    static bool covers(const TimedVideoFrame& frame, const MediaTime& time)
    {
        return frame.start <= time && time < frame.end;
    }
    static bool covers(const std::optional<TimedVideoFrame>& frame, const MediaTime& time)
    {
        return frame && covers(*frame, time);
    }
    // The picture held for `time`, from the queue or the last request; null when none.
    const TimedVideoFrame* heldFor(const MediaTime& time)
    {
        // Pictures whose time has passed make room for the worker.
        while (!queue.empty() && !(time < queue.front().end)) {
            queue.pop_front();
            wake.notify_all();
        }
        for (const TimedVideoFrame& frame : queue) {
            if (covers(frame, time))
                return &frame;
        }
        return answers(time) ? &*latest : nullptr;
    }
    // Whether the last picture decoded for a request is the one for `time`.
    bool answers(const MediaTime& time) const { return latest && (latestAsked == time || covers(*latest, time)); }
    // Asks the worker for the picture at `time`, unless it is at it already.
    void ask(const MediaTime& time)
    {
        if (inFlight == time && inFlightAsset == asset && !request)
            return;
        request = time;
        wake.notify_all();
    }
    // How far a picture's span lies from a time (0 inside it).
    static double distance(const TimedVideoFrame& frame, const MediaTime& time)
    {
        if (time < frame.start)
            return subtractTimes(frame.start, time).seconds();
        return frame.end < time || frame.end == time ? subtractTimes(time, frame.end).seconds() : 0.0;
    }
};

void PlayerVideoOutput::Shared::run()
{
    std::unique_ptr<VideoTrackFrames> frames;
    const auto decode = [this, &frames](const std::shared_ptr<const TrackedAsset>& source, const MediaTime& time) {
        if (beforeDecode)
            beforeDecode();
        if (!frames || frames->asset() != source)
            frames = std::make_unique<VideoTrackFrames>(source);
        try {
            TimedVideoFrame frame = frames->frameAt(time);
            // Layers hold premultiplied pictures: converted here, the display's tick only shows them.
            if (!frame.image.isNull() && frame.image.format() != QImage::Format_ARGB32_Premultiplied)
                frame.image = frame.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            return frame;
        } catch (const std::exception&) {
            // A damaged stretch shows nothing; the next picture starts a little later.
            return TimedVideoFrame{QImage(), time, addTimes(time, MediaTime(1, 30))};
        }
    };
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || request || aheadWanted(); });
        if (stopping)
            return;
        const uint64_t generationAsked = generation;
        const std::shared_ptr<const TrackedAsset> source = asset;
        if (request) {
            const MediaTime time = *request;
            request.reset();
            inFlight = time;
            inFlightAsset = source;
            lock.unlock();
            TimedVideoFrame frame = decode(source, time);
            lock.lock();
            inFlight.reset();
            inFlightAsset.reset();
            if (generation == generationAsked) {
                queue.clear();
                queue.push_back(frame);
                nextStart = frame.end;
            }
            // Kept whatever came since: the display shows it if it is the nearest it has.
            if (asset == source) {
                latest = std::move(frame);
                latestAsked = time;
            }
            answered.notify_all();
            continue;
        }
        const MediaTime start = nextStart;
        lock.unlock();
        TimedVideoFrame frame = decode(source, start);
        lock.lock();
        if (generation == generationAsked && nextStart == start && !request) {
            nextStart = frame.end;
            queue.push_back(std::move(frame));
        }
    }
}

PlayerVideoOutput::PlayerVideoOutput(std::shared_ptr<PlayerClock> clock, int capacity, std::function<void()> beforeDecode)
    : m_clock(std::move(clock))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->capacity = std::max(1, capacity);
    m_shared->beforeDecode = std::move(beforeDecode);
    std::weak_ptr<Shared> weak = m_shared;
    std::weak_ptr<PlayerClock> weakClock = m_clock;
    // A seek or a new item makes the pictures ahead useless; a rate change starts or stops the
    // decoding ahead.
    const auto observe = [weak, weakClock] {
        const std::shared_ptr<Shared> shared = weak.lock();
        const std::shared_ptr<PlayerClock> clock = weakClock.lock();
        if (!shared || !clock)
            return;
        const std::optional<PlayerItem> item = clock->currentItem();
        const bool running = clock->rate() > 0.0;
        std::lock_guard lock(shared->mutex);
        const std::shared_ptr<const TrackedAsset> asset = item ? item->asset : nullptr;
        if (asset != shared->asset) {
            shared->asset = asset;
            shared->latest.reset();
            shared->shown.reset();
        }
        ++shared->generation;
        shared->queue.clear();
        shared->nextStart = running && asset ? clock->currentTime() : MediaTime::invalid();
        shared->running = running;
        shared->wake.notify_all();
    };
    if (m_clock) {
        observe();
        m_observer = m_clock->addChangeObserver(observe);
    }
    m_shared->worker = std::thread([shared = m_shared.get()] { shared->run(); });
}

PlayerVideoOutput::~PlayerVideoOutput()
{
    if (m_clock)
        m_clock->removeChangeObserver(m_observer);
    {
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->wake.notify_all();
    }
    m_shared->worker.join();
}

QImage PlayerVideoOutput::pictureForCurrentTime()
{
    return m_clock ? pictureAt(m_clock->currentTime()) : QImage();
}

QImage PlayerVideoOutput::pictureAt(const MediaTime& time)
{
    if (!time.isNumeric())
        return QImage();
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    if (!s.asset)
        return QImage();
    if (const TimedVideoFrame* held = s.heldFor(time)) {
        ++s.hits;
        return held->image;
    }
    ++s.misses;
    s.ask(time);
    const std::shared_ptr<const TrackedAsset> asked = s.asset;
    s.answered.wait(lock, [&s, &time, &asked] { return s.answers(time) || s.asset != asked; });
    return s.answers(time) ? s.latest->image : QImage();
}

QImage PlayerVideoOutput::pictureForCurrentTime(PictureWait wait)
{
    return wait == PictureWait::UntilDecoded ? pictureForCurrentTime() : pictureToShowNow();
}

QImage PlayerVideoOutput::pictureToShowNow()
{
    return m_clock ? pictureToShowAt(m_clock->currentTime()) : QImage();
}

QImage PlayerVideoOutput::pictureToShowAt(const MediaTime& time)
{
    if (!time.isNumeric())
        return QImage();
    constexpr std::chrono::microseconds kDisplayFrame(16667);
    Shared& s = *m_shared;
    std::unique_lock lock(s.mutex);
    s.shownExact = true;
    if (!s.asset)
        return QImage();
    const TimedVideoFrame* held = s.heldFor(time);
    if (held) {
        ++s.hits;
    } else {
        ++s.misses;
        s.ask(time);
        if (s.answered.wait_for(lock, kDisplayFrame, [&s, &time] { return s.answers(time); }))
            held = &*s.latest;
    }
    if (!held) {
        // Not decoded yet: the nearest picture held stands in until it is.
        s.shownExact = false;
        const bool latestNearer = s.latest && !s.latest->image.isNull()
            && (!s.shown || Shared::distance(*s.latest, time) < Shared::distance(*s.shown, time));
        held = latestNearer ? &*s.latest : (s.shown ? &*s.shown : nullptr);
    }
    if (!held)
        return QImage();
    s.shown = *held;
    return held->image;
}

bool PlayerVideoOutput::shownPictureIsExact() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->shownExact;
}

int64_t PlayerVideoOutput::queueHits() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->hits;
}

int64_t PlayerVideoOutput::queueMisses() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->misses;
}

int PlayerVideoOutput::queuedPictures() const
{
    std::lock_guard lock(m_shared->mutex);
    return int(m_shared->queue.size());
}

} // namespace platform
