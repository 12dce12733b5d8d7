/*
 * Loads bundle images by name, draws them fitted to a rectangle and rotates them. A name is looked
 * up in a process-wide cache and then in the bundle folders; an image found there is tagged with
 * its name, which nameOfImage reads back. Drawing takes its target from aspectFittedRect, and
 * rotation paints onto a new transparent canvas.
 */
#include "app/ui/support/ZLDImage.h"

#include "kit/assets/ZaltroBundle.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace {

const QString kImageNameKey = QStringLiteral("ZLImageName");

QImage renderSvg(const QString& path)
{
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    const QSize size = renderer.defaultSize();
    if (size.isEmpty())
        return {};
    // A 16 by 16 drawing fills 32 by 32 pixels, which measure 16 by 16 points again once the ratio
    // is set below.
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    image.setDevicePixelRatio(2.0);
    return image;
}

QImage loadBundleImage(const QString& name)
{
    const ZaltroBundle& bundle = ZaltroBundle::mainBundle();
    for (const QString& folder : {QStringLiteral("theme"), QStringLiteral("onboard"), QStringLiteral("samples")}) {
        // Folder order outranks format: a PNG in "theme" wins over an SVG of the same name in
        // "onboard". The first file found ends the search, even if it cannot be read and gives a
        // null image.
        if (const auto svg = bundle.pathForResource(name, QStringLiteral("svg"), folder))
            return renderSvg(*svg);
        if (const auto png = bundle.pathForResource(name, QStringLiteral("png"), folder))
            return QImage(*png);
    }
    return {};
}

} // namespace

QImage ZLDImage::imageNamed(const QString& name)
{
    static QHash<QString, QImage> cache;
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return {};
    const auto cached = cache.constFind(name);
    if (cached != cache.constEnd())
        return *cached;
    QImage image = loadBundleImage(name);
    if (!image.isNull())
        image.setText(kImageNameKey, name);
    // Misses are stored too, so a name without an image is not searched for again.
    cache.insert(name, image);
    return image;
}

QString ZLDImage::nameOfImage(const QImage& image)
{
    return image.text(kImageNameKey);
}

QRectF ZLDImage::aspectFittedRect(const QRectF& rect, const QSizeF& nominalSize)
{
    // The larger ratio belongs to the tighter side, and dividing both sides by it makes the image
    // fit: 200 by 100 in a 100 by 100 rectangle has ratios 2 and 1 and lands at (0, 25), 100 by
    // 50.
    const float widthRatio = float(nominalSize.width()) / float(rect.width());
    const float heightRatio = float(nominalSize.height()) / float(rect.height());
    // Zero over zero gives NaN. A NaN width ratio is replaced here; a NaN height ratio loses
    // inside std::max, whose comparison with it is false.
    const float ratio = std::isnan(widthRatio) ? heightRatio : std::max(widthRatio, heightRatio);
    const float drawWidth = float(nominalSize.width()) / ratio;
    const float drawHeight = float(nominalSize.height()) / ratio;
    return QRectF((rect.width() - drawWidth) * 0.5, (rect.height() - drawHeight) * 0.5, drawWidth, drawHeight);
}

void ZLDImage::drawInRectAtSize(QPainter& painter, const QImage& image, const QRectF& rect, const QSizeF& nominalSize)
{
    if (image.isNull())
        return;
    const QRectF target = aspectFittedRect(rect, nominalSize);
    if (!target.isValid())
        return;
    painter.drawImage(target, image);
}

QImage ZLDImage::imageRotatedByDegrees(const QImage& image, double degrees)
{
    const double turn = std::fmod(degrees, 360.0);
    if (turn == 0.0 || std::isnan(turn) || image.isNull())
        return image;
    // Sizes are in points: a picture of twice the pixels keeps its ratio and its sharpness.
    const double ratio = image.devicePixelRatio();
    const QSizeF size = image.deviceIndependentSize();
    // Folds away direction and half turns: -90 and 270 both give 90, and 180 gives 0.
    const double halfTurns = std::fmod(std::fabs(turn), 180.0);
    QSizeF canvas;
    if (halfTurns == 90.0)
        canvas = size.transposed();
    else if (halfTurns == 0.0)
        canvas = size;
    else
        canvas = QSizeF(std::max(size.width(), size.height()) + 20.0, std::max(size.width(), size.height()) + 20.0);

    // Rounded up, so that a fractional size does not cut off the last row or column of pixels.
    QImage rotated(QSize(int(std::ceil(canvas.width() * ratio)), int(std::ceil(canvas.height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    if (rotated.isNull())
        return image;
    rotated.setDevicePixelRatio(ratio);
    rotated.fill(Qt::transparent);
    QPainter painter(&rotated);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The origin moves to the canvas centre, and the image is drawn from minus half its size, so
    // the turn is about its middle.
    painter.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    // Counter-clockwise on screen: y grows downward, so the angle is negated.
    painter.rotate(-turn);
    painter.drawImage(QPointF(-size.width() / 2.0, -size.height() / 2.0), image);
    painter.end();
    return rotated;
}
