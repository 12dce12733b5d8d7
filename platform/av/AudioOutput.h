#pragma once
// Where played sound goes: a device that pulls interleaved stereo float frames at 44.1 kHz from a
// source and tells how many it has played. The default one is the machine's sound output through
// QAudioSink; tests put in a sink of their own.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class AudioOutput {
public:
    // Fills `out` with up to `frames` frames; answers how many it filled (the device plays silence
    // for the rest). Called on the device's thread; must not block.
    using Source = std::function<std::size_t(float* out, std::size_t frames)>;

    virtual ~AudioOutput() = default;
    // Starts pulling from `source`, replacing the source before; the played count restarts at 0.
    virtual void start(Source source) = 0;
    // Stops pulling; the source is dropped.
    virtual void stop() = 0;
    // Frames played since the last start().
    virtual int64_t framesPlayed() const = 0;

    // The machine's default sound output; null when it has none (nothing then fails: sound is
    // simply not heard).
    static std::unique_ptr<AudioOutput> makeDefault();
};

} // namespace platform
