#include "media/encoders/QFGIFFrameStream.h"

#include "media/encoders/EncoderFrames.h"
#include "media/encoders/GifFileWriter.h"

#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>

using platform::encoders::GifFileWriter;
using platform::encoders::GifPalettedFrame;

struct QFGIFFrameStream::State {
    GifFileWriter writer;
    double frameDelay;
    QThreadPool pool; // private: never the caller's pool, which may be running this very stream
    int window = 2;
    std::mutex mutex;
    std::condition_variable reduced;
    std::map<int64_t, std::optional<GifPalettedFrame>> done;
    int64_t submitted = 0;
    int64_t written = 0;
    std::optional<QSize> canvas;
    std::atomic<bool> cancelled{false};
    bool failed = false;
    bool finished = false;

    State(const QString& path, double delay, int64_t loops)
        : writer(path, loops)
        , frameDelay(delay)
    {
        const int threads = std::clamp(QThread::idealThreadCount(), 1, 8);
        pool.setMaxThreadCount(threads);
        window = threads * 2;
    }
    ~State() { pool.waitForDone(); }
};

QFGIFFrameStream::QFGIFFrameStream(const QString& path, double frameDelay, int64_t numberOfLoops)
    : m_state(std::make_unique<State>(path, frameDelay, numberOfLoops))
{
}

QFGIFFrameStream::~QFGIFFrameStream() { cancel(); }

bool QFGIFFrameStream::open() { return m_state->writer.open(); }

void QFGIFFrameStream::cancel() { m_state->cancelled.store(true); }

bool QFGIFFrameStream::isCancelled() const { return m_state->cancelled.load(); }

int QFGIFFrameStream::window() const { return m_state->window; }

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
    if (s.submitted - s.written >= s.window && !writeReady(false))
        return false;
    const int64_t index = s.submitted++;
    const QSize canvas = *s.canvas;
    s.pool.start([&s, frame, canvas, index] {
        std::optional<GifPalettedFrame> palette;
        if (!s.cancelled.load())
            palette = platform::encoders::quantizeGifFrame(platform::encoders::rgbaFrameOnCanvas(frame, canvas));
        std::lock_guard lock(s.mutex);
        s.done.emplace(index, std::move(palette));
        s.reduced.notify_all();
    });
    return true;
}

bool QFGIFFrameStream::writeReady(bool all)
{
    State& s = *m_state;
    // Writes at least one frame (all of them when asked), in order.
    do {
        if (s.written == s.submitted)
            return true;
        std::optional<GifPalettedFrame> next;
        {
            std::unique_lock lock(s.mutex);
            s.reduced.wait(lock, [&s] { return s.done.count(s.written) > 0; });
            next = std::move(s.done.at(s.written));
            s.done.erase(s.written);
        }
        ++s.written;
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
    const bool written = writeReady(true);
    s.pool.waitForDone();
    if (!written || s.written == 0)
        return false;
    s.finished = true;
    return s.writer.finish();
}
