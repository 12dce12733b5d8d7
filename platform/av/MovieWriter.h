#pragma once
// Writes a movie file with FFmpeg: H.264 video (yuv420p, BT.709 limited range, tagged as such) and,
// when asked for, AAC stereo sound, in a QuickTime (.mov) or MPEG-4 container. Frames are given in order, one picture per frame
// duration; sound is given as interleaved stereo float samples at the writer's sample rate. Every
// packet carries its duration. One thread at a time. Nothing is renamed or removed here: callers
// write to a temporary path and move the file into place once finish() has returned.
#include <QImage>
#include <QSize>
#include <QString>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

struct AVFrame;

namespace platform {

// A picture converted for the encoder. Made on any thread with MovieWriter::prepareVideoFrame.
using PreparedVideoFrame = std::shared_ptr<AVFrame>;

struct MovieWriterSettings {
    enum class Container { QuickTimeMovie, MPEG4 };

    QString path;
    Container container = Container::QuickTimeMovie;
    // Even sides of at least 2 pixels (H.264 in yuv420p needs them).
    QSize videoSize;
    // One frame lasts 1 / framesPerSecond seconds.
    int framesPerSecond = 30;
    // The encoder's constant rate factor: lower is better (0 .. 51).
    int quality = 18;
    bool hasAudio = false;
    // Container-level tags, written in order (for example "creation_time").
    std::vector<std::pair<QString, QString>> metadata;
};

class MovieWriter {
public:
    static constexpr int kAudioSampleRate = 44100;
    static constexpr int kAudioChannels = 2;

    // Opens the file and writes its header. Throws MediaError for settings that cannot be
    // encoded or a path that cannot be written.
    explicit MovieWriter(const MovieWriterSettings& settings);
    // A writer that was not finished closes its file as it is (incomplete).
    ~MovieWriter();
    MovieWriter(const MovieWriter&) = delete;
    MovieWriter& operator=(const MovieWriter&) = delete;

    // Encodes the next frame; a picture of another size is scaled to the video size. Throws
    // MediaError when encoding or writing fails.
    void appendVideoFrame(const QImage& picture);
    // The two halves of appendVideoFrame(): the conversion, safe to run on several threads at
    // once (also while frames are being appended), and the encoding, in frame order.
    PreparedVideoFrame prepareVideoFrame(const QImage& picture) const;
    void appendPreparedVideoFrame(const PreparedVideoFrame& frame);
    // Adds `frameCount` stereo samples (2 floats each) to the sound; ignored without sound.
    void appendAudioSamples(const float* interleaved, std::size_t frameCount);
    // Flushes the encoders and writes the trailer. Throws MediaError when that fails.
    void finish();

    int64_t videoFramesWritten() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
