#pragma once
// An image set as the exports write it: its file name (name, scale suffix, extension), checked
// as a path component, and its bitmap encoded in the set's own format.
#include <QByteArray>
#include <QString>

class ImageSet;

struct ExportedImageFile {
    QString fileName;
    QByteArray data;
};

// Throws std::runtime_error with the reason when the name cannot be a file name or the bitmap
// cannot be encoded.
ExportedImageFile exportedImageFile(const ImageSet& imageSet);
