#include "app/shell/ZLDRecoveryCopies.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageSiblings.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/PrivateFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <fcntl.h>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRecoveryOriginalPathKey = QStringLiteral("originalPath");
const QString kRecoveryLeftOutKey = QStringLiteral("leftOutFiles");
const QString kRecoveryNotCopiedKey = QStringLiteral("notCopiedFiles");
const QString kRecoveryReplacesKey = QStringLiteral("replaces");
const QString kRecoveryBasedOnSaveKey = QStringLiteral("basedOnSave");
const QString kRecoveryWriterRunKey = QStringLiteral("writerRun");
const QString kRecoveryLockSuffix = QStringLiteral(".lock");
// A copy being removed: moved aside under this prefix first, so that it is never seen half gone.
const QString kRemovedCopyPrefix = QStringLiteral(".removing-");

// A project name usable as a file name.
QString recoveryPackageName(const QString& projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Untitled");
    return name + QStringLiteral(".zaltro");
}

// The record's text, no longer than the largest record a launch reads: lists of file names too
// long for it keep their first names, as many as fit.
QByteArray recoveryRecordText(QJsonObject origin, QStringList leftOut, QStringList notCopied)
{
    for (;;) {
        for (const auto& [key, names] : {std::pair(kRecoveryLeftOutKey, &leftOut), std::pair(kRecoveryNotCopiedKey, &notCopied)}) {
            if (names->isEmpty())
                origin.remove(key);
            else
                origin.insert(key, QJsonArray::fromStringList(*names));
        }
        const QByteArray text = QJsonDocument(origin).toJson();
        if (text.size() <= ZLDRecoveryCopies::kLargestRecordSize || (leftOut.isEmpty() && notCopied.isEmpty()))
            return text;
        // Each list gives up its last names in the proportion the text is too long, and some more.
        const double kept = 0.9 * double(ZLDRecoveryCopies::kLargestRecordSize) / double(text.size());
        for (QStringList* names : {&leftOut, &notCopied})
            names->resize(std::min(qsizetype(double(names->size()) * kept), std::max<qsizetype>(names->size() - 1, 0)));
    }
}

// The save that wrote the package at `path`, as its record names it; empty for a package that
// recorded none (saved by an earlier version); none when no package is there.
std::optional<QString> saveOfPackageAt(const QString& path)
{
    if (const std::optional<platform::packagesiblings::SaveRecord> record = platform::packagesiblings::readRecord(path))
        return record->saveId;
    return QFileInfo(path).isDir() ? std::optional<QString>(QString()) : std::nullopt;
}

// The copy's record: where the document was edited from and the save that wrote the package
// there as it is now, the copy this one replaces, the files the copy left out because they were
// gone, and those not copied into it yet. Replaced whole, so that it is never found half written.
// Written as each package of the copy is finished: a save of the document that ended since makes
// the copy name that save, never one older than what the copy holds.
bool writeRecoveryOrigin(const ZLDRecoveryCopies::Copy& copy, const QStringList& leftOut = {}, const QStringList& notCopied = {})
{
    QJsonObject origin;
    if (copy.originalPath) {
        origin.insert(kRecoveryOriginalPathKey, *copy.originalPath);
        if (const std::optional<QString> saved = saveOfPackageAt(*copy.originalPath)) {
            origin.insert(kRecoveryBasedOnSaveKey, *saved);
            origin.insert(kRecoveryWriterRunKey, platform::packagesiblings::thisProcessRun());
        }
    }
    if (copy.replacedCopy)
        origin.insert(kRecoveryReplacesKey, *copy.replacedCopy);
    QSaveFile file(QDir(copy.folder).filePath(ZLDRecoveryCopies::originFileName()));
    return file.open(QIODevice::WriteOnly) && file.write(recoveryRecordText(origin, leftOut, notCopied)) > 0 && file.commit();
}

// The record of a copy as found on disk: missing, its text, or why it cannot be read.
struct RecoveryRecordText {
    bool missing = false;
    QByteArray text;
    QString problem;
};

RecoveryRecordText unreadableRecord(const QString& problem) { return {false, {}, problem}; }

QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Reads the record at `path` without following a link and without waiting: only a regular file
// no larger than a record the writer writes is opened and read, never a pipe or a device.
RecoveryRecordText readRecoveryRecordText(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return errno == ENOENT ? RecoveryRecordText {true, {}, {}} : unreadableRecord(systemReason(errno));
    if (!S_ISREG(info.st_mode))
        return unreadableRecord(QStringLiteral("it is %1, not a file")
                                    .arg(platform::FileWrapper::describeEntryType(platform::FileWrapper::statusAt(path).type)));
    const QString tooLarge = QStringLiteral("it is larger than the %1 MiB a record can hold").arg(ZLDRecoveryCopies::kLargestRecordSize >> 20);
    if (info.st_size > ZLDRecoveryCopies::kLargestRecordSize)
        return unreadableRecord(tooLarge);
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return errno == ENOENT ? RecoveryRecordText {true, {}, {}} : unreadableRecord(systemReason(errno));
    const auto closeDescriptor = qScopeGuard([descriptor] { ::close(descriptor); });
    // Replaced by something else since it was looked at.
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode))
        return unreadableRecord(QStringLiteral("it is no longer a file"));
    RecoveryRecordText record;
    // One byte more than a record may hold tells one that grew beyond it.
    record.text.resize(std::min<qint64>(info.st_size, ZLDRecoveryCopies::kLargestRecordSize) + 1);
    qsizetype length = 0;
    for (;;) {
        if (length == record.text.size()) {
            if (length > ZLDRecoveryCopies::kLargestRecordSize)
                return unreadableRecord(tooLarge);
            record.text.resize(std::min<qsizetype>(length + 64 * 1024, ZLDRecoveryCopies::kLargestRecordSize + 1));
        }
        const ssize_t count = ::read(descriptor, record.text.data() + length, size_t(record.text.size() - length));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return unreadableRecord(systemReason(errno));
        if (count == 0)
            break;
        length += count;
    }
    record.text.resize(length);
    return record;
}

// The copy's record; none when it is missing (the copy was being removed or was withdrawn). One
// that is there but cannot be read answers the copy with nothing of the record but the reason.
std::optional<ZLDRecoveryCopies::Copy> readRecoveryOrigin(const QString& copyFolder)
{
    const RecoveryRecordText record = readRecoveryRecordText(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()));
    if (record.missing)
        return std::nullopt;
    ZLDRecoveryCopies::Copy copy;
    copy.folder = copyFolder;
    copy.recordProblem = record.problem;
    if (!record.problem.isEmpty())
        return copy;
    QJsonParseError error {};
    const QJsonDocument json = QJsonDocument::fromJson(record.text, &error);
    if (!json.isObject()) {
        copy.recordProblem = error.error == QJsonParseError::NoError
            ? QStringLiteral("it is damaged: it holds no record")
            : QStringLiteral("it is damaged: %1 at byte %2").arg(error.errorString()).arg(error.offset);
        return copy;
    }
    const QJsonValue path = json.object().value(kRecoveryOriginalPathKey);
    if (path.isString())
        copy.originalPath = path.toString();
    if (const QJsonValue replaced = json.object().value(kRecoveryReplacesKey); replaced.isString())
        copy.replacedCopy = replaced.toString();
    if (const QJsonValue basedOn = json.object().value(kRecoveryBasedOnSaveKey); basedOn.isString())
        copy.basedOnSave = basedOn.toString();
    copy.writerRun = json.object().value(kRecoveryWriterRunKey).toString();
    for (const QJsonValue& name : json.object().value(kRecoveryLeftOutKey).toArray())
        if (name.isString())
            copy.leftOutFiles.append(name.toString());
    for (const QJsonValue& name : json.object().value(kRecoveryNotCopiedKey).toArray())
        if (name.isString())
            copy.notCopiedFiles.append(name.toString());
    return copy;
}

// What tells that a file read from disk is still the one an earlier copy took (package files
// are never written in place: a changed file is a new one).
struct SourceIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const SourceIdentity&) const = default;
};

std::optional<SourceIdentity> sourceIdentityOf(const platform::FileWrapper& file)
{
    struct stat info {};
    std::shared_ptr<const void> keeper;
    if (const int held = file.heldDescriptor(&keeper); held >= 0) {
        if (::fstat(held, &info) != 0)
            return std::nullopt;
    } else if (const std::optional<QString> source = file.sourcePath()) {
        if (::lstat(QFile::encodeName(*source).constData(), &info) != 0)
            return std::nullopt;
    } else {
        return std::nullopt;   // made in memory
    }
    if (!S_ISREG(info.st_mode))
        return std::nullopt;
    return SourceIdentity {info.st_dev, info.st_ino, info.st_size, std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// Per copy folder, what its package's files were written from, by their path in the package.
using CopiedFiles = std::map<QString, SourceIdentity>;

std::mutex& copiedFilesMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<QString, CopiedFiles>& copiedFilesByCopy()
{
    static std::map<QString, CopiedFiles> copied;
    return copied;
}

CopiedFiles copiedFilesOf(const QString& copyFolder)
{
    const std::lock_guard lock(copiedFilesMutex());
    const auto found = copiedFilesByCopy().find(copyFolder);
    return found == copiedFilesByCopy().end() ? CopiedFiles() : found->second;
}

void rememberCopiedFiles(const QString& copyFolder, std::optional<CopiedFiles> files)
{
    const std::lock_guard lock(copiedFilesMutex());
    if (files)
        copiedFilesByCopy()[copyFolder] = std::move(*files);
    else
        copiedFilesByCopy().erase(copyFolder);
}

QString recoveryApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() || name.contains(QLatin1Char('/')) ? QStringLiteral("Zaltro") : name;
}

// Whether copies can be kept in (and read from) `place`; makes it when asked.
bool isUsableRecoveryPlace(const QString& place, bool make)
{
    if (place == ZLDRecoveryCopies::folder())
        return make ? QDir().mkpath(place) : QFileInfo(place).isDir();
    // A place in a folder other users share (the temporary folder) or one that is not the
    // application's own: used only while it is a real folder of this user's, with no access for
    // anyone else, so that nobody else can put copies there to be offered, or read the ones written.
    return make ? platform::makePrivateFolder(place) : platform::privateFolderProblem(place).isEmpty();
}

// The copies this process holds: the copy folder and the open lock file descriptor.
std::map<QString, int>& recoveryClaims()
{
    static std::map<QString, int> claims;
    return claims;
}

QString recoveryLockPath(const QString& copyFolder) { return copyFolder + kRecoveryLockSuffix; }

// Whether the descriptor still is the lock file at `lockPath` (its last owner may have removed it).
bool isRecoveryLockAtPath(int descriptor, const QString& lockPath)
{
    struct stat opened = {};
    struct stat atPath = {};
    return ::fstat(descriptor, &opened) == 0 && ::lstat(QFile::encodeName(lockPath).constData(), &atPath) == 0
        && opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
}

void dropRecoveryClaim(const QString& copyFolder, bool removeLock)
{
    auto& claims = recoveryClaims();
    const auto claim = claims.find(copyFolder);
    if (claim == claims.end())
        return;
    // Removed while still held: whoever opens it meanwhile finds it gone and tries no further.
    if (removeLock && isRecoveryLockAtPath(claim->second, recoveryLockPath(copyFolder)))
        ::unlink(QFile::encodeName(recoveryLockPath(copyFolder)).constData());
    ::close(claim->second);
    claims.erase(claim);
}

// Holds the copy for this process; false when another live process holds it (or the lock
// cannot be made). A copy this process holds already is held.
bool claimRecoveryCopy(const QString& copyFolder)
{
    auto& claims = recoveryClaims();
    const QString lockPath = recoveryLockPath(copyFolder);
    if (const auto held = claims.find(copyFolder); held != claims.end()) {
        if (isRecoveryLockAtPath(held->second, lockPath))
            return true;
        dropRecoveryClaim(copyFolder, false); // removed from outside since
    }
    const int descriptor = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        return false;
    if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0 || !isRecoveryLockAtPath(descriptor, lockPath)) {
        ::close(descriptor);
        return false;
    }
    claims[copyFolder] = descriptor;
    return true;
}

bool isInsideRecoveryPlace(const QString& copyFolder)
{
    const QString parent = QDir(QFileInfo(copyFolder).absolutePath()).canonicalPath();
    if (parent.isEmpty() || QFileInfo(copyFolder).isSymLink())
        return false;
    const QStringList places = ZLDRecoveryCopies::folders();
    return std::any_of(places.begin(), places.end(), [&parent](const QString& place) {
        return QDir(place).canonicalPath() == parent;
    });
}

// `path` made absolute, with links and "." or ".." resolved in the part of it that exists (a
// copy folder may be gone while a record still names a path in it).
QString resolvedPath(const QString& path)
{
    QFileInfo existing(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    QString rest;
    while (!existing.exists() && !existing.isRoot()) {
        rest.prepend(QLatin1Char('/') + existing.fileName());
        existing = QFileInfo(existing.absolutePath());
    }
    const QString base = existing.canonicalFilePath();
    return (base == QStringLiteral("/") ? QString() : base) + rest;
}

QFileInfoList recoveryEntries(const QString& place, QDir::Filters filters, const QStringList& names = {})
{
    return QDir(place).entryInfoList(names, filters | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
}

QString removedCopyFolderOf(const QString& copyFolder)
{
    const QFileInfo folder(copyFolder);
    return QDir(folder.absolutePath()).filePath(kRemovedCopyPrefix + folder.fileName());
}

// Removes a copy this process holds, then its lock. It is moved aside whole first: a process
// stopped during the removal leaves a folder no launch offers, only removes.
void removeClaimedRecoveryCopy(const QString& copyFolder)
{
    rememberCopiedFiles(copyFolder, std::nullopt);
    const QString aside = removedCopyFolderOf(copyFolder);
    if (::rename(QFile::encodeName(copyFolder).constData(), QFile::encodeName(aside).constData()) == 0 || errno == ENOENT)
        platform::removeTreeWithoutFollowingLinks(aside);   // also when moved aside before (moveAside)
    else
        platform::removeTreeWithoutFollowingLinks(copyFolder);
    dropRecoveryClaim(copyFolder, true);
}

// Copies whose removal was stopped on the way.
void sweepRemovedRecoveryCopies(const QString& place)
{
    for (const QFileInfo& removed : recoveryEntries(place, QDir::Dirs | QDir::Hidden, {kRemovedCopyPrefix + QStringLiteral("*")}))
        platform::removeTreeWithoutFollowingLinks(removed.filePath());
}

QString newRecoveryFolderName()
{
    static int written = 0;
    return QStringLiteral("%1-%2-%3")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")))
        .arg(QCoreApplication::applicationPid())
        .arg(++written);
}

// Makes the copy's folder in `place`, held by this process, with its origin record; throws
// with the reason when it cannot, leaving nothing behind.
ZLDRecoveryCopies::Copy makeRecoveryFolderIn(const QString& place, const std::shared_ptr<ZLDocument>& document)
{
    if (!isUsableRecoveryPlace(place, true))
        throw std::runtime_error("The folder cannot be made.");
    ZLDRecoveryCopies::Copy copy;
    copy.folder = QDir(place).filePath(newRecoveryFolderName());
    copy.package = QDir(copy.folder).filePath(recoveryPackageName(document->projectName()));
    copy.originalPath = document->fileURL();
    // A document opened from a copy: this one replaces it, also should the process end before
    // it withdraws that one.
    if (const QString openedFrom = ZLDocumentController::shared().recoveryCopyFolderOf(document); !openedFrom.isEmpty())
        copy.replacedCopy = QFileInfo(openedFrom).fileName();
    if (!claimRecoveryCopy(copy.folder))
        throw std::runtime_error("The folder's lock cannot be made.");
    try {
        if (!QDir().mkdir(copy.folder))
            throw std::runtime_error("The recovery folder cannot be made.");
        if (!writeRecoveryOrigin(copy))
            throw std::runtime_error("The recovery record cannot be written.");
    } catch (...) {
        removeClaimedRecoveryCopy(copy.folder);
        throw;
    }
    return copy;
}

// Writes the copy into `place`; throws with the reason when it cannot, leaving nothing behind.
ZLDRecoveryCopies::Copy writeRecoveryCopyIn(const QString& place, const std::shared_ptr<ZLDocument>& document)
{
    const ZLDRecoveryCopies::Copy copy = makeRecoveryFolderIn(place, document);
    try {
        QStringList leftOut;
        const std::shared_ptr<platform::FileWrapper> snapshot = ZLDRecoveryCopies::snapshotOf(document, &leftOut);
        ZLDRecoveryCopies::reportLeftOutFiles(document->projectName(), ZLDRecoveryCopies::writePackage(copy, *snapshot, leftOut));
    } catch (...) {
        removeClaimedRecoveryCopy(copy.folder);
        throw;
    }
    return copy;
}

// Locks whose copy is gone, left by a process stopped between removing the copy and its lock.
void sweepOrphanedRecoveryLocks(const QString& place)
{
    for (const QFileInfo& lock : recoveryEntries(place, QDir::Files | QDir::Hidden, {QStringLiteral("*") + kRecoveryLockSuffix})) {
        const QString copyFolder = lock.filePath().chopped(kRecoveryLockSuffix.size());
        if (!QFileInfo::exists(copyFolder) && claimRecoveryCopy(copyFolder))
            dropRecoveryClaim(copyFolder, true);
    }
}

} // namespace

const QString& ZLDRecoveryCopies::originFileName()
{
    static const QString name = QStringLiteral("origin.json");
    return name;
}

QString ZLDRecoveryCopies::Copy::name() const { return QFileInfo(package).completeBaseName(); }

QString ZLDRecoveryCopies::folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Recovery"));
}

QStringList ZLDRecoveryCopies::folders()
{
    QStringList places {folder()};
    const QString runtime = platform::userRuntimeFolder();
    if (!runtime.isEmpty())
        places.append(QDir(runtime).filePath(recoveryApplicationName() + QStringLiteral("-Recovery")));
    places.append(QDir(QDir::tempPath()).filePath(QStringLiteral("%1-Recovery-%2").arg(recoveryApplicationName()).arg(::geteuid())));
    places.removeDuplicates();
    return places;
}

namespace {

// `make` tried in each recovery place in turn: the first copy it makes, with the reasons the places
// before it failed in `failures`; none (told on the console) when every place fails.
std::optional<ZLDRecoveryCopies::Copy> inFirstRecoveryPlace(const std::shared_ptr<ZLDocument>& document,
                                                            const std::function<ZLDRecoveryCopies::Copy(const QString&)>& make,
                                                            QStringList& failures)
{
    if (!document->project()) {
        failures.append(QStringLiteral("The document has no project."));
    } else {
        for (const QString& place : ZLDRecoveryCopies::folders()) {
            try {
                return make(place);
            } catch (const std::exception& failure) {
                failures.append(QStringLiteral("%1 could not be written: %2").arg(place, QString::fromUtf8(failure.what())));
            }
        }
    }
    platform::console::print(QStringLiteral("ERROR: No recovery copy of %1 could be written: %2")
                                 .arg(document->projectName(), failures.join(QStringLiteral("; "))));
    return std::nullopt;
}

} // namespace

std::optional<ZLDRecoveryCopies::Copy> ZLDRecoveryCopies::writeCopy(const std::shared_ptr<ZLDocument>& document)
{
    QStringList failures;
    const std::optional<Copy> copy = inFirstRecoveryPlace(
        document, [&document](const QString& place) { return writeRecoveryCopyIn(place, document); }, failures);
    if (copy) {
        const QString where = failures.isEmpty() ? copy->package
                                                 : QStringLiteral("%1, because %2").arg(copy->package, failures.join(QStringLiteral("; ")));
        platform::console::print(QStringLiteral("Kept the unsaved changes of %1 in %2").arg(document->projectName(), where));
    }
    return copy;
}

std::optional<ZLDRecoveryCopies::Copy> ZLDRecoveryCopies::makeFolderFor(const std::shared_ptr<ZLDocument>& document)
{
    QStringList failures;
    return inFirstRecoveryPlace(document, [&document](const QString& place) { return makeRecoveryFolderIn(place, document); }, failures);
}

std::shared_ptr<platform::FileWrapper> ZLDRecoveryCopies::snapshotOf(const std::shared_ptr<ZLDocument>& document, QStringList* leftOut)
{
    QStringList gone;
    std::shared_ptr<platform::FileWrapper> snapshot = document->snapshotForCopy(ZLDocumentController::documentTypeName(), &gone);
    if (leftOut)
        *leftOut = gone;
    else
        ZLDRecoveryCopies::reportLeftOutFiles(document->projectName(), gone);
    return snapshot;
}

void ZLDRecoveryCopies::reportLeftOutFiles(const QString& projectName, const QStringList& leftOut)
{
    if (!leftOut.isEmpty())
        platform::console::print(QStringLiteral("ERROR: %1 files of %2 are gone with its package (deleted, or moved to another disk) "
                                                "and are not in its recovery copy: %3")
                                     .arg(leftOut.size())
                                     .arg(projectName, leftOut.join(QStringLiteral(", "))));
}

namespace {

QStringList sortedUnion(const QStringList& a, const QStringList& b)
{
    QStringList all = a + b;
    all.sort();
    all.removeDuplicates();
    return all;
}

// An image or a movie the project refers to, not a part of the project's model.
bool isMediaFile(const QString& pathInPackage)
{
    return pathInPackage.startsWith(QStringLiteral("images/")) || pathInPackage.startsWith(QStringLiteral("videos/"));
}

// The file at `pathInPackage` of `tree`; none when the tree has no such file.
const platform::FileWrapper* fileInTree(const platform::FileWrapper& tree, const QString& pathInPackage)
{
    const platform::FileWrapper* entry = &tree;
    for (const QString& name : pathInPackage.split(QLatin1Char('/'))) {
        if (!entry->isDirectory())
            return nullptr;
        const std::shared_ptr<platform::FileWrapper> inner = entry->child(name);
        if (!inner)
            return nullptr;
        entry = inner.get();
    }
    return entry->isRegularFile() ? entry : nullptr;
}

// Whether a launch may find the file, left out of a quick write, in the package the document was
// edited from (addNotCopiedFiles): it was read from there, held open or by a path inside it. A
// file of no package (the working copy of a video just chosen, in the temporary folder) is found
// nowhere once the process is gone, and neither is any file of an untitled document.
bool launchMayFindInOriginal(const ZLDRecoveryCopies::Copy& copy, const platform::FileWrapper& file)
{
    if (!copy.originalPath)
        return false;
    if (file.heldDescriptor() >= 0)
        return true;
    const std::optional<QString> source = file.sourcePath();
    if (!source)
        return false;
    const QString original = QFileInfo(*copy.originalPath).canonicalFilePath();
    const QString canonicalSource = QFileInfo(*source).canonicalFilePath();
    return !original.isEmpty() && canonicalSource.startsWith(original + QLatin1Char('/'));
}

// What one write of a copy's package left out: files gone (unreadable) and, in a quick write,
// files that would have had to be copied from disk (notCopied).
struct WrittenPackage {
    QStringList unreadable;
    QStringList notCopied;
};

// Writes `snapshot` as the copy's package. A quick write leaves out the images and movies that
// only a copy from where they were read can bring in (a package on another disk than the copy:
// they are read again one by one), so that the edits reach the disk in moments; only files that a
// launch may still find where they were read are left out so. The record names what
// the package lacks before the package can be found whole: the union of what the package before
// it and the new one lack, until the new one is in place.
WrittenPackage writeCopyPackage(const ZLDRecoveryCopies::Copy& copy, const platform::FileWrapper& snapshot, const QStringList& leftOut,
                                bool quick)
{
    const CopiedFiles earlier = copiedFilesOf(copy.folder);
    const std::optional<ZLDRecoveryCopies::Copy> before = readRecoveryOrigin(copy.folder);
    CopiedFiles copied;
    WrittenPackage written;
    platform::PackageWriter writer;
    // Files the document holds open are linked where the disk allows: never written in place.
    writer.setLinksHeldFiles(true);
    writer.setSyncsOwnFilesOnly(true);
    writer.setLeavesOutUnreadableFiles([&](const QString& path, const QString&) {
        written.unreadable.append(path);
        copied.erase(path);
    });
    if (quick) {
        writer.setLeavesOutFilesToCopy([&](const QString& path) {
            // Only what a launch can still bring in: the copy never names a file it lacks for good.
            const platform::FileWrapper* file = fileInTree(snapshot, path);
            if (!isMediaFile(path) || !file || !launchMayFindInOriginal(copy, *file))
                return false;
            written.notCopied.append(path);
            copied.erase(path);
            return true;
        });
    }
    writer.setEarlierFileFinder([&](const platform::FileWrapper& file, const QString& path) -> std::optional<QString> {
        const std::optional<SourceIdentity> identity = sourceIdentityOf(file);
        if (!identity)
            return std::nullopt;
        copied[path] = *identity;
        const auto found = earlier.find(path);
        if (found == earlier.end() || !(found->second == *identity))
            return std::nullopt;
        return QDir(copy.package).filePath(path);
    });
    writer.setStepHook([&](platform::PackageWriter::Step step, const QString&) {
        if (step != platform::PackageWriter::Step::MarkFinished)
            return 0;
        const QStringList lacked = before ? before->leftOutFiles : QStringList();
        const QStringList notCopiedBefore = before ? before->notCopiedFiles : QStringList();
        return writeRecoveryOrigin(copy, sortedUnion(lacked, leftOut + written.unreadable), sortedUnion(notCopiedBefore, written.notCopied))
            ? 0
            : EIO;
    });
    try {
        writer.write(snapshot, copy.package);
    } catch (const platform::PackageWriteError&) {
        // What is at the package's place now is not known to match what was remembered.
        rememberCopiedFiles(copy.folder, std::nullopt);
        throw;
    }
    rememberCopiedFiles(copy.folder, std::move(copied));
    written.notCopied.sort();
    const QStringList gone = sortedUnion(leftOut, written.unreadable);
    const std::optional<ZLDRecoveryCopies::Copy> recorded = readRecoveryOrigin(copy.folder);
    if (!recorded || !recorded->recordProblem.isEmpty() || recorded->leftOutFiles != gone || recorded->notCopiedFiles != written.notCopied)
        writeRecoveryOrigin(copy, gone, written.notCopied);
    written.unreadable = gone;
    return written;
}

} // namespace

QStringList ZLDRecoveryCopies::writePackage(const Copy& copy, const platform::FileWrapper& snapshot, const QStringList& leftOut)
{
    // The edits first: what is written from memory or linked. Files that only a slow copy can
    // bring in follow in a complete package that replaces it.
    const WrittenPackage quick = writeCopyPackage(copy, snapshot, leftOut, /*quick=*/true);
    if (quick.notCopied.isEmpty())
        return quick.unreadable;
    return writeCopyPackage(copy, snapshot, leftOut, /*quick=*/false).unreadable;
}

namespace {

// The folder of `tree` that `names` (all but the last) lead to, made where the tree lacks it;
// none when an entry on the way is a file.
platform::FileWrapper* folderOnTheWay(platform::FileWrapper& tree, const QStringList& names)
{
    platform::FileWrapper* folder = &tree;
    for (qsizetype i = 0; i + 1 < names.size(); ++i) {
        std::shared_ptr<platform::FileWrapper> inner = folder->child(names[i]);
        if (!inner) {
            inner = platform::FileWrapper::makeDirectory();
            inner->setPreferredFilename(names[i]);
            folder->addFileWrapper(inner);
        }
        if (!inner->isDirectory())
            return nullptr;
        folder = inner.get();
    }
    return folder;
}

} // namespace

void ZLDRecoveryCopies::addNotCopiedFiles(platform::FileWrapper& package, const Copy& copy)
{
    if (!copy.originalPath || !package.isDirectory())
        return;
    QStringList added;
    for (const QString& path : copy.notCopiedFiles) {
        // The record is read from disk: only what a quick write leaves out is looked for, and
        // only inside the original package (readHeldFileWithin refuses "..", "/..." and links).
        if (!isMediaFile(path))
            continue;
        const std::shared_ptr<platform::FileWrapper> original = platform::FileWrapper::readHeldFileWithin(*copy.originalPath, path);
        if (!original)
            continue;
        const QStringList names = path.split(QLatin1Char('/'));
        platform::FileWrapper* folder = folderOnTheWay(package, names);
        // The copy's own entry wins, whatever it is: it is what the document had when copied.
        if (!folder || folder->child(names.back()) || folder->entryStatus(names.back()).type != platform::FileWrapper::EntryType::Missing)
            continue;
        folder->addFileWrapper(original);
        added.append(path);
    }
    if (!added.isEmpty())
        platform::console::print(QStringLiteral("The recovered copy of \"%1\" takes %2 it lacked from \"%3\": %4")
                                     .arg(copy.name(),
                                          added.size() == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(added.size()),
                                          *copy.originalPath, added.join(QStringLiteral(", "))));
}

namespace {

// The copy a copy replaces, while it lacks nothing that one may hold: a newer copy whose writer
// was stopped before it had copied every file in does not replace the copy it was opened from.
std::optional<QString> copyReplacedBy(const ZLDRecoveryCopies::Copy& copy)
{
    return copy.notCopiedFiles.isEmpty() ? copy.replacedCopy : std::nullopt;
}

// A process stopped after a document opened from a copy had a newer one written, and before it
// withdrew the copy it was opened from, left both: a copy that a newer one among `copies`
// replaces is removed, unless that newer one is itself replaced (records naming one another
// remove nothing).
void removeReplacedCopies(std::vector<ZLDRecoveryCopies::Copy>& copies)
{
    const auto folderName = [](const ZLDRecoveryCopies::Copy& copy) { return QFileInfo(copy.folder).fileName(); };
    std::set<QString> replaced;
    for (const ZLDRecoveryCopies::Copy& copy : copies)
        if (const std::optional<QString> older = copyReplacedBy(copy))
            replaced.insert(*older);
    std::set<QString> removed;
    for (const ZLDRecoveryCopies::Copy& copy : copies)
        if (const std::optional<QString> older = copyReplacedBy(copy); older && !replaced.count(folderName(copy)))
            removed.insert(*older);
    std::erase_if(copies, [&](const ZLDRecoveryCopies::Copy& copy) {
        if (!removed.count(folderName(copy)))
            return false;
        removeClaimedRecoveryCopy(copy.folder);
        return true;
    });
}

// Whether the copy's changes are in the package at its original place: a save by the run that
// wrote the copy put it there over the very package the copy was based on. So it is when that
// save was killed after it had finished writing and the launch put its package in place (now or
// at a launch before), before it could withdraw the copy as a save that ends does. A copy of
// another run (another instance editing the same package) or of changes made since that save
// (based on it) is not.
bool heldBySaveOfItsRun(const ZLDRecoveryCopies::Copy& copy)
{
    if (!copy.originalPath || !copy.basedOnSave || copy.writerRun.isEmpty())
        return false;
    const std::optional<platform::packagesiblings::SaveRecord> atPlace = platform::packagesiblings::readRecord(*copy.originalPath);
    if (!atPlace || atPlace->writerRun != copy.writerRun || atPlace->replacesSave != *copy.basedOnSave)
        return false;
    // Based on a package that recorded no save: the save replaced one such (generation 0).
    return !copy.basedOnSave->isEmpty() || atPlace->replaces == 0;
}

void removeCopiesHeldBySaves(std::vector<ZLDRecoveryCopies::Copy>& copies)
{
    std::erase_if(copies, [](const ZLDRecoveryCopies::Copy& copy) {
        if (!heldBySaveOfItsRun(copy))
            return false;
        platform::console::print(QStringLiteral("Removed the recovery copy %1 of \"%2\": the save put in place there holds its changes")
                                     .arg(copy.folder, *copy.originalPath));
        removeClaimedRecoveryCopy(copy.folder);
        return true;
    });
}

} // namespace

std::vector<ZLDRecoveryCopies::Copy> ZLDRecoveryCopies::pendingCopies()
{
    std::vector<Copy> copies;
    for (const QString& place : folders()) {
        if (!isUsableRecoveryPlace(place, false))
            continue;
        for (const QFileInfo& copyFolder : recoveryEntries(place, QDir::Dirs)) {
            // A copy being written, or open in another instance, is that instance's.
            if (!claimRecoveryCopy(copyFolder.filePath()))
                continue;
            // A package its writer had finished, stopped before it was put in place, is the copy.
            for (const QString& package : platform::PackageWriter::packagesWithLeftoversIn(copyFolder.filePath()))
                platform::PackageWriter::sweepLeftovers(package);
            const QFileInfoList packages = recoveryEntries(copyFolder.filePath(), QDir::Dirs, {QStringLiteral("*.zaltro")});
            std::optional<Copy> copy = readRecoveryOrigin(copyFolder.filePath());
            if (packages.isEmpty() || !copy) {
                // Its writer was stopped before the package was complete, or its removal after
                // the record went (as a withdrawn copy's record goes first): nothing to offer. A
                // record that is there, readable or not, keeps a whole package.
                removeClaimedRecoveryCopy(copyFolder.filePath());
                continue;
            }
            copy->package = packages.front().filePath();
            copies.push_back(std::move(*copy));
        }
        sweepRemovedRecoveryCopies(place);
        sweepOrphanedRecoveryLocks(place);
    }
    removeReplacedCopies(copies);
    removeCopiesHeldBySaves(copies);
    // Oldest first: the folder names begin with the time they were written.
    std::stable_sort(copies.begin(), copies.end(), [](const Copy& a, const Copy& b) {
        return QFileInfo(a.folder).fileName() < QFileInfo(b.folder).fileName();
    });
    return copies;
}

bool ZLDRecoveryCopies::isInStandardFolder(const Copy& copy)
{
    return QFileInfo(copy.folder).absolutePath() == QFileInfo(folder()).absoluteFilePath();
}

bool ZLDRecoveryCopies::holdsPath(const QString& path)
{
    const QString resolved = resolvedPath(path);
    const QStringList places = folders();
    return std::any_of(places.begin(), places.end(), [&resolved](const QString& place) {
        return resolved.startsWith(resolvedPath(place) + QLatin1Char('/'));
    });
}

void ZLDRecoveryCopies::discard(const Copy& copy) { discardFolder(copy.folder); }

void ZLDRecoveryCopies::discardFolder(const QString& copyFolder)
{
    // Only copies in a recovery place, and none another live process holds, are ever removed.
    if (!isInsideRecoveryPlace(copyFolder)) {
        dropRecoveryClaim(copyFolder, false);
        return;
    }
    if (!claimRecoveryCopy(copyFolder))
        return;
    removeClaimedRecoveryCopy(copyFolder);
}

void ZLDRecoveryCopies::release(const QString& copyFolder) { dropRecoveryClaim(copyFolder, false); }

void ZLDRecoveryCopies::withdraw(const QString& copyFolder)
{
    if (isInsideRecoveryPlace(copyFolder))
        QFile::remove(QDir(copyFolder).filePath(originFileName()));
}

void ZLDRecoveryCopies::moveAside(const QString& copyFolder)
{
    ::rename(QFile::encodeName(copyFolder).constData(), QFile::encodeName(removedCopyFolderOf(copyFolder)).constData());
}
