#include "platform/foundation/UserDefaultsFiles.h"

#include "platform/foundation/Console.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A lock file holds a process id, a host and an application name: a few dozen bytes.
constexpr off_t kLargestLockFile = 64 * 1024;
// QLockFile waits on a lock whose first line names no process until the lock is older (or newer)
// than its stale time, 30 s, and then replaces it at once.
constexpr qint64 kQLockFileStaleSeconds = 30;
// QLockFile makes its lock file and then writes it: one this young and still empty is being
// written by its taker.
constexpr qint64 kBeingWrittenSeconds = 2;
// Enough for the first line, a process id.
constexpr int kLockFileStartBytes = 64;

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

QString notALockFile(const QString& kind)
{
    return QStringLiteral("is %1, not a lock file").arg(kind);
}

// Whether a lock file's first line is a process id, as QLockFile reads it.
bool namesAProcess(const QByteArray& start)
{
    const qsizetype end = start.indexOf('\n');
    if (end < 0)
        return false;
    QByteArray line = start.left(end);
    if (line.endsWith('\r'))
        line.chop(1);
    bool isNumber = false;
    return line.toLongLong(&isNumber) > 0 && isNumber;
}

// Why the small regular file of this user at `native`, judged as `entry`, could keep QLockFile
// waiting on it: a lock whose first line names no process, not about to be replaced nor being
// written. It is opened only to read its first bytes, never following a link nor blocking.
QString damagedLockReason(const QByteArray& native, const struct stat& entry)
{
    const qint64 age = qint64(std::time(nullptr)) - qint64(entry.st_mtim.tv_sec);
    if (std::llabs(age) > kQLockFileStaleSeconds)
        return QString();
    if (entry.st_size == 0 && age >= 0 && age < kBeingWrittenSeconds)
        return QString();
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? QString() : QStringLiteral("cannot be read and written by this user");
    QByteArray start(kLockFileStartBytes, Qt::Uninitialized);
    struct stat opened {};
    ssize_t read = -1;
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode)) {
        while ((read = ::read(fd, start.data(), size_t(start.size()))) < 0 && errno == EINTR) {
        }
    }
    ::close(fd);
    start.truncate(qMax<ssize_t>(read, 0));
    return namesAProcess(start) ? QString() : QStringLiteral("is damaged (its first line is no process id)");
}

// Why the lock file at `path` cannot be taken (see unusableLock); `present` tells whether
// anything is there.
QString judgeLockFile(const QString& path, bool* present)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat entry {};
    *present = ::lstat(native.constData(), &entry) == 0;
    if (!*present)
        return QString();
    if (!S_ISREG(entry.st_mode))
        return notALockFile(kindOfMode(entry.st_mode));
    if (entry.st_size > kLargestLockFile)
        return notALockFile(QStringLiteral("a file of %1 bytes").arg(qint64(entry.st_size)));
    // QLockFile reads a lock to tell whether its taker still runs, and opens it for writing and
    // unlinks it to replace it: one it can do neither with is waited on for good.
    if (entry.st_uid != ::geteuid())
        return QStringLiteral("belongs to another user (uid %1)").arg(entry.st_uid);
    if (::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK, AT_EACCESS) != 0)
        return QStringLiteral("cannot be read and written by this user");
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return QStringLiteral("cannot be replaced by this user: its folder is not writable");
    return damagedLockReason(native, entry);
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

QString unusableLock(const QString& path)
{
    bool present = false;
    if (const QString reason = judgeLockFile(path, &present); !reason.isEmpty())
        return QStringLiteral("\"%1\" %2").arg(path, reason);
    // Only a lock that is there can be found left over, and only then is the ".rmlock" taken.
    if (!present)
        return QString();
    const QString remover = path + QStringLiteral(".rmlock");
    if (const QString reason = judgeLockFile(remover, &present); !reason.isEmpty())
        return QStringLiteral("\"%1\" %2").arg(remover, reason);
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
