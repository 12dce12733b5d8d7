#include "media/encoders/EncoderFrames.h"

namespace platform::encoders {

QImage rgbaFrameOnCanvas(const QImage& image, const QSize& canvas)
{
    QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
    if (rgba.size() != canvas)
        rgba = rgba.copy(QRect(QPoint(0, 0), canvas)); // out-of-image pixels come back as 0: transparent
    return rgba;
}

} // namespace platform::encoders
