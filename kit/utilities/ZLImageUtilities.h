#pragma once
// Bitmap helpers shared by the package writer, the image library, the exporters and the image
// panes: fitting an image to a size, encoding and decoding. Every helper answers nothing
// instead of failing.
#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <optional>

class ZLImageUtilities {
public:
    ZLImageUtilities() = delete;

    // A new bitmap fitted by the image's longer side (the taller side on a square): that side
    // takes the target's length, truncated, and the other follows in integer arithmetic. So a
    // wide image may come out taller than a flatter target. Nothing for an empty image, a
    // target side that is not a finite number, or a result without pixels or too large to
    // allocate.
    static std::optional<QImage> scaledTo(const QImage& image, const QSizeF& size);
    // scaledTo of the pixel size times `factor`.
    static std::optional<QImage> scaledBy(const QImage& image, double factor);

    static std::optional<QByteArray> jpegRepresentation(const QImage& image);
    static std::optional<QByteArray> pngRepresentation(const QImage& image);
    // A single-frame GIF (its own palette of up to 256 colours, no loop block).
    static std::optional<QByteArray> gifRepresentation(const QImage& image);

    // PNG, JPEG or GIF data, or the file at `path`; nothing when unreadable or not an image.
    static std::optional<QImage> fromData(const QByteArray& data);
    static std::optional<QImage> fromURL(const QString& path);
};

// The image fitted into `size` in floating point: a wider-than-tall image takes the target's
// width, any other its height; the other side keeps the aspect ratio. Nothing for an empty
// image or a target that gives no finite, positive pixel size.
std::optional<QImage> NSImageScaledToFitInSize(const QImage& image, const QSizeF& size);
