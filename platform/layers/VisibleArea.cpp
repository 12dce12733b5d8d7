#include "platform/layers/VisibleArea.h"

#include "platform/graphics/CGGeometry.h"

#include <QPaintDevice>
#include <QPainter>

namespace platform {

std::optional<QRectF> visibleArea(const QPainter& painter)
{
    const QPaintDevice* device = painter.device();
    QRectF area = device ? QRectF(0, 0, device->width(), device->height()) : QRectF();
    if (area.isEmpty())
        return std::nullopt;
    // A clip whose mapping overflows is left out: the device's area holds all it could.
    if (painter.hasClipping()) {
        if (const QRectF clip = painter.worldTransform().mapRect(painter.clipBoundingRect()); cg::isFinite(clip))
            area = area.intersected(clip);
    }
    return area;
}

} // namespace platform
