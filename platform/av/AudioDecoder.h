#pragma once
// Decodes the sound of a media file into interleaved stereo float samples at 44.1 kHz: what the
// movie writer encodes and the sound output plays. AudioStreamReader reads a file's sound piece by
// piece from a chosen time on, holding only what it has decoded and not yet handed out;
// AudioDecoder::decode reads a whole stretch at once.
#include <QString>
#include <cstddef>
#include <memory>
#include <vector>

namespace platform {

class AudioStreamReader {
public:
    // Opens the file's first sound stream at `startSeconds` (media time zero is the stream's
    // start). Throws MediaError when the file cannot be read or has no sound that can be decoded.
    AudioStreamReader(const QString& path, double startSeconds = 0.0);
    ~AudioStreamReader();
    AudioStreamReader(const AudioStreamReader&) = delete;
    AudioStreamReader& operator=(const AudioStreamReader&) = delete;

    // Fills `out` with up to `frames` stereo frames; fewer only at the end of the sound.
    std::size_t read(float* out, std::size_t frames);
    bool atEnd() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

class AudioDecoder {
public:
    static constexpr int kSampleRate = 44100;
    static constexpr int kChannels = 2;

    // The samples of the file's first sound stream from `startSeconds` on, at most
    // `durationSeconds` long (negative: to the end). Media time zero is the stream's start.
    // Throws MediaError when the file cannot be read or has no sound that can be decoded.
    static std::vector<float> decode(const QString& path, double startSeconds = 0.0, double durationSeconds = -1.0);
};

} // namespace platform
