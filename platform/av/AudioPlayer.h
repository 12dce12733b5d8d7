#pragma once
// Plays a sound file: decoded once with FFmpeg when the player is made, played through the default
// sound output (QAudioSink) when there is one. Its clock runs on the main thread's event loop with
// or without a sound device, so a sound ends (and reports its end) after its length times its
// loops either way. play() and stop() may be called from any thread; the finish handler runs on
// the main thread, only when a sound ends by itself (never after stop()).
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Throws MediaError when the file cannot be read as sound.
    explicit AudioPlayer(const QString& path);
    virtual ~AudioPlayer();
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    QString path() const { return m_path; }
    // Seconds of one pass.
    double duration() const { return m_duration; }
    float volume() const { return m_volume.load(); }
    void setVolume(float volume);
    // Extra passes after the first; -1 (or any negative number) repeats until stopped.
    int numberOfLoops() const { return m_numberOfLoops.load(); }
    void setNumberOfLoops(int loops) { m_numberOfLoops.store(loops); }
    // Called with the player and true when its sound has ended by itself.
    void setFinishHandler(std::function<void(const std::shared_ptr<AudioPlayer>&, bool successfully)> handler);

    // Starts from the beginning (a playing sound starts over). False when nothing can be played.
    bool play();
    void stop();
    bool isPlaying() const { return m_playing.load(); }

    // Whether sounds reach a device (false on machines without sound output).
    static bool hasSoundDevice();

private:
    struct Engine;
    void startOnMain(uint64_t generation);
    void passEnded(uint64_t generation);

    QString m_path;
    double m_duration = 0.0;
    std::shared_ptr<const std::vector<float>> m_samples;
    std::atomic<float> m_volume{1.0f};
    std::atomic<int> m_numberOfLoops{0};
    std::atomic<bool> m_playing{false};
    std::atomic<uint64_t> m_generation{0};
    std::shared_ptr<std::function<void(const std::shared_ptr<AudioPlayer>&, bool)>> m_finishHandler;
    // Lives on the main thread; only touched there.
    std::shared_ptr<Engine> m_engine;
    int m_passesLeft = 0;
};

} // namespace platform
