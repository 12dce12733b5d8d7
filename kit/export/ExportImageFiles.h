#pragma once
// The image files that exports write beside their output: one file per image set, named by the
// set's name, scale suffix and extension, holding its bitmap as PNG or JPEG by the set's format.
#include <QByteArray>
#include <QString>
#include <optional>

class ImageSet;

namespace ExportImageFiles {

// The set's file name; throws platform::InvalidFileNameError when the name cannot be a file name.
QString fileName(const ImageSet& imageSet);
// The encoded bitmap; none when it cannot be encoded.
std::optional<QByteArray> encodedImage(const ImageSet& imageSet);
// Writes `data` to `path` (not atomically); throws std::runtime_error with the reason on failure.
void writeFile(const QString& path, const QByteArray& data);

} // namespace ExportImageFiles
