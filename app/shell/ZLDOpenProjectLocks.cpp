#include "app/shell/ZLDOpenProjectLocks.h"

#include "platform/foundation/PrivateFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>

#include <unistd.h>

namespace {

// One name for a package however it was reached (a trailing slash, a link to its folder).
QString lockedPathOf(const QString& package)
{
    const QFileInfo info(package);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// Held as long as its instance runs, however long that is: only an ended instance's lock is
// taken over.
std::unique_ptr<QLockFile> lockFileFor(const QString& path)
{
    auto lock = std::make_unique<QLockFile>(ZLDOpenProjectLocks::lockPathFor(path));
    lock->setStaleLockTime(0);
    return lock;
}

// "Zaltro-Open" in the user's runtime folder, which is the user's own, shared by all their
// instances and emptied at logout; without one, the user's own "Zaltro-Open-<user id>" in the
// temporary folder, used only while nobody else may enter it.
QString temporaryLockFolderName()
{
    return QStringLiteral("Zaltro-Open-%1").arg(::geteuid());
}

QString lockFolder()
{
    const QString runtime = platform::userRuntimeFolder();
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(QStringLiteral("Zaltro-Open"));
    return platform::processPrivateFolder(QDir::tempPath(), temporaryLockFolderName(), QStringLiteral("the locks of open projects"));
}

} // namespace

ZLDOpenProjectLocks::ZLDOpenProjectLocks() = default;
ZLDOpenProjectLocks::~ZLDOpenProjectLocks() = default;

QString ZLDOpenProjectLocks::lockPathFor(const QString& package)
{
    const QString folder = lockFolder();
    if (folder.isEmpty())
        return QString();
    const QByteArray digest = QCryptographicHash::hash(lockedPathOf(package).toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".lock"));
}

void ZLDOpenProjectLocks::removeFoldersOfEndedInstances()
{
    platform::removeFreshFoldersOfEndedProcesses(QDir::tempPath(), temporaryLockFolderName());
}

bool ZLDOpenProjectLocks::hold(const QString& package)
{
    const QString path = lockedPathOf(package);
    if (m_held.count(path) != 0)
        return true;
    const QString lockPath = lockPathFor(path);
    if (lockPath.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    std::unique_ptr<QLockFile> lock = lockFileFor(path);
    if (!lock->tryLock(0))
        return false;
    m_held.emplace(path, std::move(lock));
    return true;
}

void ZLDOpenProjectLocks::holdOnly(const QStringList& packages)
{
    QStringList paths;
    for (const QString& package : packages)
        paths.append(lockedPathOf(package));
    for (auto it = m_held.begin(); it != m_held.end();)
        it = paths.contains(it->first) ? std::next(it) : m_held.erase(it);
    for (const QString& path : paths)
        hold(path);
}

bool ZLDOpenProjectLocks::isHeldElsewhere(const QString& package) const
{
    const QString path = lockedPathOf(package);
    const QString lockPath = lockPathFor(path);
    if (m_held.count(path) != 0 || lockPath.isEmpty() || !QFileInfo::exists(lockPath))
        return false;
    // Taking the lock is the one way to tell a live holder from an ended one; it is let go at once.
    std::unique_ptr<QLockFile> probe = lockFileFor(path);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    return probe->error() == QLockFile::LockFailedError;
}
