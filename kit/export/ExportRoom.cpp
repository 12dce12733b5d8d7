/*
 * Measures disks and files through POSIX calls. A disk is described by stat and statvfs on the
 * nearest existing folder, a tree by lstat on the path and on everything beneath it. Failed calls
 * raise no error: they leave a field of the disk unset or an item uncounted.
 */
#include "kit/export/ExportRoom.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The folder itself, or the nearest folder above it that exists.
QString existingFolderAtOrAbove(const QString& path)
{
    QFileInfo folder(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // With only "/a" existing, "/a/b/c" climbs to "/a"; the root check ends the loop.
    while (!folder.exists() && !folder.isRoot())
        folder = QFileInfo(folder.absolutePath());
    return folder.absoluteFilePath();
}

// What one item takes: its blocks (a sparse file takes less than its size).
qint64 bytesTakenBy(const struct stat& info)
{
    // st_blocks counts units of 512 bytes whatever the disk's own block size: 8 of them are 4096
    // bytes, even for a file of one byte.
    return qint64(info.st_blocks) * 512;
}

} // namespace

ExportRoom::Disk ExportRoom::diskOf(const QString& folder)
{
    const QByteArray path = QFile::encodeName(existingFolderAtOrAbove(folder));
    Disk disk;
    struct stat info {};
    if (::stat(path.constData(), &info) == 0)
        disk.device = uint64_t(info.st_dev);
    struct statvfs room {};
    // A total of zero blocks counts as a disk that does not tell, so freeBytes stays none instead
    // of claiming a full disk.
    if (::statvfs(path.constData(), &room) == 0 && room.f_blocks != 0) {
        // Widened before multiplying, so that a narrower block count cannot overflow.
        const unsigned long long bytes = static_cast<unsigned long long>(room.f_bavail) * room.f_frsize;
        disk.freeBytes = qint64(std::min<unsigned long long>(bytes, std::numeric_limits<qint64>::max()));
    }
    return disk;
}

ExportRoom::Taken ExportRoom::takenBy(const QString& path)
{
    Taken taken;
    const auto add = [&taken](const QString& item) {
        struct stat info {};
        if (::lstat(QFile::encodeName(item).constData(), &info) != 0)
            return;
        taken.bytes += bytesTakenBy(info);
        // Folders and links add their own blocks to the total, but only regular files count as
        // largest file or content.
        if (!S_ISREG(info.st_mode))
            return;
        taken.largestFile = std::max(taken.largestFile, bytesTakenBy(info));
        taken.contentBytes += qint64(info.st_size);
    };
    // The iterator lists only what lies beneath, so the path itself is added first; for a single
    // file this is the whole result.
    add(path);
    QDirIterator items(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (items.hasNext())
        add(items.next());
    return taken;
}

QString ExportRoom::noRoomText(const QString& need)
{
    return QStringLiteral("There is no room for the export: %1. Make room there and export again.").arg(need);
}
