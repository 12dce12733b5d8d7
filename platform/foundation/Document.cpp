#include "platform/foundation/Document.h"

#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageSiblings.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSet>
#include <chrono>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <string>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// How long a save waits for the search for a package moved to another disk.
std::atomic<std::chrono::milliseconds> movedCopySearchPatience{std::chrono::milliseconds(3000)};

Document::WriteRunner& writeRunner()
{
    static Document::WriteRunner runner;
    return runner;
}

} // namespace

void Document::setWriteRunner(WriteRunner runner) { writeRunner() = std::move(runner); }

Document::~Document()
{
    detachUndoManager();
}

void Document::updateChangeCount(ChangeType change)
{
    ++m_changeCount;
    switch (change) {
    case ChangeType::Done:
        recordChange();
        break;
    case ChangeType::Undone:
    case ChangeType::Redone:
        break;
    case ChangeType::Cleared:
        startHistoryHere(false);
        break;
    }
    tellWindowControllersIfTurned();
}

void Document::updateChangeCountOutsideUndo()
{
    ++m_changeCount;
    noteUnrecordedChange();
    tellWindowControllersIfTurned();
}

bool Document::isDocumentEdited() const
{
    return m_unrecordedChanges || m_changeInOpenGroup != 0 || currentHistoryState() != m_savedHistoryState;
}

std::uint64_t Document::currentHistoryState() const
{
    return m_undoManager ? m_undoManager->historyState() : 0;
}

// The model registers the inverse of an undoable change before it announces the change, so a
// change announced while a group collects registrations is that group's undo step.
void Document::recordChange()
{
    const UndoManager* undo = m_undoManager.get();
    if (undo && (undo->isUndoing() || undo->isRedoing()))
        return;
    if (undo && undo->groupingLevel() > 0 && undo->isUndoRegistrationEnabled()) {
        // An earlier open group that closed without a step kept a change undo cannot take back.
        if (m_changeInOpenGroup != 0 && m_changeInOpenGroup != undo->openGroupState())
            noteUnrecordedChange();
        m_changeInOpenGroup = undo->openGroupState();
        return;
    }
    noteUnrecordedChange();
}

void Document::undoHistoryMoved(bool byClosedGroup)
{
    ++m_changeCount;
    // The group that took the change closed as the step now on top, or else without a step.
    if (m_changeInOpenGroup != 0 && !(byClosedGroup && currentHistoryState() == m_changeInOpenGroup))
        noteUnrecordedChange();
    m_changeInOpenGroup = 0;
    tellWindowControllersIfTurned();
}

// The history is gone: what it held stays unsaved, but undo can no longer reach the saved state.
// (The history is already empty when this is told: the state before is the one last told.)
void Document::undoHistoryForgotten()
{
    ++m_changeCount;
    startHistoryHere(m_editedAsTold || m_changeInOpenGroup != 0);
    tellWindowControllersIfTurned();
}

// The undo history counts from its current place on; `edited` says whether the document has
// unsaved changes there.
void Document::startHistoryHere(bool edited)
{
    m_unrecordedChanges = false;
    if (edited)
        noteUnrecordedChange();
    m_changeInOpenGroup = 0;
    m_savedHistoryState = currentHistoryState();
}

void Document::noteUnrecordedChange()
{
    m_unrecordedChanges = true;
    ++m_unrecordedChangesNoted;
}

Document::SavedMark Document::markNow() const
{
    return {m_changeCount, currentHistoryState(), m_unrecordedChangesNoted};
}

void Document::takeAsSaved(const SavedMark& mark)
{
    if (m_changeCount == mark.changeCount) {
        updateChangeCount(ChangeType::Cleared);
        return;
    }
    ++m_changeCount;
    m_savedHistoryState = mark.historyState;
    // Changes outside the history noted before the mark are in the package; one since is not.
    if (m_unrecordedChangesNoted == mark.unrecordedChangesNoted)
        m_unrecordedChanges = false;
    tellWindowControllersIfTurned();
}

void Document::tellWindowControllersIfTurned()
{
    if (isDocumentEdited() == m_editedAsTold)
        return;
    m_editedAsTold = isDocumentEdited();
    // A copy: a controller may drop itself from the document while it is told.
    const std::vector<std::shared_ptr<WindowController>> controllers = m_windowControllers;
    for (const std::shared_ptr<WindowController>& controller : controllers)
        controller->setDocumentEdited(m_editedAsTold);
}

void Document::setUndoManager(const std::shared_ptr<UndoManager>& undoManager)
{
    if (undoManager == m_undoManager)
        return;
    // What the document had unsaved stays so; the new history starts at the current state.
    const bool edited = isDocumentEdited();
    detachUndoManager();
    m_undoManager = undoManager;
    startHistoryHere(edited);
    if (!m_undoManager)
        return;
    m_undoManager->setChangeCallback([this](UndoManager::Change change) {
        switch (change) {
        case UndoManager::Change::Done:
            undoHistoryMoved(true);
            break;
        case UndoManager::Change::Undone:
        case UndoManager::Change::Redone:
            undoHistoryMoved(false);
            break;
        case UndoManager::Change::Cleared:
            undoHistoryForgotten();
            break;
        }
    });
}

void Document::detachUndoManager()
{
    if (m_undoManager)
        m_undoManager->setChangeCallback({});
    m_undoManager.reset();
}

void Document::addWindowController(const std::shared_ptr<WindowController>& controller)
{
    if (controller)
        m_windowControllers.push_back(controller);
}

void Document::sweepLeftoversBeside(const QString& path)
{
    tellOfRestoredPackages(PackageWriter::sweepLeftovers(path));
}

void Document::tellOfRestoredPackages(const PackageWriter::SweepReport& report)
{
    if (!report.tellsAnything())
        return;
    Alert alert;
    alert.messageText = report.restored.empty()              ? QStringLiteral("A copy left by an interrupted save was kept.")
        : report.restored.size() == 1 && report.kept.empty() ? QStringLiteral("A project was put back after an interrupted save.")
                                                             : QStringLiteral("Projects were put back after interrupted saves.");
    alert.informativeText = report.restoredText();
    alert.buttons = {QStringLiteral("OK")};
    alerts::runModal(alert);
}

void Document::readFromURL(const QString& path, const QString& typeName)
{
    readFromURLCompletingTree(path, typeName, nullptr);
}

void Document::readFromURLCompletingTree(const QString& path, const QString& typeName, const std::function<void(FileWrapper&)>& complete)
{
    sweepLeftoversBeside(path);
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::readHeldFromPath(path);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The file \"%1\" couldn't be opened.").arg(path).toStdString());
    if (complete)
        complete(*wrapper);
    readFromFileWrapper(wrapper, typeName);
    m_packageRoot = wrapper;
    m_packageFingerprint = packageFingerprint(path);
    m_movableSignature = movableSignature(path);
    if (const FileWrapper::FilesAtRisk risk = filesAtRisk(); risk.count > 0)
        console::print(QStringLiteral("WARNING: too many open files: %1 files (%2) of \"%3\" are read from the package as needed; "
                                      "they are lost if it is deleted%4 while open")
                           .arg(risk.count)
                           .arg(QLocale::c().formattedDataSize(risk.bytes, 1, QLocale::DataSizeSIFormat), path,
                                risk.followMoves ? QStringLiteral(" or moved to another disk") : QStringLiteral(", renamed or moved")));
}

void Document::saveToURL(const QString& path, const QString& typeName)
{
    // A change made earlier in this event-loop turn waits in the undo group that the turn's end
    // closes: it is closed as its own step now, so that the state marked saved is the one written
    // (closed after the mark, it would leave the saved document edited).
    if (m_undoManager)
        m_undoManager->closeEventGroupNow();
    const std::shared_ptr<FileWrapper> documentTree = fileWrapperOfType(typeName);
    if (!documentTree)
        throw std::runtime_error(QStringLiteral("The document has nothing to save.").toStdString());
    // The save's own tree and the state it holds, taken together: the main thread may handle
    // events while the tree is written, and an edit among them changes the document's tree.
    const SavedMark mark = markNow();
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::foldersCopyOfTree(*documentTree);
    sweepLeftoversBeside(path);
    // The files of a package that is gone live on only in this document: a save killed on the
    // way keeps what it wrote.
    const bool onlyCopy = packageVanished();
    QByteArray fingerprint;
    const std::function<void()> whenInPlace = std::exchange(m_whenNextSavedInPlace, nullptr);
    // All of it may run on another thread: the tree is written, then rebound to the package just
    // written (its files are read from there from now on, not from where they were read before,
    // which may be another package, or gone).
    const auto write = [&](const PackageWriter::ProgressHandler& progress) {
        completeFileWrapperForSave(*wrapper);
        PackageWriter writer;
        writer.setProgressHandler(progress);
        writer.setHoldsOnlyCopy(onlyCopy);
        writer.setCheckBeforeInPlace([this](const QString& newPackage) { checkWrittenPackage(newPackage); });
        // Each old file is let go before its new one is opened, so that a package held at the
        // limit of open files holds as many after the save (letting go of a deleted package's
        // files frees their space: with a runner, that happens off the main thread too). Done
        // before the replaced package is removed, whose files are then open no more. The files
        // are the document's tree's too: it reads them from the new package as well.
        writer.setWhenInPlace([&] {
            wrapper->holdFilesAt(path);
            if (whenInPlace)
                whenInPlace();
        });
        writer.write(*wrapper, path);
        fingerprint = packageFingerprint(path);
    };
    if (writeRunner())
        writeRunner()(write);
    else
        write({});
    m_packageRoot = wrapper;
    m_packageFingerprint = fingerprint;
    m_movableSignature = movableSignature(path);
    m_fileURL = path;
    m_fileModificationDate = modificationDateOfItem(path);
    adoptSavedTree(wrapper, m_changeCount != mark.changeCount);
    takeAsSaved(mark);
}

void Document::writeCopyToURL(const QString& path, const QString& typeName, QStringList* leftOut)
{
    QStringList lost;
    const std::shared_ptr<FileWrapper> snapshot = snapshotForCopy(typeName, &lost);
    // Checked before anything is written: a copy that cannot be whole says so at once.
    if (!lost.isEmpty()) {
        if (!leftOut)
            throw std::runtime_error(QStringLiteral("%1 files of the package are gone with it (deleted, or moved to another disk): %2")
                                         .arg(lost.size())
                                         .arg(lost.mid(0, 5).join(QStringLiteral(", ")) + (lost.size() > 5 ? QStringLiteral(", …") : QString()))
                                         .toStdString());
        *leftOut = lost;
    }
    sweepLeftoversBeside(path);
    writeSnapshot(*snapshot, path);
}

std::shared_ptr<FileWrapper> Document::snapshotForCopy(const QString& typeName, QStringList* leftOut)
{
    return detachedSnapshotOf(fileWrapperForCopy(typeName), leftOut);
}

std::shared_ptr<FileWrapper> Document::detachedSnapshotOf(const std::shared_ptr<FileWrapper>& wrapper, QStringList* leftOut)
{
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The document has nothing to save.").toStdString());
    QStringList lost = wrapper->lostFiles();
    // The record of the save that wrote the package is never carried over: each write of a
    // package makes its own.
    lost.removeAll(packagesiblings::recordFileName());
    if (leftOut)
        *leftOut = lost;
    // Directories copied, files sharing their sources and contents: nothing is read here.
    return FileWrapper::unreadCopyOfTree(*wrapper, lost);
}

void Document::writeSnapshot(const FileWrapper& snapshot, const QString& path)
{
    PackageWriter writer;
    writer.setLinksHeldFiles(true);
    writer.write(snapshot, path);
}

void Document::revertToContentsOfURL(const QString& path, const QString& typeName)
{
    readFromURL(path, typeName);
    updateChangeCount(ChangeType::Cleared);
}

void Document::close()
{
    m_windowControllers.clear();
    m_packageRoot.reset();
}

QString Document::movedPackagePath() const
{
    if (!m_packageRoot || !m_fileURL)
        return {};
    const QString current = m_packageRoot->currentPathOfHeldFolder();
    // A package put in the trash counts as deleted: a save puts it back at its address. So does
    // one under a hidden name: the moment a save of another process swaps it aside.
    if (current.isEmpty() || current.contains(QLatin1String("/Trash/files/")) || QFileInfo(current).fileName().startsWith(u'.'))
        return {};
    const QFileInfo recorded(*m_fileURL);
    const QString recordedPath = recorded.exists() ? recorded.canonicalFilePath() : recorded.absoluteFilePath();
    return current == recordedPath ? QString() : current;
}

FileWrapper::FilesAtRisk Document::filesAtRisk() const
{
    return m_packageRoot ? m_packageRoot->filesAtRisk() : FileWrapper::FilesAtRisk {};
}

QStringList Document::lostPackageFiles() const
{
    return m_packageRoot ? m_packageRoot->lostFiles() : QStringList();
}

bool Document::packageVanished() const
{
    if (!m_fileURL || !m_packageRoot || m_packageFingerprint.isEmpty())
        return false;
    const QFileInfo recorded(*m_fileURL);
    return !recorded.exists() && !recorded.isSymLink() && movedPackagePath().isEmpty();
}

QString Document::movedCopyElsewhere(const QStringList& folders, const QStringList& disks) const
{
    if (!m_fileURL || m_movableSignature.isEmpty())
        return {};
    // A disk that does not answer (a hung network mount) would hold the window for good: the
    // search runs apart and is given up on after a while, as if it had found nothing.
    const QString fileURL = *m_fileURL;
    const QByteArray signature = m_movableSignature;
    const std::chrono::milliseconds patience = movedCopySearchPatience.load();
    const std::optional<QString> found = dispatch::resultWithin<QString>(
        patience, [fileURL, signature, folders, disks] { return findMovedCopy(fileURL, signature, folders, disks); });
    if (!found)
        console::print(QStringLiteral("WARNING: the search for a moved copy of \"%1\" was given up after %2 s: a disk does not answer")
                           .arg(fileURL)
                           .arg(std::chrono::duration<double>(patience).count()));
    return found.value_or(QString());
}

QString Document::findMovedCopy(const QString& fileURL, const QByteArray& signature, const QStringList& folders,
                                const QStringList& disks)
{
    const QString name = QFileInfo(fileURL).fileName();
    QStringList places = folders;
    for (const QString& disk : disks) {
        places.append(disk);
        // One folder down, as far as a few hundred entries go.
        const QStringList inside = QDir(disk).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QString& folder : inside.mid(0, 400))
            places.append(QDir(disk).filePath(folder));
    }
    QSet<QString> seen;
    for (const QString& place : places) {
        const QString candidate = QDir(place).filePath(name);
        if (seen.contains(candidate) || candidate == fileURL)
            continue;
        seen.insert(candidate);
        if (QFileInfo(candidate).isDir() && movableSignature(candidate) == signature)
            return QFileInfo(candidate).absoluteFilePath();
    }
    return {};
}

QStringList Document::mountedDisks()
{
    static const QSet<QString> pseudo {"proc", "sysfs", "cgroup", "cgroup2", "devpts", "devtmpfs", "mqueue", "debugfs",
                                       "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs",
                                       "autofs", "binfmt_misc", "efivarfs", "nsfs", "ramfs", "rpc_pipefs"};
    QFile mounts(QStringLiteral("/proc/self/mountinfo"));
    if (!mounts.open(QIODevice::ReadOnly))
        return {};
    QStringList points;
    for (const QByteArray& line : mounts.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf("-");
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size() || pseudo.contains(QString::fromUtf8(fields[separator + 1])))
            continue;
        // Spaces and the like are written as octal escapes.
        QByteArray point = fields[4];
        point.replace("\\040", " ").replace("\\011", "\t").replace("\\012", "\n").replace("\\134", "\\");
        const QString path = QFile::decodeName(point);
        if (!path.startsWith(QLatin1String("/proc")) && !path.startsWith(QLatin1String("/sys")) && !points.contains(path))
            points.append(path);
    }
    return points;
}

std::chrono::milliseconds Document::setMovedCopySearchPatience(std::chrono::milliseconds patience)
{
    return movedCopySearchPatience.exchange(patience);
}

void Document::adoptMovedCopy(const QString& path)
{
    m_fileURL = path;
    m_packageFingerprint = packageFingerprint(path);
    m_movableSignature = movableSignature(path);
}

QByteArray Document::movableSignature(const QString& path)
{
    QByteArray signature;
    QDataStream out(&signature, QIODevice::WriteOnly);
    const QStringList names = QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Name);
    for (const QString& name : names) {
        struct stat entry {};
        if (::lstat(QFile::encodeName(path + u'/' + name).constData(), &entry) == 0)
            out << name << qint64(entry.st_size) << qint64(entry.st_mtim.tv_sec);
    }
    return signature;
}

bool Document::packageChangedOnDisk() const
{
    if (!m_fileURL || m_packageFingerprint.isEmpty())
        return false;
    const QByteArray now = packageFingerprint(*m_fileURL);
    return !now.isEmpty() && now != m_packageFingerprint;
}

namespace {

constexpr int maximumFingerprintDepth = 256;

// The name, identity, kind, size and modification time of one entry, as fingerprint bytes.
void addEntryToFingerprint(const char* name, const struct stat& info, QCryptographicHash& hash)
{
    const qint64 fields[] = {qint64(info.st_ino), qint64(info.st_mode & S_IFMT), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                             qint64(info.st_mtim.tv_nsec)};
    hash.addData(QByteArrayView(name, qsizetype(std::strlen(name)) + 1));
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
}

// Calls `visit` with each entry of the open directory `directory` (closed here) but "." and "..",
// in the order the directory lists them, and the directory's descriptor for opening it; symbolic
// links are entries, never followed.
template<typename Visit>
void forEachEntryOf(int directory, Visit&& visit)
{
    DIR* listing = ::fdopendir(directory);
    if (!listing) {
        ::close(directory);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat info {};
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
            visit(entry->d_name, info, directory);
    }
    ::closedir(listing);
}

int openSubfolder(int directory, const char* name)
{
    return ::openat(directory, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Adds every entry under the open directory `directory` (closed here), at any depth.
void addEntriesToFingerprint(int directory, QCryptographicHash& hash, int depth)
{
    forEachEntryOf(directory, [&](const char* name, const struct stat& info, int parent) {
        addEntryToFingerprint(name, info, hash);
        if (!S_ISDIR(info.st_mode) || depth >= maximumFingerprintDepth)
            return;
        if (const int child = openSubfolder(parent, name); child >= 0)
            addEntriesToFingerprint(child, hash, depth + 1);
        // Where a directory's entries end, so that the same names one level apart differ.
        hash.addData(QByteArrayView("/", 2));
    });
}

// The digest of every entry under the open folder `folder` (closed here).
QByteArray subfolderDigest(int folder)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    addEntriesToFingerprint(folder, hash, 1);
    return hash.result();
}

// How many threads walk a package's top-level folders at once: enough to keep the system's
// answers about each file coming, never one per folder (a package may have thousands).
unsigned fingerprintWalkers(size_t folders)
{
    constexpr unsigned maximumWalkers = 8;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return unsigned(std::min<size_t>(folders, std::min(cores, maximumWalkers)));
}

// The digest of each folder among `entries` (by name, inside the open package folder `package`),
// walked side by side by a few threads that take the next folder as they finish one: nearly all
// of the time goes to the system's answers about each file. Each folder is opened only while it
// is walked, so a package of thousands of folders needs no more descriptors than walkers.
template<typename Entry>
std::vector<QByteArray> digestsOfFolders(int package, const std::vector<Entry>& entries)
{
    std::vector<QByteArray> digests(entries.size());
    std::vector<size_t> folders;
    for (size_t i = 0; i < entries.size(); ++i)
        if (S_ISDIR(entries[i].info.st_mode))
            folders.push_back(i);
    std::atomic<size_t> next {0};
    const auto walk = [&] {
        for (size_t taken = next++; taken < folders.size(); taken = next++) {
            const size_t index = folders[taken];
            if (const int folder = openSubfolder(package, entries[index].name.c_str()); folder >= 0)
                digests[index] = subfolderDigest(folder);
        }
    };
    std::vector<std::thread> walkers;
    const unsigned count = fingerprintWalkers(folders.size());
    for (unsigned i = 1; i < count; ++i) {
        try {
            walkers.emplace_back(walk);
        } catch (const std::system_error&) {
            break;   // no more threads to be had: the ones running (and this one) do the rest
        }
    }
    walk();
    for (std::thread& walker : walkers)
        walker.join();
    return digests;
}

// Adds the entries of the package folder `directory` (closed here), each top-level folder's
// entries at any depth after its own.
void addPackageToFingerprint(int directory, QCryptographicHash& hash)
{
    struct Entry {
        std::string name;
        struct stat info;
    };
    std::vector<Entry> entries;
    // The package stays open while its folders are walked; the listing closes its own descriptor.
    const int package = ::fcntl(directory, F_DUPFD_CLOEXEC, 0);
    forEachEntryOf(directory, [&](const char* name, const struct stat& info, int) { entries.push_back({name, info}); });
    std::vector<QByteArray> digests(entries.size());
    if (package >= 0) {
        digests = digestsOfFolders(package, entries);
        ::close(package);
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        addEntryToFingerprint(entries[i].name.c_str(), entries[i].info, hash);
        if (!digests[i].isEmpty())
            hash.addData(digests[i]);
    }
}

} // namespace

QByteArray Document::packageFingerprint(const QString& path)
{
    struct stat folder {};
    if (::stat(QFile::encodeName(path).constData(), &folder) != 0)
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qint64 identity[] = {qint64(folder.st_dev), qint64(folder.st_ino)};
    hash.addData(QByteArrayView(reinterpret_cast<const char*>(identity), sizeof identity));
    if (S_ISDIR(folder.st_mode)) {
        const int directory = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (directory >= 0)
            addPackageToFingerprint(directory, hash);
    }
    return hash.result();
}

bool Document::followMovedPackage()
{
    const QString moved = movedPackagePath();
    if (moved.isEmpty())
        return false;
    m_fileURL = moved;
    return true;
}

QDateTime Document::modificationDateOfItem(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime date = info.exists() ? info.lastModified() : QDateTime();
    return date.isValid() ? date : QDateTime::currentDateTime();
}

} // namespace platform
