#include "platform/av/VideoFrameReader.h"

#include "platform/av/KeyPictureIndex.h"
#include "platform/av/MediaError.h"
#include "platform/av/MediaFileInput.h"
#include "platform/av/PaddedPicture.h"
#include "platform/av/VideoDisplayGeometry.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <limits>
#include <optional>
#include <set>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// How far ahead of the last decoded picture a request may lie before seeking beats decoding on.
constexpr double kDecodeAheadSeconds = 2.0;
// Seeks tried, each aiming further back, before a request is read from the first picture.
constexpr int kSeekTries = 5;
// The most bytes of packets a program stream's read from its start holds back for decoding: two
// key intervals of a DVD's video take a few megabytes. Key pictures rarer than that (or none
// flagged at all) are decoded as they are read instead, from the first packet held.
constexpr qint64 kDefaultReadOnLimit = qint64(32) << 20;
// A search for the key picture before a time in a stream the scan has not reached halves the
// bytes where it lies until this few are left, then reads them.
constexpr int64_t kKeySearchSpanBytes = int64_t(2) << 20;
// Packets of the video dropped after a byte seek, at most, before the key picture aimed at comes.
constexpr int kMostPacketsBeforeLanding = 64;
// Packets of the video past the time asked for, at most, while a landing waits for its first key
// picture (more than a decoder holds back): there is none before the time from there.
constexpr int kMostPacketsPastTargetBeforeKey = 32;
std::atomic<qint64> g_readOnLimit{kDefaultReadOnLimit};
std::atomic<bool> g_keyIndexes{true};

} // namespace

struct VideoFrameReader::State {
    QString path;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* scaler = nullptr;
    PaddedPicture converted; // the scaler's output, copied out into each image
    PixelAspect pixelAspect; // the pictures are widened by it as they are converted
    int stream = -1;
    AVRational timeBase{0, 1};
    int64_t startTime = 0; // the stream time of media time zero
    int64_t nextStart = AV_NOPTS_VALUE; // where the picture after the last decoded one starts
    std::deque<Packet> readAhead; // packets of the video read but not yet decoded, decoded first
    qint64 mostBytesReadAhead = 0;
    int64_t picturesDecoded = 0;
    Frame current;      // the last picture at or before the last request
    Frame pending;      // a picture decoded past the last request
    bool endOfFile = false;
    bool readingFromStart = true; // nothing decoded since the file was opened or read again from its start
    double decodedEndSeconds = 0.0; // where the pictures of a file cut short end
    // Damage: the start times of pictures read from the file that have not come out of the
    // decoder (yet); whether the decoder refused any data since the last seek; and whether the
    // pictures coming out may be drawn from refused ones (until the next key picture).
    std::set<int64_t> undecodedStarts;
    bool decoderRefusedData = false;
    bool referencesDamaged = false;
    // After a seek, the pictures that come out before the first key picture are dropped: a seek
    // may land on any packet (a transport stream's seek goes by decode times, an index may mark
    // pictures as key that are not), and the decoder then draws them from references it never
    // had, grey or half grey, without saying so.
    bool awaitingKeyPicture = false;
    int64_t landingTarget = 0; // the time the landing is for
    int packetsPastTarget = 0; // read while awaiting the key picture
    bool keyPacketSent = false; // a packet flagged key has gone to the decoder while awaiting it
    bool intraOnly = false; // every picture of the codec stands alone
    // Streams without an index of their own: the key pictures known, filled while the file is
    // read in order from its start and by the index's own scan. A seek goes by byte to the
    // packet before the key picture it needs; the packets up to the key's are dropped, and the
    // key's takes the times it has when the file is read in order.
    std::shared_ptr<KeyPictureIndex> keyIndex;
    KeyPacketTracker inOrderKeys;
    bool readingInOrder = true; // the packets come in order from the file's start
    std::optional<KeyPicture> landingKey;
    int64_t nextStamp = -1; // a program stream's next packet after a landing takes these times
    int packetsBeforeLanding = 0;
    bool landingMissed = false;

    ~State()
    {
        sws_freeContext(scaler);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }

    // Converts with the matrix and range the stream is tagged with (untagged: the converter's
    // standard-definition default).
    void useTaggedColours(const AVFrame* frame)
    {
        int* inverse = nullptr;
        int sourceRange = 0;
        int* table = nullptr;
        int destinationRange = 0;
        int brightness = 0, contrast = 0, saturation = 0;
        if (sws_getColorspaceDetails(scaler, &inverse, &sourceRange, &table, &destinationRange, &brightness, &contrast,
                                     &saturation) < 0)
            return; // an RGB source: nothing to choose
        const bool tagged = frame->colorspace != AVCOL_SPC_UNSPECIFIED && frame->colorspace != AVCOL_SPC_RGB;
        const int* matrix = sws_getCoefficients(tagged ? int(frame->colorspace) : SWS_CS_DEFAULT);
        const int fullRange = frame->color_range == AVCOL_RANGE_JPEG ? 1 : sourceRange;
        sws_setColorspaceDetails(scaler, matrix, fullRange, table, destinationRange, brightness, contrast, saturation);
    }

    // One picture's length in stream units, from the stream's frame rate (0 when unknown).
    int64_t frameDuration() const
    {
        const AVRational rate = format->streams[stream]->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            return 0;
        return av_rescale_q(1, AVRational{rate.den, rate.num}, timeBase);
    }

    // The end of the stream in seconds as its container claims it (0 when unknown).
    double claimedEndSeconds() const
    {
        const AVStream* video = format->streams[stream];
        return video->duration > 0 ? double(video->duration) * av_q2d(timeBase) : 0.0;
    }

    static int64_t startOf(const AVFrame* frame)
    {
        return frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
    }

    void noteRefusedData()
    {
        decoderRefusedData = true;
        referencesDamaged = true;
    }

    // Marks a picture as damaged where the decoder says so or where it follows refused data
    // before the next key picture.
    void notePictureDecoded(AVFrame* frame)
    {
        if (frame->pts != AV_NOPTS_VALUE)
            undecodedStarts.erase(frame->pts);
        if (frame->key_frame && frame->decode_error_flags == 0 && !(frame->flags & AV_FRAME_FLAG_CORRUPT))
            referencesDamaged = false;
        else if (referencesDamaged)
            frame->flags |= AV_FRAME_FLAG_CORRUPT;
    }

    static bool isDamaged(const AVFrame* frame)
    {
        return frame->decode_error_flags != 0 || (frame->flags & AV_FRAME_FLAG_CORRUPT);
    }

    // Whether the file holds a picture for `target`, later than the one found (or, before the
    // first picture found, any), that the decoder could not give.
    bool lostPictureAt(int64_t target, int64_t foundStart) const
    {
        if (!decoderRefusedData)
            return false;
        const auto lost = foundStart <= target ? undecodedStarts.upper_bound(foundStart) : undecodedStarts.begin();
        return lost != undecodedStarts.end() && *lost <= target;
    }

    // A picture without a time stamp (the last ones of some files, drained from the decoder)
    // follows the one before it by that one's length. Answers whether the picture has a start.
    bool giveStart(AVFrame* frame)
    {
        if (startOf(frame) == AV_NOPTS_VALUE)
            frame->best_effort_timestamp = nextStart;
        if (startOf(frame) == AV_NOPTS_VALUE)
            return false;
        const int64_t duration = frame->pkt_duration > 0 ? frame->pkt_duration : frameDuration();
        nextStart = startOf(frame) + std::max<int64_t>(1, duration);
        return true;
    }

    // A picture from which decoding can start. In HEVC a picture of intra slices alone may be
    // followed by pictures that refer back past it: only a random-access picture (flagged key)
    // starts there. Other decoders flag only some of their intra pictures key (H.264 its IDR
    // pictures, not those at recovery points), and hold back pictures they cannot recover.
    // The H.264 decoder (opened without the option to show damaged pictures) puts out none until
    // it has recovered, at an IDR or intra picture or a recovery point's count of pictures on: a
    // stream refreshed by intra slices spread over its pictures has no other kind, and recovers
    // at a predicted one. So its first picture after a key packet (or recovery point) is one.
    bool isKeyPicture(const AVFrame* frame) const
    {
        if (intraOnly || frame->key_frame)
            return true;
        if (codec->codec_id == AV_CODEC_ID_H264 && keyPacketSent)
            return true;
        return codec->codec_id != AV_CODEC_ID_HEVC && frame->pict_type == AV_PICTURE_TYPE_I;
    }

    // Whether a decoded picture is one to show: after a seek, only from a key picture on.
    bool startsOrFollowsLanding(const AVFrame* frame)
    {
        if (awaitingKeyPicture && isKeyPicture(frame))
            awaitingKeyPicture = false;
        return !awaitingKeyPicture;
    }

    // The next decoded picture that has a time; null at the end of the stream.
    Frame decodeNext()
    {
        Frame frame(av_frame_alloc());
        if (!frame)
            throw MediaError(QStringLiteral("Out of memory while decoding \"%1\"").arg(path));
        for (;;) {
            const int received = avcodec_receive_frame(codec, frame.get());
            if (received == 0) {
                notePictureDecoded(frame.get());
                if (!startsOrFollowsLanding(frame.get()))
                    continue; // decoded from references before the landing: never shown
                if (giveStart(frame.get()))
                    return frame;
                continue; // a picture of unknown time, right after a seek: nothing to place it by
            }
            if (received == AVERROR_EOF)
                return nullptr;
            if (received != AVERROR(EAGAIN))
                throw MediaError(QStringLiteral("Couldn't decode the video of \"%1\": %2").arg(path, ffmpegErrorText(received)));
            if (endOfFile || landingMissed)
                return nullptr;
            const int read = readPacket();
            if (read < 0) {
                endOfFile = true;
                avcodec_send_packet(codec, nullptr); // drain the pictures held back
                continue;
            }
            if (packet->stream_index == stream && landingKey) {
                if (!takeLandingPacket(packet)) {
                    av_packet_unref(packet);
                    continue;
                }
            } else if (packet->stream_index == stream && nextStamp >= 0) {
                stampAsReadInOrder(packet);
            }
            if (packet->stream_index == stream && awaitingKeyPicture && isPastLanding(packet)) {
                av_packet_unref(packet);
                landingMissed = true;
                return nullptr;
            }
            if (packet->stream_index == stream) {
                if (packet->pts != AV_NOPTS_VALUE && !(packet->flags & AV_PKT_FLAG_DISCARD))
                    undecodedStarts.insert(packet->pts);
                // Damaged data is skipped; the pictures it held are missed where they are asked for.
                if (avcodec_send_packet(codec, packet) < 0) {
                    noteRefusedData();
                } else {
                    ++picturesDecoded; // a picture's packet (held back or shown)
                    keyPacketSent = keyPacketSent || (awaitingKeyPicture && (packet->flags & AV_PKT_FLAG_KEY));
                }
            }
            av_packet_unref(packet);
        }
    }

    // Whether a landing still waiting for its first key picture has read well past its time: a
    // key picture found later could not give the picture for it (a stream whose only key picture
    // lies before the landing would otherwise be decoded to its end).
    bool isPastLanding(const AVPacket* videoPacket)
    {
        const int64_t decodeTime = videoPacket->dts != AV_NOPTS_VALUE ? videoPacket->dts : videoPacket->pts;
        if (decodeTime == AV_NOPTS_VALUE || decodeTime <= landingTarget)
            return false;
        return ++packetsPastTarget > kMostPacketsPastTargetBeforeKey;
    }

    // Lands after a seek: pictures are shown from the first key picture on, and the landing
    // fails once it reads well past `target` without one.
    void awaitKeyPictureFor(int64_t target)
    {
        awaitingKeyPicture = true;
        landingTarget = target;
        packetsPastTarget = 0;
        keyPacketSent = false;
    }

    // Whether a packet of the video read after a byte seek is the key picture's: those before it
    // are dropped; one of another size, or none within a few packets, misses the landing.
    bool takeLandingPacket(AVPacket* videoPacket)
    {
        const bool pastKey = landingKey->position >= 0 && videoPacket->pos > landingKey->position;
        if (!(videoPacket->flags & AV_PKT_FLAG_KEY) && !pastKey) {
            if (++packetsBeforeLanding > kMostPacketsBeforeLanding)
                landingMissed = true;
            return false;
        }
        const KeyPicture key = *landingKey;
        landingKey.reset();
        if (pastKey || videoPacket->size != key.size) {
            landingMissed = true;
            return false;
        }
        videoPacket->pts = key.pts;
        videoPacket->dts = key.dts;
        nextStamp = key.ordinal >= 0 ? key.ordinal + 1 : -1;
        return true;
    }

    // After a landing in a program stream, each packet of the video takes the times it has when
    // the file is read in order, as long as the packets are those the scan read (by their sizes).
    void stampAsReadInOrder(AVPacket* videoPacket)
    {
        const std::optional<PacketStamp> stamp = keyIndex->packetStamp(nextStamp);
        if (!stamp || stamp->size != videoPacket->size) {
            nextStamp = -1;
            return;
        }
        videoPacket->pts = stamp->pts;
        videoPacket->dts = stamp->dts;
        ++nextStamp;
    }

    // The next packet from the file; a key picture of the video read in order is noted in the index.
    int readFilePacket(AVPacket* into)
    {
        const int read = av_read_frame(format, into);
        if (read >= 0 && readingInOrder && keyIndex && !timesLostByJumps() && into->stream_index == stream) {
            if (const std::optional<KeyPicture> key = inOrderKeys.note(into))
                keyIndex->add(*key);
        }
        return read;
    }

    // The next packet of the file: those read ahead first.
    int readPacket()
    {
        if (readAhead.empty())
            return readFilePacket(packet);
        av_packet_move_ref(packet, readAhead.front().get());
        readAhead.pop_front();
        return 0;
    }

    // Leaves the file's order: a seek.
    void jumped()
    {
        readingFromStart = false;
        readingInOrder = false;
    }

    void forgetDecoding()
    {
        readAhead.clear();
        avcodec_flush_buffers(codec);
        current.reset();
        pending.reset();
        nextStart = AV_NOPTS_VALUE;
        endOfFile = false;
        awaitingKeyPicture = false;
        landingKey.reset();
        nextStamp = -1;
        packetsBeforeLanding = 0;
        landingMissed = false;
        undecodedStarts.clear();
        decoderRefusedData = false;
        referencesDamaged = false;
    }

    // Goes back to the first picture, as a fresh open reads the file. Formats made for streaming
    // carry each packet's time in the packet, so they are read again from the first byte (their
    // seeks search by decode times and can land past the first picture); the others take their
    // times from an index or a count of packets, which a jump in bytes would lose, so they seek
    // to their first entry by time. The file stays open: it is never opened again.
    void rewind()
    {
        const bool timesInPackets = (format->iformat->flags & AVFMT_TS_DISCONT) && !(format->iformat->flags & AVFMT_NO_BYTE_SEEK);
        if (!(timesInPackets && av_seek_frame(format, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
            && av_seek_frame(format, stream, startTime, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format, stream, startTime, 0);
        forgetDecoding();
        readingFromStart = true;
        readingInOrder = true;
        inOrderKeys.restart();
    }

    // A program stream (.mpg, .vob) packs several pictures into one packet of the stream and stamps
    // only the first: read from a point inside it, the pictures come out a frame or more off their
    // times until the next stamp. Its packets are read on from the first, and only the last of them
    // decoded.
    bool timesLostByJumps() const { return std::strcmp(format->iformat->name, "mpeg") == 0; }

    // Reads a program stream on from its start to `target` and decodes from the last key picture
    // before it; where that picture is shown after the target (the pictures before it in time
    // come after it in the file and draw on the key interval before), reads on again keeping the
    // key interval before too. The first picture decoded is left in `pending`.
    void readOnAndLand(int64_t target)
    {
        readOnTo(target, true);
        awaitKeyPictureFor(target);
        pending = decodeNext();
        if (pending && startOf(pending.get()) <= target)
            return;
        readOnTo(target, false);
    }

    // Reads the video's packets from the first without decoding them, up to the first that comes
    // after `target`, keeping those from the last key packet (`fromLastKey`), else from the last
    // key packet but one (the pictures before the last key one may be the ones shown, and they
    // can be decoded from the key one before): the frame loop decodes those, with the times read
    // in order from the start. Once the packets kept reach the limit, reading stops there: the
    // frame loop decodes on from the first packet kept through the rest of the file, which costs
    // more time but no more memory.
    void readOnTo(int64_t target, bool fromLastKey)
    {
        rewind();
        readingFromStart = false;
        int keysHeld = 0;
        qint64 bytesHeld = 0;
        const qint64 limit = g_readOnLimit.load();
        for (;;) {
            if (bytesHeld >= limit)
                return;
            Packet next(av_packet_alloc());
            if (!next)
                throw MediaError(QStringLiteral("Out of memory while reading \"%1\"").arg(path));
            if (readFilePacket(next.get()) < 0)
                return; // the end: the frame loop reads it again and drains the decoder
            if (next->stream_index != stream)
                continue;
            const int64_t decodeTime = next->dts != AV_NOPTS_VALUE ? next->dts : next->pts;
            const bool past = decodeTime != AV_NOPTS_VALUE && decodeTime > target;
            if ((next->flags & AV_PKT_FLAG_KEY) && !past) {
                if (fromLastKey) {
                    readAhead.clear();
                    bytesHeld = 0;
                } else if (keysHeld == 2) {
                    // The first key interval goes, with any packets before its key (a stream
                    // that starts with pictures that are not key ones).
                    bool keyDropped = false;
                    while (!keyDropped || !(readAhead.front()->flags & AV_PKT_FLAG_KEY)) {
                        keyDropped = keyDropped || (readAhead.front()->flags & AV_PKT_FLAG_KEY);
                        bytesHeld -= readAhead.front()->size;
                        readAhead.pop_front();
                    }
                    --keysHeld;
                }
                ++keysHeld;
            }
            bytesHeld += next->size;
            mostBytesReadAhead = std::max(mostBytesReadAhead, bytesHeld);
            readAhead.push_back(std::move(next));
            if (past)
                return;
        }
    }

    // Goes to a picture at or before `target` from which decoding runs on to it: seeks to the key
    // picture before a time, and where the first picture decoded from there is already past the
    // target (a seek by decode times, an index that marks no key pictures, pictures that cannot
    // be decoded until the next key one), aims a second earlier, then two, four and so on, and
    // at last reads from the first picture. The first picture decoded is left in `pending`.
    void seekTo(int64_t target)
    {
        if (keyIndex && landByKeyIndex(target))
            return;
        if (timesLostByJumps()) {
            readOnAndLand(target);
            return;
        }
        const int64_t second = av_rescale_q(AV_TIME_BASE, AVRational{1, AV_TIME_BASE}, timeBase);
        int64_t before = 0;
        for (int tries = 0; tries < kSeekTries; ++tries) {
            const int64_t aim = target - before;
            if (aim <= startTime || av_seek_frame(format, stream, aim, AVSEEK_FLAG_BACKWARD) < 0)
                break;
            jumped();
            forgetDecoding();
            awaitKeyPictureFor(target);
            pending = decodeNext();
            if (pending && startOf(pending.get()) <= target)
                return;
            before = std::max(second, 2 * before);
        }
        rewind();
    }

    // Goes by byte to the key picture before `target` that the index knows or a search finds,
    // and where its first picture is past the target or it is not found there, to the one before.
    // Answers whether it landed, with the first picture in `pending`.
    bool landByKeyIndex(int64_t target)
    {
        std::optional<KeyPicture> key = keyPictureAtOrBefore(target);
        for (int tries = 0; key && tries < 2; ++tries) {
            if (av_seek_frame(format, -1, key->seekPosition, AVSEEK_FLAG_BYTE) >= 0) {
                jumped();
                forgetDecoding();
                awaitKeyPictureFor(target);
                landingKey = key;
                pending = decodeNext();
                if (pending && startOf(pending.get()) <= target)
                    return true;
            }
            // The one before, searched for where the scan has not got there yet (a picture
            // recovered only some way past its key picture needs the key picture before).
            const std::optional<KeyPicture> earlier = keyPictureAtOrBefore(key->time() - 1);
            key = earlier ? earlier : keyIndex->lastAtOrBefore(key->time() - 1);
        }
        return false;
    }

    // The key picture at or before `target`: the index's where its scan has passed the target;
    // else found by halving the bytes between the nearest key pictures known around it.
    std::optional<KeyPicture> keyPictureAtOrBefore(int64_t target)
    {
        if (keyIndex->knowsAllUpTo(target))
            return keyIndex->lastAtOrBefore(target);
        if (timesLostByJumps())
            return std::nullopt; // read on from the start, with times read in order
        std::optional<KeyPicture> below = keyIndex->lastAtOrBefore(target);
        const std::optional<KeyPicture> above = keyIndex->firstAfter(target);
        int64_t low = below ? below->seekPosition : 0;
        int64_t high = above ? above->seekPosition : avio_size(format->pb);
        int64_t lowTime = below ? below->time() : startTime;
        int64_t highTime = above ? above->time() : startTime + std::max<int64_t>(0, format->streams[stream]->duration);
        for (int step = 0; high - low > kKeySearchSpanBytes; ++step) {
            // Every other step guesses where the time lies from the times around it (the bytes
            // of a stream grow about as its time); the others halve, whatever the guess did.
            int64_t middle = low + (high - low) / 2;
            if (step % 2 == 0 && highTime > lowTime && target > lowTime) {
                const double share = double(target - lowTime) / double(highTime - lowTime);
                middle = std::clamp(low + int64_t(share * double(high - low)), low + kKeySearchSpanBytes / 4,
                                    high - kKeySearchSpanBytes / 4);
            }
            std::optional<KeyPicture> found = readKeysBetween(middle, high, target, true);
            if (found && found->time() <= target) {
                below = found;
                low = std::max(middle, found->seekPosition);
                lowTime = found->time();
            } else {
                high = middle;
                if (found)
                    highTime = found->time();
            }
        }
        if (std::optional<KeyPicture> last = readKeysBetween(low, high, target, false))
            below = last;
        return below;
    }

    // Reads the video's packets from byte `from` (no decoding) until `to`, the end, or a key
    // picture after `target`, noting each key picture in the index (a transport stream stamps
    // every packet it starts: its times read anywhere are those read in order). Answers the
    // first key picture found (`first`), else the last one at or before `target`.
    std::optional<KeyPicture> readKeysBetween(int64_t from, int64_t to, int64_t target, bool first)
    {
        if (av_seek_frame(format, -1, from, AVSEEK_FLAG_BYTE) < 0)
            return std::nullopt;
        jumped();
        forgetDecoding();
        KeyPacketTracker tracker;
        std::optional<KeyPicture> answer;
        while (av_read_frame(format, packet) >= 0) {
            const bool ours = packet->stream_index == stream;
            const int64_t position = packet->pos;
            const std::optional<KeyPicture> key = ours ? tracker.note(packet) : std::nullopt;
            av_packet_unref(packet);
            if (key) {
                keyIndex->add(*key);
                if (first)
                    return key;
                if (key->time() > target)
                    break;
                answer = key;
            }
            if (ours && position >= to)
                break;
        }
        return answer;
    }

    // The picture converted to 32-bit pixels and widened by the pixel aspect in one pass of the
    // scaler, into FFmpeg's own padded frame.
    QImage toImage(const AVFrame* frame)
    {
        const QSize shown = pixelAspect.widened(QSize(frame->width, frame->height));
        scaler = sws_getCachedContext(scaler, frame->width, frame->height, AVPixelFormat(frame->format), shown.width(),
                                      shown.height(), AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!scaler)
            throw MediaError(QStringLiteral("Couldn't convert the pictures of \"%1\"").arg(path));
        useTaggedColours(frame);
        converted.reserve(AV_PIX_FMT_RGB32, shown);
        const AVFrame* output = converted.frame();
        sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, output->data, output->linesize);
        return converted.toImage(QImage::Format_RGB32);
    }
};

VideoFrameReader::VideoFrameReader(const QString& path)
    : m_state(std::make_unique<State>())
{
    State& s = *m_state;
    s.path = path;
    const int opened = openMediaFileInput(&s.format, path);
    if (opened < 0)
        throw MediaError(QStringLiteral("Couldn't open the media file \"%1\": %2").arg(path, ffmpegErrorText(opened)));
    if (avformat_find_stream_info(s.format, nullptr) < 0)
        throw MediaError(QStringLiteral("Couldn't read the streams of the media file \"%1\"").arg(path));
    const AVCodec* decoder = nullptr;
    s.stream = av_find_best_stream(s.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (s.stream < 0 || !decoder)
        throw MediaError(QStringLiteral("The media file \"%1\" has no video that can be decoded").arg(path));
    const AVStream* stream = s.format->streams[s.stream];
    s.timeBase = stream->time_base;
    s.startTime = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    s.pixelAspect = VideoDisplayGeometry::ofStream(s.format, stream).pixelAspect;
    // Transport and program streams carry no index: they get one of their own. A program
    // stream's packets read from a byte seek come out with times a frame or two off until a
    // stamped one: the scan keeps every packet's times as read in order for them.
    const int flags = s.format->iformat->flags;
    if ((flags & AVFMT_TS_DISCONT) && !(flags & AVFMT_NO_BYTE_SEEK) && s.format->pb && g_keyIndexes.load())
        s.keyIndex = KeyPictureIndex::of(path, s.stream, s.timesLostByJumps());
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(stream->codecpar->codec_id);
    s.intraOnly = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY);
    s.codec = avcodec_alloc_context3(decoder);
    s.packet = av_packet_alloc();
    if (!s.codec || !s.packet || avcodec_parameters_to_context(s.codec, stream->codecpar) < 0
        || avcodec_open2(s.codec, decoder, nullptr) < 0)
        throw MediaError(QStringLiteral("Couldn't start decoding the video of \"%1\"").arg(path));
}

VideoFrameReader::~VideoFrameReader() = default;

QString VideoFrameReader::path() const { return m_state->path; }

qint64 VideoFrameReader::mostBytesReadAhead() const { return m_state->mostBytesReadAhead; }

int64_t VideoFrameReader::picturesDecoded() const { return m_state->picturesDecoded; }

bool VideoFrameReader::keyPicturesScanned() const { return m_state->keyIndex && m_state->keyIndex->scanFinished(); }

void VideoFrameReader::setReadOnLimit(qint64 bytes) { g_readOnLimit.store(bytes > 0 ? bytes : kDefaultReadOnLimit); }

void VideoFrameReader::setKeyPictureIndexes(bool used) { g_keyIndexes.store(used); }

QImage VideoFrameReader::frameAt(const MediaTime& time)
{
    TimedVideoFrame frame = timedFrameAt(time);
    if (frame.damaged)
        throw MediaError(QStringLiteral("The video of \"%1\" is damaged: its picture at %2 s can't be decoded")
                             .arg(m_state->path)
                             .arg(time.seconds(), 0, 'f', 2));
    if (frame.pastDecodableEnd)
        throw MediaError(QStringLiteral("The video of \"%1\" is damaged or cut short: its pictures end at %2 s of its %3 s")
                             .arg(m_state->path)
                             .arg(m_state->decodedEndSeconds, 0, 'f', 2)
                             .arg(m_state->claimedEndSeconds(), 0, 'f', 2));
    return frame.image;
}

TimedVideoFrame VideoFrameReader::timedFrameAt(const MediaTime& time)
{
    if (!time.isNumeric())
        throw MediaError(QStringLiteral("Can't read a picture at the time %1").arg(time.debugDescription()));
    State& s = *m_state;
    if (s.timeBase.num <= 0 || s.timeBase.den <= 0)
        throw MediaError(QStringLiteral("The video of \"%1\" has no time base").arg(s.path));
    // The time in the stream's units, rounded down: a picture starting just after it is not shown yet.
    const int64_t target = s.startTime + av_rescale_rnd(time.value(), int64_t(s.timeBase.den),
                                                        int64_t(time.timescale()) * s.timeBase.num, AV_ROUND_DOWN);
    const int64_t ahead = av_rescale_q(int64_t(kDecodeAheadSeconds * AV_TIME_BASE), AVRational{1, AV_TIME_BASE}, s.timeBase);
    const bool before = s.current && State::startOf(s.current.get()) > target;
    const bool farAhead = !s.current || State::startOf(s.current.get()) + ahead < target;
    // A reader that has read nothing yet is at the first picture: a time near it is decoded to.
    const bool nearFirstPicture = !s.current && !s.pending && s.readingFromStart && target - s.startTime <= ahead;
    if (before || (farAhead && !nearFirstPicture && !(s.pending && State::startOf(s.pending.get()) > target)))
        s.seekTo(target);

    for (;;) {
        if (s.pending && State::startOf(s.pending.get()) > target)
            break;
        Frame next = s.pending ? std::move(s.pending) : s.decodeNext();
        if (!next)
            break;
        if (State::startOf(next.get()) <= target || !s.current) {
            const bool isLater = State::startOf(next.get()) > target;
            s.current = std::move(next);
            if (isLater)
                break; // the first picture stands for the times before it
        } else {
            s.pending = std::move(next);
        }
    }
    if (!s.current)
        throw MediaError(QStringLiteral("The video of \"%1\" is damaged: no picture of it can be decoded at %2 s")
                             .arg(s.path)
                             .arg(time.seconds(), 0, 'f', 2));
    // The next picture ends this one; the next request at a later time starts from it.
    if (!s.pending)
        s.pending = s.decodeNext();
    const int64_t start = State::startOf(s.current.get());
    int64_t end = 0;
    bool pastDecodableEnd = false;
    if (s.pending) {
        end = State::startOf(s.pending.get());
    } else {
        const AVStream* stream = s.format->streams[s.stream];
        const int64_t duration = s.current->pkt_duration > 0 ? s.current->pkt_duration : s.frameDuration();
        const int64_t streamEnd = stream->duration > 0 ? s.startTime + stream->duration : start + duration;
        // A last picture that ends well before the length the container claims: the rest of the
        // file is missing or could not be decoded.
        const int64_t slack = std::max(2 * s.frameDuration(), av_rescale_q(AV_TIME_BASE / 10, AVRational{1, AV_TIME_BASE}, s.timeBase));
        pastDecodableEnd = streamEnd - (start + duration) > slack && target >= start + duration;
        if (pastDecodableEnd)
            s.decodedEndSeconds = double(start + duration - s.startTime) * av_q2d(s.timeBase);
        end = std::max(start + duration, streamEnd);
    }
    // Exact in the stream's own time base: a span's end asked for again must give the next picture,
    // which a rounded time (33333 us for 512 / 15360 s) would miss by a hair, giving this one again.
    const auto mediaTime = [&s](int64_t streamTime) {
        const int64_t units = std::max<int64_t>(0, streamTime - s.startTime);
        if (units <= std::numeric_limits<int64_t>::max() / s.timeBase.num)
            return MediaTime(units * s.timeBase.num, s.timeBase.den);
        return MediaTime(av_rescale_rnd(units, int64_t(s.timeBase.num) * 1000000, s.timeBase.den, AV_ROUND_UP), 1000000);
    };
    const bool damaged = State::isDamaged(s.current.get()) || s.lostPictureAt(target, start);
    // Pictures before these times are not asked for again without a seek.
    s.undecodedStarts.erase(s.undecodedStarts.begin(), s.undecodedStarts.upper_bound(std::min(start, target)));
    TimedVideoFrame result{s.toImage(s.current.get()), std::min(mediaTime(start), time), mediaTime(end), pastDecodableEnd,
                           damaged};
    if (!(result.start < result.end))
        result.end = MediaTime(result.start.value() + 1, result.start.timescale());
    return result;
}

} // namespace platform
