#pragma once
// What a painter can change: its device's area, cut to its clip, in the coordinates its world
// transform maps to (the device's, unless a window or viewport is set).
#include <QRectF>
#include <optional>

class QPainter;

namespace platform {

// None for a device without a size (a recording), where nothing may be left out.
std::optional<QRectF> visibleArea(const QPainter& painter);

} // namespace platform
