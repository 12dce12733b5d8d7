/*
 * Goes from a painter to its engine and on to the device, and returns that device as an image when
 * its format is one of four 32-bit ones.
 */
#include "platform/graphics/RasterTarget.h"

#include <QImage>
#include <QPaintEngine>
#include <QPainter>

namespace platform {

QImage* rasterTarget(QPainter& painter)
{
    QPaintEngine* engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice* device = engine->paintDevice();
    // The static_cast below relies on this type check.
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto* image = static_cast<QImage*>(device);
    switch (image->format()) {
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        return image;
    default:
        return nullptr;
    }
}

} // namespace platform
