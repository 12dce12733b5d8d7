/*
 * Names, encodes and writes the image file of one image set, as separate steps that the caller
 * joins.
 */
#include "kit/export/ExportImageFiles.h"

#include "kit/assets/ImageSet.h"
#include "kit/utilities/ZLImageUtilities.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWriting.h"

#include <stdexcept>

namespace ExportImageFiles {

QString fileName(const ImageSet& imageSet)
{
    // The bare name is checked too, because a suffix could make an unacceptable name acceptable.
    platform::requireValidFileNameComponent(imageSet.name());
    const QString name = imageSet.filenameIncludingScaleAndExtension();
    platform::requireValidFileNameComponent(name);
    return name;
}

std::optional<QByteArray> encodedImage(const ImageSet& imageSet)
{
    // Any format other than jpeg is encoded as PNG.
    return imageSet.format() == ImageSet::Format::jpeg ? ZLImageUtilities::jpegRepresentation(imageSet.cgImage())
                                                       : ZLImageUtilities::pngRepresentation(imageSet.cgImage());
}

void writeFile(const QString& path, const QByteArray& data)
{
    // An empty reason means success.
    if (const QString reason = platform::writeWholeFile(path, data); !reason.isEmpty())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, reason).toStdString());
}

} // namespace ExportImageFiles
