/*
 * Mixes sound on a worker thread into a queue that the output's callback drains, both working on
 * one state guarded by a mutex. A clock change runs restart(), which raises a generation number,
 * empties the queue and sets the new start. Worker and callback compare generations, so work begun
 * before the change adds or takes nothing after it. While sound plays, a timer turns the count of
 * played frames into a time for the clock to follow.
 */
#include "platform/av/PlayerSound.h"

#include "platform/av/AudioDecoder.h"
#include "platform/av/SoundMixer.h"

#include <QTimer>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace platform {

namespace {

constexpr size_t kCapacityFrames = 16384;   // about 0.37 s mixed ahead
constexpr size_t kChunkFrames = 2048;
constexpr int kSynchronizeIntervalMs = 50;

} // namespace

struct PlayerSound::Shared {
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool sounding = false;
    uint64_t generation = 0;
    std::shared_ptr<const TrackedAsset> asset;
    std::shared_ptr<const AudioMix> audioMix;
    MediaTime start = MediaTime::zero();
    int64_t endFrame = 0;            // where the item's sound ends (frames from time zero)
    int64_t mixedUpTo = 0;           // the frame after the last one mixed
    std::deque<float> ready;         // interleaved frames waiting for the device
    std::thread worker;

    void run();
    size_t readyFrames() const { return ready.size() / AudioDecoder::kChannels; }
    // Tested before a chunk is mixed, so the queue can pass the capacity a little: 16383 waiting
    // frames plus 2048 make 18431. Once mixedUpTo reaches endFrame, the worker sleeps until a
    // restart or the stop.
    bool wantsMore() const { return sounding && readyFrames() < kCapacityFrames && mixedUpTo < endFrame; }

    // The device's pull: hands out what is ready for this generation.
    size_t read(uint64_t forGeneration, float* out, size_t frames)
    {
        std::lock_guard lock(mutex);
        // A callback made for an earlier restart gets 0 frames, so it cannot use up sound queued
        // for the new position.
        if (forGeneration != generation)
            return 0;
        const size_t count = std::min(frames, readyFrames());
        std::copy_n(ready.begin(), count * AudioDecoder::kChannels, out);
        ready.erase(ready.begin(), ready.begin() + ptrdiff_t(count * AudioDecoder::kChannels));
        wake.notify_all();
        return count;
    }
};

void PlayerSound::Shared::run()
{
    std::unique_ptr<SoundMixer> mixer;
    // Differs from the real generations, which count up from 0, so the first pass builds a mixer.
    uint64_t mixerGeneration = UINT64_MAX;
    std::vector<float> chunk(kChunkFrames * AudioDecoder::kChannels);
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || wantsMore(); });
        if (stopping)
            return;
        const uint64_t current = generation;
        // Above zero, since wantsMore() has just held under this lock. With 5000 frames left, the
        // chunks are 2048, 2048 and 904.
        const size_t frames = size_t(std::min<int64_t>(kChunkFrames, endFrame - mixedUpTo));
        if (mixerGeneration != current) {
            const auto source = asset;
            const auto mix = audioMix;
            const MediaTime from = start;
            lock.unlock();
            mixer = std::make_unique<SoundMixer>(source, mix, from);
            lock.lock();
            mixerGeneration = current;
            continue; // the state may have moved meanwhile
        }
        lock.unlock();
        // Decoding runs with the mutex released, as the device's read() needs it meanwhile.
        mixer->read(chunk.data(), frames);
        lock.lock();
        // A restart came during the mixing: the chunk belongs to the old position, and mixedUpTo
        // has already been set anew.
        if (generation != current)
            continue;
        ready.insert(ready.end(), chunk.begin(), chunk.begin() + ptrdiff_t(frames * AudioDecoder::kChannels));
        mixedUpTo += int64_t(frames);
    }
}

PlayerSound::PlayerSound(std::shared_ptr<PlayerClock> clock, std::shared_ptr<const AudioMix> audioMix,
                         std::unique_ptr<AudioOutput> output)
    : m_clock(std::move(clock))
    , m_output(std::move(output))
    , m_shared(std::make_shared<Shared>())
    , m_timer(std::make_unique<QTimer>())
{
    m_shared->audioMix = std::move(audioMix);
    // A raw pointer is enough here: the destructor joins the worker while m_shared still holds the
    // state.
    m_shared->worker = std::thread([shared = m_shared.get()] { shared->run(); });
    m_timer->setInterval(kSynchronizeIntervalMs);
    m_timer->callOnTimeout([this] { synchronizeClock(); });
    if (m_clock) {
        // Takes up an item the clock may already have, as the observer reports only later changes.
        restart();
        m_observer = m_clock->addChangeObserver([this] { restart(); });
    }
}

PlayerSound::~PlayerSound()
{
    // Comes first so that no clock change can start the output again during the teardown.
    if (m_clock)
        m_clock->removeChangeObserver(m_observer);
    m_timer->stop();
    if (m_output)
        m_output->stop();
    {
        // The lock has to be released before join(), because the worker needs the mutex to leave
        // its wait and see the flag.
        std::lock_guard lock(m_shared->mutex);
        m_shared->stopping = true;
        m_shared->wake.notify_all();
    }
    m_shared->worker.join();
}

void PlayerSound::setAudioMix(std::shared_ptr<const AudioMix> audioMix)
{
    // The generation stays the same, so a mixer already built keeps the mix it was given.
    std::lock_guard lock(m_shared->mutex);
    m_shared->audioMix = std::move(audioMix);
}

bool PlayerSound::isSounding() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->sounding;
}

int64_t PlayerSound::bufferedFrames() const
{
    std::lock_guard lock(m_shared->mutex);
    return int64_t(m_shared->readyFrames());
}

void PlayerSound::restart()
{
    const std::optional<PlayerItem> item = m_clock->currentItem();
    const double rate = m_clock->rate();
    const MediaTime now = m_clock->currentTime();
    const std::shared_ptr<const TrackedAsset> asset = item ? item->asset : nullptr;
    const bool hasSound = asset && !asset->tracksWithMediaType(MediaType::Audio).empty();
    const bool sounding = m_output && hasSound && std::abs(rate - 1.0) < 1e-9;
    uint64_t generation = 0;
    {
        std::lock_guard lock(m_shared->mutex);
        Shared& s = *m_shared;
        // Raised under the same lock that empties the queue, so no chunk of the old generation can
        // land in the new one.
        generation = ++s.generation;
        s.asset = asset;
        s.start = now;
        s.sounding = sounding;
        s.ready.clear();
        const double startSeconds = now.isNumeric() ? now.seconds() : 0.0;
        const double endSeconds = item && item->duration.isNumeric() ? item->duration.seconds() : 0.0;
        // Rounded the way SoundMixer rounds its start, so both count from the same frame: 1.5 s is
        // frame 66150.
        s.mixedUpTo = int64_t(std::llround(startSeconds * AudioDecoder::kSampleRate));
        // Without a numeric duration the end is frame 0. The cap of 1e9 seconds keeps the product
        // well inside int64_t.
        s.endFrame = int64_t(std::llround(std::min(endSeconds, 1e9) * AudioDecoder::kSampleRate));
        s.wake.notify_all();
    }
    if (!m_output)
        return;
    if (!sounding) {
        m_output->stop();
        m_timer->stop();
        return;
    }
    // The callback holds the state weakly, so a pull that comes after its release yields 0 frames.
    std::weak_ptr<Shared> weak = m_shared;
    m_output->start([weak, generation](float* out, size_t frames) -> size_t {
        const std::shared_ptr<Shared> shared = weak.lock();
        return shared ? shared->read(generation, out, frames) : 0;
    });
    m_timer->start();
}

bool PlayerSound::synchronizeClock()
{
    MediaTime start;
    {
        std::lock_guard lock(m_shared->mutex);
        if (!m_shared->sounding || !m_output)
            return false;
        start = m_shared->start;
    }
    const int64_t played = m_output->framesPlayed();
    if (played <= 0 || !start.isNumeric())
        return false; // the device has not begun: nothing to follow yet
    // With a start of 2 s and 22050 frames played, the device is at 2.5 s. The mutex is free by
    // now, so a restart() set off by moving the clock could take it.
    const MediaTime deviceTime = addTimes(start, MediaTime(played, AudioDecoder::kSampleRate));
    return m_clock->follow(deviceTime, followTolerance());
}

} // namespace platform
