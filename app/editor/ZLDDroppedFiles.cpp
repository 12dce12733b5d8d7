#include "app/editor/ZLDDroppedFiles.h"

#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace ZLDDroppedFiles {

QStringList localFiles(const QMimeData& data)
{
    QStringList files;
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

bool anyReadableImage(const QStringList& files)
{
    return std::any_of(files.begin(), files.end(), [](const QString& file) { return QImageReader(file).canRead(); });
}

} // namespace ZLDDroppedFiles
