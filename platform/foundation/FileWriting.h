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

// Whether `systemError` (an errno value) tells that a write found no room: a full disk, a full
// quota, or a file past the process's size limit.
bool isLackOfRoom(int systemError);
// `reason`, followed by the folder of `path` when `systemError` tells of a lack of room, so that
// the user learns where room is missing: "No space left on device (in /tmp/zaltro-export-1-x)".
QString withFolderOfLackOfRoom(const QString& reason, int systemError, const QString& path);

} // namespace platform
