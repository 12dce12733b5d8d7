#pragma once
// How a video stream's stored pictures are turned for display, read from its display matrix.
#include <QSizeF>
#include <QTransform>

struct AVStream;

namespace platform {

// The stream's display matrix (the container's track matrix, in the same row-vector convention:
// x' = a x + c y, y' = b x + d y), moved so that the turned picture of `size` starts at (0, 0) as
// players show it, also where the file leaves the translation out; identity without one.
QTransform streamDisplayTransform(const AVStream* stream, const QSizeF& size);

} // namespace platform
