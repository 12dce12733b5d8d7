#pragma once
// How the sound tracks of an asset are mixed when it is played or written: per track, a volume
// that holds from a given time on. Tracks without parameters play at full volume.
#include "platform/av/MediaTime.h"

#include <cstdint>
#include <vector>

namespace platform {

struct AudioMixInputParameters {
    int32_t trackID = 0;
    float volume = 1.0f;
    MediaTime volumeFrom = MediaTime::zero();
};

struct AudioMix {
    std::vector<AudioMixInputParameters> inputParameters;
};

} // namespace platform
