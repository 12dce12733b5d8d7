#include "platform/layers/VisibleArea.h"

#include <QPaintDevice>
#include <QPainter>

namespace platform {

std::optional<QRectF> visibleArea(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    QRectF area = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    if (area.isEmpty())
        return std::nullopt;
    if (painter.hasClipping())
        area = area.intersected(painter.worldTransform().mapRect(painter.clipBoundingRect()));
    return area;
}

} // namespace platform
