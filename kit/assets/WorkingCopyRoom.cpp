#include "kit/assets/WorkingCopyRoom.h"

#include "platform/foundation/FileWrapper.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

std::optional<qint64> WorkingCopyRoom::roomIn(const QString& folder)
{
    struct statvfs disk {};
    // A disk that counts no blocks (some network and FUSE mounts) tells nothing of its room.
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_blocks == 0)
        return std::nullopt;
    qint64 room = qint64(std::min<unsigned long long>(
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize, static_cast<unsigned long long>(std::numeric_limits<qint64>::max())));
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        room = std::min(room, qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max()))));
    return room;
}

qint64 WorkingCopyRoom::bytesACopyWrites(const platform::FileWrapper& file)
{
    const qint64 size = std::max<qint64>(file.regularFileSize(), 0);
    struct stat info {};
    std::shared_ptr<const void> keeper;
    const int held = file.heldDescriptor(&keeper);
    const std::optional<QString> path = held >= 0 ? std::nullopt : file.sourcePath();
    const bool known = held >= 0 ? ::fstat(held, &info) == 0 : path && ::lstat(QFile::encodeName(*path).constData(), &info) == 0;
    if (!known || !S_ISREG(info.st_mode))
        return size;
    return std::min(size, qint64(info.st_blocks) * 512);
}

std::optional<qint64> WorkingCopyRoom::shortage(const QString& folder, qint64 bytes)
{
    const std::optional<qint64> room = roomIn(folder);
    if (!room || bytes <= *room)
        return std::nullopt;
    return room;
}

QString WorkingCopyRoom::needText(qint64 bytesNeeded, const QString& folder, qint64 bytesFree)
{
    return QStringLiteral("it needs %1 in %2, which has room for %3").arg(sizeText(bytesNeeded), folder, sizeText(bytesFree));
}

QString WorkingCopyRoom::sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
