#include "app/editor/ZLDDroppedFiles.h"

#include "app/editor/ZLDEditorWindow.h"
#include "app/ui/support/ZLElementPasteboard.h"
#include "kit/model/ZLElement.h"
#include "platform/foundation/Pasteboard.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

namespace ZLDDroppedFiles {

namespace {

QString entryType(int position)
{
    const QString& type = ZLElementPasteboard::elementType();
    return position == 0 ? type : type + QLatin1Char('-') + QString::number(position);
}

} // namespace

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
    // Regular files only: a reader would wait on a pipe for a writer, while the drag hovers.
    return std::any_of(files.begin(), files.end(),
                       [](const QString& file) { return QFileInfo(file).isFile() && QImageReader(file).canRead(); });
}

std::vector<std::shared_ptr<ZLElement>> droppedElements(const QMimeData& data)
{
    std::vector<std::shared_ptr<ZLElement>> elements;
    for (int position = 0; position < ZLElementPasteboard::maximumElementCount; ++position) {
        const QString type = entryType(position);
        if (!data.hasFormat(type))
            break;
        if (std::shared_ptr<ZLElement> element = ZLElementPasteboard::elementFromPasteboardPropertyList(data.data(type)))
            elements.push_back(std::move(element));
    }
    return elements;
}

bool carriesElements(const QMimeData& data)
{
    for (int position = 0; position < ZLElementPasteboard::maximumElementCount; ++position) {
        const QString type = entryType(position);
        if (!data.hasFormat(type))
            return false;
        if (ZLElementPasteboard::elementFromPasteboardPropertyList(data.data(type)))
            return true;
    }
    return false;
}

std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    auto data = std::make_unique<QMimeData>();
    int position = 0;
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (element)
            data->setData(entryType(position++), ZLElementPasteboard::pasteboardPropertyList(*element));
    }
    return data;
}

bool pasteDroppedElements(ZLDEditorWindow& wc, const QMimeData& data)
{
    const std::vector<std::shared_ptr<ZLElement>> elements = droppedElements(data);
    if (elements.empty())
        return false;
    // The window's paste command reads the drag pasteboard: it holds the dropped elements while
    // the command runs, then what it held before (the user's last copy) again.
    platform::Pasteboard& pasteboard = platform::Pasteboard::drag();
    const std::vector<platform::Pasteboard::Item> kept = pasteboard.items();
    ZLElementPasteboard::writeElements(pasteboard, elements);
    wc.paste();
    pasteboard.clearContents();
    pasteboard.writeItems(kept);
    return true;
}

} // namespace ZLDDroppedFiles
