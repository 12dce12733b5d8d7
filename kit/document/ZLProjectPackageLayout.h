#pragma once
// The entry names of a project package (format 22), shared by the package writer, the reader
// and the removals that edits make, and the error a failed package write throws.
#include <QString>
#include <stdexcept>

namespace ZLProjectPackageLayout {

inline const QString canvasFileName = QStringLiteral("canvas.json");
inline const QString quickLookDirectoryName = QStringLiteral("QuickLook");
inline const QString previewFileName = QStringLiteral("Preview.jpg");
inline const QString thumbnailFileName = QStringLiteral("Thumbnail.jpg");
inline const QString largeThumbnailFileName = QStringLiteral("Thumbnail@2x.jpg");
inline const QString metaFileName = QStringLiteral("meta.json");
inline const QString versionFileName = QStringLiteral("version");
// The element tree archive of formats 14 to 18, replaced by "canvas.json" when updated.
inline const QString legacyCanvasArchiveName = QStringLiteral("canvas");
inline const QString userFileName = QStringLiteral("user.json");
inline const QString animationsDirectoryName = QStringLiteral("animations");
inline const QString videosDirectoryName = QStringLiteral("videos");
inline const QString imagesDirectoryName = QStringLiteral("images");
inline const QString imagesFileName = QStringLiteral("images.json");

} // namespace ZLProjectPackageLayout

class ZLProjectPackageWriteError : public std::runtime_error {
public:
    explicit ZLProjectPackageWriteError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};
