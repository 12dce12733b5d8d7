#pragma once
// One bitmap of a project's image library: its name, a UUID string identifier, the screen
// scale it was drawn for, the format it is stored and exported in, and whether it is an
// ordinary image, a mask or one of the mask templates. Everything but the name is fixed at
// creation; no encoded data or size is cached.
#include "platform/foundation/JsonValue.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>
#include <mutex>
#include <optional>

class ImageSet {
public:
    // The raw values are the factors 1, 2 and 3. The short names are kept for older callers.
    enum class Scale { scale1X = 1, scale2X = 2, scale3X = 3, x1 = scale1X, x2 = scale2X, x3 = scale3X };
    // The raw values "jpeg" and "png" are also the file extensions written.
    enum class Format { jpeg, png };

    class ImageType {
    public:
        enum class Kind { regular, mask, maskTemplate };

        static ImageType regular() { return ImageType(Kind::regular, QString()); }
        static ImageType mask() { return ImageType(Kind::mask, QString()); }
        static ImageType maskTemplate(const QString& templateName) { return ImageType(Kind::maskTemplate, templateName); }

        Kind kind() const { return m_kind; }
        // The template's name for a mask template; empty otherwise.
        const QString& templateName() const { return m_templateName; }
        bool isMaskOrTemplate() const { return m_kind != Kind::regular; }

        // {"type": 0|1|2, "value": template name (2 only)}. Reading throws ImageSetCodingError.
        platform::JsonObject toJson() const;
        static ImageType fromJson(const platform::JsonValue& value);

    private:
        ImageType(Kind kind, QString templateName)
            : m_kind(kind)
            , m_templateName(std::move(templateName))
        {
        }
        Kind m_kind;
        QString m_templateName;
    };

    // The record of one image set in "images.json", without its bitmap.
    struct Metadata {
        QString identifier;
        QString name;
        Scale scale = Scale::scale1X;
        Format format = Format::png;
        ImageType imageType = ImageType::regular();

        // "identifier", "name", "scale" (1, 2 or 3), "format", "imageType", in this order.
        platform::JsonObject toJson() const;
        // All five members are required; other members are ignored. Throws ImageSetCodingError.
        static Metadata fromJson(const platform::JsonObject& object);
        static Metadata fromJson(const platform::JsonValue& value);
    };

    // From a bitmap and the name of the file it came from: the format from the extension, the
    // name and the scale from the base name, and a new identifier.
    ImageSet(const ImageType& imageType, QImage cgImage, const QString& fileName);
    // A stored image set as its record describes it; the record is not checked against the bitmap.
    ImageSet(QImage cgImage, const Metadata& metadata);
    // A regular image set without a name, with a fresh or a given identifier.
    ImageSet(QImage cgImage, Scale scale, Format format);
    ImageSet(QString identifier, QImage cgImage, Scale scale, Format format);
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;

    // The image set a file gives, or why it gives none.
    struct FileReading {
        std::shared_ptr<ImageSet> imageSet;
        // The decoder's reason, without the file's path ("The image is too large (…)"); empty when read.
        QString failure;
    };
    // Nothing is printed.
    static FileReading readFile(const ImageType& imageType, const QString& path);
    // None when the file cannot be read or holds no image we can decode; nothing is printed.
    static std::shared_ptr<ImageSet> fromFile(const ImageType& imageType, const QString& path);
    static std::shared_ptr<ImageSet> withUrl(const QString& path, bool isMask);

    QString name() const;
    // A name that can serve as a file name and inside generated code: "/", "\\", quotes and
    // control characters become "_"; an empty name, "." and ".." become "Image".
    static QString validName(const QString& name);
    // Stores the new name (made valid) only: the identifier and the stored file name stay.
    void setName(const QString& name);
    const QString& identifier() const { return m_identifier; }
    const QImage& cgImage() const { return m_cgImage; }
    Scale scale() const { return m_scale; }
    Format format() const { return m_format; }
    const ImageType& imageType() const { return m_imageType; }
    Metadata metadata() const;

    // name + "." + extension; name + scale suffix + "." + extension; identifier + "." + extension.
    QString filenameIncludingExtension() const;
    QString filenameIncludingScaleAndExtension() const;
    QString identifierFilenameIncludingExtension() const;

    QSizeF sizeInPixels() const;
    // The pixel size times (1 / scale), unrounded.
    QSizeF sizeInPoints() const;
    // The bitmap encoded anew in the set's format; empty when it cannot be encoded.
    QByteArray dataRepresentation() const;

    bool has2XArtwork() const { return m_scale == Scale::scale2X; }
    bool has3XArtwork() const { return m_scale == Scale::scale3X; }

    // "jpg", "jpeg", "png": the extensions of importable files, lower case.
    static const QStringList& supportedFileTypes();
    // jpeg for the extensions "jpg" and "jpeg" in any case, png for anything else.
    static Format formatForFilename(const QString& fileName);

    static double rawValue(Scale scale) { return double(int(scale)); }
    // The factor of the scale: 1, 2 or 3.
    static double factor(Scale scale) { return rawValue(scale); }
    // Exactly 1, 2 or 3.
    static std::optional<Scale> scaleFromRawValue(double value);
    // "", "@2x", "@3x".
    static QString asSuffix(Scale scale);
    // "1x", "2x", "3x".
    static QString asXCAssetDesignator(Scale scale);
    static QString rawValue(Format format);
    // Exactly "jpeg" or "png" (case-sensitive).
    static std::optional<Format> formatFromRawValue(const QString& value);

private:
    mutable std::mutex m_nameMutex;
    QString m_name;
    QImage m_cgImage;
    QString m_identifier;
    Scale m_scale;
    Format m_format;
    ImageType m_imageType;
};
