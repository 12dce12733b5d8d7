/*
 * Turns pictures and interleaved float sound into H.264 and AAC packets and interleaves them into
 * one movie file. The constructor opens the encoders and writes the header, so the append calls
 * find everything ready. A picture becomes a padded 4:2:0 frame through a converter kept per
 * thread, gets its frame number as timestamp and goes to the video encoder; sound waits in a
 * buffer until a full encoder frame is there. Both streams share one packet and one drain loop.
 * finish() comes last: it flushes the encoders and then writes the trailer.
 */
#include "platform/av/MovieWriter.h"

#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"
#include "platform/av/PaddedPicture.h"
#include "platform/foundation/LackOfRoom.h"

#include <algorithm>
#include <mutex>

extern "C" {
#include <libavutil/log.h>
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

// Throws `what` with FFmpeg's reason when `result` tells of a failure; a write that found no room
// names the folder of the movie at `path` too.
void check(int result, const QString& what, const QString& path = QString())
{
    // FFmpeg reports failure as a negative value, so zero and positive results pass. AVUNERROR
    // turns the code back into a plain errno number before it is handed on.
    if (result < 0)
        throw MediaError(QStringLiteral("%1: %2").arg(what, withFolderOfLackOfRoom(ffmpegErrorText(result), AVUNERROR(result), path)));
}

constexpr int kMaximumSide = 16384;

// Converts RGB pictures to BT.709 limited-range 4:2:0; one converter per thread and size. The
// scaler reads whole blocks of pixels past a line's end, so each picture is copied into a padded
// frame of FFmpeg's own first.
class FrameConverter {
public:
    ~FrameConverter() { sws_freeContext(m_context); }

    // Fills `frame` (yuv420p, of the image's size, with buffers) from `image` (32-bit RGB).
    void convert(const QImage& image, AVFrame* frame)
    {
        SwsContext* scaler = forSize(image.size());
        if (!scaler)
            throw MediaError(QStringLiteral("Can't convert pictures for the movie"));
        // copyFrom() throws for an image that isn't packed 32-bit, which is why
        // prepareVideoFrame() settles the format first.
        m_source.copyFrom(image);
        const AVFrame* source = m_source.frame();
        sws_scale(scaler, source->data, source->linesize, 0, image.height(), frame->data, frame->linesize);
    }

private:
    SwsContext* forSize(const QSize& size)
    {
        // FFmpeg frees the scaler of another size and makes a new one, often at the same address:
        // a new size, not a new address, tells that the colour details are to be set again.
        const bool madeForThisSize = m_context && size == m_contextSize;
        // Both sides have the same size, so the scaler changes only the colour format and halves
        // the chroma planes. The old pointer must not be used after this call.
        m_context = sws_getCachedContext(m_context, size.width(), size.height(), AV_PIX_FMT_RGB32, size.width(), size.height(),
                                         AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
        // A failed call leaves an empty size, so the next call counts as a new size and sets the
        // colours again.
        m_contextSize = m_context ? size : QSize();
        if (m_context && !madeForThisSize) {
            // One BT.709 table serves both sides. The last three arguments are brightness 0, then
            // contrast and saturation of 1.0 in 16.16 fixed point (1 << 16 = 65536), so none of
            // them alters the picture. Without this the scaler would use its default coefficients
            // and the colours would not match the stream's BT.709 tags.
            const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
            // Full-range RGB in, limited-range (16-235) YUV out.
            sws_setColorspaceDetails(m_context, bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
        }
        return m_context;
    }

    SwsContext* m_context = nullptr;
    QSize m_contextSize; // the size m_context was made and set up for
    PaddedPicture m_source;
};

// Only labels the stream: the pixels get these properties in FrameConverter, and the two must
// agree or players show shifted colours.
void tagBT709(AVCodecContext* codec)
{
    codec->color_primaries = AVCOL_PRI_BT709;
    codec->color_trc = AVCOL_TRC_BT709;
    codec->colorspace = AVCOL_SPC_BT709;
    codec->color_range = AVCOL_RANGE_MPEG;
}

// The encoders' statistics and notes would fill the console on every export; errors still show.
void quietEncoderLogs()
{
    // FFmpeg's log level holds for the whole process, so the first writer sets it and later ones
    // leave it alone.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

} // namespace

// Owns the FFmpeg objects of a writer. When the MovieWriter constructor throws halfway,
// ~MovieWriter doesn't run, but this already complete member is destroyed and frees what was made
// so far.
struct MovieWriter::State {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    // The streams belong to the format context and go with it, so the destructor doesn't free them
    // itself.
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    AVFrame* audioFrame = nullptr;
    AVPacket* packet = nullptr;
    QString path; // the movie file
    // av_write_trailer may run only after a header was written; the destructor looks here first.
    bool headerWritten = false;
    // Set by finish() before it writes the trailer, so the destructor never writes a second one,
    // even when that write fails.
    bool finished = false;
    // Counts frames, as the codec's time base is one frame: at 30 frames per second, 45 stands for
    // 1.5 seconds.
    int64_t nextVideoPts = 0;
    // Counts samples per channel: 44100 is one second.
    int64_t nextAudioPts = 0;
    std::vector<float> pendingAudio; // interleaved stereo samples not yet encoded

    ~State()
    {
        // An unfinished movie still gets a trailer for the packets already written. The encoders
        // are not flushed, so frames they hold and pending sound are lost.
        if (format && headerWritten && !finished)
            av_write_trailer(format);
        av_packet_free(&packet);
        av_frame_free(&audioFrame);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            avio_closep(&format->pb);
        avformat_free_context(format);
    }

    // Moves every packet the encoder has ready into the file.
    void drain(AVCodecContext* codec, AVStream* stream, int64_t defaultDuration)
    {
        for (;;) {
            const int result = avcodec_receive_packet(codec, packet);
            // EAGAIN means the encoder wants more input first, EOF that a flush is complete;
            // neither is a failure.
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return;
            check(result, QStringLiteral("Can't encode the movie"));
            // The default is in codec units (1 for a picture, the sample count for sound), so it
            // has to be set before the rescaling, which converts durations too.
            if (packet->duration <= 0)
                packet->duration = defaultDuration;
            // Writing the header may give the stream another time base than the one asked for, so
            // the times are converted. From 1/30 to 1/15360, for example, pts 3 becomes 1536.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int written = av_interleaved_write_frame(format, packet);
            // Comes before the check, so that a throw leaves the shared packet empty for its next
            // use.
            av_packet_unref(packet);
            check(written, QStringLiteral("Can't write the movie"), path);
        }
    }

    // Takes the first `sampleCount` stereo samples off pendingAudio, which must hold that many,
    // and encodes them. The count must not exceed the size audioFrame was allocated for.
    void encodeAudioFrame(int sampleCount)
    {
        // The encoder may still hold the buffers of the previous call; this gives the frame
        // buffers of its own before they are overwritten.
        check(av_frame_make_writable(audioFrame), QStringLiteral("Can't prepare the sound"));
        audioFrame->nb_samples = sampleCount;
        auto* left = reinterpret_cast<float*>(audioFrame->data[0]);
        auto* right = reinterpret_cast<float*>(audioFrame->data[1]);
        // Interleaved samples are split into one plane per channel: sample 3 comes from elements 6
        // (left) and 7 (right).
        for (int i = 0; i < sampleCount; ++i) {
            left[i] = pendingAudio[size_t(2 * i)];
            right[i] = pendingAudio[size_t(2 * i + 1)];
        }
        pendingAudio.erase(pendingAudio.begin(), pendingAudio.begin() + 2 * sampleCount);
        audioFrame->pts = nextAudioPts;
        nextAudioPts += sampleCount;
        check(avcodec_send_frame(audio, audioFrame), QStringLiteral("Can't encode the sound"));
        drain(audio, audioStream, sampleCount);
    }
};

MovieWriter::MovieWriter(const MovieWriterSettings& settings)
    : m_state(std::make_unique<State>())
{
    quietEncoderLogs();
    State& s = *m_state;
    const QSize size = settings.videoSize;
    // 4:2:0 keeps one chroma sample for 2 by 2 pixels, hence the even sides: 1920 by 1080 passes,
    // 1921 by 1080 throws.
    if (size.width() < 2 || size.height() < 2 || size.width() % 2 || size.height() % 2
        || size.width() > kMaximumSide || size.height() > kMaximumSide)
        throw MediaError(QStringLiteral("A movie can't be %1 by %2 pixels").arg(size.width()).arg(size.height()));
    if (settings.framesPerSecond < 1 || settings.framesPerSecond > 1000)
        throw MediaError(QStringLiteral("A movie can't have %1 frames per second").arg(settings.framesPerSecond));

    // The format is named outright, so the extension of the path doesn't choose the container.
    const char* formatName = settings.container == MovieWriterSettings::Container::MPEG4 ? "mp4" : "mov";
    const QByteArray path = settings.path.toUtf8();
    s.path = settings.path;
    check(avformat_alloc_output_context2(&s.format, nullptr, formatName, path.constData()),
          QStringLiteral("Can't make a movie"));
    s.packet = av_packet_alloc();

    // libx264 comes first because the preset and crf options set below are its own.
    const AVCodec* h264 = avcodec_find_encoder_by_name("libx264");
    if (!h264)
        h264 = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!h264)
        throw MediaError(QStringLiteral("There is no H.264 encoder"));
    s.videoStream = avformat_new_stream(s.format, nullptr);
    s.video = avcodec_alloc_context3(h264);
    if (!s.videoStream || !s.video || !s.packet)
        throw MediaError(QStringLiteral("Out of memory for the movie"));
    s.video->width = size.width();
    s.video->height = size.height();
    s.video->pix_fmt = AV_PIX_FMT_YUV420P;
    s.video->time_base = AVRational{1, settings.framesPerSecond};
    s.video->framerate = AVRational{settings.framesPerSecond, 1};
    // A key frame at least once a second limits how much a player must decode to reach a seek
    // target.
    s.video->gop_size = settings.framesPerSecond;
    tagBT709(s.video);
    // These containers keep the codec's parameter sets in their header. The encoder must know that
    // before it is opened.
    if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
        s.video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // The encoder's threads share one frame at a time. With a frame per thread (its default) a
    // stop waits for every frame under way to be encoded: seconds for large frames on a busy machine.
    s.video->thread_type = FF_THREAD_SLICE;
    av_opt_set(s.video->priv_data, "preset", "fast", 0);
    // Out-of-range quality is pulled to the nearest end: 60 becomes 51, -3 becomes 0.
    av_opt_set_double(s.video->priv_data, "crf", std::clamp(settings.quality, 0, 51), 0);
    check(avcodec_open2(s.video, h264, nullptr), QStringLiteral("Can't start the video encoder"));
    check(avcodec_parameters_from_context(s.videoStream->codecpar, s.video), QStringLiteral("Can't describe the video"));
    s.videoStream->time_base = s.video->time_base;
    s.videoStream->avg_frame_rate = s.video->framerate;


    if (settings.hasAudio) {
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            throw MediaError(QStringLiteral("There is no AAC encoder"));
        s.audioStream = avformat_new_stream(s.format, nullptr);
        s.audio = avcodec_alloc_context3(aac);
        if (!s.audioStream || !s.audio)
            throw MediaError(QStringLiteral("Out of memory for the movie"));
        s.audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
        s.audio->sample_rate = kAudioSampleRate;
        av_channel_layout_default(&s.audio->ch_layout, kAudioChannels);
        s.audio->bit_rate = 128000;
        s.audio->time_base = AVRational{1, kAudioSampleRate};
        if (s.format->oformat->flags & AVFMT_GLOBALHEADER)
            s.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        check(avcodec_open2(s.audio, aac, nullptr), QStringLiteral("Can't start the sound encoder"));
        check(avcodec_parameters_from_context(s.audioStream->codecpar, s.audio), QStringLiteral("Can't describe the sound"));
        s.audioStream->time_base = s.audio->time_base;
        s.audioFrame = av_frame_alloc();
        if (!s.audioFrame)
            throw MediaError(QStringLiteral("Out of memory for the movie"));
        s.audioFrame->format = AV_SAMPLE_FMT_FLTP;
        s.audioFrame->sample_rate = kAudioSampleRate;
        // frame_size is known only once the encoder is open; 0 means it takes blocks of varying
        // size. appendAudioSamples() uses the same fallback of 1024, so its blocks fit these
        // buffers.
        s.audioFrame->nb_samples = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
        check(av_channel_layout_copy(&s.audioFrame->ch_layout, &s.audio->ch_layout), QStringLiteral("Can't prepare the sound"));
        check(av_frame_get_buffer(s.audioFrame, 0), QStringLiteral("Out of memory for the movie"));
    }

    // Tags have to be in place before the header is written. With flags 0, a repeated key keeps
    // its last value.
    for (const auto& [key, value] : settings.metadata)
        av_dict_set(&s.format->metadata, key.toUtf8().constData(), value.toUtf8().constData(), 0);

    // The file is opened only after the encoders have started, so settings they refuse leave an
    // existing file untouched.
    if (!(s.format->oformat->flags & AVFMT_NOFILE))
        check(avio_open(&s.format->pb, path.constData(), AVIO_FLAG_WRITE),
              QStringLiteral("Can't write the movie file %1").arg(settings.path), settings.path);
    check(avformat_write_header(s.format, nullptr), QStringLiteral("Can't write the movie header"), settings.path);
    s.headerWritten = true;
}

// Defined here because State is an incomplete type in the header, where unique_ptr could not
// delete it.
MovieWriter::~MovieWriter() = default;

void MovieWriter::appendVideoFrame(const QImage& picture)
{
    appendPreparedVideoFrame(prepareVideoFrame(picture));
}

PreparedVideoFrame MovieWriter::prepareVideoFrame(const QImage& picture) const
{
    const State& s = *m_state;
    const QSize size(s.video->width, s.video->height);
    // A null picture becomes a black frame, so it still takes up its frame duration.
    QImage image = picture.isNull() ? QImage(size, QImage::Format_RGB32) : picture;
    if (picture.isNull())
        image.fill(Qt::black);
    if (image.size() != size)
        image = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Whatever came in, the image is Format_RGB32 after this step.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32
        && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_RGB32);
    else if (image.hasAlphaChannel())
        image = image.convertToFormat(QImage::Format_RGB32); // what shows through is black

    // The deleter belongs to the frame, so a prepared frame may outlive the writer that made it.
    PreparedVideoFrame frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    if (!frame)
        throw MediaError(QStringLiteral("Out of memory for the movie"));
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    check(av_frame_get_buffer(frame.get(), 0), QStringLiteral("Out of memory for the movie"));
    // Keeps the scaler and the padded buffer from one frame to the next. Writers used on the same
    // thread share it; a change of size rebuilds both.
    static thread_local FrameConverter converter;
    converter.convert(image, frame.get());
    return frame;
}

void MovieWriter::appendPreparedVideoFrame(const PreparedVideoFrame& frame)
{
    State& s = *m_state;
    if (s.finished)
        throw MediaError(QStringLiteral("The movie is already finished"));
    if (!frame || frame->width != s.video->width || frame->height != s.video->height)
        throw MediaError(QStringLiteral("A video frame of another size can't go into the movie"));
    // Numbered here and not during preparation, so frames prepared out of order on several threads
    // get their times in the order they are appended.
    frame->pts = s.nextVideoPts++;
    check(avcodec_send_frame(s.video, frame.get()), QStringLiteral("Can't encode a video frame"));
    s.drain(s.video, s.videoStream, 1);
}

void MovieWriter::appendAudioSamples(const float* interleaved, std::size_t frameCount)
{
    State& s = *m_state;
    // Sound that comes after finish() is dropped silently, whereas a video frame throws.
    if (!s.audio || s.finished || frameCount == 0)
        return;
    s.pendingAudio.insert(s.pendingAudio.end(), interleaved, interleaved + frameCount * kAudioChannels);
    const int samplesPerFrame = s.audio->frame_size > 0 ? s.audio->frame_size : 1024;
    // Whole blocks are encoded and the rest waits. With blocks of 1024, 300 samples pending and
    // 2000 added, two blocks go out and 252 samples stay.
    while (s.pendingAudio.size() >= size_t(samplesPerFrame * kAudioChannels))
        s.encodeAudioFrame(samplesPerFrame);
}

void MovieWriter::finish()
{
    State& s = *m_state;
    if (s.finished)
        return;
    if (s.audio) {
        // Only this last block may be shorter than the encoder's frame size, so it has to wait
        // until no more sound can come.
        const int left = int(s.pendingAudio.size() / kAudioChannels);
        if (left > 0)
            s.encodeAudioFrame(left);
        // A null frame starts the flush: the encoder gives out what it still holds and takes no
        // more input.
        check(avcodec_send_frame(s.audio, nullptr), QStringLiteral("Can't finish the sound"));
        s.drain(s.audio, s.audioStream, s.audio->frame_size);
    }
    check(avcodec_send_frame(s.video, nullptr), QStringLiteral("Can't finish the video"));
    s.drain(s.video, s.videoStream, 1);
    s.finished = true;
    check(av_write_trailer(s.format), QStringLiteral("Can't finish the movie file"), s.path);
    // The close is checked as well, since buffered bytes may reach the disk only now.
    if (!(s.format->oformat->flags & AVFMT_NOFILE))
        check(avio_closep(&s.format->pb), QStringLiteral("Can't close the movie file"), s.path);
}

int64_t MovieWriter::videoFramesWritten() const
{
    // Includes frames the encoder still holds back.
    return m_state->nextVideoPts;
}

} // namespace platform
