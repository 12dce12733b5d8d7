#pragma once
// Decodes the sound of a media file into interleaved stereo float samples at 44.1 kHz: what the
// movie writer encodes and the sound output plays.
#include <QString>
#include <vector>

namespace platform {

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
