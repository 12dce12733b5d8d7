/*
 * Turns an image library into its package form and back. For a save, records() copies file names
 * and metadata out of the manager, so the JSON object can be built from that copy without touching
 * the manager again; encodedImage gives the bytes of one set's file. For a read, the list and
 * folder go to a new ImageSetManager.
 */
#include "kit/document/ZLProjectPackageImages.h"

#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>

platform::JsonObject ZLProjectPackageImages::metadataByFilename(const ImageSetManager& manager)
{
    return manager.metadataByFilenameJson();
}

ZLProjectPackageImages::Records ZLProjectPackageImages::records(const ImageSetManager& manager)
{
    Records records;
    const std::vector<std::shared_ptr<ImageSet>> imageSets = manager.allImageSets();
    records.byFilename.reserve(imageSets.size());
    for (const std::shared_ptr<ImageSet>& imageSet : imageSets)
        records.byFilename.emplace_back(imageSet->identifierFilenameIncludingExtension(), imageSet->metadata());
    records.leftOut = manager.recordsLeftOut();
    return records;
}

// Taken by value, so the sort reorders this function's own copy and a caller may move its records
// in.
platform::JsonObject ZLProjectPackageImages::metadataByFilename(Records records)
{
    // In file name order, as the library writes them; the records left out after them.
    std::sort(records.byFilename.begin(), records.byFilename.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    platform::JsonObject object;
    object.reserve(qsizetype(records.byFilename.size() + records.leftOut.size()));
    for (const auto& [fileName, record] : records.byFilename)
        object.insert(fileName, record.toJson());
    for (const auto& [fileName, record] : records.leftOut) {
        // A live set's record wins over a left-out one of the same file name.
        if (!object.contains(fileName))
            object.insert(fileName, record);
    }
    return object;
}

QByteArray ZLProjectPackageImages::encodedImage(const ImageSet& imageSet)
{
    const QByteArray data = imageSet.dataRepresentation();
    // Empty bytes count as a failed encoding; throwing keeps a caller from storing an empty image
    // file.
    if (data.isEmpty())
        throw platform::ImageCodecError(QStringLiteral("Couldn't encode the image ") + imageSet.identifierFilenameIncludingExtension());
    return data;
}

std::shared_ptr<ImageSetManager> ZLProjectPackageImages::readLibrary(const std::shared_ptr<platform::FileWrapper>& imagesJson,
                                                                     const std::shared_ptr<platform::FileWrapper>& imagesDirectory,
                                                                     const QString& imagesFolderProblem)
{
    // The list decides: without it the folder is not looked at, even if it holds files.
    if (!imagesJson)
        return std::make_shared<ImageSetManager>();
    return std::make_shared<ImageSetManager>(imagesJson, imagesDirectory, ZaltroBundle::mainBundle(), imagesFolderProblem);
}
