#include "platform/foundation/UserDefaultsFiles.h"

#include "platform/foundation/Console.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <sys/stat.h>

namespace {

// A lock file holds a process id, a host and an application name: a few dozen bytes.
constexpr off_t kLargestLockFile = 64 * 1024;

QString kindOfMode(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    if (S_ISLNK(mode))
        return QStringLiteral("a symbolic link");
    return QStringLiteral("a special file");
}

} // namespace

namespace platform::userdefaultsfiles {

QString unreadableSettingsFileKind(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    if (::lstat(native.constData(), &entry) != 0 || S_ISREG(entry.st_mode))
        return QString();
    if (!S_ISLNK(entry.st_mode))
        return kindOfMode(entry.st_mode);
    // stat() follows the link without opening what it leads to. A link that leads nowhere (or
    // in a loop) makes an open fail at once, which QSettings reports as it does.
    struct stat target {};
    if (::stat(native.constData(), &target) != 0 || S_ISREG(target.st_mode))
        return QString();
    return QStringLiteral("a symbolic link to ") + kindOfMode(target.st_mode);
}

QString unusableLockFileKind(const QString& path)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QString();
    if (!S_ISREG(entry.st_mode))
        return kindOfMode(entry.st_mode);
    if (entry.st_size > kLargestLockFile)
        return QStringLiteral("a file of %1 bytes").arg(qint64(entry.st_size));
    return QString();
}

void printOnce(const QString& line)
{
    static QMutex mutex;
    static QSet<QString> printed;
    {
        const QMutexLocker lock(&mutex);
        if (printed.contains(line))
            return;
        printed.insert(line);
    }
    console::print(line);
}

} // namespace platform::userdefaultsfiles
