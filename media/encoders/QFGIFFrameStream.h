#pragma once
// Writes an animated GIF from frames that arrive one at a time, as a render makes them: each frame
// is reduced to its palette on a private pool beside the caller and written in order, and at most
// a few frames per core are held at once, however long the animation. cancel() (from any thread)
// stops the stream; the file appears at its path only when finish() succeeds, so a cancelled or
// failed stream leaves whatever lay there untouched.
#include <QImage>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class QFGIFFrameStream {
public:
    // Every frame shows for `frameDelay` seconds; `numberOfLoops` 0 repeats endlessly.
    QFGIFFrameStream(const QString& path, double frameDelay, int64_t numberOfLoops);
    // An unfinished stream writes nothing.
    ~QFGIFFrameStream();
    QFGIFFrameStream(const QFGIFFrameStream&) = delete;
    QFGIFFrameStream& operator=(const QFGIFFrameStream&) = delete;

    // Creates the file's temporary sibling; false when it cannot be created.
    bool open();
    // Hands over the next frame; waits while the stream holds its most frames. False once the
    // stream has failed or was cancelled (and for a null image, which fails it). The first frame
    // sets the canvas size.
    bool addFrame(const QImage& frame);
    // Writes the frames still under way and moves the file into place; false when nothing was
    // written, writing failed or the stream was cancelled.
    bool finish();
    void cancel();
    bool isCancelled() const;
    // The most frames held at once.
    int window() const;
    // Why the file could not be created or written ("No space left on device"); empty when it
    // could, or when the stream failed for another reason.
    QString fileErrorText() const;

private:
    struct State;
    bool writeReady(bool all);
    std::unique_ptr<State> m_state;
};
