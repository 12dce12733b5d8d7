/*
 * Decodes the whole sound at construction, then plays it from memory. play() and stop() change the
 * atomics on the caller's thread and hand the rest to the main thread, where the engine is used. A
 * timer one pass long, not the sink, decides when a pass ends; passEnded() then starts another or
 * reports the finish. Work handed over holds the player weakly, and a start or pass end carries
 * the generation it belongs to, so one overtaken by a later play() or stop() does nothing.
 */
#include "platform/av/AudioPlayer.h"

#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Dispatch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

struct AudioPlayer::Engine {
    QTimer timer;
    std::unique_ptr<QAudioSink> sink;
    std::unique_ptr<QBuffer> buffer;
    QByteArray pcm;

    // Stops the sink before closing the buffer it reads from. Both may be null, as on a machine
    // without sound output.
    void stopSound()
    {
        if (sink)
            sink->stop();
        if (buffer)
            buffer->close();
    }
};

AudioPlayer::AudioPlayer(const QString& path)
    : m_path(path)
    , m_finishHandler(std::make_shared<std::function<void(const std::shared_ptr<AudioPlayer>&, bool)>>())
{
    auto samples = std::make_shared<std::vector<float>>(AudioDecoder::decode(path));
    if (samples->empty())
        throw MediaError(QStringLiteral("%1 holds no sound").arg(path));
    // Samples to frames to seconds: 88200 floats are 44100 frames, which last 1.0 second.
    m_duration = double(samples->size() / AudioDecoder::kChannels) / AudioDecoder::kSampleRate;
    m_samples = std::move(samples);
}

AudioPlayer::~AudioPlayer()
{
    // The engine's timer and sink belong to the main thread: they end there.
    if (m_engine && !dispatch::isMainThread())
        dispatch::mainAsync([engine = std::move(m_engine)] {});
}

bool AudioPlayer::hasSoundDevice()
{
    static std::once_flag once;
    static bool hasDevice = false;
    // Asked once per process: a device plugged in later does not change the answer.
    std::call_once(once, [] {
        dispatch::performOnMain([] { hasDevice = !QMediaDevices::defaultAudioOutput().isNull(); }, true);
    });
    return hasDevice;
}

void AudioPlayer::setVolume(float volume)
{
    // Stored as given but clamped for the sink: 1.5 reads back as 1.5 and plays at 1.0. Before the
    // first play there is no sink, and startOnMain() applies the stored value.
    m_volume.store(volume);
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    dispatch::performOnMain([weak, volume] {
        const std::shared_ptr<AudioPlayer> self = weak.lock();
        if (self && self->m_engine && self->m_engine->sink)
            self->m_engine->sink->setVolume(std::clamp(double(volume), 0.0, 1.0));
    }, false);
}

void AudioPlayer::setFinishHandler(std::function<void(const std::shared_ptr<AudioPlayer>&, bool)> handler)
{
    m_finishHandler = std::make_shared<std::function<void(const std::shared_ptr<AudioPlayer>&, bool)>>(std::move(handler));
}

bool AudioPlayer::play()
{
    const uint64_t generation = ++m_generation;
    m_playing.store(true);
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    if (weak.expired()) {
        // Players are shared objects: one that no shared pointer owns cannot keep time.
        m_playing.store(false);
        return false;
    }
    dispatch::performOnMain([weak, generation] {
        if (const std::shared_ptr<AudioPlayer> self = weak.lock())
            self->startOnMain(generation);
    }, false);
    return true;
}

void AudioPlayer::stop()
{
    // Makes a start or pass end still under way stale, so neither takes effect after the stop.
    ++m_generation;
    m_playing.store(false);
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    dispatch::performOnMain([weak] {
        const std::shared_ptr<AudioPlayer> self = weak.lock();
        if (self && self->m_engine) {
            self->m_engine->timer.stop();
            self->m_engine->stopSound();
        }
    }, false);
}

void AudioPlayer::startOnMain(uint64_t generation)
{
    // A play() followed by stop() before the main thread gets here finds the generation one higher
    // and starts nothing.
    if (generation != m_generation.load())
        return;
    if (!m_engine) {
        m_engine = std::make_shared<Engine>();
        m_engine->timer.setSingleShot(true);
        m_engine->timer.setTimerType(Qt::PreciseTimer);
    }
    Engine& engine = *m_engine;
    engine.timer.stop();
    engine.stopSound();
    const int loops = m_numberOfLoops.load();
    // Passes still to finish, the current one included: 0 loops give 1, 2 give 3, and a negative
    // count gives -1, which does not run down.
    m_passesLeft = loops < 0 ? -1 : loops + 1;

    if (hasSoundDevice()) {
        // Copied at the first start and kept for later ones; the buffer reads these bytes in
        // place, so they must stay unchanged while it plays.
        if (engine.pcm.isEmpty())
            engine.pcm = QByteArray(reinterpret_cast<const char*>(m_samples->data()), qsizetype(m_samples->size() * sizeof(float)));
        QAudioFormat format;
        format.setSampleRate(AudioDecoder::kSampleRate);
        format.setChannelCount(AudioDecoder::kChannels);
        format.setSampleFormat(QAudioFormat::Float);
        engine.sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
        engine.sink->setVolume(std::clamp(double(m_volume.load()), 0.0, 1.0));
        engine.buffer = std::make_unique<QBuffer>(&engine.pcm);
        engine.buffer->open(QIODevice::ReadOnly);
        engine.sink->start(engine.buffer.get());
    }
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    // The timer outlives a single play: without this, each start would add another handler to the
    // same timeout.
    engine.timer.disconnect();
    engine.timer.callOnTimeout([weak, generation] {
        if (const std::shared_ptr<AudioPlayer> self = weak.lock())
            self->passEnded(generation);
    });
    // Rounded up to whole milliseconds, 1234.2 becoming 1235, and at least 1.
    engine.timer.start(std::max(1, int(std::ceil(m_duration * 1000.0))));
}

void AudioPlayer::passEnded(uint64_t generation)
{
    if (generation != m_generation.load() || !m_playing.load())
        return;
    // With 2 loops the count goes from 3 to 2 and 1, each replaying, then to 0, which ends the
    // sound.
    if (m_passesLeft > 0)
        --m_passesLeft;
    if (m_passesLeft != 0) {
        // Another pass: the sound starts over and the clock with it.
        if (m_engine->buffer)
            m_engine->buffer->seek(0);
        // A sink that has run out of data is no longer active and must be started again; an active
        // one goes on reading from the rewound buffer.
        if (m_engine->sink && m_engine->sink->state() != QAudio::ActiveState && m_engine->buffer)
            m_engine->sink->start(m_engine->buffer.get());
        m_engine->timer.start();
        return;
    }
    m_playing.store(false);
    m_engine->stopSound();
    // A copy of the pointer keeps the function alive while it runs, even if it sets another
    // handler. Playing is already false, so a play() from inside it holds.
    const auto handler = m_finishHandler;
    if (handler && *handler)
        (*handler)(shared_from_this(), true);
}

} // namespace platform
