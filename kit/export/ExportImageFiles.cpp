#include "kit/export/ExportImageFiles.h"

#include "kit/assets/ImageSet.h"
#include "kit/utilities/ZLImageUtilities.h"
#include "platform/foundation/FileNames.h"

#include <QFile>
#include <stdexcept>

namespace ExportImageFiles {

QString fileName(const ImageSet& imageSet)
{
    platform::requireValidFileNameComponent(imageSet.name());
    const QString name = imageSet.filenameIncludingScaleAndExtension();
    platform::requireValidFileNameComponent(name);
    return name;
}

std::optional<QByteArray> encodedImage(const ImageSet& imageSet)
{
    return imageSet.format() == ImageSet::Format::jpeg ? ZLImageUtilities::jpegRepresentation(imageSet.cgImage())
                                                       : ZLImageUtilities::pngRepresentation(imageSet.cgImage());
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        throw std::runtime_error(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()).toStdString());
}

} // namespace ExportImageFiles
