#pragma once
// Animated GIF writer: a one-call writer for a whole list of frames with one delay, and an
// incremental writer fed one frame at a time that finishes the file by itself after
// `numberOfFrames` frames and reports progress and completion to a delegate.
//
// The file is built next to the destination and moved into place only when complete: a write
// that fails, or an encoder dropped before its last frame, leaves no partial file behind.
#include <QImage>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QFGIFEncoder;

namespace platform::encoders {
class GifFileWriter;
}

class QFGIFEncoderDelegate {
public:
    virtual ~QFGIFEncoderDelegate() = default;
    // Once per frame written, with the share of frames written before it (0 for the first).
    virtual void gifEncoderDidUpdateProgress(QFGIFEncoder& encoder, double progress) = 0;
    // Once, after the last frame, when the file is in place at `path`.
    virtual void gifEncoderDidFinishWritingTo(QFGIFEncoder& encoder, const QString& path) = 0;
    // Once, when writing the file failed; no file was written at `path`.
    virtual void gifEncoderDidFailWritingTo(QFGIFEncoder& encoder, const QString& path) {}
};

class QFGIFEncoder {
public:
    QFGIFEncoder();
    ~QFGIFEncoder();
    QFGIFEncoder(const QFGIFEncoder&) = delete;
    QFGIFEncoder& operator=(const QFGIFEncoder&) = delete;

    // Writes `images` in order, each shown for `frameDelay` seconds, repeating `numberOfLoops`
    // times (0: endlessly). Quantises frames side by side, one thread per frame. Answers false,
    // with a console line and no file written, when the file cannot be created or written
    // (also for an empty list or a null image).
    static bool save(const std::vector<QImage>& images, double frameDelay, int64_t numberOfLoops, const QString& path);

    std::shared_ptr<QFGIFEncoderDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::weak_ptr<QFGIFEncoderDelegate>& delegate) { m_delegate = delegate; }
    // The caller's note of the frames' pixel size; the writer does not read it.
    std::optional<QSizeF> imageSizeInPixels() const { return m_imageSizeInPixels; }
    void setImageSizeInPixels(std::optional<QSizeF> size) { m_imageSizeInPixels = size; }
    int64_t loopCount() const { return m_loopCount; }
    void setLoopCount(int64_t loopCount) { m_loopCount = loopCount; }
    double frameDelay() const { return m_frameDelay; }
    void setFrameDelay(double seconds) { m_frameDelay = seconds; }
    int64_t numberOfFrames() const { return m_numberOfFrames; }
    void setNumberOfFrames(int64_t count) { m_numberOfFrames = count; }

    // Opens a new file at `path` (dropping an unfinished one) with `loopCount`. The count of
    // frames already written is kept. False, with a console line, when it cannot be created.
    bool prepareToWriteToURL(const QString& path);
    // Adds one frame shown for `delay` seconds (`frameDelay` when none). Refused, with a
    // console line, beyond `numberOfFrames` frames or while no file is open. The last frame
    // finishes the file. Answers whether the frame was written.
    bool addImageFrame(const QImage& image, std::optional<double> delay = std::nullopt);

private:
    void finishWriting();
    void failWriting(const QString& line);

    std::weak_ptr<QFGIFEncoderDelegate> m_delegate;
    std::optional<QSizeF> m_imageSizeInPixels;
    int64_t m_loopCount = 0;
    double m_frameDelay = 0.25;
    int64_t m_numberOfFrames = 0;
    std::optional<QString> m_outputURL;
    int64_t m_numberOfFramesWritten = 0;
    std::unique_ptr<platform::encoders::GifFileWriter> m_imageDestination;
};
