#pragma once
// Dragged data as the canvas and the layer outline read and write it: the files it names and
// the elements it carries in the element pasteboard form.
#include <QStringList>
#include <memory>
#include <vector>

class QMimeData;
class ZLElement;

namespace ZLDDroppedFiles {

// The local files the data names, in its order; empty when it names none.
QStringList localFiles(const QMimeData& data);
// True when at least one of the files is an image the application can read.
bool anyReadableImage(const QStringList& files);

// True when the data holds an element in the element pasteboard form that reads back whole.
bool carriesElements(const QMimeData& data);
// Drag data for `elements`: the front one in the element pasteboard form (the whole list goes
// to the drag pasteboard, which a drop pastes from).
std::unique_ptr<QMimeData> elementDragData(const std::vector<std::shared_ptr<ZLElement>>& elements);

} // namespace ZLDDroppedFiles
