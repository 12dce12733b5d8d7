#pragma once
// A small canvas with helpers to fill it with elements and image sets, and to read what a preview
// package draws there: the canvas's contents layer is drawn in canvas coordinates, one pixel per
// point.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLTextElement.h"
#include "platform/layers/LayerTime.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace previewtest {

const QColor kRed(255, 0, 0);
const QColor kGreen(0, 255, 0);
const QColor kBlue(0, 0, 255);

struct CanvasFixture : modeltest::ProjectFixture {
    static constexpr int kCanvasSide = 200;

    CanvasFixture()
    {
        canvas()->setSize(QSizeF(kCanvasSide, kCanvasSide));
        canvas()->setBackgroundColor(std::nullopt);
    }

    // A plain element of `size` whose anchor point sits at `position`, filled with `color`.
    std::shared_ptr<ZLElement> box(const QString& name, const QSizeF& size, const QPointF& position, const QColor& color,
                                   const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        auto element = add(ZLElement::create(), name, parent);
        element->setSize(size);
        element->setPosition(position);
        element->setBackgroundColor(platform::Color::fromQColor(color));
        return element;
    }

    // Adds an image set of `pixels` filled with `color` at `scale`; answers its identifier.
    QString imageSet(const QSize& pixels, const QColor& color, ImageSet::Scale scale = ImageSet::Scale::x1)
    {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(color);
        return imageSet(image, scale);
    }
    QString imageSet(const QImage& image, ImageSet::Scale scale = ImageSet::Scale::x1)
    {
        auto set = std::make_shared<ImageSet>(image, scale, ImageSet::Format::png);
        project->imageSetManager()->addImageSet(set);
        return set->identifier();
    }

    std::shared_ptr<ZLImageElement> image(const QString& name, const QString& imageSetIdentifier, const QPointF& position,
                                          const std::shared_ptr<ZLElement>& parent = nullptr)
    {
        auto element = add(ZLImageElement::create(), name, parent);
        element->setImageIdentifier(imageSetIdentifier);
        element->setPosition(position);
        return element;
    }
};

// What the package's contents layer draws at `when`.
inline QImage drawn(const ZLPreviewPackage& package, platform::LayerTime when = platform::LayerTime::model())
{
    return package.contentsLayer->renderToImage(1.0, when);
}

// The premultiplied colour expected for `color` drawn at `opacity`.
inline QRgb premultiplied(const QColor& color, double opacity)
{
    const double a = color.alphaF() * opacity;
    return qRgba(int(std::lround(color.redF() * a * 255)), int(std::lround(color.greenF() * a * 255)),
                 int(std::lround(color.blueF() * a * 255)), int(std::lround(a * 255)));
}

inline bool near(QRgb a, QRgb b, int tolerance = 3)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
        && std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
}

// The pixel under a canvas point (premultiplied), or 0 outside the image.
inline QRgb pixelAt(const QImage& image, const QPointF& canvasPoint)
{
    const int x = int(std::floor(canvasPoint.x()));
    const int y = int(std::floor(canvasPoint.y()));
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height())
        return 0;
    return image.pixel(x, y);
}

// Points of an element's own space on a grid over its rectangle, `inset` points from the edges.
inline std::vector<QPointF> gridInside(const QSizeF& size, double inset = 3.0, int steps = 4)
{
    std::vector<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j)
            points.emplace_back(inset + (size.width() - 2 * inset) * i / steps,
                                inset + (size.height() - 2 * inset) * j / steps);
    }
    return points;
}

// Points of an element's own space just outside the middle of each edge.
inline std::vector<QPointF> ringOutside(const QSizeF& size, double distance = 3.0)
{
    const double w = size.width();
    const double h = size.height();
    return {{-distance, h / 2}, {w + distance, h / 2}, {w / 2, -distance}, {w / 2, h + distance}};
}

} // namespace previewtest
