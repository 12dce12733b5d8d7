#pragma once
// Writing a whole file in one step, with the system's reason when it fails.
#include <QByteArray>
#include <QString>

class QFileDevice;

namespace platform {

// Writes `data` to `path` through a temporary file renamed over it (an old file stays until the
// new one is complete). Answers an empty text on success, else the system's reason ("No space
// left on device", "Permission denied").
QString writeWholeFile(const QString& path, const QByteArray& data);
// The same for `text` in UTF-8, converted and written a piece of a few megabytes at a time; before
// each piece a cancelled job stops (platform::throwIfCancelled), leaving `path` as it was.
QString writeWholeTextFile(const QString& path, const QString& text);

// Why a call on `file` failed: the file's own error text, or the system's (`systemError`, the errno
// right after the call) where the file has none, as after a write the system took only in part.
// A lack of room names the file's folder too (see withFolderOfLackOfRoom).
QString fileFailureReason(const QFileDevice& file, int systemError);

} // namespace platform
