#pragma once
// The sound of a player clock's current item: decoded and mixed (through the audio mix) ahead of
// the device on a worker thread and played through an audio output while the clock runs at rate
// 1 (other rates play no sound). A seek, a rate change or a new item restarts the sound at the
// clock's time, so the first frame the device plays after it is the sound at that time. Without an
// output nothing is heard and the clock runs on its own.
//
// With an output, the clock follows the device: synchronizeClock(), called by a timer on the main
// thread while playing (or by hand), moves the clock to the time of the last frame the device has
// played when the two differ by more than a few hundredths of a second.
//
// Created and destroyed on the main thread.
#include "platform/av/AudioMix.h"
#include "platform/av/AudioOutput.h"
#include "platform/av/PlayerClock.h"

#include <memory>

class QTimer;

namespace platform {

class PlayerSound {
public:
    // How far the clock may stray from the device before it is moved.
    static constexpr MediaTime followTolerance() { return MediaTime(30, 1000); }

    // `output` null: no sound device.
    PlayerSound(std::shared_ptr<PlayerClock> clock, std::shared_ptr<const AudioMix> audioMix,
                std::unique_ptr<AudioOutput> output);
    ~PlayerSound();
    PlayerSound(const PlayerSound&) = delete;
    PlayerSound& operator=(const PlayerSound&) = delete;

    bool hasOutput() const { return m_output != nullptr; }
    // Takes effect at the next restart (seek, rate change, new item).
    void setAudioMix(std::shared_ptr<const AudioMix> audioMix);
    // Whether sound is being fed to the device now.
    bool isSounding() const;
    // Frames mixed and waiting for the device.
    int64_t bufferedFrames() const;
    // See above; answers whether the clock moved.
    bool synchronizeClock();

private:
    struct Shared;
    void restart();

    std::shared_ptr<PlayerClock> m_clock;
    std::unique_ptr<AudioOutput> m_output;
    std::shared_ptr<Shared> m_shared;
    PlayerClock::ObserverToken m_observer = 0;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace platform
