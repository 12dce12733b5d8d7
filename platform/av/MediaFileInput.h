#pragma once
// Opening media files for reading, the one way every reader does it: a local regular file
// only (never a pipe or device, nor a protocol or playlist named in the path or the file), with
// FFmpeg's single allocations capped so that a small damaged file cannot make the demuxers and
// decoders reserve gigabytes (a sample table that claims hundreds of millions of entries then
// fails to allocate, and the open fails, instead of taking the memory).
#include <QString>

#include <atomic>
#include <cstddef>
#include <memory>

struct AVFormatContext;

namespace platform {

// The largest block FFmpeg may allocate at once while this process reads or writes media:
// well above the largest picture or index a real movie needs (an 8K frame of 16-bit 4:4:4).
inline constexpr std::size_t kMaximumMediaAllocation = std::size_t(512) << 20;

// avformat_open_input on `path` as a local regular file; answers its result (negative on
// failure, AVERROR(EINVAL) for anything but a regular file). On success `*context` is open and
// the caller closes it with avformat_close_input. With `stop`, every read of the file, the open's
// included, fails at once (AVERROR_EXIT) once `stop` holds true: a reader of a slow disk ends
// without waiting for the stretch it is in.
int openMediaFileInput(AVFormatContext** context, const QString& path, const std::atomic<bool>* stop = nullptr);

// openMediaFileInput, then the streams' parameters read: the open context for a reader, which the
// caller closes with avformat_close_input. Throws MediaError naming the file `name` when either
// fails.
AVFormatContext* openMediaStreams(const QString& path, const QString& name, const std::atomic<bool>* stop = nullptr);

// Closes a context that openMediaFileInput or openMediaStreams opened.
struct MediaInputCloser {
    void operator()(AVFormatContext* context) const;
};
using OpenMediaInput = std::unique_ptr<AVFormatContext, MediaInputCloser>;

// openMediaStreams, closed when the answer goes; `stop` as for openMediaFileInput.
OpenMediaInput openOwnedMediaStreams(const QString& path, const QString& name, const std::atomic<bool>* stop = nullptr);

// The text of an FFmpeg error code.
QString ffmpegErrorText(int error);

} // namespace platform
