#include "app/editor/ZLDDroppedFiles.h"

#include "app/shell/ZLElementPasteboard.h"
#include "kit/model/ZLElement.h"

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

bool carriesElements(const QMimeData& data)
{
    const QString& type = ZLElementPasteboard::elementType();
    return data.hasFormat(type) && ZLElementPasteboard::elementFromPasteboardPropertyList(data.data(type)) != nullptr;
}

std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    auto data = std::make_unique<QMimeData>();
    if (!elements.empty() && elements.front())
        data->setData(ZLElementPasteboard::elementType(), ZLElementPasteboard::pasteboardPropertyList(*elements.front()));
    return data;
}

} // namespace ZLDDroppedFiles
