#pragma once
// Image helpers of the application: images of the bundle by name, aspect-fitted drawing and
// rotation. Images found by name carry their name in the text key "ZLImageName".
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

class ZLDImage {
public:
    ZLDImage() = delete;

    // The bundle image of that name: "<name>.svg" or "<name>.png" in the resource folders
    // "theme", "onboard" or "samples" (an SVG is rendered at twice its size with a device pixel
    // ratio of 2). A null image when there is none. Cached for the life of the process; GUI
    // thread only.
    static QImage imageNamed(const QString& name);
    // The name an image of imageNamed carries; empty for other images.
    static QString nameOfImage(const QImage& image);

    // Where drawInRectAtSize puts the image: `nominalSize` scaled to fit the rectangle's size and
    // centred in a rectangle of that size at the origin (the rectangle's origin is not used).
    static QRectF aspectFittedRect(const QRectF& rect, const QSizeF& nominalSize);
    static void drawInRectAtSize(QPainter& painter, const QImage& image, const QRectF& rect, const QSizeF& nominalSize);

    // The image turned counter-clockwise by `degrees` about its centre on a new canvas: width and
    // height swapped for quarter turns, unchanged for a half turn, a square of max(w, h) + 20 for
    // other angles; the image itself for multiples of 360. Sizes are in points: the new image
    // has the device pixel ratio of the old one.
    static QImage imageRotatedByDegrees(const QImage& image, double degrees);
};
