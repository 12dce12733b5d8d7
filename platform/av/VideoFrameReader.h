#pragma once
// Reads the pictures of a file's first video track: the frame shown at a given time (the last
// frame that starts at or before it; the first frame for earlier times). Keeps the file open and
// decodes forward, seeking only when asked for an earlier time or a time far ahead, so that
// pictures at rising times cost little. A seek lands on a key picture, found by the file's index
// or, in a transport or program stream, by an index of its key pictures kept for it
// (KeyPictureIndex): one seek decodes at most about one key interval, wherever the time lies.
// Media time zero is the stream's start time. One thread at a time.
#include "platform/av/MediaTime.h"

#include <QImage>
#include <QString>
#include <memory>

namespace platform {

// A decoded picture and the span of media time it is shown for.
struct TimedVideoFrame {
    QImage image;
    MediaTime start;
    MediaTime end;
    // The file ends, damaged or cut short, before the length its container claims, and the time
    // asked for lies past its last picture: `image` is that last picture, not the one asked for.
    bool pastDecodableEnd = false;
    // The picture that the file holds for the time asked for could not be decoded (its data is
    // damaged), or was decoded from pictures that could not be: `image` is not what it shows.
    bool damaged = false;
};

class VideoFrameReader {
public:
    // Throws MediaError when the file cannot be opened or has no video that can be decoded.
    explicit VideoFrameReader(const QString& path);
    ~VideoFrameReader();
    VideoFrameReader(const VideoFrameReader&) = delete;
    VideoFrameReader& operator=(const VideoFrameReader&) = delete;

    QString path() const;
    // The most bytes of packets the reader held back to decode later, since it was opened: a
    // program stream is read on from its start and its packets from the key picture before the
    // one asked for are held, at most as many as the read-on limit (then decoded as they come).
    qint64 mostBytesReadAhead() const;
    // The packets of pictures given to the decoder since it was opened, whether their pictures
    // were shown, dropped or held back by the decoder.
    int64_t picturesDecoded() const;
    // The read-on limit of every reader (a few tens of megabytes unless set; 0 restores that).
    static void setReadOnLimit(qint64 bytes);
    // Whether readers opened from now on keep an index of the key pictures of a stream that has
    // none (a transport or program stream), and seek by byte with it (on unless set): off, they
    // seek by the demuxer's times alone, aiming ever further back, and read a program stream on
    // from its start.
    static void setKeyPictureIndexes(bool used);
    // Whether the scan of the key pictures of a stream without an index has read the whole file
    // (false for files with an index of their own).
    bool keyPicturesScanned() const;
    // The picture shown at `time`, at the track's natural size (its stored size, the width scaled
    // by the pixel aspect as MediaAsset gives it), in QImage::Format_RGB32. Throws
    // MediaError for an invalid time, when no picture can be decoded, when the picture for the time
    // is damaged, or when the time lies past the last picture of a file that ends before its
    // claimed length; the message names the time.
    QImage frameAt(const MediaTime& time);
    // The same picture with the span it is shown for: from its own start (the first picture also
    // stands for earlier times) to the start of the next one, or to the end of the stream.
    TimedVideoFrame timedFrameAt(const MediaTime& time);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace platform
