#include "kit/document/ZLProjectPackageImages.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

namespace {

QString formatName(ImageSet::Format format)
{
    return format == ImageSet::Format::png ? QStringLiteral("png") : QStringLiteral("jpeg");
}

std::optional<ImageSet::Format> formatFromName(const QString& name)
{
    if (name == QLatin1String("png"))
        return ImageSet::Format::png;
    if (name == QLatin1String("jpeg"))
        return ImageSet::Format::jpeg;
    return std::nullopt;
}

// The set a record describes, or none (with a console line) when the record or its file is unusable.
std::shared_ptr<ImageSet> readImageSet(const QString& fileName, const platform::JsonValue& record,
                                       const std::shared_ptr<platform::FileWrapper>& directory)
{
    const platform::JsonObject* object = record.object();
    const std::optional<QString> identifier = object ? object->value("identifier").string() : std::nullopt;
    const std::optional<int64_t> scale = object ? object->value("scale").integer() : std::nullopt;
    const std::optional<QString> formatText = object ? object->value("format").string() : std::nullopt;
    const std::optional<ImageSet::Format> format = formatText ? formatFromName(*formatText) : std::nullopt;
    if (!identifier || !platform::isCanonicalUuidString(*identifier) || !scale || *scale < 1 || *scale > 3 || !format
        || fileName != *identifier + QLatin1Char('.') + formatName(*format)) {
        platform::console::print(QStringLiteral("Skipping image with an invalid record: ") + fileName);
        return nullptr;
    }
    const std::shared_ptr<platform::FileWrapper> file = directory ? directory->child(fileName) : nullptr;
    if (!file || !file->isRegularFile()) {
        platform::console::print(QStringLiteral("Couldn't find image file ") + fileName);
        return nullptr;
    }
    try {
        const QImage image = platform::ImageCodecs::decode(file->regularFileContents());
        return std::make_shared<ImageSet>(*identifier, image, ImageSet::Scale(int(*scale)), *format);
    } catch (const std::exception& error) {
        platform::console::print(QStringLiteral("Couldn't read image file ") + fileName + QStringLiteral(": ")
                        + QString::fromUtf8(error.what()));
        return nullptr;
    }
}

} // namespace

platform::JsonObject ZLProjectPackageImages::metadataByFilename(const ImageSetManager& manager)
{
    platform::JsonObject result;
    for (const std::shared_ptr<ImageSet>& imageSet : manager.imageSetsByIdentifier()) {
        platform::JsonObject record;
        record.insert(QStringLiteral("identifier"), imageSet->identifier());
        record.insert(QStringLiteral("scale"), int64_t(imageSet->scale()));
        record.insert(QStringLiteral("format"), formatName(imageSet->format()));
        result.insert(imageSet->identifierFilenameIncludingExtension(), std::move(record));
    }
    return result;
}

QByteArray ZLProjectPackageImages::encodedImage(const ImageSet& imageSet)
{
    if (imageSet.format() == ImageSet::Format::png)
        return platform::ImageCodecs::encodePng(imageSet.cgImage());
    return platform::ImageCodecs::encodeJpeg(imageSet.cgImage());
}

std::shared_ptr<ImageSetManager> ZLProjectPackageImages::readLibrary(const std::shared_ptr<platform::FileWrapper>& imagesJson,
                                                                     const std::shared_ptr<platform::FileWrapper>& imagesDirectory)
{
    auto manager = std::make_shared<ImageSetManager>();
    if (!imagesJson)
        return manager;
    const std::optional<platform::JsonObject> list = qf_toJSON(*imagesJson);
    if (!list) {
        platform::console::print(QStringLiteral("Couldn't deserialize ImageSetManager"));
        return manager;
    }
    for (const platform::JsonObject::Member& member : *list) {
        if (!platform::isUuidFileName(member.key)) {
            platform::console::print(QStringLiteral("Skipping image with an invalid file name: ") + member.key);
            continue;
        }
        if (std::shared_ptr<ImageSet> imageSet = readImageSet(member.key, member.value, imagesDirectory))
            manager->addImageSet(imageSet);
    }
    return manager;
}
