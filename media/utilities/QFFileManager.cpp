/*
 * Removes, copies and merges file-system items through Qt, treating a symbolic link as an item of
 * its own. The public functions rest on private helpers: children lists one folder, collectTree
 * lists a whole tree, and copyItem and removeItem each deal with one item. The bulk operations
 * answer false at the first step that fails and undo nothing done before it. The two ensure
 * functions only print a failure, while qf_replaceItem throws.
 */
#include "media/utilities/QFFileManager.h"

#include "media/utilities/QFFileURL.h"
#include "media/utilities/QFStringHelpers.h"
#include "platform/foundation/Console.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// True when something is at the path, a dangling symbolic link included.
bool somethingAt(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

bool removeItem(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder answers true here. Without the second test the
    // recursive removal would empty the linked folder; QFile::remove takes away just the link.
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Copies a file, a symbolic link (as a link) or a folder with everything in it.
bool copyItem(const QString& source, const QString& target)
{
    const QFileInfo info(source);
    // Links are tested first because isDir() would follow them. symLinkTarget() is an absolute
    // path, so the copy of a relative link points to an absolute place.
    if (info.isSymLink())
        return QFile::link(info.symLinkTarget(), target);
    if (!info.isDir())
        return QFile::copy(source, target);
    // mkdir fails when the target is already there, so a folder is never copied into an existing
    // one. A later failure leaves the part copied so far.
    if (!QDir().mkdir(target))
        return false;
    const QDir folder(source);
    for (const QString& name : folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
        if (!copyItem(folder.filePath(name), QDir(target).filePath(name)))
            return false;
    }
    return true;
}

// The immediate children of a folder, hidden ones included; none when it cannot be listed.
std::optional<QStringList> children(const QString& folder)
{
    const QFileInfo info(folder);
    // An unlistable folder must differ from an empty one: callers turn nullopt into a failure, but
    // an empty list into success.
    if (!info.isDir() || !info.isReadable())
        return std::nullopt;
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Relative paths of everything under `folder`, each folder before what it holds. Symbolic
// links to folders are listed but not entered.
void collectTree(const QString& folder, const QString& prefix, QStringList& paths)
{
    const std::optional<QStringList> names = children(folder);
    if (!names)
        return;
    for (const QString& name : *names) {
        // For a folder "a" holding "b.txt" the list becomes "a", "a/b.txt", so a parent can be
        // created before its contents are reached.
        const QString relative = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        paths.append(relative);
        const QFileInfo info(QDir(folder).filePath(name));
        if (info.isDir() && !info.isSymLink())
            collectTree(info.filePath(), relative, paths);
    }
}

} // namespace

QString qf_temporaryDirectoryURL()
{
    return QDir::tempPath();
}

QString qf_documentsDirectory()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return documents.isEmpty() ? QDir::homePath() + QStringLiteral("/Documents") : documents;
}

QUrl qf_documentsDirectoryURL()
{
    QString path = qf_documentsDirectory();
    // With the final slash, a relative name resolved against the URL lands inside the folder
    // instead of replacing its last component.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return QUrl::fromLocalFile(path);
}

bool qf_isDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

void qf_ensureDirectoryExists(const QString& path)
{
    // A regular file or a dangling link also counts as something, so returning silently does not
    // prove that a folder is there.
    if (somethingAt(path))
        return;
    if (!QDir().mkpath(path))
        platform::console::print(QStringLiteral("* ERROR: unable to create directory ") + qf_fileURLText(path));
}

void qf_ensureItemDoesNotExist(const QString& path)
{
    if (!QFileInfo::exists(path))
        return;
    if (!removeItem(path))
        platform::console::print(QStringLiteral("* ERROR: unable to remove item ") + qf_fileURLText(path));
}

bool qf_removeAllItems(const QString& folder, const std::optional<QString>& extension)
{
    const std::optional<QStringList> names = children(folder);
    if (!names)
        return false;
    for (const QString& name : *names) {
        const QString path = QDir(folder).filePath(name);
        // The test covers subfolders too: with "gif", a folder named "old.gif" goes with its
        // contents, while "a.GIF" stays.
        if (extension && qf_pathExtension(path) != *extension)
            continue;
        if (!removeItem(path))
            return false;
    }
    return true;
}

bool qf_copyAllItemsFromDirectory(const QString& source, const QString& destination)
{
    const std::optional<QStringList> names = children(source);
    if (!names)
        return false;
    for (const QString& name : *names) {
        const QString target = QDir(destination).filePath(name);
        if (somethingAt(target))
            continue;
        if (!copyItem(QDir(source).filePath(name), target))
            return false;
    }
    return true;
}

bool qf_mergeItemsFromDirectory(const QString& source, const QString& destination, bool replacingOld)
{
    // The walk is listed before anything is copied, so a destination inside the source is not
    // walked into.
    QStringList paths;
    collectTree(source, QString(), paths);
    for (const QString& relative : paths) {
        const QString target = QDir(destination).filePath(relative);
        // Once a missing folder has been copied whole, the paths inside it still come up. Its
        // subfolders are skipped here; its files are left alone, or removed and copied again with
        // replacingOld.
        if (QFileInfo(target).isDir())
            continue;
        if (replacingOld)
            qf_ensureItemDoesNotExist(target);
        if (somethingAt(target))
            continue;
        if (!copyItem(QDir(source).filePath(relative), target))
            return false;
    }
    return true;
}

void qf_replaceItem(const QString& path, const QByteArray& data)
{
    // Removing first means a link is replaced rather than written through, and a folder can give
    // way to a file.
    if (somethingAt(path) && !removeItem(path))
        throw QFFileOperationError(QStringLiteral("The item at %1 couldn't be removed.").arg(qf_fileURLText(path)));
    QFile file(path);
    // Writes are buffered, so an error such as a full disk may show only at flush().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size() || !file.flush())
        throw QFFileOperationError(QStringLiteral("The data couldn't be written to %1: %2").arg(qf_fileURLText(path), file.errorString()));
}
