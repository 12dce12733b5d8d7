#include "app/shell/ZLDOpenProjectLocks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <map>
#include <memory>

namespace {

// The packages this instance holds, by the path their lock stands for.
std::map<QString, std::unique_ptr<QLockFile>>& heldLocks()
{
    static std::map<QString, std::unique_ptr<QLockFile>> held;
    return held;
}

// One name for a package however it was reached (a trailing slash, a link to its folder).
QString lockedPathOf(const QString& package)
{
    const QFileInfo info(package);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

} // namespace

QString ZLDOpenProjectLocks::lockPathFor(const QString& package)
{
    const QByteArray digest = QCryptographicHash::hash(lockedPathOf(package).toUtf8(), QCryptographicHash::Sha1).toHex();
    // The runtime folder is the user's own, shared by all their instances, and emptied at logout.
    const QString folder =
        QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation)).filePath(QStringLiteral("Zaltro-Open"));
    return QDir(folder).filePath(QString::fromLatin1(digest) + QStringLiteral(".lock"));
}

bool ZLDOpenProjectLocks::hold(const QString& package)
{
    const QString path = lockedPathOf(package);
    auto& held = heldLocks();
    if (held.count(path) != 0)
        return true;
    const QString lockPath = lockPathFor(path);
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    auto lock = std::make_unique<QLockFile>(lockPath);
    // Held as long as its instance runs, however long that is: only an ended instance's lock
    // is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    held.emplace(path, std::move(lock));
    return true;
}

void ZLDOpenProjectLocks::holdOnly(const QStringList& packages)
{
    QStringList paths;
    for (const QString& package : packages)
        paths.append(lockedPathOf(package));
    auto& held = heldLocks();
    for (auto it = held.begin(); it != held.end();)
        it = paths.contains(it->first) ? std::next(it) : held.erase(it);
    for (const QString& path : paths)
        hold(path);
}
