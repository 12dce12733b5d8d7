/*
 * Plays a source through a QAudioSink in pull mode: the sink reads from a QIODevice, which asks
 * the source for frames and pads what is short with zeros. Sink and device are made, asked and
 * ended on the main thread while the caller waits, so that thread's order takes the place of a
 * lock.
 */
#include "platform/av/AudioOutput.h"

#include "platform/av/AudioDecoder.h"
#include "platform/foundation/Dispatch.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <mutex>

namespace platform {

namespace {

// Hands the sink what the source gives; silence where it gives nothing, so the device keeps time.
class SourceDevice final : public QIODevice {
public:
    explicit SourceDevice(AudioOutput::Source source) : m_source(std::move(source)) {}
    bool isSequential() const override { return true; }
    // A fixed 65536 bytes whatever the source holds, so a source that has run dry does not look
    // like the end of the data.
    qint64 bytesAvailable() const override { return 1 << 16; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        constexpr qint64 frameBytes = qint64(sizeof(float)) * AudioDecoder::kChannels;
        // Whole frames of 8 bytes: a request for 1003 bytes yields 125 frames, and 1000 is
        // returned.
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0)
            return 0;
        auto* out = reinterpret_cast<float*>(data);
        const size_t filled = m_source ? m_source(out, size_t(frames)) : 0;
        // With 100 of 125 frames filled, samples 200 to 249 become zero. The source must not
        // answer more than it was asked for.
        std::fill(out + filled * AudioDecoder::kChannels, out + size_t(frames) * AudioDecoder::kChannels, 0.0f);
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    AudioOutput::Source m_source;
};

class SinkOutput final : public AudioOutput {
public:
    ~SinkOutput() override
    {
        // The sink belongs to the main thread: it ends there.
        auto sink = std::move(m_sink);
        auto device = std::move(m_device);
        dispatch::performOnMain([&] {
            if (sink)
                sink->stop();
            // The sink goes first because it reads from the device through a plain pointer.
            sink.reset();
            device.reset();
        }, true);
    }

    void start(Source source) override
    {
        dispatch::performOnMain([&] {
            stopOnMain();
            QAudioFormat format;
            format.setSampleRate(AudioDecoder::kSampleRate);
            format.setChannelCount(AudioDecoder::kChannels);
            format.setSampleFormat(QAudioFormat::Float);
            // A fresh sink for each start, so its processed time, and with it framesPlayed(),
            // counts from zero.
            m_sink = std::make_unique<QAudioSink>(QMediaDevices::defaultAudioOutput(), format);
            m_device = std::make_unique<SourceDevice>(std::move(source));
            m_device->open(QIODevice::ReadOnly);
            m_sink->start(m_device.get());
        }, true);
    }

    void stop() override
    {
        dispatch::performOnMain([&] { stopOnMain(); }, true);
    }

    int64_t framesPlayed() const override
    {
        int64_t played = 0;
        dispatch::performOnMain([&] {
            if (!m_sink)
                return;
            // What the sink took, less what still waits in its buffer: roughly what was heard.
            const int64_t taken = m_sink->processedUSecs() * AudioDecoder::kSampleRate / 1000000;
            // The whole buffer size counts as waiting: 44100 frames taken with a 35280 byte buffer
            // (4410 frames) give 39690, and early on the result is held at 0.
            const int64_t held = m_sink->bufferSize() / int64_t(sizeof(float) * AudioDecoder::kChannels);
            played = std::max<int64_t>(0, taken - held);
        }, true);
        return played;
    }

private:
    void stopOnMain()
    {
        if (m_sink)
            m_sink->stop();
        m_sink.reset();
        m_device.reset();
    }

    std::unique_ptr<QAudioSink> m_sink;
    std::unique_ptr<SourceDevice> m_device;
};

} // namespace

std::unique_ptr<AudioOutput> AudioOutput::makeDefault()
{
    bool hasDevice = false;
    dispatch::performOnMain([&] { hasDevice = !QMediaDevices::defaultAudioOutput().isNull(); }, true);
    if (!hasDevice)
        return nullptr;
    return std::make_unique<SinkOutput>();
}

} // namespace platform
