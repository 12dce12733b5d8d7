/*
 * Builds the turn from the 3x3 matrix that FFmpeg keeps as side data of the stream, then shifts
 * the turned picture to the origin.
 */
#include "platform/av/StreamDisplayTransform.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <libavformat/avformat.h>
}

namespace platform {

QTransform streamDisplayTransform(const AVStream* stream, const QSizeF& size)
{
    size_t length = 0;
    const uint8_t* data = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &length);
    if (!data || length < 9 * sizeof(int32_t))
        return QTransform();
    int32_t m[9];
    std::copy_n(reinterpret_cast<const int32_t*>(data), 9, m);
    auto fixed = [](int32_t v) { return double(v) / 65536.0; };
    const QTransform turn(fixed(m[0]), fixed(m[1]), fixed(m[3]), fixed(m[4]), 0.0, 0.0);
    if (turn.isIdentity())
        return turn;
    const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), size));
    // With x' = -y and y' = x, a 1920x1080 picture maps to x from -1080 to 0, so 1080 is added.
    return turn * QTransform::fromTranslate(-turned.x(), -turned.y());
}

} // namespace platform
