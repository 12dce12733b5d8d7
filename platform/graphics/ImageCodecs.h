#pragma once
// Reading and writing bitmaps: PNG and JPEG through Qt's readers and writers, GIF (reading)
// through giflib. Decoders check the declared size against limits before they allocate, so a
// small file cannot ask for gigabytes, and fail with ImageCodecError on anything they cannot
// read completely: garbage, truncated data, empty images.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace platform {

class ImageCodecError : public std::runtime_error {
public:
    explicit ImageCodecError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

enum class ImageFormat { Png, Jpeg, Gif };

struct ImageDecodeLimits {
    int64_t maxPixels = 50'000'000;         // width × height of one image or GIF canvas
    int64_t maxTotalPixels = 400'000'000;   // all frames of an animated GIF together
    int64_t maxFileBytes = 256 << 20;       // files read by decodeFile
};

// One frame of an animated GIF: the whole canvas as shown, and how long it stays.
struct ImageFrame {
    QImage image;
    int delayMs = 0;
};

class ImageCodecs {
public:
    ImageCodecs() = delete;

    // The format the data's signature announces, if one of ours.
    static std::optional<ImageFormat> sniffFormat(const QByteArray& data);

    // PNG, JPEG or GIF (its first frame). Images come back as ARGB32_Premultiplied when they
    // carry alpha, else RGB32; JPEG orientation tags are applied. Throws ImageCodecError.
    static QImage decode(const QByteArray& data, const ImageDecodeLimits& limits = {});
    static QImage decodeFile(const QString& path, const ImageDecodeLimits& limits = {});
    // Every frame of a GIF composed on its canvas as a viewer shows it (disposal and
    // transparency applied), with its delay. Throws ImageCodecError.
    static std::vector<ImageFrame> decodeGifFrames(const QByteArray& data, const ImageDecodeLimits& limits = {});

    static QByteArray encodePng(const QImage& image);
    // `quality` 0 (smallest) to 100 (best); -1 takes the writer's default. Alpha is dropped.
    static QByteArray encodeJpeg(const QImage& image, int quality = -1);
};

} // namespace platform
