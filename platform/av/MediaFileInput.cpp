#include "platform/av/MediaFileInput.h"

#include "platform/av/MediaError.h"

#include <QFile>
#include <QFileInfo>

#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace platform {

int openMediaFileInput(AVFormatContext** context, const QString& path, const std::atomic<bool>* stop)
{
    // A regular file only (a link to one is fine): a pipe would block the open until a writer
    // comes, and a device never ends.
    if (!QFileInfo(path).isFile())
        return AVERROR(EINVAL);
    static std::once_flag capped;
    std::call_once(capped, [] { av_max_alloc(kMaximumMediaAllocation); });
    // The "file:" prefix keeps a name with a colon from being taken as a protocol, and the
    // whitelist keeps a playlist inside a local file from reaching out to the network.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    if (stop) {
        if (!*context)
            *context = avformat_alloc_context();
        if (!*context) {
            av_dict_free(&options);
            return AVERROR(ENOMEM);
        }
        (*context)->interrupt_callback.callback = [](void* stopping) { return static_cast<const std::atomic<bool>*>(stopping)->load() ? 1 : 0; };
        (*context)->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    }
    const int opened = avformat_open_input(context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    return opened;
}

AVFormatContext* openMediaStreams(const QString& path, const QString& name, const std::atomic<bool>* stop)
{
    AVFormatContext* context = nullptr;
    const int opened = openMediaFileInput(&context, path, stop);
    if (opened < 0)
        throw MediaError(QStringLiteral("Couldn't open the media file \"%1\": %2").arg(name, ffmpegErrorText(opened)));
    const int found = avformat_find_stream_info(context, nullptr);
    if (found < 0) {
        avformat_close_input(&context);
        throw MediaError(QStringLiteral("Couldn't read the streams of the media file \"%1\": %2").arg(name, ffmpegErrorText(found)));
    }
    return context;
}

void MediaInputCloser::operator()(AVFormatContext* context) const { avformat_close_input(&context); }

OpenMediaInput openOwnedMediaStreams(const QString& path, const QString& name, const std::atomic<bool>* stop)
{
    return OpenMediaInput(openMediaStreams(path, name, stop));
}

QString ffmpegErrorText(int error)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

} // namespace platform
