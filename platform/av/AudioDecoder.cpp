/*
 * Decodes the sound of a media file with FFmpeg into interleaved float samples at one fixed rate
 * and channel count. AudioStreamReader's constructor opens the file and seeks near the wanted
 * start; read() then pulls frames through State::decodeMore(), which runs packets through the
 * decoder and the resampler into a buffer and drops what lies before the start.
 * AudioDecoder::decode() wraps a reader to collect a whole stretch at once.
 */
#include "platform/av/AudioDecoder.h"

#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"

#include <algorithm>
#include <cmath>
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

constexpr int kSampleRate = AudioDecoder::kSampleRate;
// Starts closer than this are reached by decoding from the beginning, which is exact; later
// ones seek first.
constexpr double kSeekFromSeconds = 2.0;

} // namespace

struct AudioStreamReader::State {
    QString path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int64_t startFrame = 0;      // the first output frame wanted, on the 44.1 kHz timeline
    int64_t position = -1;       // the 44.1 kHz frame of ready[readyOffset]; -1 before the first
    std::vector<float> ready;    // decoded, resampled frames not yet handed out
    size_t readyOffset = 0;      // in frames
    bool draining = false;
    bool finished = false;

    // Also cleans up when the reader's constructor throws halfway: these functions accept pointers
    // that are still null.
    ~State()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        swr_free(&resampler);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // The buffer counts floats and the offset counts frames: with two channels, 2000 floats and an
    // offset of 300 leave 700 frames.
    size_t readyFrames() const { return ready.size() / AudioDecoder::kChannels - readyOffset; }

    // Resamples one decoded frame onto the end of the buffer; a null frame drains the samples the
    // resampler holds back.
    void append(const AVFrame* decoded)
    {
        const int inputSamples = decoded ? decoded->nb_samples : 0;
        // This is an upper estimate, so the buffer is enlarged by it and cut back to the frames
        // really made.
        const int room = swr_get_out_samples(resampler, inputSamples);
        if (room <= 0)
            return;
        // Removes frames already handed out so the buffer doesn't grow with the length of the
        // file. The position needs no change, because it names the first unread frame, which is
        // still the same one.
        if (readyOffset > 0) {
            ready.erase(ready.begin(), ready.begin() + ptrdiff_t(readyOffset * AudioDecoder::kChannels));
            readyOffset = 0;
        }
        const size_t before = ready.size();
        ready.resize(before + size_t(room) * AudioDecoder::kChannels);
        uint8_t* output[1] = {reinterpret_cast<uint8_t*>(ready.data() + before)};
        const int made = swr_convert(resampler, output, room,
                                     decoded ? const_cast<const uint8_t**>(decoded->extended_data) : nullptr, inputSamples);
        if (made < 0)
            throw MediaError(QStringLiteral("Can't resample the sound of %1: %2").arg(path, ffmpegErrorText(made)));
        ready.resize(before + size_t(made) * AudioDecoder::kChannels);
    }

    // The output frame at which a decoded frame begins, from its timestamp.
    int64_t outputFrameOf(const AVFrame* decoded) const
    {
        const AVStream* audio = format->streams[stream];
        const int64_t pts = decoded->best_effort_timestamp != AV_NOPTS_VALUE ? decoded->best_effort_timestamp : decoded->pts;
        // Without a timestamp the frame is taken to begin exactly at the wanted start.
        if (pts == AV_NOPTS_VALUE)
            return startFrame;
        const int64_t origin = audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0;
        // Timestamps count from the stream's own start: with time base 1/48000, origin 48000 and
        // timestamp 96000, the frame begins at 1 s, which is output frame 44100.
        return av_rescale_q(pts - origin, audio->time_base, AVRational{1, kSampleRate});
    }

    // Drops what lies before the wanted start.
    void skipToStart()
    {
        // Offset and position must move together. With start 88200, position 87000 and 1000 frames
        // ready, all 1000 are dropped and the position becomes 88000; the next batch then loses
        // its first 200.
        if (position >= 0 && position < startFrame) {
            const size_t skip = size_t(std::min<int64_t>(startFrame - position, int64_t(readyFrames())));
            readyOffset += skip;
            position += int64_t(skip);
        }
    }

    // Decodes until some frames from the start on are ready, or the sound has ended.
    void decodeMore()
    {
        skipToStart();
        while (readyFrames() == 0 && !finished) {
            // The decoder is emptied before it gets another packet, because it can refuse input
            // while finished frames are waiting.
            const int received = avcodec_receive_frame(codec, frame);
            if (received == 0) {
                // Only the first frame's timestamp is used; from then on the position is counted
                // from the frames consumed.
                if (position < 0)
                    position = outputFrameOf(frame);
                append(frame);
                av_frame_unref(frame);
                skipToStart();
                continue;
            }
            if (received == AVERROR_EOF) {
                append(nullptr); // what the resampler still holds
                finished = true;
                skipToStart();
                break;
            }
            if (received != AVERROR(EAGAIN))
                throw MediaError(QStringLiteral("Can't decode the sound of %1: %2").arg(path, ffmpegErrorText(received)));
            // The decoder asks for more input although none is left, so stopping here keeps the
            // loop from running forever.
            if (draining) {
                finished = true;
                break;
            }
            const int read = av_read_frame(format, packet);
            // Any read failure counts as the end of the file. The null packet makes the decoder
            // release its delayed frames before it reports the end.
            if (read < 0) {
                draining = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == stream)
                avcodec_send_packet(codec, packet); // a damaged packet is skipped
            av_packet_unref(packet);
        }
    }
};

AudioStreamReader::AudioStreamReader(const QString& path, double startSeconds)
    : m_state(std::make_unique<State>())
{
    // The decoders' notes on ordinary files would fill the console; errors still show.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    State& d = *m_state;
    d.path = path;
    int result = openMediaFileInput(&d.format, path);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't open %1: %2").arg(path, ffmpegErrorText(result)));
    result = avformat_find_stream_info(d.format, nullptr);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't read %1: %2").arg(path, ffmpegErrorText(result)));
    const AVCodec* decoder = nullptr;
    d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
    if (d.stream < 0 || !decoder)
        throw MediaError(QStringLiteral("%1 has no sound that can be decoded").arg(path));
    d.codec = avcodec_alloc_context3(decoder);
    d.packet = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.codec || !d.packet || !d.frame)
        throw MediaError(QStringLiteral("Out of memory decoding %1").arg(path));
    const AVStream* audio = d.format->streams[d.stream];
    avcodec_parameters_to_context(d.codec, audio->codecpar);
    result = avcodec_open2(d.codec, decoder, nullptr);
    if (result < 0)
        throw MediaError(QStringLiteral("Can't decode the sound of %1: %2").arg(path, ffmpegErrorText(result)));
    // A stream that doesn't state its channels is treated as mono, since the resampler needs an
    // input layout.
    if (d.codec->ch_layout.nb_channels <= 0)
        av_channel_layout_default(&d.codec->ch_layout, 1);
    AVChannelLayout stereo;
    av_channel_layout_default(&stereo, AudioDecoder::kChannels);
    result = swr_alloc_set_opts2(&d.resampler, &stereo, AV_SAMPLE_FMT_FLT, kSampleRate, &d.codec->ch_layout,
                                 d.codec->sample_fmt, d.codec->sample_rate, 0, nullptr);
    if (result < 0 || swr_init(d.resampler) < 0)
        throw MediaError(QStringLiteral("Can't resample the sound of %1").arg(path));

    // A negative, infinite or NaN start means the beginning. The cap of 1e9 seconds on the next
    // line keeps the product well within int64_t.
    const double start = std::isfinite(startSeconds) && startSeconds > 0 ? startSeconds : 0.0;
    d.startFrame = int64_t(std::llround(std::min(start, 1e9) * kSampleRate));
    // The backward flag aims at a point at or before the target, and skipToStart() drops the
    // surplus. The position stays -1, so the first decoded frame's timestamp sets it. If seeking
    // fails, decoding simply runs from the beginning.
    if (start >= kSeekFromSeconds) {
        const int64_t origin = audio->start_time != AV_NOPTS_VALUE ? audio->start_time : 0;
        const int64_t target = origin + av_rescale_q(d.startFrame, AVRational{1, kSampleRate}, audio->time_base);
        if (av_seek_frame(d.format, d.stream, target, AVSEEK_FLAG_BACKWARD) >= 0)
            avcodec_flush_buffers(d.codec);
    } else {
        d.position = 0; // counted from the first sample: exact
    }
}

AudioStreamReader::~AudioStreamReader() = default;

// Returns fewer frames than asked only when the sound has ended, because decodeMore() comes back
// with at least one frame or with the end reached.
std::size_t AudioStreamReader::read(float* out, std::size_t frames)
{
    State& d = *m_state;
    size_t done = 0;
    while (done < frames) {
        d.decodeMore();
        const size_t available = d.readyFrames();
        if (available == 0)
            break;
        const size_t count = std::min(available, frames - done);
        std::copy_n(d.ready.data() + d.readyOffset * AudioDecoder::kChannels, count * AudioDecoder::kChannels, out + done * AudioDecoder::kChannels);
        d.readyOffset += count;
        d.position += int64_t(count);
        done += count;
    }
    return done;
}

// The end is noticed only while decoding, so after the last frame has been handed out this can
// stay false until another read() finds nothing more.
bool AudioStreamReader::atEnd() const
{
    return m_state->finished && m_state->readyFrames() == 0;
}

std::vector<float> AudioDecoder::decode(const QString& path, double startSeconds, double durationSeconds)
{
    AudioStreamReader reader(path, startSeconds);
    // A negative or non-finite duration means everything up to the end of the sound.
    const bool bounded = std::isfinite(durationSeconds) && durationSeconds >= 0;
    const size_t wanted = bounded ? size_t(std::llround(std::min(durationSeconds, 1e7) * kSampleRate)) : SIZE_MAX;
    std::vector<float> samples;
    constexpr size_t kChunk = 16384;
    // Reads in chunks, so an unbounded request needs no size in advance. 1.5 s is 66150 frames:
    // four chunks of 16384 and one of 614. Each chunk is cut to what was really read, and a short
    // one ends the loop.
    while (samples.size() / AudioDecoder::kChannels < wanted) {
        const size_t count = std::min(kChunk, wanted - samples.size() / AudioDecoder::kChannels);
        const size_t before = samples.size();
        samples.resize(before + count * AudioDecoder::kChannels);
        const size_t got = reader.read(samples.data() + before, count);
        samples.resize(before + got * AudioDecoder::kChannels);
        if (got < count)
            break;
    }
    return samples;
}

} // namespace platform
