/*
 * Does chores on paths with Qt's file classes, most of them answering success as a bool. The
 * public functions rest on local helpers that test, remove, copy or list items, and the copying
 * helper calls itself for nested directories. Batch removals and copies go on past an item that
 * fails and answer false at the end, so false can mean that part of the work was done.
 */
#include "kit/utilities/ZLFileManagerExtensions.h"

#include "platform/foundation/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>

namespace {

// Also true for a dangling symbolic link.
bool itemExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool removeItem(const QString& path)
{
    // The link test must come first: isDir() follows a link, so a link to a directory would
    // otherwise reach removeRecursively() and the target's contents would be deleted.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

bool copyItem(const QString& source, const QString& destination)
{
    const QFileInfo info(source);
    // Nothing is overwritten or merged: an item already at the destination, even a dangling link,
    // makes this copy fail. This holds at each level of the recursion.
    if (itemExists(destination))
        return false;
    // Tested before isDir(), which would follow the link and copy the target's contents instead.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), destination);
    if (!info.isDir())
        return QFile::copy(source, destination);
    if (!QDir().mkdir(destination))
        return false;
    const QDir directory(source);
    bool copiedAll = true;
    // System also lists dangling links, which would otherwise be left out unnoticed. The recursive
    // call stands before the &&, so the remaining entries are still copied after a failure.
    for (const QString& name : directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        copiedAll = copyItem(directory.filePath(name), QDir(destination).filePath(name)) && copiedAll;
    return copiedAll;
}

// The names directly in the directory; none when it cannot be listed.
std::optional<QStringList> itemNames(const QString& directory)
{
    // entryList() also answers an empty list for a directory it cannot read, so without this test
    // a failure would look like an empty directory.
    const QFileInfo info(directory);
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

void zl_ensureDirectoryExists(const QString& path)
{
    if (!zl_directoryExistsAtPath(path))
        QDir().mkpath(path);
}

bool zl_ensureItemDoesNotExist(const QString& path)
{
    // QFile::remove() fails when nothing is there, so a missing item is answered as success here.
    if (!itemExists(path))
        return true;
    return removeItem(path);
}

bool zl_directoryExistsAtPath(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isDir();
}

bool zl_removeAllFilesFromDirectoryWithSuffix(const QString& directory, const QString& suffix)
{
    const std::optional<QStringList> names = itemNames(directory);
    if (!names)
        return false;
    bool removedAll = true;
    for (const QString& name : *names) {
        const QString path = QDir(directory).filePath(name);
        // The comparison is case-sensitive, and a subdirectory that matches goes with all its
        // contents. removeItem stands before the && so that one failure does not stop the rest.
        if (path.endsWith(suffix))
            removedAll = removeItem(path) && removedAll;
    }
    return removedAll;
}

bool zl_removeAllFilesInDirectory(const QString& directory)
{
    return zl_removeAllFilesFromDirectoryWithSuffix(directory, QString());
}

bool zl_copyAllItemsFromDirectoryToDirectory(const QString& source, const QString& destination)
{
    const std::optional<QStringList> names = itemNames(source);
    if (!names)
        return false;
    bool copiedAll = true;
    for (const QString& name : *names)
        copiedAll = copyItem(QDir(source).filePath(name), QDir(destination).filePath(name)) && copiedAll;
    return copiedAll;
}

bool zl_renameDirAsDir(const QString& source, const QString& destination)
{
    // rename() makes no missing directories, so the parent must be there first: a move to /a/b/c
    // makes /a/b.
    const QString parent = QFileInfo(destination).absolutePath();
    if (!zl_directoryExistsAtPath(parent) && !QDir().mkpath(parent))
        return false;
    QString problem;
    // Only the last condition moves anything, so an empty problem after the chain means that the
    // rename ran and succeeded.
    if (!itemExists(source))
        problem = QStringLiteral("“%1” does not exist").arg(source);
    else if (itemExists(destination))
        problem = QStringLiteral("“%1” already exists").arg(destination);
    else if (!QDir().rename(source, destination))
        problem = QStringLiteral("“%1” couldn't be moved to “%2”").arg(source, destination);
    if (problem.isEmpty())
        return true;
    platform::console::print(QStringLiteral("error while moveItemAtPath : %1").arg(problem));
    return false;
}

QString zl_nextAvailableNumberedDirectoryInDirectory(const QString& directory)
{
    // Gaps are filled: with 1 and 3 taken the answer is 2. Nothing is created here, so a second
    // call answers the same path until the caller makes the item.
    for (qint64 number = 1;; ++number) {
        const QString candidate = QDir(directory).filePath(QString::number(number));
        if (!itemExists(candidate))
            return candidate;
    }
}
