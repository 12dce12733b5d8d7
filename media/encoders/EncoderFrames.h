#pragma once
// Shared step of the animated image writers: fitting every frame onto the file's canvas.
#include <QImage>
#include <QSize>

namespace platform::encoders {

// `image` as a non-premultiplied RGBA8888 bitmap of exactly `canvas` size, drawn at the top
// left: a larger frame is cropped, the uncovered part of a smaller one is transparent.
QImage rgbaFrameOnCanvas(const QImage& image, const QSize& canvas);

} // namespace platform::encoders
