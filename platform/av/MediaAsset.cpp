#include "platform/av/MediaAsset.h"

#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"
#include "platform/av/VideoDisplayGeometry.h"
#include "platform/foundation/Console.h"

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

namespace platform {

namespace {

// A duration counted in `timeBase` units as a media time: exact where the numerator allows,
// else in microseconds.
MediaTime mediaTime(int64_t count, AVRational timeBase)
{
    if (timeBase.num <= 0 || timeBase.den <= 0)
        return MediaTime::invalid();
    if (timeBase.num == 1)
        return MediaTime(count, timeBase.den);
    __extension__ typedef __int128 Wide;
    const Wide product = Wide(count) * timeBase.num;
    if (product <= std::numeric_limits<int64_t>::max() && product >= std::numeric_limits<int64_t>::min())
        return MediaTime(int64_t(product), timeBase.den);
    return MediaTime(av_rescale_q(count, timeBase, AVRational{1, AV_TIME_BASE}), AV_TIME_BASE);
}

bool isPicture(const AVStream* stream)
{
    return (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
}

// Prints a warning once in the process's life: a file is opened again at every rebuild of a
// composition and at every export.
void warnOnce(const QString& line)
{
    static std::mutex mutex;
    static std::set<QString> printed;
    {
        const std::lock_guard lock(mutex);
        if (!printed.insert(line).second)
            return;
    }
    console::print(line);
}

} // namespace

MediaAsset MediaAsset::open(const QString& path, const QString& name)
{
    MediaAsset asset;
    asset.m_path = path;
    asset.m_name = name;
    const QString shown = asset.name();
    const OpenMediaInput context = openOwnedMediaStreams(path, shown);
    MediaTime longest = MediaTime::invalid();
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream* stream = context->streams[i];
        const AVMediaType type = stream->codecpar->codec_type;
        const bool video = type == AVMEDIA_TYPE_VIDEO && !isPicture(stream);
        if (!video && type != AVMEDIA_TYPE_AUDIO)
            continue;
        if (video && !asset.m_hasVideo) {
            const VideoDisplayGeometry geometry = VideoDisplayGeometry::ofStream(context.get(), stream);
            asset.m_naturalSize = QSizeF(geometry.shownSize);
            asset.m_displayTransform = geometry.turn;
            for (const QString& note : geometry.notes)
                warnOnce(QStringLiteral("WARNING: the video \"%1\" %2").arg(shown, note));
        }
        asset.m_hasVideo = asset.m_hasVideo || video;
        asset.m_hasAudio = asset.m_hasAudio || type == AVMEDIA_TYPE_AUDIO;
        if (stream->duration == AV_NOPTS_VALUE || stream->duration <= 0)
            continue;
        const MediaTime duration = mediaTime(stream->duration, stream->time_base);
        if (duration.isNumeric() && (!longest.isNumeric() || duration > longest))
            longest = duration;
    }
    if (!asset.m_hasVideo && !asset.m_hasAudio)
        throw MediaError(QStringLiteral("The media file \"%1\" holds neither video nor audio").arg(shown));
    if (!longest.isNumeric() && context->duration != AV_NOPTS_VALUE && context->duration > 0)
        longest = MediaTime(context->duration, AV_TIME_BASE);
    // A file whose length cannot be told (a still picture under a movie's name, a stream cut
    // before its index) cannot be placed on a timeline or exported frame by frame.
    if (!longest.isNumeric() || !(longest > MediaTime::zero()) || !std::isfinite(longest.seconds()))
        throw MediaError(QStringLiteral("The media file \"%1\" has no length that can be read").arg(shown));
    asset.m_duration = longest;
    return asset;
}

} // namespace platform
