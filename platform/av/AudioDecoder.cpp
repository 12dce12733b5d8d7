#include "platform/av/AudioDecoder.h"

#include "platform/av/MediaError.h"

#include <cmath>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}

namespace platform {

namespace {

QString ffmpegErrorText(int error)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

struct Decoding {
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;

    ~Decoding()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Appends the resampled samples of `frame` (null: what the resampler still holds).
void resampleInto(Decoding& d, const AVFrame* frame, std::vector<float>& out)
{
    const int inputSamples = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(d.resampler, inputSamples);
    if (room <= 0)
        return;
    std::vector<float> buffer(size_t(room) * AudioDecoder::kChannels);
    uint8_t* output[1] = {reinterpret_cast<uint8_t*>(buffer.data())};
    const int made = swr_convert(d.resampler, output, room,
                                 frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inputSamples);
    if (made < 0)
        throw MediaError(QStringLiteral("Can't resample the sound: %1").arg(ffmpegErrorText(made)));
    out.insert(out.end(), buffer.begin(), buffer.begin() + ptrdiff_t(made) * AudioDecoder::kChannels);
}

} // namespace

std::vector<float> AudioDecoder::decode(const QString& path, double startSeconds, double durationSeconds)
{
    // The decoders' notes on ordinary files would fill the console; errors still show.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    Decoding d;
    const QByteArray file = path.toUtf8();
    int result = avformat_open_input(&d.format, file.constData(), nullptr, nullptr);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't open %1: %2").arg(path, ffmpegErrorText(result)));
    result = avformat_find_stream_info(d.format, nullptr);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't read %1: %2").arg(path, ffmpegErrorText(result)));
    const AVCodec* decoder = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (stream < 0 || !decoder)
        throw MediaError(QStringLiteral("%1 has no sound that can be decoded").arg(path));
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame)
        throw MediaError(QStringLiteral("Out of memory decoding %1").arg(path));
    const AVStream* audio = d.format->streams[stream];
    avcodec_parameters_to_context(d.codec, audio->codecpar);
    result = avcodec_open2(d.codec, decoder, nullptr);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't decode the sound of %1: %2").arg(path, ffmpegErrorText(result)));
    if (d.codec->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&d.codec->ch_layout, 1);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, kChannels);
    result = swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &d.codec->ch_layout,
                                 d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
    if (result < 0 || swr_init(d.resampler) < 0)
        throw MediaError(QStringLiteral("Can't resample the sound of %1").arg(path));

    // Decode from the start and drop what lies before startSeconds: exact and cheap for short sounds.
    std::vector<float> all;
    bool draining = false;
    while (!draining) {
        result = av_read_frame(d.format, d.packet);
        if (result < 0) {
            draining = true;
            avcodec_send_packet(d.codec, nullptr);
        } else {
            if (d.packet->stream_index == stream)
                avcodec_send_packet(d.codec, d.packet);
            av_packet_unref(d.packet);
        }
        while (avcodec_receive_frame(d.codec, d.frame) >= 0) {
            resampleInto(d, d.frame, all);
            av_frame_unref(d.frame);
        }
    }
    resampleInto(d, nullptr, all);

    const size_t totalFrames = all.size() / kChannels;
    const double first = std::isfinite(startSeconds) && startSeconds > 0 ? std::round(startSeconds * kSampleRate) : 0.0;
    const size_t begin = first >= double(totalFrames) ? totalFrames : size_t(first);
    size_t end = totalFrames;
    if (std::isfinite(durationSeconds) && durationSeconds >= 0) {
        const double count = std::round(durationSeconds * kSampleRate);
        if (count < double(totalFrames - begin))
            end = begin + size_t(count);
    }
    return std::vector<float>(all.begin() + ptrdiff_t(begin * kChannels), all.begin() + ptrdiff_t(end * kChannels));
}

} // namespace platform
