#include "app/shell/ZLDRecoveryCopies.h"

#include "app/shell/ZLDocumentController.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/Console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <functional>
#include <fcntl.h>
#include <map>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kRecoveryOriginalPathKey = QStringLiteral("originalPath");
const QString kRecoveryLockSuffix = QStringLiteral(".lock");

// A project name usable as a file name.
QString recoveryPackageName(const QString& projectName)
{
    QString name = projectName;
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral(".."))
        name = QStringLiteral("Untitled");
    return name + QStringLiteral(".zaltro");
}

bool writeRecoveryOrigin(const QString& copyFolder, const std::optional<QString>& originalPath)
{
    QJsonObject origin;
    if (originalPath)
        origin.insert(kRecoveryOriginalPathKey, *originalPath);
    QFile file(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()));
    return file.open(QIODevice::WriteOnly) && file.write(QJsonDocument(origin).toJson()) > 0 && file.flush();
}

std::optional<QString> readRecoveryOrigin(const QString& copyFolder)
{
    QFile file(QDir(copyFolder).filePath(ZLDRecoveryCopies::originFileName()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonValue path = QJsonDocument::fromJson(file.read(64 * 1024)).object().value(kRecoveryOriginalPathKey);
    return path.isString() ? std::optional<QString>(path.toString()) : std::nullopt;
}

QString recoveryApplicationName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() || name.contains(QLatin1Char('/')) ? QStringLiteral("Zaltro") : name;
}

// A recovery place in a folder other users share (the temporary folder) or one that is not the
// application's own: used only while it is this user's folder, no link, with no access for anyone
// else, so that nobody else can put copies there to be offered, or read the ones written.
bool isPrivateRecoveryFolder(const QString& path)
{
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0;
}

bool makePrivateRecoveryFolder(const QString& path)
{
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateRecoveryFolder(path);
}

// Whether copies can be kept in (and read from) `place`; makes it when asked.
bool isUsableRecoveryPlace(const QString& place, bool make)
{
    if (place == ZLDRecoveryCopies::folder())
        return make ? QDir().mkpath(place) : QFileInfo(place).isDir();
    return make ? makePrivateRecoveryFolder(place) : isPrivateRecoveryFolder(place);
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

// Removes a copy this process holds, then its lock.
void removeClaimedRecoveryCopy(const QString& copyFolder)
{
    QDir(copyFolder).removeRecursively();
    dropRecoveryClaim(copyFolder, true);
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
    if (!claimRecoveryCopy(copy.folder))
        throw std::runtime_error("The folder's lock cannot be made.");
    try {
        if (!QDir().mkdir(copy.folder))
            throw std::runtime_error("The recovery folder cannot be made.");
        if (!writeRecoveryOrigin(copy.folder, copy.originalPath))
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
        document->writeCopyToURL(copy.package, ZLDocumentController::documentTypeName(), &leftOut);
        ZLDRecoveryCopies::reportLeftOutFiles(document->projectName(), leftOut);
    } catch (...) {
        removeClaimedRecoveryCopy(copy.folder);
        throw;
    }
    return copy;
}

QFileInfoList recoveryEntries(const QString& place, QDir::Filters filters, const QStringList& names = {})
{
    return QDir(place).entryInfoList(names, filters | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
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
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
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

std::shared_ptr<platform::FileWrapper> ZLDRecoveryCopies::snapshotOf(const std::shared_ptr<ZLDocument>& document)
{
    QStringList leftOut;
    std::shared_ptr<platform::FileWrapper> snapshot = document->snapshotForCopy(ZLDocumentController::documentTypeName(), &leftOut);
    ZLDRecoveryCopies::reportLeftOutFiles(document->projectName(), leftOut);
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

void ZLDRecoveryCopies::writePackage(const Copy& copy, const platform::FileWrapper& snapshot)
{
    platform::Document::writeSnapshot(snapshot, copy.package);
}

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
            const QFileInfoList packages = recoveryEntries(copyFolder.filePath(), QDir::Dirs, {QStringLiteral("*.zaltro")});
            if (packages.isEmpty()) {
                // Its writer was stopped before the package was complete: nothing to offer.
                removeClaimedRecoveryCopy(copyFolder.filePath());
                continue;
            }
            copies.push_back({copyFolder.filePath(), packages.front().filePath(), readRecoveryOrigin(copyFolder.filePath())});
        }
        sweepOrphanedRecoveryLocks(place);
    }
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
