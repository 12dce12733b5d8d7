/*
 * Delivers files in steps that deliverFile, mergeFolder and writeFiles share: open a staging
 * folder, fill it, check for clashes, then rename each file over its target. Staging holds these
 * steps and the lists of relative paths that link them, and its calls must come in that order. A
 * failure travels back as a false or empty answer with its reason in `error`, a cancel as an
 * exception; both leave through the scope of the Staging object. Cancels are tested before the
 * renames and not between them.
 */
#include "app/shell/export/ExportDelivery.h"

#include "kit/export/ExportLeftovers.h"
#include "kit/export/ZaltroExporter.h"
#include "platform/foundation/Cancellation.h"

#include "platform/foundation/FileWriting.h"

#include <QDir>
#include <QScopeGuard>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

// The hidden folder inside the destination that a delivery is assembled in. Its name carries
// the process id, so that one left behind by a process that was killed can be told from one in use;
// this process's own in use are known to it (deliveries run side by side).
class Staging {
public:
    explicit Staging(const QString& folder)
        : m_destination(folder)
    {
    }

    // Must succeed before a file or folder is added, because m_dir is empty until then and the add
    // methods dereference it. The destination has to exist already; deliverExportResult creates it
    // beforehand.
    bool open(QString* error)
    {
        const QFileInfo destination(m_destination);
        if (!destination.exists()) {
            *error = QStringLiteral("The folder %1 does not exist.").arg(m_destination);
            return false;
        }
        if (!destination.isDir()) {
            *error = QStringLiteral("%1 is not a folder.").arg(m_destination);
            return false;
        }
        // Runs before this delivery has a staging folder of its own here.
        ExportDelivery::removeStaleStagingFolders(m_destination);
        // Recorded before anything is written there, so that a launch after a kill finds it.
        m_record.emplace(m_destination);
        m_dir.emplace(m_destination);
        if (!m_dir->isValid()) {
            *error = QStringLiteral("Could not write into %1: %2").arg(m_destination, m_dir->errorString());
            return false;
        }
        return true;
    }

    // Folders are listed by themselves so that an empty one reaches the destination too. mkpath
    // also succeeds for a folder that exists, so one already made for a file is no failure.
    bool addFolder(const QString& relative, QString* error)
    {
        if (!ExportDelivery::isPlainRelativePath(relative)) {
            *error = QStringLiteral("The name %1 is not allowed.").arg(relative);
            return false;
        }
        if (!QDir(m_dir->path()).mkpath(relative)) {
            *error = QStringLiteral("Could not create the folder %1.").arg(relative);
            return false;
        }
        m_folders.append(relative);
        return true;
    }

    // `write` writes the file at the path it is given and answers why it could not (empty: written).
    bool addFile(const QString& relative, const std::function<QString(const QString& path)>& write, QString* error)
    {
        // The same relative path is used for the staging folder and the destination, so a name
        // such as "a/../../b" would climb out of both.
        if (!ExportDelivery::isPlainRelativePath(relative)) {
            *error = QStringLiteral("The name %1 is not allowed.").arg(relative);
            return false;
        }
        const QString path = m_dir->filePath(relative);
        if (!QDir().mkpath(QFileInfo(path).path())) {
            *error = QStringLiteral("Could not create the folder of %1.").arg(relative);
            return false;
        }
        if (const QString reason = write(path); !reason.isEmpty()) {
            *error = QStringLiteral("Could not write %1: %2").arg(relative, reason);
            return false;
        }
        // Listed only after the write succeeded, so a file that failed halfway is never up for a
        // rename.
        m_files.append(relative);
        return true;
    }

    // Every folder of the delivery must be free for a folder, every file free for a file.
    bool checkClashes(QString* error) const
    {
        // addFile does not list the parent folders of a file, so they are collected here by
        // walking up to ".": "a/b/c.png" adds "a/b" and "a", while "c.png" adds none.
        QStringList folders = m_folders;
        for (const QString& file : m_files)
            for (QString parent = QFileInfo(file).path(); parent != QLatin1String("."); parent = QFileInfo(parent).path())
                folders.append(parent);
        for (const QString& relative : folders) {
            const QFileInfo target(QDir(m_destination).filePath(relative));
            if (target.exists() && !target.isDir()) {
                *error = QStringLiteral("%1 is in the way of the folder of that name.").arg(target.filePath());
                return false;
            }
        }
        for (const QString& relative : m_files) {
            const QFileInfo target(QDir(m_destination).filePath(relative));
            // A link to a folder is no clash, because the rename replaces the link itself and
            // leaves the folder it points to alone.
            if (target.isDir() && !target.isSymLink()) {
                *error = QStringLiteral("The folder %1 is in the way of the file of that name.").arg(target.filePath());
                return false;
            }
        }
        return true;
    }

    // checkClashes has to pass first, since the destination changes from here on. The listed
    // folders are made before the files, whose own parents are made as each one is moved.
    bool moveIntoPlace(QString* error)
    {
        QDir destination(m_destination);
        for (const QString& relative : m_folders) {
            if (!destination.mkpath(relative)) {
                *error = QStringLiteral("Could not create the folder %1.").arg(relative);
                return false;
            }
        }
        for (const QString& relative : m_files) {
            const QString target = destination.filePath(relative);
            std::error_code failure;
            // A rename creates no folders, so the parent comes first. It also needs both paths on
            // one file system, which staging inside the destination provides. A failed mkpath
            // gives no error code, so a general one is set to reach the same message below.
            if (destination.mkpath(QFileInfo(relative).path()))
                std::filesystem::rename(m_dir->filePath(relative).toStdString(), target.toStdString(), failure);
            else
                failure = std::make_error_code(std::errc::io_error);
            if (failure) {
                *error = QStringLiteral("Could not write %1: %2").arg(target, QString::fromStdString(failure.message()));
                return false;
            }
        }
        return true;
    }

private:
    QString m_destination;
    // Declared before the folder: the record outlives it.
    std::optional<ExportLeftovers::DestinationRecord> m_record;
    std::optional<ExportLeftovers::StagingFolder> m_dir;
    // Both lists are relative, so one entry gives the staged path as well as the target.
    QStringList m_folders;
    QStringList m_files;
};

// Copies a file; answers the system's reason when it cannot (a full disk, no permission).
QString copyFile(const QString& from, const QString& to)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return source.errorString();
    // Removes an old file or link first, so that the open below makes a new file instead of
    // writing through it.
    QFile::remove(to);
    QFile target(to);
    // Unbuffered, so that a write reaches the system within the call and errno belongs to that
    // write.
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return target.errorString();
    QByteArray chunk;
    // Copies in pieces of 1 << 20 = 1,048,576 bytes, so memory use does not grow with the file. An
    // empty piece means the end or a read error; the check after the loop tells them apart.
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        // Reset so that an error left by an earlier call is not reported for this write. A short
        // write counts as a failure too.
        errno = 0;
        if (target.write(chunk) != chunk.size())
            return platform::fileFailureReason(target, errno);
    }
    if (source.error() != QFileDevice::NoError)
        return source.errorString();
    if (!target.flush())
        return target.errorString();
    target.close();
    // Asked again because closing can itself report an error.
    if (target.error() != QFileDevice::NoError)
        return target.errorString();
    return QString();
}

} // namespace

// The split keeps empty parts, so "a//b" and "a/" are refused as "../a" is, while "frames/1.png"
// passes. A null character is refused because system calls end a path there.
bool ExportDelivery::isPlainRelativePath(const QString& path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return false;
    for (const QString& part : path.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    return true;
}

QString ExportDelivery::deliverFile(const QString& result, const QString& folder, QString* error)
{
    const QFileInfo source(result);
    if (!source.isFile()) {
        *error = QStringLiteral("The exported file %1 is missing.").arg(result);
        return QString();
    }
    Staging staging(folder);
    // The steps run from left to right and the first that fails skips the rest, so `error` keeps
    // the reason of that step.
    if (!staging.open(error)
        || !staging.addFile(source.fileName(), [&](const QString& path) { return copyFile(result, path); }, error)
        || !staging.checkClashes(error))
        return QString();
    // The last point at which a cancel leaves the destination's own items untouched; it throws
    // platform::Cancelled.
    platform::throwIfCancelled();
    if (!staging.moveIntoPlace(error))
        return QString();
    return QDir(folder).filePath(source.fileName());
}

bool ExportDelivery::mergeFolder(const QString& source, const QString& folder, QString* error,
                                 const std::function<void()>& beforeReplacing)
{
    if (!QFileInfo(source).isDir()) {
        *error = QStringLiteral("The exported folder %1 is missing.").arg(source);
        return false;
    }
    Staging staging(folder);
    if (!staging.open(error))
        return false;
    const QDir root(source);
    // Hidden and system entries have to be asked for, or files whose names start with a dot would
    // not be delivered.
    QDirIterator walk(source, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo item(walk.next());
        // Tested before isDir, which also answers true for a link to a folder.
        if (item.isSymLink())
            continue;
        // With the source "/tmp/r", the item "/tmp/r/a/b.png" becomes "a/b.png".
        const QString relative = root.relativeFilePath(item.filePath());
        const bool staged = item.isDir()
            ? staging.addFolder(relative, error)
            : staging.addFile(relative, [&](const QString& path) { return copyFile(item.filePath(), path); }, error);
        if (!staged)
            return false;
        // Tested after each item, so a cancel waits for one file at most and not for the whole
        // tree.
        platform::throwIfCancelled();
    }
    if (!staging.checkClashes(error))
        return false;
    platform::throwIfCancelled();
    // Called after the clash check and the last cancel check, so nothing is cleared from the
    // destination for a delivery that stops at either.
    if (beforeReplacing)
        beforeReplacing();
    return staging.moveIntoPlace(error);
}

bool ExportDelivery::deliverExportResult(const QString& result, const QString& folder, QString* error,
                                         const std::function<void()>& beforeReplacing)
{
    // The result goes however the delivery ends, a cancel included.
    const auto removeResult = qScopeGuard([&result] { ZaltroExporter::removeResult(QUrl::fromLocalFile(result)); });
    bool delivered = false;
    // Staging::open refuses a missing destination, so it is created here. A result that is neither
    // a folder nor a file falls through to deliverFile, which reports it as missing.
    if (!QDir().mkpath(folder))
        *error = QStringLiteral("Could not create %1").arg(folder);
    else if (QFileInfo(result).isDir())
        delivered = mergeFolder(result, folder, error, beforeReplacing);
    else
        delivered = !deliverFile(result, folder, error).isEmpty();
    return delivered;
}

// The destination must exist, as this does not create it. Unlike the other deliveries it makes no
// cancel check of its own.
bool ExportDelivery::writeFiles(const Files& files, const QStringList& folders, const QString& folder, QString* error)
{
    Staging staging(folder);
    if (!staging.open(error))
        return false;
    for (const QString& relative : folders)
        if (!staging.addFolder(relative, error))
            return false;
    for (const auto& [relative, data] : files) {
        // The contents can be held by reference because addFile calls this before it returns.
        const auto write = [&data](const QString& path) { return platform::writeWholeFile(path, data); };
        if (!staging.addFile(relative, write, error))
            return false;
    }
    return staging.checkClashes(error) && staging.moveIntoPlace(error);
}

void ExportDelivery::removeStaleStagingFolders(const QString& folder)
{
    ExportLeftovers::removeStaleStagingFolders(folder);
}
