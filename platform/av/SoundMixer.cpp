/*
 * Adds up an asset's sound tracks into one run of stereo frames. The constructor reduces each
 * track that can sound to pieces with start and end frames on a common timeline. read() moves one
 * position forward through them, and mixTrack() opens a reader when it reaches a piece. The
 * readers are not repositioned, so another start time needs a new mixer.
 */
#include "platform/av/SoundMixer.h"

#include "platform/av/AudioDecoder.h"
#include "platform/av/MediaError.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {


// A time that is not numeric becomes a frame far past real sound, so an end without limit is not
// reached; the division leaves room for sums without overflow.
int64_t frameOf(const MediaTime& time)
{
    if (!time.isNumeric())
        return INT64_MAX / 4;
    return int64_t(std::llround(std::clamp(time.seconds(), -1e9, 1e9) * AudioDecoder::kSampleRate));
}

} // namespace

SoundMixer::SoundMixer(std::shared_ptr<const TrackedAsset> asset, std::shared_ptr<const AudioMix> mix, const MediaTime& start)
    : m_position(std::max<int64_t>(0, frameOf(start)))
{
    if (!asset)
        return;
    for (const std::shared_ptr<AssetTrack>& source : asset->tracksWithMediaType(MediaType::Audio)) {
        Track track;
        if (mix) {
            for (const AudioMixInputParameters& parameters : mix->inputParameters) {
                if (parameters.trackID == source->trackID()) {
                    // The search does not stop at a match, so with duplicate track IDs the last
                    // entry counts.
                    track.volume = parameters.volume;
                    track.volumeFrom = std::max<int64_t>(0, frameOf(parameters.volumeFrom));
                }
            }
        }
        // Both tests are needed: volume 0 from frame 44100 on still leaves one second to be heard.
        if (track.volume == 0.0f && track.volumeFrom == 0)
            continue; // muted throughout: nothing to decode
        std::vector<MediaCompositionSegment> pieces = source->pieces();
        // A track that is not mutable and lists no pieces stands for its whole file, while an
        // empty mutable one stays silent.
        if (pieces.empty() && !source->isMutable()) {
            const std::shared_ptr<const TrackedAsset> owner = source->asset();
            if (owner && owner->mediaAsset())
                pieces.push_back(MediaCompositionSegment{owner->mediaAsset(), MediaTimeRange{MediaTime::zero(), owner->duration()},
                                                         MediaTime::zero()});
        }
        for (const MediaCompositionSegment& piece : pieces) {
            if (!piece.asset || piece.asset->path().isEmpty() || !piece.asset->hasAudio())
                continue; // silence
            const int64_t from = frameOf(piece.destinationStart);
            const int64_t to = frameOf(piece.destinationEnd());
            // Pieces that end at or before the start are dropped, as the position only moves
            // forward.
            if (to > from && to > m_position)
                track.pieces.push_back(Piece{piece.asset->path(), piece.source.start.seconds(), from, to});
        }
        if (!track.pieces.empty())
            m_tracks.push_back(std::move(track));
    }
}

SoundMixer::~SoundMixer() = default;

void SoundMixer::read(float* out, std::size_t frames)
{
    // Cleared first, because mixTrack() adds to what is there.
    std::fill_n(out, frames * AudioDecoder::kChannels, 0.0f);
    for (Track& track : m_tracks)
        mixTrack(track, out, frames);
    m_position += int64_t(frames);
}

void SoundMixer::mixTrack(Track& track, float* out, std::size_t frames)
{
    const int64_t begin = m_position;
    const int64_t end = m_position + int64_t(frames);
    for (size_t index = 0; index < track.pieces.size(); ++index) {
        const Piece& piece = track.pieces[index];
        // For a read of frames 1000 to 3048 and a piece from 2000 to 10000, the overlap is 2000 to
        // 3048: 1048 frames, written 1000 frames into the output.
        const int64_t from = std::max(begin, piece.from);
        const int64_t to = std::min(end, piece.to);
        if (from >= to)
            continue;
        if (track.current != index) {
            // Set before the attempt to open, so a piece that fails is not tried again on the next
            // read.
            track.current = index;
            track.reader.reset();
            const double offset = double(from - piece.from) / AudioDecoder::kSampleRate;
            try {
                track.reader = std::make_unique<AudioStreamReader>(piece.path, piece.sourceStartSeconds + offset);
            } catch (const MediaError&) {
                // This piece stays silent.
            }
        }
        if (!track.reader)
            continue;
        const size_t count = size_t(to - from);
        m_scratch.resize(count * AudioDecoder::kChannels);
        // May give fewer frames than asked; the rest of the stretch then gets nothing from this
        // track.
        const size_t got = track.reader->read(m_scratch.data(), count);
        float* target = out + size_t(from - begin) * AudioDecoder::kChannels;
        for (size_t i = 0; i < got; ++i) {
            const float gain = from + int64_t(i) >= track.volumeFrom ? track.volume : 1.0f;
            target[2 * i] += gain * m_scratch[2 * i];
            target[2 * i + 1] += gain * m_scratch[2 * i + 1];
        }
    }
}

} // namespace platform
