#pragma once
// Dragged data as the canvas and the layer outline read and write it: the files it names and
// the elements it carries in the element pasteboard form, one element per type: the element
// type itself for the first, the element type with "-1", "-2", ... for the ones after it; the
// images they show likewise under the image types of the element pasteboard form, "-0", "-1", ...
#include "app/ui/support/ZLElementPasteboard.h"

#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class QMimeData;
class QWidget;
class ZLDEditorWindow;
class ZLElement;

namespace ZLDDroppedFiles {

// Element data of one drop, all entries together, is read up to this size; more is refused.
constexpr qsizetype maximumDropSize = 64 * 1024 * 1024;

// What one drag carries, read once: its files, whether one is a readable image, its elements,
// or that it carries more elements than one drop may (their count or their total size).
struct DragContents {
    QStringList files;
    bool anyReadableImage = false;
    std::vector<std::shared_ptr<ZLElement>> elements;
    // The images the elements show; each bitmap is fetched from the drag's data when asked, and
    // is empty once that data is gone.
    std::vector<ZLElementPasteboard::ImageEntry> images;
    bool tooLarge = false;

    bool isEmpty() const { return files.isEmpty() && elements.empty() && !tooLarge; }
};
DragContents readDragContents(const QMimeData& data);

// A view's reading of the drag over it: the data is read at the first question of a drag and
// answered from then on, until the drag leaves, drops or a new one enters, or other data is
// asked about. (The data object of a drag from another program can be the same for every drag.)
class DragReading {
public:
    const DragContents& contentsOf(const QMimeData& data);
    void endDrag() { m_contents.reset(); }

private:
    std::optional<DragContents> m_contents;
    const QMimeData* m_data = nullptr;   // compared only, never followed
};

// Tells, once the drop is over, that the dragged elements were too many or too large.
void tellDropTooLarge(QWidget* view);

// The local files the data names, in its order; empty when it names none.
QStringList localFiles(const QMimeData& data);
// True when at least one of the files is a regular file holding an image the application can read.
bool anyReadableImage(const QStringList& files);

// The elements the data carries, in order, each a new unattached tree; entries that do not read
// back whole are left out, and reading stops at the first position without an entry.
std::vector<std::shared_ptr<ZLElement>> droppedElements(const QMimeData& data);
// True when the data carries at least one element that reads back whole.
bool carriesElements(const QMimeData& data);
// Drag data carrying `elements` and the images they show; an image's bitmap is encoded only
// when a drop asks for it (a drop into the project dragged from never does).
std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements);
// The image entries the data carries, in order; reading stops at the first position without one,
// and before the records together would pass the bound of one drop.
std::vector<ZLElementPasteboard::ImageEntry> droppedImages(const QMimeData& data);
// Pastes the elements the data carries through the window controller (as its paste command
// does, next to the first selected element); the drag pasteboard keeps what it held. False,
// with nothing changed, when the data carries no element.
bool pasteDroppedElements(ZLDEditorWindow& wc, const QMimeData& data);
// The same for elements read already, with the images that came with them.
bool pasteElements(ZLDEditorWindow& wc, const std::vector<std::shared_ptr<ZLElement>>& elements,
                   const std::vector<ZLElementPasteboard::ImageEntry>& images = {});

} // namespace ZLDDroppedFiles
