#pragma once
// The room an export has on its disks, and what it takes there. An export assembles its output in
// its own temporary folder and is then copied into the folder chosen for it, so that folder needs
// the whole output again (beside the first when both lie on one disk). What an output will take is
// not guessed from the project before it begins (frames take what they show, from a few bytes for
// a flat one to more than their pixels for grain): it is told from what the export has written so
// far (ExportRoomWatch). Every call here asks the file system, so none is made on the main thread.
#include <QString>
#include <cstdint>
#include <optional>

class ExportRoom {
public:
    ExportRoom() = delete;

    // What a disk tells of itself: the room there for the user (none when the disk does not tell,
    // as some network and FUSE mounts do not) and its identity (none when it cannot be read).
    struct Disk {
        std::optional<qint64> freeBytes;
        std::optional<uint64_t> device;
    };
    // The disk of `folder`, or of the nearest folder above it that exists (a destination that is
    // made on delivery).
    static Disk diskOf(const QString& folder);

    // What the files under `path` (a file, or a folder and everything in it) take on their disk,
    // the largest of them, and what they hold (less than they take: files take whole blocks).
    // Links are not followed.
    struct Taken {
        qint64 bytes = 0;
        qint64 largestFile = 0;
        qint64 contentBytes = 0;
    };
    static Taken takenBy(const QString& path);

    // "There is no room for the export: NEED. Make room there and export again."
    static QString noRoomText(const QString& need);
};
