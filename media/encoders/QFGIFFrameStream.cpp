/*
 * Reduces frames to palettes on worker threads and writes them in order on the caller's thread.
 * addFrame submits a job to the ordered queue, first writing the oldest result when the queue is
 * full; finish drains the rest and closes the file. The jobs touch just their own image and the
 * cancel flag, so the writer and counters have no lock, and addFrame and finish must not run at
 * the same time.
 */
#include "media/encoders/QFGIFFrameStream.h"

#include "media/encoders/EncoderFrames.h"
#include "media/encoders/GifFileWriter.h"
#include "media/utilities/QFOrderedWork.h"

#include <optional>

using platform::encoders::GifFileWriter;
using platform::encoders::GifPalettedFrame;

namespace {

// A frame's palette and pixels; none when it could not be reduced (or the stream was cancelled).
using Reduced = std::optional<GifPalettedFrame>;

int threadsForStream() { return QFOrderedWork<Reduced>::threadsForThisMachine(); }

} // namespace

struct QFGIFFrameStream::State {
    GifFileWriter writer;
    double frameDelay;
    // Declared before `work` and so destroyed after it, because the jobs hold a pointer to this
    // flag.
    std::atomic<bool> cancelled{false};
    // Frames are reduced side by side, two per thread under way at most.
    QFOrderedWork<Reduced> work{threadsForStream(), threadsForStream() * 2};
    int64_t written = 0;
    std::optional<QSize> canvas;
    bool failed = false;
    bool finished = false;

    State(const QString& path, double delay, int64_t loops)
        : writer(path, loops)
        , frameDelay(delay)
    {
    }
};

QFGIFFrameStream::QFGIFFrameStream(const QString& path, double frameDelay, int64_t numberOfLoops)
    : m_state(std::make_unique<State>(path, frameDelay, numberOfLoops))
{
}

QFGIFFrameStream::~QFGIFFrameStream() { cancel(); }

bool QFGIFFrameStream::open() { return m_state->writer.open(); }

void QFGIFFrameStream::cancel() { m_state->cancelled.store(true); }

bool QFGIFFrameStream::isCancelled() const { return m_state->cancelled.load(); }

int QFGIFFrameStream::window() const { return m_state->work.window(); }

QString QFGIFFrameStream::fileErrorText() const { return m_state->writer.fileErrorText(); }

bool QFGIFFrameStream::addFrame(const QImage& frame)
{
    State& s = *m_state;
    if (s.failed || s.finished || s.cancelled.load())
        return false;
    if (frame.isNull()) {
        s.failed = true;
        return false;
    }
    if (!s.canvas)
        s.canvas = frame.size();
    // Room for this frame: the oldest ones go to the file first.
    if (!s.work.hasRoom() && !writeReady(false))
        return false;
    const QSize canvas = *s.canvas;
    const std::atomic<bool>* cancelled = &s.cancelled;
    // The image is captured by value: QImage shares its pixels copy-on-write, so the caller may
    // draw on its own copy afterwards. A job that starts after cancel() skips the costly
    // reduction.
    s.work.submit([frame, canvas, cancelled]() -> Reduced {
        if (cancelled->load())
            return std::nullopt;
        return platform::encoders::quantizeGifFrame(platform::encoders::rgbaFrameOnCanvas(frame, canvas));
    });
    return true;
}

bool QFGIFFrameStream::writeReady(bool all)
{
    State& s = *m_state;
    // Writes at least one frame (all of them when asked), in order.
    do {
        if (!s.work.hasPending())
            return true;
        const Reduced next = s.work.takeNext();
        ++s.written;
        // Checked before `next`, since a cancelled job also answers none and that should not be
        // recorded as a failure.
        if (s.cancelled.load())
            return false;
        if (!next || !s.writer.addPalettedFrame(*next, s.frameDelay)) {
            s.failed = true;
            return false;
        }
    } while (all);
    return true;
}

bool QFGIFFrameStream::finish()
{
    State& s = *m_state;
    if (s.failed || s.finished || s.cancelled.load())
        return false;
    // Without frames this returns before `finished` is set, so the stream can still take some.
    if (!writeReady(true) || s.written == 0)
        return false;
    // Set whatever the writer answers, so a second finish() is refused.
    s.finished = true;
    return s.writer.finish();
}
