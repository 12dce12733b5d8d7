#pragma once
// The files named by dragged data, as the canvas and the layer outline read them.
#include <QStringList>

class QMimeData;

namespace ZLDDroppedFiles {

// The local files the data names, in its order; empty when it names none.
QStringList localFiles(const QMimeData& data);
// True when at least one of the files is an image the application can read.
bool anyReadableImage(const QStringList& files);

} // namespace ZLDDroppedFiles
