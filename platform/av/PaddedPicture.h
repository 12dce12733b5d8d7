#pragma once
// A picture in a buffer that FFmpeg allocates for it (av_frame_get_buffer): lines aligned and
// padded, and room after the last line, as FFmpeg's converters need them. Their vector code
// reads and writes whole blocks of pixels, past the end of a line and of the last line, so a
// QImage sized exactly to its picture is never handed to them: pictures are copied between the
// two instead. One thread at a time.
#include <QImage>
#include <QSize>

struct AVFrame;

namespace platform {

class PaddedPicture {
public:
    PaddedPicture();
    ~PaddedPicture();
    PaddedPicture(const PaddedPicture&) = delete;
    PaddedPicture& operator=(const PaddedPicture&) = delete;

    // Makes room for a picture of `size` in `pixelFormat` (an AVPixelFormat), keeping the buffer
    // when neither changed. Throws MediaError when there is no memory for it.
    void reserve(int pixelFormat, const QSize& size);
    AVFrame* frame() const { return m_frame; }

    // Copies in an image of a packed 32-bit format (QImage::Format_RGB32, ARGB32 or
    // ARGB32_Premultiplied: AV_PIX_FMT_RGB32), making room for it.
    void copyFrom(const QImage& image);
    // A copy of the picture, which is AV_PIX_FMT_RGB32, as an image of `format` (one of those
    // three). Throws MediaError when there is no memory for it.
    QImage toImage(QImage::Format format) const;

private:
    AVFrame* m_frame;
};

} // namespace platform
