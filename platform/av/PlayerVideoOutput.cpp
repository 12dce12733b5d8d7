#include "platform/av/PlayerVideoOutput.h"

#include "platform/av/MediaError.h"
#include "platform/av/VideoTrackFrames.h"

#include <algorithm>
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
    std::optional<MediaTime> request;
    std::optional<TimedVideoFrame> answer;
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
};

void PlayerVideoOutput::Shared::run()
{
    std::unique_ptr<VideoTrackFrames> frames;
    const auto decode = [&frames](const std::shared_ptr<const TrackedAsset>& source, const MediaTime& time) {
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
            lock.unlock();
            TimedVideoFrame frame = decode(source, time);
            lock.lock();
            request.reset();
            if (generation == generationAsked) {
                queue.clear();
                queue.push_back(frame);
                nextStart = frame.end;
            }
            answer = std::move(frame);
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

PlayerVideoOutput::PlayerVideoOutput(std::shared_ptr<PlayerClock> clock, int capacity)
    : m_clock(std::move(clock))
    , m_shared(std::make_shared<Shared>())
{
    m_shared->capacity = std::max(1, capacity);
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
        if (asset != shared->asset)
            shared->asset = asset;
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
    // Pictures whose time has passed make room for the worker.
    while (!s.queue.empty() && !(time < s.queue.front().end)) {
        s.queue.pop_front();
        s.wake.notify_all();
    }
    for (const TimedVideoFrame& frame : s.queue) {
        if (Shared::covers(frame, time)) {
            ++s.hits;
            return frame.image;
        }
    }
    ++s.misses;
    s.answer.reset();
    s.request = time;
    s.wake.notify_all();
    s.answered.wait(lock, [&s] { return s.answer.has_value(); });
    QImage image = s.answer->image;
    s.answer.reset();
    return image;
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
