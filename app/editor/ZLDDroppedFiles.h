#pragma once
// Dragged data as the canvas and the layer outline read and write it: the files it names and
// the elements it carries in the element pasteboard form, one element per type: the element
// type itself for the first, the element type with "-1", "-2", ... for the ones after it.
#include <QStringList>
#include <memory>
#include <vector>

class QMimeData;
class ZLDEditorWindow;
class ZLElement;

namespace ZLDDroppedFiles {

// The local files the data names, in its order; empty when it names none.
QStringList localFiles(const QMimeData& data);
// True when at least one of the files is a regular file holding an image the application can read.
bool anyReadableImage(const QStringList& files);

// The elements the data carries, in order, each a new unattached tree; entries that do not read
// back whole are left out, and reading stops at the first position without an entry.
std::vector<std::shared_ptr<ZLElement>> droppedElements(const QMimeData& data);
// True when the data carries at least one element that reads back whole.
bool carriesElements(const QMimeData& data);
// Drag data carrying `elements`.
std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements);
// Pastes the elements the data carries through the window controller (as its paste command
// does, next to the first selected element); the drag pasteboard keeps what it held. False,
// with nothing changed, when the data carries no element.
bool pasteDroppedElements(ZLDEditorWindow& wc, const QMimeData& data);

} // namespace ZLDDroppedFiles
