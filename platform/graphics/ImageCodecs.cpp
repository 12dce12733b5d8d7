/*
 * Decodes image data from memory or a file into bitmaps, and encodes bitmaps as PNG or JPEG. The
 * leading bytes choose the path: PNG and JPEG go through QImageReader, while a GIF is replayed
 * record by record onto one canvas kept from frame to frame. Both paths check the declared size
 * before allocating pixels and report failure as ImageCodecError. The GIF path carries state
 * between records: a control block governs the image after it, and each frame is painted, stored
 * and disposed of in that order.
 */
#include "platform/graphics/ImageCodecs.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include <gif_lib.h>

namespace platform {

ImageCodecError::ImageCodecError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

QString sizeText(int64_t width, int64_t height) { return QStringLiteral("%1 x %2").arg(width).arg(height); }

// Taking 64-bit values keeps the product of two int dimensions exact: 65535 x 65535 is
// 4,294,836,225, which no longer fits 32 bits.
void requireSizeWithinLimits(int64_t width, int64_t height, const ImageDecodeLimits& limits)
{
    if (width <= 0 || height <= 0)
        throw ImageCodecError(QStringLiteral("The image has no pixels (%1)").arg(sizeText(width, height)));
    if (width * height > limits.maxPixels)
        throw ImageCodecError(QStringLiteral("The image is too large (%1 pixels, at most %2 allowed)")
                                  .arg(sizeText(width, height))
                                  .arg(limits.maxPixels));
}

// A decoder may hold a pixel in up to 8 bytes (16 bits per channel) before we convert it.
constexpr int64_t kMostBytesPerDecodedPixel = 8;

int allocationLimitInMegabytes(const ImageDecodeLimits& limits)
{
    // Adding one byte less than a megabyte before the shift rounds up: 50,000,000 pixels at 8
    // bytes are 400,000,000 bytes, about 381.5 MB, which gives 382.
    const int64_t megabytes = (limits.maxPixels * kMostBytesPerDecodedPixel + (int64_t(1) << 20) - 1) >> 20;
    // At least 1, since Qt takes an allocation limit of 0 as no limit at all.
    return int(std::clamp<int64_t>(megabytes, 1, std::numeric_limits<int>::max()));
}

QImage normalised(const QImage& image)
{
    const QImage::Format format = image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QImage converted = image.convertToFormat(format);
    if (converted.isNull())
        throw ImageCodecError(QStringLiteral("The image is too large (%1 pixels): not enough memory").arg(sizeText(image.width(), image.height())));
    return converted;
}

// libjpeg fills a cut-off file with grey and reports success; a complete file has its
// end-of-image marker after the last scan header (entropy-coded data never holds 0xFF 0xD9).
bool jpegHasEndAfterLastScan(const QByteArray& data)
{
    // The search starts at the last scan because an embedded thumbnail brings its own end marker,
    // which comes before the main picture's scan and would make a cut-off file look complete.
    const qsizetype lastScan = data.lastIndexOf(QByteArrayView("\xFF\xDA", 2));
    return lastScan >= 0 && data.indexOf(QByteArrayView("\xFF\xD9", 2), lastScan) >= 0;
}

QString readerErrorText(const QImageReader& reader)
{
    if (reader.error() == QImageReader::UnknownError)
        return QStringLiteral("the data is damaged or incomplete");
    return reader.errorString();
}

QImage decodeWithQt(const QByteArray& data, ImageFormat format, const ImageDecodeLimits& limits)
{
    const char* const name = format == ImageFormat::Png ? "PNG" : "JPEG";
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format == ImageFormat::Png ? "png" : "jpeg");
    reader.setDecideFormatFromContent(false);
    // A quarter turn swaps width and height but keeps their product, so the limit check on the
    // size from the header holds for the turned image too.
    reader.setAutoTransform(true);
    // Qt's own allocation limit follows ours, so every image our limit admits can be decoded.
    reader.setAllocationLimit(allocationLimitInMegabytes(limits));
    const QSize size = reader.size();
    if (!size.isValid())
        throw ImageCodecError(QStringLiteral("Couldn't read the %1 header: %2").arg(name, readerErrorText(reader)));
    requireSizeWithinLimits(size.width(), size.height(), limits);
    if (format == ImageFormat::Jpeg && !jpegHasEndAfterLastScan(data))
        throw ImageCodecError(QStringLiteral("The JPEG data is truncated"));
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        // Separates a picture too big for the reader from damaged data: its size at 8 bytes per
        // pixel is compared with the limit the reader reports, shifted from megabytes to bytes.
        if (int64_t(size.width()) * size.height() * kMostBytesPerDecodedPixel > int64_t(reader.allocationLimit()) << 20)
            throw ImageCodecError(QStringLiteral("The image is too large (%1 pixels)").arg(sizeText(size.width(), size.height())));
        throw ImageCodecError(QStringLiteral("Couldn't decode the %1 data: %2").arg(name, readerErrorText(reader)));
    }
    return normalised(image);
}

// giflib reads through this from memory; a short read makes giflib report a read failure.
struct GifSource {
    const QByteArray& data;
    qsizetype offset = 0;
};

// giflib calls this with the pointer given to DGifOpen in UserData. With 10 bytes left and 16
// asked for, it copies 10 and returns 10; after that it returns 0.
int readGifBytes(GifFileType* gif, GifByteType* out, int length)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    const qsizetype available = source->data.size() - source->offset;
    const qsizetype count = std::clamp<qsizetype>(length, 0, available);
    std::memcpy(out, source->data.constData() + source->offset, size_t(count));
    source->offset += count;
    return int(count);
}

struct GifCloser {
    void operator()(GifFileType* gif) const
    {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

[[noreturn]] void failGif(int error)
{
    const char* text = GifErrorString(error);
    throw ImageCodecError(QStringLiteral("Couldn't decode the GIF data: %1")
                              .arg(text ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error)));
}

GraphicsControlBlock noControl()
{
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.DelayTime = 0;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    return control;
}

// Single use, as decode moves the frames out. The data and limits are held by reference and must
// outlive the decoder, and giflib keeps the address of m_source, so the object must stay in place
// once decoding starts.
class GifDecoder {
public:
    GifDecoder(const QByteArray& data, const ImageDecodeLimits& limits)
        : m_source{data}
        , m_limits(limits)
    {
    }

    std::vector<ImageFrame> decode(bool firstFrameOnly)
    {
        int error = 0;
        m_gif.reset(DGifOpen(&m_source, readGifBytes, &error));
        if (!m_gif)
            failGif(error);
        requireSizeWithinLimits(m_gif->SWidth, m_gif->SHeight, m_limits);
        m_canvas = QImage(m_gif->SWidth, m_gif->SHeight, QImage::Format_ARGB32_Premultiplied);
        if (m_canvas.isNull())
            throw ImageCodecError(QStringLiteral("Not enough memory for a %1 GIF").arg(sizeText(m_gif->SWidth, m_gif->SHeight)));
        m_canvas.fill(Qt::transparent);

        for (;;) {
            GifRecordType type = UNDEFINED_RECORD_TYPE;
            if (DGifGetRecordType(m_gif.get(), &type) == GIF_ERROR)
                failGif(m_gif->Error);
            switch (type) {
            case IMAGE_DESC_RECORD_TYPE:
                // After the first frame, a caller that wants only it still gets the rest of
                // the file checked for completeness, without decoding it.
                if (firstFrameOnly && !m_frames.empty())
                    skipFrame();
                else
                    readFrame();
                break;
            case EXTENSION_RECORD_TYPE:
                readExtension();
                break;
            case TERMINATE_RECORD_TYPE:
                if (m_frames.empty())
                    throw ImageCodecError(QStringLiteral("The GIF data holds no image"));
                return std::move(m_frames);
            default:
                throw ImageCodecError(QStringLiteral("The GIF data is damaged (unexpected record)"));
            }
        }
    }

private:
    void readExtension()
    {
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(m_gif.get(), &code, &block) == GIF_ERROR)
            failGif(m_gif->Error);
        // The first byte of a block is its length, and a graphics control holds 4 bytes after it.
        // The result waits in m_control for the next frame that is read.
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] == 4)
            DGifExtensionToGCB(block[0], block + 1, &m_control);
        // The remaining sub-blocks have to be read up to the null block, or the next record type
        // would be taken from the middle of this extension.
        while (block) {
            if (DGifGetExtensionNext(m_gif.get(), &block) == GIF_ERROR)
                failGif(m_gif->Error);
        }
    }

    void readFrame()
    {
        if (DGifGetImageDesc(m_gif.get()) == GIF_ERROR)
            failGif(m_gif->Error);
        const GifImageDesc desc = m_gif->Image;
        // A frame may be larger than the canvas, and readPixels allocates by the frame's own size.
        requireSizeWithinLimits(desc.Width, desc.Height, m_limits);
        // Counted at canvas size, since each stored frame keeps the whole canvas however small its
        // own area. With a 1000 x 1000 canvas and the default limit, 400 frames pass and the 401st
        // throws.
        m_totalPixels += int64_t(m_canvas.width()) * m_canvas.height();
        if (m_totalPixels > m_limits.maxTotalPixels)
            throw ImageCodecError(QStringLiteral("The GIF animation is too large (more than %1 pixels in all frames)")
                                      .arg(m_limits.maxTotalPixels));
        const ColorMapObject* colors = desc.ColorMap ? desc.ColorMap : m_gif->SColorMap;
        if (!colors)
            throw ImageCodecError(QStringLiteral("The GIF data has no colour table"));

        const std::vector<GifPixelType> pixels = readPixels(desc);
        // Taken before painting, as the pixels to restore are gone afterwards; other disposal
        // modes skip the copy.
        const QImage beforeFrame = m_control.DisposalMode == DISPOSE_PREVIOUS ? m_canvas.copy() : QImage();
        paint(desc, pixels, *colors);
        // The stored image shares its pixels with the canvas until the next scanLine call detaches
        // the canvas, so later painting leaves it as it is. Delays are in hundredths of a second:
        // 10 becomes 100 ms.
        m_frames.push_back(ImageFrame{m_canvas, m_control.DelayTime * 10});
        dispose(desc, beforeFrame);
        // Reset last, because paint and dispose read it; a graphics control applies to one frame.
        m_control = noControl();
    }

    // Walks the compressed blocks to the closing null block without unpacking them: data that ends
    // early still throws, and no pixel buffer is needed.
    void skipFrame()
    {
        if (DGifGetImageDesc(m_gif.get()) == GIF_ERROR)
            failGif(m_gif->Error);
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(m_gif.get(), &codeSize, &block) == GIF_ERROR)
            failGif(m_gif->Error);
        while (block) {
            if (DGifGetCodeNext(m_gif.get(), &block) == GIF_ERROR)
                failGif(m_gif->Error);
        }
    }

    // The frame's colour indexes in row order, whether stored interlaced or not.
    std::vector<GifPixelType> readPixels(const GifImageDesc& desc)
    {
        std::vector<GifPixelType> pixels(size_t(desc.Width) * size_t(desc.Height));
        const auto readRow = [&](int row) {
            if (DGifGetLine(m_gif.get(), pixels.data() + size_t(row) * size_t(desc.Width), desc.Width) == GIF_ERROR)
                failGif(m_gif->Error);
        };
        if (!desc.Interlace) {
            for (int row = 0; row < desc.Height; ++row)
                readRow(row);
            return pixels;
        }
        // Interlaced rows arrive in four passes. For a height of 10 they are 0 and 8, then 4, then
        // 2 and 6, then 1, 3, 5, 7 and 9, which fills each row once.
        static constexpr int passStart[] = {0, 4, 2, 1};
        static constexpr int passStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass) {
            for (int row = passStart[pass]; row < desc.Height; row += passStep[pass])
                readRow(row);
        }
        return pixels;
    }

    void paint(const GifImageDesc& desc, const std::vector<GifPixelType>& pixels, const ColorMapObject& colors)
    {
        const QRect area = frameArea(desc);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
            // Canvas coordinates are turned into frame coordinates: for a frame with Top 5, canvas
            // row 7 reads frame row 2.
            const GifPixelType* source = pixels.data() + size_t(y - desc.Top) * size_t(desc.Width);
            for (int x = area.left(); x <= area.right(); ++x) {
                const int index = source[x - desc.Left];
                // Skipped pixels keep what earlier frames left there. An index past the end of the
                // colour table is treated the same way, which keeps the lookup below within
                // bounds.
                if (index == m_control.TransparentColor || index >= colors.ColorCount)
                    continue;
                const GifColorType& color = colors.Colors[index];
                line[x] = qRgb(color.Red, color.Green, color.Blue);
            }
        }
    }

    void dispose(const GifImageDesc& desc, const QImage& beforeFrame)
    {
        if (m_control.DisposalMode == DISPOSE_PREVIOUS) {
            m_canvas = beforeFrame;
        } else if (m_control.DisposalMode == DISPOSE_BACKGROUND) {
            const QRect area = frameArea(desc);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(m_canvas.scanLine(y));
                // right() is the last column inside the area, hence the + 1: left 2 and width 3
                // clear columns 2 to 4.
                std::fill(line + area.left(), line + area.right() + 1, QRgb(0));
            }
        }
    }

    // The part of the frame that lies on the canvas.
    QRect frameArea(const GifImageDesc& desc) const
    {
        return QRect(desc.Left, desc.Top, desc.Width, desc.Height).intersected(m_canvas.rect());
    }

    GifSource m_source;
    const ImageDecodeLimits& m_limits;
    std::unique_ptr<GifFileType, GifCloser> m_gif;
    QImage m_canvas;
    GraphicsControlBlock m_control = noControl();
    int64_t m_totalPixels = 0;
    std::vector<ImageFrame> m_frames;
};

QByteArray encodeWithQt(const QImage& image, const char* format, int quality)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        throw ImageCodecError(QStringLiteral("Can't encode an empty image as %1").arg(QString::fromLatin1(format).toUpper()));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image) || bytes.isEmpty())
        throw ImageCodecError(QStringLiteral("Couldn't encode the image as %1: %2")
                                  .arg(QString::fromLatin1(format).toUpper(), writer.errorString()));
    return bytes;
}

} // namespace

// Looks at the signature alone, so data that matches may still fail to decode; empty data matches
// none.
std::optional<ImageFormat> ImageCodecs::sniffFormat(const QByteArray& data)
{
    if (data.startsWith(QByteArrayView("\x89PNG\r\n\x1A\n", 8)))
        return ImageFormat::Png;
    if (data.startsWith(QByteArrayView("\xFF\xD8\xFF", 3)))
        return ImageFormat::Jpeg;
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return ImageFormat::Gif;
    return std::nullopt;
}

QImage ImageCodecs::decode(const QByteArray& data, const ImageDecodeLimits& limits)
{
    const std::optional<ImageFormat> format = sniffFormat(data);
    if (!format)
        throw ImageCodecError(data.isEmpty() ? QStringLiteral("The image data is empty")
                                             : QStringLiteral("The data is not a PNG, JPEG or GIF image"));
    // decode throws when the GIF has no image, so front() has a frame to return.
    if (*format == ImageFormat::Gif)
        return GifDecoder(data, limits).decode(true).front().image;
    return decodeWithQt(data, *format, limits);
}

QImage ImageCodecs::decodeFile(const QString& path, const ImageDecodeLimits& limits)
{
    // Only a regular file (a link to one is fine): opening a pipe waits for a writer, and a
    // device such as /dev/zero never ends.
    if (!QFileInfo(path).isFile())
        throw ImageCodecError(QStringLiteral("Couldn't read the image file \"%1\": it is not a file").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ImageCodecError(QStringLiteral("Couldn't read the image file \"%1\": %2").arg(path, file.errorString()));
    if (file.size() > limits.maxFileBytes)
        throw ImageCodecError(QStringLiteral("The image file \"%1\" is too large").arg(path));
    // Read up to one byte past the limit, which also tells a file over it where the size was not
    // told in advance (files that report no size, or grew since).
    QByteArray data = file.read(file.size() + 1);
    while (data.size() <= limits.maxFileBytes) {
        // Each chunk is at most 1 MiB and capped so that data never grows past maxFileBytes + 1,
        // enough to show the limit was passed.
        const QByteArray more = file.read(std::min<qint64>(qint64(1) << 20, limits.maxFileBytes + 1 - data.size()));
        if (more.isEmpty())
            break;
        data += more;
    }
    if (data.size() > limits.maxFileBytes)
        throw ImageCodecError(QStringLiteral("The image file \"%1\" is too large").arg(path));
    // read returns nothing both at the end and on an error, so the two are told apart here, before
    // a partial file is decoded.
    if (file.error() != QFileDevice::NoError)
        throw ImageCodecError(QStringLiteral("Couldn't read the image file \"%1\": %2").arg(path, file.errorString()));
    try {
        return decode(data, limits);
    } catch (const ImageCodecError& error) {
        throw ImageCodecError(QStringLiteral("\"%1\": %2").arg(path, error.message()));
    }
}

std::vector<ImageFrame> ImageCodecs::decodeGifFrames(const QByteArray& data, const ImageDecodeLimits& limits)
{
    // An empty optional also differs from Gif, so unrecognised data is refused here too.
    if (sniffFormat(data) != ImageFormat::Gif)
        throw ImageCodecError(QStringLiteral("The data is not a GIF image"));
    return GifDecoder(data, limits).decode(false);
}

QByteArray ImageCodecs::encodePng(const QImage& image)
{
    return encodeWithQt(image, "png", -1);
}

QByteArray ImageCodecs::encodeJpeg(const QImage& image, int quality)
{
    // Any negative quality becomes -1, the writer's default, and values over 100 are cut: 150
    // gives 100.
    return encodeWithQt(image, "jpeg", quality < 0 ? -1 : std::min(quality, 100));
}

} // namespace platform
