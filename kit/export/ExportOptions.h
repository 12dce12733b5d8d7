#pragma once
// One export request: the kind of output and the settings of that kind. Options live in memory
// only; the exporter dispatches on the kind (ZaltroExporter::exportWith).
#include "kit/export/HTMLExportOptions.h"

#include <QSizeF>
#include <QString>
#include <QVariantMap>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <variant>

// The hash value of a plain option enumeration: the case's position counted from 0.
template <class E>
    requires std::is_enum_v<E>
constexpr std::size_t hashValue(E value)
{
    return static_cast<std::size_t>(value);
}

struct VideoExportOptions {
    // The movie export's quality preset; the highest quality unless set.
    QString exportQualityPreset = QStringLiteral("HighestQuality");
};

struct GIFExportOptions {
    int64_t fps = 12;
    // The largest size of a frame; none: frames at full size.
    std::optional<QSizeF> maximumSize;
};

struct ImageSequenceExportOptions {
    enum class ImageFormat { jpeg, png };
    int64_t fps = 24;
    // Not read by any job: sequences are always written as PNG files.
    ImageFormat imageFormat = ImageFormat::png;
};

struct CodeExportOptions {
    enum class Platform { iOS, macOS };
    // Objective-C: the window's fixed-settings source export (header and implementation, the
    // images beside them, no canvas video); the export sheet offers Swift only.
    enum class Language { swift, objectiveC };
    struct Image {
        // What the code export writes beside the source files.
        enum class Option { none, assetsCatalog, directory, cleanedDirectory };
    };
    Platform platform = Platform::iOS;
    Language language = Language::swift;
    bool clipsToBounds = true;
    Image::Option imageExportOption = Image::Option::assetsCatalog;
};

struct WebExportOptions {
    HTMLExportOptions htmlOptions;
};

struct PlaygroundExportOptions {};
struct ImageExportOptions {};

class ExportOptions {
public:
    // The cases in their fixed order; the order is each one's index in payload().
    enum class Kind { video, gif, imageSequence, code, html, web, playground, image };
    using Payload = std::variant<VideoExportOptions, GIFExportOptions, ImageSequenceExportOptions, CodeExportOptions,
                                 HTMLExportOptions, WebExportOptions, PlaygroundExportOptions, ImageExportOptions>;

    static ExportOptions video(VideoExportOptions options = {}) { return ExportOptions(Payload(std::move(options))); }
    static ExportOptions gif(GIFExportOptions options = {}) { return ExportOptions(Payload(std::move(options))); }
    static ExportOptions imageSequence(ImageSequenceExportOptions options = {})
    {
        return ExportOptions(Payload(std::move(options)));
    }
    static ExportOptions code(CodeExportOptions options = {}) { return ExportOptions(Payload(std::move(options))); }
    static ExportOptions html(HTMLExportOptions options = {}) { return ExportOptions(Payload(std::move(options))); }
    static ExportOptions web(WebExportOptions options = {}) { return ExportOptions(Payload(std::move(options))); }
    static ExportOptions playground() { return ExportOptions(Payload(PlaygroundExportOptions{})); }
    static ExportOptions image() { return ExportOptions(Payload(ImageExportOptions{})); }

    Kind kind() const { return static_cast<Kind>(m_payload.index()); }
    const Payload& payload() const { return m_payload; }

    // The usage-report event name of the request ("export video", "export Xcode", ...).
    QString eventName() const;
    // The usage-report details: "quality", "fps", "maxSize" or "platform" by kind; an empty map
    // for html and web; none for playground and image.
    std::optional<QVariantMap> eventDetails() const;

private:
    explicit ExportOptions(Payload payload)
        : m_payload(std::move(payload))
    {
    }
    Payload m_payload;
};
