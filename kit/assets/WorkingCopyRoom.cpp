/*
 * Weighs a planned copy against two limits, the process's own cap on file size and then the free
 * space of the target disk, and words the outcome for messages. A limit the system does not report
 * raises no objection. Nothing is reserved or remembered between calls, so an answer describes the
 * disk at that moment, and room promised to other copies has to be passed in.
 */
#include "kit/assets/WorkingCopyRoom.h"

#include "platform/foundation/FileWrapper.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

constexpr qint64 kMostBytes = std::numeric_limits<qint64>::max();

// What the disk of `folder` has free for the user; none when it does not tell (some network and
// FUSE mounts count no blocks).
std::optional<qint64> freeBytesIn(const QString& folder)
{
    struct statvfs disk {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0 || disk.f_blocks == 0)
        return std::nullopt;
    // f_bavail counts units of f_frsize, so 1,000 blocks of 4,096 bytes are 4,096,000 bytes. The
    // cast widens before multiplying, and the cap keeps the signed result from turning negative.
    const unsigned long long bytes = static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize;
    return qint64(std::min<unsigned long long>(bytes, kMostBytes));
}

// The largest file this process may write; none without a limit.
std::optional<qint64> fileSizeLimit()
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::nullopt;
    return qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(kMostBytes)));
}

} // namespace

std::optional<WorkingCopyRoom::Shortage> WorkingCopyRoom::shortage(const QString& folder, qint64 bytesWritten, qint64 fileSize,
                                                                   qint64 bytesTaken)
{
    // The whole size counts here, not the bytes written, since the holes of a sparse file still
    // move its end past the limit.
    if (const std::optional<qint64> limit = fileSizeLimit(); limit && fileSize > *limit)
        return Shortage{fileSize, *limit};
    const std::optional<qint64> free = freeBytesIn(folder);
    if (!free)
        return std::nullopt;
    // With 10 MB free and 4 MB taken, a copy of 7 MB yields a shortage of 7 against 6. When others
    // take more than there is, the room is zero, not negative.
    const qint64 left = std::max<qint64>(*free - bytesTaken, 0);
    if (bytesWritten <= left)
        return std::nullopt;
    return Shortage{bytesWritten, left};
}

qint64 WorkingCopyRoom::bytesACopyWrites(const platform::FileWrapper& file)
{
    const qint64 size = std::max<qint64>(file.regularFileSize(), 0);
    struct stat info {};
    std::shared_ptr<const void> keeper;
    const int held = file.heldDescriptor(&keeper);
    // A held descriptor goes before the path, which may by now lead to another file. lstat does
    // not follow a link, so a link fails the regular file test and the plain size is used.
    const std::optional<QString> path = held >= 0 ? std::nullopt : file.sourcePath();
    const bool known = held >= 0 ? ::fstat(held, &info) == 0 : path && ::lstat(QFile::encodeName(*path).constData(), &info) == 0;
    if (!known || !S_ISREG(info.st_mode))
        return size;
    // st_blocks counts 512-byte units. A file of 1,000,000 bytes with 8 blocks writes 4,096, while
    // one of 100 bytes with 8 blocks stays at 100.
    return std::min(size, qint64(info.st_blocks) * 512);
}

QString WorkingCopyRoom::needText(qint64 bytesNeeded, const QString& folder, qint64 bytesFree)
{
    const auto [needed, free] = distinctSizeTexts(bytesNeeded, bytesFree);
    return QStringLiteral("it needs %1 in %2, which has room for %3").arg(needed, folder, free);
}

std::pair<QString, QString> WorkingCopyRoom::distinctSizeTexts(qint64 first, qint64 second)
{
    const QLocale locale = QLocale::c();
    // Twelve decimals tell apart any two sizes up to the terabytes.
    for (int decimals = 1; decimals <= 12; ++decimals) {
        const QString firstText = locale.formattedDataSize(first, decimals, QLocale::DataSizeSIFormat);
        const QString secondText = locale.formattedDataSize(second, decimals, QLocale::DataSizeSIFormat);
        // Equal sizes leave in the first round. 1,540,000 and 1,510,000 both read 1.5 MB there and
        // part in the second, as 1.54 MB and 1.51 MB.
        if (first == second || firstText != secondText)
            return {firstText, secondText};
    }
    return {QStringLiteral("%1 bytes").arg(first), QStringLiteral("%1 bytes").arg(second)};
}

QString WorkingCopyRoom::sizeText(qint64 bytes)
{
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}
