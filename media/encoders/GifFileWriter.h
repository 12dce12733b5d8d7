#pragma once
// Writes a GIF file frame by frame with giflib. The file is built in a temporary sibling and
// only replaces the destination when finish() succeeds, so a failed or abandoned write leaves
// no half-written file. Each frame carries its own palette; the canvas takes the first frame's
// size. Delays are stored in hundredths of a second, rounded so that the running total stays
// as close as possible to the sum of the requested delays.
#include "media/encoders/GifFrameQuantizer.h"

#include <QImage>
#include <QSaveFile>
#include <QString>
#include <cstdint>
#include <optional>

struct GifFileType;

namespace platform::encoders {

class GifFileWriter {
public:
    // `loopCount`: 0 repeats endlessly; none (or a negative count) writes no loop block, so
    // the animation plays once.
    GifFileWriter(const QString& path, std::optional<int64_t> loopCount);
    ~GifFileWriter();
    GifFileWriter(const GifFileWriter&) = delete;
    GifFileWriter& operator=(const GifFileWriter&) = delete;

    // Opens the temporary file; false when the destination cannot be created.
    bool open();
    // Reduces the image to a palette and writes it. False on any failure, after which the
    // writer accepts nothing more.
    bool addFrame(const QImage& image, double delaySeconds);
    // Writes an already reduced frame of the canvas size (see canvasSize()).
    bool addPalettedFrame(const GifPalettedFrame& frame, double delaySeconds);
    // Ends the file and moves it into place. False when no frame was written or writing failed.
    bool finish();

    // The canvas: the first frame's size, none before it.
    std::optional<QSize> canvasSize() const { return m_canvas; }
    // Why the file could not be created or written ("No space left on device"); empty when it
    // could, or when the failure was not the file's (a frame that does not fit).
    QString fileErrorText() const { return m_fileError; }

private:
    static int writeBytes(GifFileType* gif, const unsigned char* bytes, int length);
    void noteFileFailure(int systemError);
    bool writeHeader(const QSize& canvas);
    bool writeLoopBlock();
    uint16_t nextDelayCentiseconds(double delaySeconds);
    void fail();

    QSaveFile m_file;
    std::optional<int64_t> m_loopCount;
    GifFileType* m_gif = nullptr;
    std::optional<QSize> m_canvas;
    double m_requestedSeconds = 0.0;
    int64_t m_writtenCentiseconds = 0;
    int64_t m_framesWritten = 0;
    bool m_failed = false;
    QString m_fileError;
};

} // namespace platform::encoders
