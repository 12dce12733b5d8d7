#include "kit/document/ZLProjectPackageImages.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "platform/graphics/ImageCodecs.h"

platform::JsonObject ZLProjectPackageImages::metadataByFilename(const ImageSetManager& manager)
{
    return manager.metadataByFilenameJson();
}

QByteArray ZLProjectPackageImages::encodedImage(const ImageSet& imageSet)
{
    const QByteArray data = imageSet.dataRepresentation();
    if (data.isEmpty())
        throw platform::ImageCodecError(QStringLiteral("Couldn't encode the image ") + imageSet.identifierFilenameIncludingExtension());
    return data;
}

std::shared_ptr<ImageSetManager> ZLProjectPackageImages::readLibrary(const std::shared_ptr<platform::FileWrapper>& imagesJson,
                                                                     const std::shared_ptr<platform::FileWrapper>& imagesDirectory,
                                                                     const QString& imagesFolderProblem)
{
    if (!imagesJson)
        return std::make_shared<ImageSetManager>();
    return std::make_shared<ImageSetManager>(imagesJson, imagesDirectory, ZaltroBundle::mainBundle(), imagesFolderProblem);
}
