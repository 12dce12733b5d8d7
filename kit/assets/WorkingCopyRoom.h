#pragma once
// Whether a working copy fits where it is to go: the bytes its copy writes against the room the
// folder's disk has for this process, so that a copy that cannot fit is refused before it fills
// the disk, and a copy that failed is told as lack of room when that is why.
#include <QString>
#include <optional>

namespace platform {
class FileWrapper;
}

class WorkingCopyRoom {
public:
    WorkingCopyRoom() = delete;

    // The bytes this process may still write into one file in `folder`: what its disk has free
    // for the user, and at most the process's file size limit. None when the disk does not tell.
    static std::optional<qint64> roomIn(const QString& folder);
    // The bytes a copy of the package file writes: its data (the holes of a sparse file are not
    // copied), at most its size.
    static qint64 bytesACopyWrites(const platform::FileWrapper& file);
    // The room `folder` lacks for a copy of `bytes` bytes: the room there; none when it fits or
    // when the room cannot be told.
    static std::optional<qint64> shortage(const QString& folder, qint64 bytes);
    // "it needs 19.3 MB in /tmp, which has room for 8.4 MB".
    static QString needText(qint64 bytesNeeded, const QString& folder, qint64 bytesFree);
    // "19.3 MB".
    static QString sizeText(qint64 bytes);
};
