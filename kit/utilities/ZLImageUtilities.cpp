/*
 * Scales images and converts them to and from encoded bytes, with an empty optional as the answer
 * to failure. The scaling functions work out whole-pixel sides with truncatedSide and draw through
 * drawnAtSize, which bounds the pixel count. JPEG and PNG share one wrapper around the codecs,
 * while GIF takes a detour through a temporary file.
 */
#include "kit/utilities/ZLImageUtilities.h"

#include "media/encoders/GifFileWriter.h"
#include "platform/graphics/ImageCodecs.h"

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <exception>

namespace {

// The largest bitmap the helpers make, the decoders' own limit.
const int64_t maximumPixels = platform::ImageDecodeLimits{}.maxPixels;

// The scaling functions divide by the image's sides, so they rule out zero here first.
bool isDrawable(const QImage& image)
{
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

// A side length truncated toward zero; nothing when it is not finite or not in [1, limit].
std::optional<int64_t> truncatedSide(double length)
{
    // Checked before the cast, because converting a double that int64_t cannot hold is undefined.
    // 99.9 becomes 99, while 0.9 gives nothing.
    if (!std::isfinite(length) || length < 1.0 || length > double(maximumPixels))
        return std::nullopt;
    return int64_t(length);
}

std::optional<QImage> drawnAtSize(const QImage& image, int64_t width, int64_t height)
{
    // Dividing the limit avoids a product that could overflow, and the zero tests before it
    // protect the division. With a limit of 100 and a height of 3, a width of 33 passes and 34 is
    // refused.
    if (width <= 0 || height <= 0 || width > maximumPixels / height)
        return std::nullopt;
    // A failed scaling gives a null image, which the conversion passes on, so one test after both
    // is enough.
    QImage scaled = image.scaled(int(width), int(height), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (scaled.isNull())
        return std::nullopt;
    return scaled;
}

// An exception from the encoder and an empty result both become nothing, so callers cannot tell
// them apart.
template <typename Encode>
std::optional<QByteArray> encoded(const QImage& image, Encode encode)
{
    try {
        QByteArray data = encode(image);
        if (data.isEmpty())
            return std::nullopt;
        return data;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::optional<QImage> ZLImageUtilities::scaledTo(const QImage& image, const QSizeF& size)
{
    if (!isDrawable(image))
        return std::nullopt;
    const int64_t w = image.width();
    const int64_t h = image.height();
    // Only the side of `size` along the image's longer side counts, the height for a square; the
    // other side follows from the proportions. A 400x200 image with a size of 100x10 becomes
    // 100x50.
    if (h >= w) {
        const std::optional<int64_t> newHeight = truncatedSide(size.height());
        if (!newHeight)
            return std::nullopt;
        return drawnAtSize(image, w * *newHeight / h, *newHeight);
    }
    const std::optional<int64_t> newWidth = truncatedSide(size.width());
    if (!newWidth)
        return std::nullopt;
    // Multiplying before dividing keeps the precision of the integers. A very flat image can still
    // reach zero: 1000x1 at width 100 gives height 0, which drawnAtSize refuses.
    return drawnAtSize(image, *newWidth, h * *newWidth / w);
}

std::optional<QImage> ZLImageUtilities::scaledBy(const QImage& image, double factor)
{
    // The shorter side is computed again from the truncated longer one: 5x3 by 0.5 gives width 2,
    // then height 3 * 2 / 5 = 1. A zero, negative or NaN factor gives nothing.
    return scaledTo(image, QSizeF(image.width() * factor, image.height() * factor));
}

std::optional<QByteArray> ZLImageUtilities::jpegRepresentation(const QImage& image)
{
    return encoded(image, [](const QImage& i) { return platform::ImageCodecs::encodeJpeg(i); });
}

std::optional<QByteArray> ZLImageUtilities::pngRepresentation(const QImage& image)
{
    return encoded(image, [](const QImage& i) { return platform::ImageCodecs::encodePng(i); });
}

std::optional<QByteArray> ZLImageUtilities::gifRepresentation(const QImage& image)
{
    if (!isDrawable(image))
        return std::nullopt;
    // The GIF writer only writes files: encode into a private temporary folder and read back.
    const QTemporaryDir directory;
    // The folder is deleted with its file when the function returns, so the bytes must be in
    // memory by then.
    if (!directory.isValid())
        return std::nullopt;
    const QString path = directory.filePath(QStringLiteral("image.gif"));
    platform::encoders::GifFileWriter writer(path, std::nullopt);
    // The steps run in this order and stop at the first that fails; the file is read only after
    // finish() has succeeded.
    if (!writer.open() || !writer.addFrame(image, 0.0) || !writer.finish())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray data = file.readAll();
    return data.isEmpty() ? std::nullopt : std::optional<QByteArray>(data);
}

std::optional<QImage> ZLImageUtilities::fromData(const QByteArray& data)
{
    try {
        return platform::ImageCodecs::decode(data);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QImage> ZLImageUtilities::fromURL(const QString& path)
{
    try {
        return platform::ImageCodecs::decodeFile(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<QImage> NSImageScaledToFitInSize(const QImage& image, const QSizeF& size)
{
    if (!isDrawable(image))
        return std::nullopt;
    const double w = image.width();
    const double h = image.height();
    double newWidth = 0.0;
    double newHeight = 0.0;
    // Worked out in doubles, so each side is truncated on its own afterwards: 400x200 at width 100
    // gives 200 / (400 / 100) = 50 for the height.
    if (w > h) {
        newWidth = size.width();
        newHeight = h / (w / size.width());
    } else {
        newHeight = size.height();
        newWidth = w / (h / size.height());
    }
    // A zero side in `size` ends here too, since the lengths derived from it are below 1 or not
    // finite.
    const std::optional<int64_t> width = truncatedSide(newWidth);
    const std::optional<int64_t> height = truncatedSide(newHeight);
    if (!width || !height)
        return std::nullopt;
    return drawnAtSize(image, *width, *height);
}
