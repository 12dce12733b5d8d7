#include "platform/foundation/PackageWriter.h"

#include "platform/foundation/Console.h"
#include "platform/foundation/FileDescriptor.h"
#include "platform/foundation/FileCopying.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageSiblings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <csignal>
#include <ftw.h>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

PackageWriteError::PackageWriteError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

namespace {

using packagesiblings::pathExists;
using packagesiblings::removeTree;
using packagesiblings::renameUnlessTaken;
using packagesiblings::Role;

constexpr int maximumDepth = 256;
constexpr qint64 copyChunkSize = 1 << 20;
constexpr int maximumNameAttempts = 100;
// How many of the files a save cannot read its failure names; the others are counted.
constexpr qsizetype namedUnreadableFiles = 10;

QByteArray nativePath(const QString& path) { return QFile::encodeName(path); }

QString errnoText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A failed system call while saving: the step, the path and the system's reason.
struct StepFailure {
    QString what;
    QString path;
    int error;
};

[[noreturn]] void fail(const QString& what, const QString& path, int error)
{
    throw StepFailure{what, path, error};
}

int retryOnInterrupt(const std::function<int()>& call)
{
    int result;
    do {
        result = call();
    } while (result < 0 && errno == EINTR);
    return result;
}

void writeAll(int fd, const char* data, qint64 size, const QString& path)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(std::min<qint64>(size, copyChunkSize)));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail(QStringLiteral("Couldn't write"), path, errno);
        }
        data += written;
        size -= written;
    }
}

// `path` lies strictly inside the directory `directory` (both canonical).
bool isInside(const QString& path, const QString& directory)
{
    return !directory.isEmpty() && path.startsWith(directory + QLatin1Char('/'));
}

} // namespace

struct PackageWriter::Save {
    const PackageWriter& writer;
    QString packagePath;
    QString parentPath;
    QString packageName;
    QString oldPackageCanonicalPath;   // empty when there is no package yet
    QString newRoot;                   // the sibling being written
    // Opened on the new sibling before anything is written in it: locks it, and syncing the
    // file system through it reports any write-back error since.
    std::unique_ptr<FileDescriptor> siblingLock;
    qint64 filesDone = 0;
    qint64 filesTotal = 0;
    QString saveId;                    // names this save's siblings and its entry in the journal
    qint64 replacedGeneration = -1;    // of the package at its place when the save began; -1: none
    QString replacedSave;              // the save that wrote that package, when its record tells
    qint64 generation = 0;             // of the package this save writes
    QString journalEntry;
    // The files of the tree that could not be read, with why, when none may be left out: the
    // save goes on to find them all, then fails naming them.
    mutable std::vector<std::pair<QString, QString>> unreadable;

    void step(Step which, const QString& path, const QString& what) const
    {
        noteStillWorking();
        if (!writer.m_stepHook)
            return;
        if (const int error = writer.m_stepHook(which, path))
            fail(what, path, error);
    }

    // The name beside the package of this save's sibling in `role`; it names this process, so
    // that another can tell a leftover of a process that died from a save in progress.
    QString siblingPath(Role role) const
    {
        return parentPath + QLatin1Char('/') + packagesiblings::siblingName(packageName, role, ::getpid(), saveId);
    }

    QString makeNewSibling()
    {
        for (int attempt = 0; attempt < maximumNameAttempts; ++attempt) {
            saveId = packagesiblings::newSaveId();
            const QString candidate = siblingPath(writingRole());
            if (pathExists(candidate) || pathExists(siblingPath(Role::Saved)) || pathExists(siblingPath(Role::Replaced)))
                continue;
            // Journaled before anything is beside the package: should the process die, the next
            // launch finds what it left wherever the package is.
            forgetJournalEntry();
            journalEntry = packagesiblings::journalSave(packagePath, saveId);
            step(Step::CreateDirectory, candidate, QStringLiteral("Couldn't create"));
            if (::mkdir(nativePath(candidate).constData(), 0777) == 0) {
                lockWhileWriting(candidate);
                return candidate;
            }
            if (errno != EEXIST)
                fail(QStringLiteral("Couldn't create"), candidate, errno);
        }
        fail(QStringLiteral("Couldn't find a free name beside"), packagePath, EEXIST);
    }

    // Held until the save ends (the process's end releases it too): a sweep in another process
    // leaves a locked sibling alone.
    void lockWhileWriting(const QString& path)
    {
        siblingLock = std::make_unique<FileDescriptor>(::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (siblingLock->get() >= 0)
            ::flock(siblingLock->get(), LOCK_EX | LOCK_NB);
    }

    // A package whose files exist nowhere else is written under a name of its own: should the
    // process die, what it wrote is kept.
    Role writingRole() const { return writer.m_holdsOnlyCopy ? Role::Rescuing : Role::Saving; }

    void writeDirectory(const FileWrapper& directory, const QString& path, int depth)
    {
        if (depth > maximumDepth)
            fail(QStringLiteral("The package is nested too deeply at"), path, ELOOP);
        for (const auto& [name, child] : directory.fileWrappers()) {
            if (isReplacedRecord(name, depth))
                continue;
            if (!isValidFileNameComponent(name))
                fail(QStringLiteral("Invalid entry name in"), path, EINVAL);
            const QString childPath = path + QLatin1Char('/') + name;
            if (child->isDirectory()) {
                step(Step::CreateDirectory, childPath, QStringLiteral("Couldn't create the directory"));
                if (::mkdir(nativePath(childPath).constData(), 0777) != 0)
                    fail(QStringLiteral("Couldn't create the directory"), childPath, errno);
                writeDirectory(*child, childPath, depth + 1);
            } else {
                writeRegularFile(*child, childPath);
                noteFileDone();
            }
        }
        if (writer.m_syncsOwnFilesOnly)
            syncDirectory(path);
    }

    // The folder's entries (files written or linked, folders made) reach the disk.
    static void syncDirectory(const QString& path)
    {
        FileDescriptor directory(::open(nativePath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.get() < 0 || ::fsync(directory.get()) != 0)
            fail(QStringLiteral("Couldn't sync"), path, errno);
    }

    // The record of the save that wrote the package read is replaced by this save's, not copied.
    static bool isReplacedRecord(const QString& name, int depth)
    {
        return depth == 0 && name == packagesiblings::recordFileName();
    }

    static qint64 regularFilesIn(const FileWrapper& directory, int depth)
    {
        qint64 count = 0;
        if (depth > maximumDepth)
            return count;
        for (const auto& [name, child] : directory.fileWrappers()) {
            if (!isReplacedRecord(name, depth))
                count += child->isDirectory() ? regularFilesIn(*child, depth + 1) : 1;
        }
        return count;
    }

    void noteFileDone()
    {
        ++filesDone;
        noteStillWorking();
    }

    // Progress told again without a new file: the save is still getting on.
    void noteStillWorking() const
    {
        if (writer.m_progress)
            writer.m_progress(filesDone, filesTotal);
    }

    QString pathInPackage(const QString& path) const { return path.mid(newRoot.size() + 1); }

    void writeRegularFile(const FileWrapper& file, const QString& path) const
    {
        if (writer.m_earlierFile) {
            if (const std::optional<QString> earlier = writer.m_earlierFile(file, pathInPackage(path)); earlier && linkEarlierFile(*earlier, path))
                return;
        }
        std::shared_ptr<const void> keeper;
        if (const int held = file.heldDescriptor(&keeper); held >= 0) {
            if (carryOverHeld(held, path))
                return;
        } else if (const std::optional<QString> source = file.sourcePath()) {
            if (carryOver(*source, path))
                return;
        }
        QByteArray contents;
        try {
            contents = file.regularFileContents();
        } catch (const FileWrapperError& error) {
            if (writer.m_leftOut)
                writer.m_leftOut(pathInPackage(path), QString::fromUtf8(error.what()));
            else
                unreadable.emplace_back(pathInPackage(path), QString::fromUtf8(error.what()));
            return;
        }
        writeBytes(contents, path);
    }

    // Fails the save when files of the tree could not be read: one by its name and why; more by
    // how many, the first few by name, and why the first could not be read.
    void refuseUnreadableFiles() const
    {
        if (unreadable.empty())
            return;
        const auto& [first, reason] = unreadable.front();
        if (unreadable.size() == 1)
            throw PackageWriteError(opening() + QStringLiteral("the contents of \"%1\" can't be read: %2").arg(first, reason));
        const qsizetype count = qsizetype(unreadable.size());
        QStringList names;
        for (qsizetype i = 0; i < std::min(count, namedUnreadableFiles); ++i)
            names.append(unreadable[size_t(i)].first);
        QString listed = names.join(QStringLiteral(", "));
        if (count > namedUnreadableFiles)
            listed += QStringLiteral(" and %1 more").arg(count - namedUnreadableFiles);
        throw PackageWriteError(opening() + QStringLiteral("the contents of %1 files can't be read: %2. The first: %3").arg(QString::number(count), listed, reason));
    }

    // Links a file of the package being replaced (and only of it) that holds the contents wanted.
    bool linkEarlierFile(const QString& earlier, const QString& path) const
    {
        struct stat info {};
        if (oldPackageCanonicalPath.isEmpty() || ::lstat(nativePath(earlier).constData(), &info) != 0 || !S_ISREG(info.st_mode)
            || !isInside(QFileInfo(earlier).canonicalFilePath(), oldPackageCanonicalPath))
            return false;
        step(Step::CarryOverFile, path, QStringLiteral("Couldn't carry over"));
        return ::link(nativePath(earlier).constData(), nativePath(path).constData()) == 0;
    }

    void writeBytes(const QByteArray& contents, const QString& path) const
    {
        step(Step::WriteFile, path, QStringLiteral("Couldn't write"));
        FileDescriptor fd(retryOnInterrupt([&] {
            return ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }));
        if (fd.get() < 0)
            fail(QStringLiteral("Couldn't create"), path, errno);
        writeAll(fd.get(), contents.constData(), contents.size(), path);
        finishFile(fd, path);
    }

    // The file's data reaches the disk with the whole new package, in syncNewPackage, or here
    // when each file is synced on its own.
    void finishFile(FileDescriptor& fd, const QString& path) const
    {
        if (writer.m_syncsOwnFilesOnly && ::fsync(fd.get()) != 0)
            fail(QStringLiteral("Couldn't sync"), path, errno);
        if (const int error = fd.close())
            fail(QStringLiteral("Couldn't write"), path, error);
    }

    // Links (a file of the package being replaced) or copies the source file into the new
    // package. Answers false when the source is no longer a regular file on disk, so that the
    // caller falls back to the wrapper's contents.
    bool carryOver(const QString& source, const QString& path) const
    {
        struct stat info {};
        if (::lstat(nativePath(source).constData(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        step(Step::CarryOverFile, path, QStringLiteral("Couldn't carry over"));
        const QString canonicalSource = QFileInfo(source).canonicalFilePath();
        if (isInside(canonicalSource, oldPackageCanonicalPath)) {
            if (::link(nativePath(canonicalSource).constData(), nativePath(path).constData()) == 0)
                return true;
            if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP)
                fail(QStringLiteral("Couldn't link"), path, errno);
        }
        return leaveOutFileToCopy(path) || copyFile(source, path);
    }

    // Whether the file, which only a copy can bring into the package, is left for a later write.
    bool leaveOutFileToCopy(const QString& path) const
    {
        return writer.m_notCopied && writer.m_notCopied(pathInPackage(path));
    }

    // A held file of the tree, wherever it is now (also deleted): linked when the package being
    // replaced holds this very file at the same place, else copied through its descriptor (never
    // through a path opened again: a network disk lets a removed file be read through the
    // descriptors open on it, not opened anew, and may no longer answer fstat on it).
    bool carryOverHeld(int held, const QString& path) const
    {
        struct stat info {};
        const bool known = ::fstat(held, &info) == 0;
        if (known && !S_ISREG(info.st_mode))
            return false;
        step(Step::CarryOverFile, path, QStringLiteral("Couldn't carry over"));
        if (known && !oldPackageCanonicalPath.isEmpty()) {
            const QString inOldPackage = packagePath + path.mid(newRoot.size());
            struct stat there {};
            if (::lstat(nativePath(inOldPackage).constData(), &there) == 0 && S_ISREG(there.st_mode)
                && there.st_dev == info.st_dev && there.st_ino == info.st_ino) {
                if (::link(nativePath(inOldPackage).constData(), nativePath(path).constData()) == 0)
                    return true;
                if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != ENOTSUP)
                    fail(QStringLiteral("Couldn't link"), path, errno);
            }
        }
        // A link to the file itself (its descriptor's entry names it, not a path to open).
        if (writer.m_linksHeldFiles && known && info.st_nlink > 0
            && ::linkat(AT_FDCWD, QByteArray("/proc/self/fd/" + QByteArray::number(held)).constData(), AT_FDCWD,
                        nativePath(path).constData(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        return leaveOutFileToCopy(path) || copyOpenFile(held, path);
    }

    // Copies `source`, never through a symbolic link.
    bool copyFile(const QString& source, const QString& path) const
    {
        FileDescriptor in(retryOnInterrupt([&] { return ::open(nativePath(source).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW); }));
        if (in.get() < 0)
            return false;
        struct stat info {};
        if (::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
        return copyOpenFile(in.get(), path);
    }

    // Copies the regular file open as `in` to `path`. Answers false when it cannot be read to its
    // end, so that the caller writes the tree's contents (in memory, or read anew) or leaves the
    // file out.
    bool copyOpenFile(int in, const QString& path) const
    {
        FileDescriptor out(retryOnInterrupt([&] {
            return ::open(nativePath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        }));
        if (out.get() < 0)
            fail(QStringLiteral("Couldn't create"), path, errno);
        // Only the data is copied, in the kernel where it can be: a sparse movie's holes are
        // neither read nor written.
        if (const std::optional<FileCopyFailure> failure = copyFileData(in, out.get())) {
            // A source that shrank while it was copied was changed in place: a save fails rather
            // than write what it read of it, a copy that leaves files out leaves it out.
            if (failure->reading && (writer.m_leftOut || !failure->shrank())) {
                ::unlink(nativePath(path).constData());
                return false;
            }
            if (failure->shrank())
                throw PackageWriteError(opening() + QStringLiteral("couldn't copy its file \"%1\": %2").arg(path.mid(newRoot.size() + 1), failure->reason()));
            fail(QStringLiteral("Couldn't write"), path, failure->error);
        }
        finishFile(out, path);
        return true;
    }

    // One sync for every file and directory of the new package, however many: syncing the file
    // system holding it commits them all at once, where a sync per file costs a journal commit
    // and a disk flush each. It reports any write-back error on that file system since the
    // sibling's descriptor was opened, before the first file was written: an error of any file
    // of the package fails the save.
    void syncNewPackage(const QString& path) const
    {
        step(Step::SyncNewPackage, path, QStringLiteral("Couldn't sync"));
        if (writer.m_syncsOwnFilesOnly) {
            // Its files and folders were synced as they were written; the record is new since.
            syncDirectory(path);
            return;
        }
        if (!siblingLock || siblingLock->get() < 0)
            fail(QStringLiteral("Couldn't sync"), path, EBADF);
        if (::syncfs(siblingLock->get()) != 0)
            fail(QStringLiteral("Couldn't sync"), path, errno);
    }

    // Written last into the new package: its presence tells the package is whole, and its
    // generation which copy of the package is the newest.
    void writeRecord(const QString& path) const
    {
        packagesiblings::SaveRecord record;
        record.packageName = packageName;
        record.saveId = saveId;
        record.generation = generation;
        record.replaces = replacedGeneration;
        record.replacesSave = replacedSave;
        record.writerRun = packagesiblings::thisProcessRun();
        writeBytes(packagesiblings::encodeRecord(record), path + QLatin1Char('/') + packagesiblings::recordFileName());
    }

    // Renames the complete, synced sibling so that its name tells it is whole: should the
    // process die before the swap, a sweep can put it in place of a missing package.
    QString markFinished(const QString& path) const
    {
        const QString finished = siblingPath(Role::Saved);
        step(Step::MarkFinished, path, QStringLiteral("Couldn't rename"));
        if (!renameUnlessTaken(path, finished))
            fail(QStringLiteral("Couldn't rename"), path, errno);
        return finished;
    }

    // Puts the complete new directory in place of the package. Answers the path of the old
    // package's contents, now aside, to delete (empty when there was none).
    QString swapIn(const QString& newPath) const
    {
        if (!pathExists(packagePath)) {
            step(Step::MoveNewIntoPlace, packagePath, QStringLiteral("Couldn't move the new package into place at"));
            if (!renameUnlessTaken(newPath, packagePath))
                fail(QStringLiteral("Couldn't move the new package into place at"), packagePath, errno);
            return {};
        }
        if (writer.m_swapMethod == SwapMethod::Exchange) {
            step(Step::Exchange, packagePath, QStringLiteral("Couldn't swap in the new package at"));
            if (::renameat2(AT_FDCWD, nativePath(newPath).constData(), AT_FDCWD, nativePath(packagePath).constData(),
                            RENAME_EXCHANGE) == 0)
                return newPath;
            if (errno != EINVAL && errno != ENOSYS)
                fail(QStringLiteral("Couldn't swap in the new package at"), packagePath, errno);
        }
        return renameAside(newPath);
    }

    QString renameAside(const QString& newPath) const
    {
        const QString asidePath = siblingPath(Role::Replaced);
        step(Step::MoveOldAside, packagePath, QStringLiteral("Couldn't move the old package aside at"));
        if (::rename(nativePath(packagePath).constData(), nativePath(asidePath).constData()) != 0)
            fail(QStringLiteral("Couldn't move the old package aside at"), packagePath, errno);
        try {
            step(Step::MoveNewIntoPlace, packagePath, QStringLiteral("Couldn't move the new package into place at"));
            if (::rename(nativePath(newPath).constData(), nativePath(packagePath).constData()) != 0)
                fail(QStringLiteral("Couldn't move the new package into place at"), packagePath, errno);
        } catch (...) {
            if (::rename(nativePath(asidePath).constData(), nativePath(packagePath).constData()) != 0)
                qWarning("Couldn't put the old package back from %s: %s", nativePath(asidePath).constData(),
                         std::strerror(errno));
            throw;
        }
        return asidePath;
    }

    void run(const FileWrapper& root)
    {
        if (!root.isDirectory())
            throw PackageWriteError(opening() + QStringLiteral("its root is not a directory"));
        if (pathExists(packagePath)) {
            oldPackageCanonicalPath = QFileInfo(packagePath).canonicalFilePath();
            const std::optional<packagesiblings::SaveRecord> replaced = packagesiblings::readRecord(packagePath);
            replacedGeneration = replaced ? replaced->generation : 0;
            replacedSave = replaced ? replaced->saveId : QString();
        }
        generation = std::max(replacedGeneration, PackageWriter::newestGenerationBeside(packagePath)) + 1;

        QString newPath;
        QString leftover;
        const auto unjournal = qScopeGuard([this] { forgetJournalEntry(); });
        try {
            filesTotal = regularFilesIn(root, 0);
            newPath = makeNewSibling();
            newRoot = newPath;
            writeDirectory(root, newPath, 0);
            refuseUnreadableFiles();
            if (writer.m_checkBeforeInPlace)
                writer.m_checkBeforeInPlace(newPath);
            writeRecord(newPath);
            syncNewPackage(newPath);
            newPath = markFinished(newPath);
            leftover = swapIn(newPath);
        } catch (const StepFailure& failure) {
            discardPartial(newPath);
            throw PackageWriteError(failureMessage(failure));
        } catch (...) {
            discardPartial(newPath);
            throw;
        }
        // The new package is in place: what follows cannot undo the save.
        if (writer.m_whenInPlace)
            writer.m_whenInPlace();
        if (!leftover.isEmpty() && writer.m_stepHook && writer.m_stepHook(Step::RemoveReplaced, leftover) != 0)
            return;
        // Told as progress, entry by entry: on a slow disk this takes as long as the writing.
        if (!leftover.isEmpty() && !removeTree(leftover, [this] { noteStillWorking(); }))
            qWarning("Couldn't remove the replaced package at %s", nativePath(leftover).constData());
        FileDescriptor parent(::open(nativePath(parentPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent.get() >= 0)
            ::fsync(parent.get());
    }

    // A failed step told with what the user knows: the package's name and its folder, a file by
    // its place in the package, and this save's siblings (hidden, named by process and save) as
    // the package's new copy.
    QString failureMessage(const StepFailure& failure) const
    {
        QString what = failure.what;
        if (!what.isEmpty())
            what[0] = what[0].toLower();
        return opening() + QStringLiteral("%1 %2: %3").arg(what, nameOfPath(failure.path), errnoText(failure.error));
    }

    // How every failure of the save begins: the package's name and the folder it is in.
    QString opening() const { return QStringLiteral("Couldn't save \"%1\" in \"%2\": ").arg(packageName, parentPath); }

    QString nameOfPath(const QString& path) const
    {
        const auto quoted = [](const QString& name) { return QStringLiteral("\"%1\"").arg(name); };
        if (path == packagePath)
            return quoted(packageName);
        for (const Role role : {Role::Saving, Role::Rescuing, Role::Saved}) {
            const QString sibling = siblingPath(role);
            if (path == sibling)
                return QStringLiteral("its new copy");
            if (path.startsWith(sibling + QLatin1Char('/')))
                return quoted(path.mid(sibling.size() + 1));
        }
        return quoted(path);
    }

    void forgetJournalEntry()
    {
        if (!journalEntry.isEmpty())
            ::unlink(nativePath(journalEntry).constData());
        journalEntry.clear();
    }

    static void discardPartial(const QString& newPath)
    {
        if (!newPath.isEmpty() && !removeTree(newPath))
            qWarning("Couldn't remove the partial package at %s", nativePath(newPath).constData());
    }
};

void PackageWriter::write(const FileWrapper& root, const QString& packagePath) const
{
    sweepLeftovers(packagePath);
    const QFileInfo info(QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath()));
    Save save{*this, info.absoluteFilePath(), info.absolutePath(), info.fileName(), {}, {}, {}, 0, 0, {}, -1, {}, 0, {}, {}};
    if (save.packageName.isEmpty() || !isValidFileNameComponent(save.packageName))
        throw PackageWriteError(QStringLiteral("Couldn't save the package \"%1\": not a valid package path").arg(packagePath));
    save.run(root);
}

} // namespace platform
