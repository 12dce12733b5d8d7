#include "app/editor/ZLDDroppedFiles.h"

#include "app/editor/ZLDEditorWindow.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Pasteboard.h"

#include <QFileInfo>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace ZLDDroppedFiles {

namespace {

QString entryType(int position)
{
    const QString& type = ZLElementPasteboard::elementType();
    return position == 0 ? type : type + QLatin1Char('-') + QString::number(position);
}

QString imageRecordType(int position)
{
    return ZLElementPasteboard::imageType() + QLatin1Char('-') + QString::number(position);
}

QString imageBitmapType(int position)
{
    return ZLElementPasteboard::imageBitmapType() + QLatin1Char('-') + QString::number(position);
}

// Element drag data with the images the elements show: their records are taken at the drag's
// start, each bitmap is encoded the first time a drop asks for it.
class ElementDragData : public QMimeData {
public:
    explicit ElementDragData(std::vector<ZLElementPasteboard::CarriedImage> images)
        : m_images(std::move(images))
        , m_bitmaps(m_images.size())
    {
    }

    QStringList formats() const override
    {
        QStringList listed = QMimeData::formats();
        for (int position = 0; position < int(m_images.size()); ++position)
            listed << imageRecordType(position) << imageBitmapType(position);
        return listed;
    }

protected:
    QVariant retrieveData(const QString& format, QMetaType type) const override
    {
        for (int position = 0; position < int(m_images.size()); ++position) {
            if (format == imageRecordType(position))
                return m_images[std::size_t(position)].recordText();
            if (format == imageBitmapType(position)) {
                std::optional<QByteArray>& bitmap = m_bitmaps[std::size_t(position)];
                if (!bitmap)
                    bitmap = m_images[std::size_t(position)].encodedBitmap();
                return *bitmap;
            }
        }
        return QMimeData::retrieveData(format, type);
    }

private:
    std::vector<ZLElementPasteboard::CarriedImage> m_images;
    mutable std::vector<std::optional<QByteArray>> m_bitmaps;
};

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

namespace {

// Reads the element entries in order within the bounds of one drop: answers false, with what was
// read so far, when the entries are more than a drop may hold or larger together. Each entry is
// fetched once (from another program, fetching is the costly part).
bool readElementEntries(const QMimeData& data, std::vector<std::shared_ptr<ZLElement>>& elements)
{
    const QStringList listed = data.formats();
    const QSet<QString> formats(listed.begin(), listed.end());
    int count = 0;
    while (formats.contains(entryType(count))) {
        if (++count > ZLElementPasteboard::maximumElementCount)
            return false;
    }
    qsizetype total = 0;
    for (int position = 0; position < count; ++position) {
        const QByteArray entry = data.data(entryType(position));
        total += entry.size();
        if (total > maximumDropSize)
            return false;
        if (std::shared_ptr<ZLElement> element = ZLElementPasteboard::elementFromPasteboardPropertyList(entry))
            elements.push_back(std::move(element));
    }
    return true;
}

} // namespace

std::vector<std::shared_ptr<ZLElement>> droppedElements(const QMimeData& data)
{
    std::vector<std::shared_ptr<ZLElement>> elements;
    if (!readElementEntries(data, elements))
        return {};
    return elements;
}

bool carriesElements(const QMimeData& data)
{
    return !droppedElements(data).empty();
}

DragContents readDragContents(const QMimeData& data)
{
    DragContents contents;
    contents.files = localFiles(data);
    contents.anyReadableImage = anyReadableImage(contents.files);
    if (!readElementEntries(data, contents.elements)) {
        contents.elements.clear();
        contents.tooLarge = true;
    }
    if (!contents.elements.empty())
        contents.images = droppedImages(data);
    return contents;
}

const DragContents& DragReading::contentsOf(const QMimeData& data)
{
    if (!m_contents || m_data != &data) {
        m_contents = readDragContents(data);
        m_data = &data;
    }
    return *m_contents;
}

void tellDropTooLarge(QWidget* view)
{
    // After the drop: a question inside the drop would hold the dragging program up.
    QTimer::singleShot(0, view, [] {
        platform::Alert alert;
        alert.messageText = QStringLiteral("The dragged elements are too large to drop.");
        alert.informativeText = QStringLiteral("One drop takes at most %1 elements and %2 MB of element data. Nothing was added.")
                                    .arg(ZLElementPasteboard::maximumElementCount)
                                    .arg(maximumDropSize / (1024 * 1024));
        alert.buttons = {QStringLiteral("OK")};
        platform::alerts::runModal(alert);
    });
}

std::vector<ZLElementPasteboard::ImageEntry> droppedImages(const QMimeData& data)
{
    const QStringList listed = data.formats();
    const QSet<QString> formats(listed.begin(), listed.end());
    std::vector<ZLElementPasteboard::ImageEntry> images;
    // The records are read within the bounds of one drop's element data; the bitmaps only when taken.
    qsizetype total = 0;
    for (int position = 0; position < ZLElementPasteboard::maximumElementCount && formats.contains(imageRecordType(position)); ++position) {
        QByteArray record = data.data(imageRecordType(position));
        total += record.size();
        if (total > maximumDropSize)
            break;
        images.push_back({std::move(record), [data = QPointer<const QMimeData>(&data), type = imageBitmapType(position)] {
                              return data ? data->data(type) : QByteArray();
                          }});
    }
    return images;
}

std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements)
{
    auto data = std::make_unique<ElementDragData>(ZLElementPasteboard::imagesShownBy(elements));
    int position = 0;
    for (const std::shared_ptr<ZLElement>& element : elements) {
        if (element)
            data->setData(entryType(position++), ZLElementPasteboard::pasteboardPropertyList(*element));
    }
    return data;
}

bool pasteDroppedElements(ZLDEditorWindow& wc, const QMimeData& data)
{
    return pasteElements(wc, droppedElements(data), droppedImages(data));
}

bool pasteElements(ZLDEditorWindow& wc, const std::vector<std::shared_ptr<ZLElement>>& elements,
                   const std::vector<ZLElementPasteboard::ImageEntry>& images)
{
    if (elements.empty())
        return false;
    // The images come first, under their own identifiers: the paste then finds them.
    const std::shared_ptr<ZLDocument> document = wc.document();
    if (const auto project = document ? document->project() : nullptr; project && project->imageSetManager())
        ZLElementPasteboard::addImagesShownBy(elements, images, *project->imageSetManager());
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
