#pragma once
// Helpers of the layer engine's tests: layer factories and pixel reading.
#include "platform/layers/Layer.h"

#include <QImage>
#include <memory>

namespace layertest {

using LayerPtr = std::shared_ptr<platform::Layer>;

// A layer with bounds (0, 0, w, h) at `position` (anchor at its centre) and a solid background.
inline LayerPtr solidLayer(double w, double h, const QPointF& position, const platform::Color& color)
{
    auto layer = std::make_shared<platform::Layer>();
    layer->setBounds(QRectF(0, 0, w, h));
    layer->setPosition(position);
    layer->setBackgroundColor(color);
    return layer;
}

// A root layer of w x h at the origin (anchor (0, 0)), nothing drawn of its own.
inline LayerPtr canvas(double w, double h)
{
    auto layer = std::make_shared<platform::Layer>();
    layer->setAnchorPoint(QPointF(0, 0));
    layer->setBounds(QRectF(0, 0, w, h));
    return layer;
}

inline platform::Color red() { return {1, 0, 0, 1}; }
inline platform::Color green() { return {0, 1, 0, 1}; }
inline platform::Color blue() { return {0, 0, 1, 1}; }

inline int alphaAt(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }
// Premultiplied components straight from the image (ARGB32 premultiplied).
inline QRgb rawAt(const QImage& image, int x, int y)
{
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

// An opaque w x h bitmap of one colour.
inline QImage bitmap(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    return image;
}

} // namespace layertest
