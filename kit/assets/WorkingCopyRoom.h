#pragma once
// Whether a working copy fits where it is to go: the bytes its copy writes against the room the
// folder's disk has, and its size against the process's file size limit, so that a copy that
// cannot fit is refused before it fills the disk, and a copy that failed is told as lack of room
// when that is why.
#include <QString>
#include <optional>
#include <utility>

namespace platform {
class FileWrapper;
}

class WorkingCopyRoom {
public:
    WorkingCopyRoom() = delete;

    // What a copy lacks room for: the bytes it needs and the room there is for them.
    struct Shortage {
        qint64 bytesNeeded = 0;
        qint64 bytesFree = 0;
    };

    // Whether a copy of a file of `fileSize` bytes, of which it writes `bytesWritten` (less for
    // a sparse file), fits in `folder` beside `bytesTaken` bytes that other copies will take
    // there first: none when it does, or when the disk does not tell its room.
    static std::optional<Shortage> shortage(const QString& folder, qint64 bytesWritten, qint64 fileSize, qint64 bytesTaken = 0);
    // The bytes a copy of the package file writes: its data (the holes of a sparse file are not
    // copied), at most its size.
    static qint64 bytesACopyWrites(const platform::FileWrapper& file);
    // "it needs 19.3 MB in /tmp, which has room for 8.4 MB".
    static QString needText(qint64 bytesNeeded, const QString& folder, qint64 bytesFree);
    // "19.3 MB".
    static QString sizeText(qint64 bytes);
    // Two sizes written alike, one decimal as sizeText, with more where that would show two
    // different sizes as one ("3.2 MB" for 3,249,000 and 3,200,000 bytes: "3.249 MB" and "3.2 MB"
    // ... "3.200 MB"), and in bytes where no decimal of the unit tells them apart.
    static std::pair<QString, QString> distinctSizeTexts(qint64 first, qint64 second);
};
