#pragma once
// Layers and pixel probes shared by the media framework's rendering tests.
#include "platform/layers/Layer.h"

#include <QImage>

#include <memory>
#include <vector>

namespace mediatest {

// An empty layer of the given size, to draw over a composition's video.
inline std::shared_ptr<platform::Layer> overlayOfSize(double width, double height)
{
    auto layer = std::make_shared<platform::Layer>();
    layer->setBounds(QRectF(0, 0, width, height));
    return layer;
}

// The columns of row 1 that are white.
inline std::vector<int> whiteColumns(const QImage& image)
{
    std::vector<int> columns;
    for (int x = 0; x < image.width(); ++x) {
        if (image.pixel(x, 1) == qRgb(255, 255, 255))
            columns.push_back(x);
    }
    return columns;
}

} // namespace mediatest
