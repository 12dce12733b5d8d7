#pragma once
// The sound of an asset, mixed as it is played or written: every sound track (a file's own, or a
// composition track's pieces) decoded piece by piece from a start time on, each at the volume the
// audio mix gives it from its time on, added up into interleaved stereo float frames at 44.1 kHz.
// Holds only the decoders of the pieces under way. One thread at a time.
#include "platform/av/AudioMix.h"
#include "platform/av/MediaTime.h"
#include "platform/av/TrackedAsset.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {

class AudioStreamReader;

class SoundMixer {
public:
    SoundMixer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> mix, const MediaTime& start);
    ~SoundMixer();
    SoundMixer(const SoundMixer&) = delete;
    SoundMixer& operator=(const SoundMixer&) = delete;

    // Whether any track can sound (a track silenced from time zero does not).
    bool hasSound() const { return !m_tracks.empty(); }
    // The next `frames` frames of the mix; silence where nothing sounds. Pieces that cannot be
    // decoded stay silent.
    void read(float* out, std::size_t frames);
    // The 44.1 kHz frame that the next read() starts at.
    int64_t position() const { return m_position; }

private:
    struct Piece {
        QString path;
        double sourceStartSeconds = 0.0;
        int64_t from = 0; // on the mix's timeline, in frames
        int64_t to = 0;
    };
    struct Track {
        std::vector<Piece> pieces;
        float volume = 1.0f;
        int64_t volumeFrom = 0;
        size_t current = SIZE_MAX;               // the piece the reader reads
        std::unique_ptr<AudioStreamReader> reader;
    };
    void mixTrack(Track& track, float* out, std::size_t frames);

    std::vector<Track> m_tracks;
    int64_t m_position = 0;
    std::vector<float> m_scratch;
};

} // namespace platform
