/*
 * Moves 32-bit pictures between Qt images and a frame whose buffers FFmpeg allocates. copyFrom()
 * gets its room through reserve() and copies the lines in; toImage() copies them out and needs a
 * filled frame. The object owns one AVFrame for its whole life and reuses the buffer while size
 * and format stay the same.
 */
#include "platform/av/PaddedPicture.h"

#include "platform/av/MediaError.h"

#include <cstring>


extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixfmt.h>
}

namespace platform {

namespace {

constexpr int kBytesPerPixel = 4; // AV_PIX_FMT_RGB32, QImage::Format_RGB32

bool isPacked32(QImage::Format format)
{
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

// Zeroes a frame's buffers, padding included: the converters read the padding too (and drop what
// they make of it), and what they make must not depend on what the memory held before.
void clearBuffers(AVFrame* frame)
{
    for (AVBufferRef* buffer : frame->buf)
        if (buffer)
            std::memset(buffer->data, 0, buffer->size);
}

} // namespace

PaddedPicture::PaddedPicture()
    : m_frame(av_frame_alloc())
{
    if (!m_frame)
        throw MediaError(QStringLiteral("Out of memory for a picture"));
}

PaddedPicture::~PaddedPicture() { av_frame_free(&m_frame); }

void PaddedPicture::reserve(int pixelFormat, const QSize& size)
{
    // A buffer that someone else still references isn't writable; a new one is then made, and
    // theirs keeps its picture.
    if (m_frame->buf[0] && m_frame->format == pixelFormat && m_frame->width == size.width()
        && m_frame->height == size.height() && av_frame_is_writable(m_frame))
        return;
    av_frame_unref(m_frame);
    m_frame->format = pixelFormat;
    m_frame->width = size.width();
    m_frame->height = size.height();
    // Alignment 0: the one FFmpeg picks for this processor's vector code, with its padding.
    if (size.isEmpty() || av_frame_get_buffer(m_frame, 0) < 0) {
        // Resets format and size too, so after a failure toImage() refuses the frame and the next
        // reserve() starts afresh.
        av_frame_unref(m_frame);
        throw MediaError(QStringLiteral("Out of memory for a picture of %1 x %2").arg(size.width()).arg(size.height()));
    }
    clearBuffers(m_frame);
}


void PaddedPicture::copyFrom(const QImage& image)
{
    if (!isPacked32(image.format()))
        throw MediaError(QStringLiteral("A picture of this kind can't be converted"));
    reserve(AV_PIX_FMT_RGB32, image.size());
    // The two sides may have different strides, so just the pixels of each line are copied: 404
    // bytes for 101 pixels, whatever padding follows.
    av_image_copy_plane(m_frame->data[0], m_frame->linesize[0], image.constBits(), int(image.bytesPerLine()),
                        image.width() * kBytesPerPixel, image.height());
}

QImage PaddedPicture::toImage(QImage::Format format) const
{
    if (!isPacked32(format) || m_frame->format != AV_PIX_FMT_RGB32 || !m_frame->buf[0])
        throw MediaError(QStringLiteral("A picture of this kind can't be converted"));
    QImage image(m_frame->width, m_frame->height, format);
    if (image.isNull())
        throw MediaError(QStringLiteral("Out of memory for a picture of %1 x %2").arg(m_frame->width).arg(m_frame->height));
    // The bytes are copied unchanged, so `format` only decides how the fourth byte of each pixel
    // is read.
    av_image_copy_plane(image.bits(), int(image.bytesPerLine()), m_frame->data[0], m_frame->linesize[0],
                        image.width() * kBytesPerPixel, image.height());
    return image;
}

} // namespace platform
