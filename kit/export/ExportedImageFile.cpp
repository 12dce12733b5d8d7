/*
 * Turns an image set into a file name and encoded bytes, leaving the writing to the caller. The
 * name is checked first, so an unusable one throws before any encoding is done.
 */
#include "kit/export/ExportedImageFile.h"

#include "kit/assets/ImageSet.h"
#include "media/utilities/QFValueHelpers.h"
#include "platform/foundation/FileNames.h"

#include <stdexcept>

ExportedImageFile exportedImageFile(const ImageSet& imageSet)
{
    const QString fileName = imageSet.filenameIncludingScaleAndExtension();
    if (!platform::isValidFileNameComponent(fileName))
        throw std::runtime_error(QStringLiteral("The image \"%1\" has a name that cannot be a file name.").arg(fileName).toStdString());
    // A format other than jpeg is encoded as PNG; either encoder may give no data, which is
    // checked below.
    const auto data = imageSet.format() == ImageSet::Format::jpeg ? qf_jpegRepresentation(imageSet.cgImage())
                                                                  : qf_pngRepresentation(imageSet.cgImage());
    if (!data)
        throw std::runtime_error(QStringLiteral("The image \"%1\" could not be encoded.").arg(fileName).toStdString());
    return {fileName, *data};
}
