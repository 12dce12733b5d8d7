#include "kit/assets/AssetManager.h"

#include "kit/assets/Asset.h"
#include "kit/assets/WorkingCopyRoom.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCopying.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/Processes.h"
#include "platform/foundation/Uuid.h"

#include <QCoreApplication>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>


#include <sys/stat.h>

namespace {

// The folders of the live managers of this process, so that cleaning spares them. A manager
// registers its folder and creates it under this lock; cleaning checks and deletes under it.
std::mutex g_liveFoldersMutex;
std::set<QString> g_liveFolders;

// The queue whose job runs on this thread, if one of the managers' queues.
thread_local const platform::dispatch::SerialQueue* t_runningQueue = nullptr;

class RunningQueueMark {
public:
    explicit RunningQueueMark(const platform::dispatch::SerialQueue* queue)
        : m_outer(std::exchange(t_runningQueue, queue))
    {
    }
    ~RunningQueueMark() { t_runningQueue = m_outer; }
    RunningQueueMark(const RunningQueueMark&) = delete;
    RunningQueueMark& operator=(const RunningQueueMark&) = delete;

private:
    const platform::dispatch::SerialQueue* m_outer;
};

// The manager's own folder in its checked place, made private; with no place it is not made.
void makeManagerFolder(const QString& path, bool inPlace)
{
    if (!inPlace || ::mkdir(QFile::encodeName(path).constData(), 0700) != 0)
        platform::console::print(QStringLiteral("* ERROR: unable to create directory ") + QUrl::fromLocalFile(path).toString());
}

// The extension of the file name's last component; a leading dot names a hidden file.
QString fileNameExtension(const QString& path)
{
    const QString fileName = QFileInfo(path).fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.mid(dot + 1) : QString();
}

// A new UUID with the source's extension; a bare UUID when the extension could not name a
// package file (none, or not 1 to 16 ASCII letters and digits).
QString workingCopyName(const QString& sourcePath)
{
    const QString uuid = platform::newUuidString();
    const QString extension = fileNameExtension(sourcePath);
    const QString withExtension = uuid + QLatin1Char('.') + extension;
    return platform::isUuidFileName(withExtension) ? withExtension : uuid;
}

// A video asset over the file at `path`, which messages call `name` (the file the user knows);
// without media (and with the reason) when the file cannot be opened as media.
std::shared_ptr<Asset> makeVideoAsset(const QString& identifier, const QString& managedPath, const QString& path, const QString& name)
{
    auto asset = std::make_shared<Asset>(identifier, managedPath);
    try {
        asset->setAvAsset(platform::MediaAsset::open(path, name));
    } catch (const std::exception& error) {
        asset->setMediaError(QString::fromUtf8(error.what()));
    }
    return asset;
}

// The working copies being made now, each with the folder it is made in: the end of the process
// stops those in the folders it removes.
std::mutex g_runningCopiesMutex;
std::multimap<QString, platform::dispatch::JobStop> g_runningCopies;

// The tests' hook at the start of a working copy's data.
std::mutex g_beforeCopyingMutex;
AssetManager::BeforeCopying g_beforeCopying;

// A working copy being made in `folder`, entered among the running copies while it lives.
class RunningCopy {
public:
    explicit RunningCopy(const QString& folder)
    {
        const QString absolute = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
        std::lock_guard lock(g_runningCopiesMutex);
        m_entry = g_runningCopies.emplace(absolute, m_stop);
    }
    ~RunningCopy()
    {
        std::lock_guard lock(g_runningCopiesMutex);
        g_runningCopies.erase(m_entry);
    }
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;
    // Whether the copy is to stop: its folder is being removed, or the application's work is ending.
    bool stopped() const { return m_stop.requested() || platform::dispatch::stopRequested(); }

private:
    platform::dispatch::JobStop m_stop;
    std::multimap<QString, platform::dispatch::JobStop>::iterator m_entry;
};

// Asks the working copies being made in the folders below `place` to stop.
void stopCopiesIn(const QString& place)
{
    const QString prefix = QDir::cleanPath(QFileInfo(place).absoluteFilePath()) + QLatin1Char('/');
    std::lock_guard lock(g_runningCopiesMutex);
    for (const auto& [folder, stop] : g_runningCopies) {
        if (folder.startsWith(prefix))
            stop.request();
    }
}

// Copies the data of the file `source` into the new file `destination`, asking `copy` before each
// stretch whether to stop; answers why it failed (the destination is then removed).
std::optional<QString> copyFile(const QString& source, const QString& destination, const RunningCopy& copy)
{
    AssetManager::BeforeCopying beforeCopying;
    {
        std::lock_guard lock(g_beforeCopyingMutex);
        beforeCopying = g_beforeCopying;
    }
    const std::optional<platform::FileCopyFailure> failure = platform::copyIntoNewFile(
        source, destination, [&copy] { return copy.stopped(); }, [&] {
            if (beforeCopying)
                beforeCopying(destination);
        });
    if (!failure)
        return std::nullopt;
    return failure->reason();
}

// Copies a file, or a folder with everything in it (an entry that fails is passed over).
// Answers the error of a copy that failed as a whole.
std::optional<QString> copyItem(const QString& source, const QString& destination, const RunningCopy& copy)
{
    const QFileInfo info(source);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkdir(destination))
            return QStringLiteral("Could not create the folder %1").arg(destination);
        const QDir directory(source);
        for (const QString& name : directory.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            if (copy.stopped())
                return QString::fromLocal8Bit(std::strerror(ECANCELED));
            copyItem(directory.filePath(name), QDir(destination).filePath(name), copy);
        }
        return std::nullopt;
    }
    return copyFile(source, destination, copy);
}

// The temporary folder: working copies are as large as the videos, and the runtime folder is a
// small disk in memory.
QString systemTemporaryDirectory()
{
    return QDir::tempPath();
}

// "there is no room for its working copy: it needs 3.1 MB in /tmp, which has room for 2.0 MB.
// Make room there and open the project again."
QString noRoomReason(const WorkingCopyRoom::Shortage& shortage, const QString& folder)
{
    return QStringLiteral("there is no room for its working copy: %1. Make room there and open the project again.")
        .arg(WorkingCopyRoom::needText(shortage.bytesNeeded, folder, shortage.bytesFree));
}

QString ownFolderPrefix()
{
    return QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-');
}

// The working copies' place in `parent`: its folder of the user's own, or, when that one cannot
// be trusted, a fresh private one for this process (told on the console). Empty when neither can
// be made.
QString placeIn(const QString& parent)
{
    return platform::processPrivateFolder(parent, AssetManager::temporaryFolderName(), QStringLiteral("working copies"));
}

// "<process id>-<uuid>", the name of a manager's folder; captures the process id.
const QRegularExpression& managerFolderName()
{
    static const QRegularExpression name(
        QStringLiteral("^(\\d+)-[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return name;
}

bool isThisProcess(qint64 pid)
{
    return pid == QCoreApplication::applicationPid();
}

// Whether a folder of working copies made by `pid` may go: one of this process that no live
// manager owns, or one of a process that runs no more.
bool isStale(qint64 pid, const QString& path)
{
    if (pid <= 0 || (!isThisProcess(pid) && platform::isProcessRunning(pid)))
        return false;
    std::lock_guard lock(g_liveFoldersMutex);
    return !g_liveFolders.contains(path);
}

} // namespace

const QString& AssetManager::initialFileWrapperReadCompletedNotification()
{
    static const QString name = QStringLiteral("AssetManager.initialFileWrapperReadCompletedNotification");
    return name;
}

const QString& AssetManager::temporaryFolderName()
{
    static const QString name = QStringLiteral("AssetManager-%1").arg(::geteuid());
    return name;
}

const QString& AssetManager::fileManagementQueueLabel()
{
    static const QString label = QStringLiteral("AssetManager.fileManagementQueue");
    return label;
}

AssetManager::AssetManager()
    : AssetManager(systemTemporaryDirectory())
{
}

AssetManager::AssetManager(const QString& temporaryDirectory)
    : m_fileManagementQueue(std::make_shared<platform::dispatch::SerialQueue>(fileManagementQueueLabel()))
    , m_parentDirectory(QDir::cleanPath(QFileInfo(temporaryDirectory).absoluteFilePath()))
{
    const QString place = placeIn(temporaryDirectory);
    const QString folderName = ownFolderPrefix() + platform::newUuidString();
    m_tempDirectory = place.isEmpty() ? QDir(temporaryDirectory).filePath(temporaryFolderName() + QLatin1Char('/') + folderName)
                                      : QDir(place).filePath(folderName);
    std::lock_guard lock(g_liveFoldersMutex);
    g_liveFolders.insert(m_tempDirectory);
    makeManagerFolder(m_tempDirectory, !place.isEmpty());
}

AssetManager::~AssetManager()
{
    if (t_runningQueue == m_fileManagementQueue.get()) {
        // The last owner let go inside a job of the queue: the queue cannot wait for itself,
        // so it is ended on another thread once that job is over.
        platform::dispatch::globalAsync([queue = std::move(m_fileManagementQueue)]() mutable { queue.reset(); });
    } else {
        m_fileManagementQueue.reset();
    }
    {
        std::lock_guard lock(g_liveFoldersMutex);
        g_liveFolders.erase(m_tempDirectory);
    }
    cleanupTempDirectory();
}

std::shared_ptr<AssetManagerDelegate> AssetManager::delegate() const
{
    std::lock_guard lock(m_delegateMutex);
    return m_delegate.lock();
}

void AssetManager::setDelegate(const std::shared_ptr<AssetManagerDelegate>& delegate)
{
    std::lock_guard lock(m_delegateMutex);
    m_delegate = delegate;
}

std::vector<std::shared_ptr<Asset>> AssetManager::allAssets() const
{
    std::lock_guard lock(m_tableMutex);
    return std::vector<std::shared_ptr<Asset>>(m_assetsByIdentifier.cbegin(), m_assetsByIdentifier.cend());
}

QHash<QString, std::shared_ptr<Asset>> AssetManager::assetsByIdentifier() const
{
    std::lock_guard lock(m_tableMutex);
    return m_assetsByIdentifier;
}

std::shared_ptr<Asset> AssetManager::assetForIdentifier(const std::optional<QString>& identifier) const
{
    if (!identifier)
        return nullptr;
    std::lock_guard lock(m_tableMutex);
    return m_assetsByIdentifier.value(*identifier);
}

void AssetManager::insert(const std::shared_ptr<Asset>& asset)
{
    std::lock_guard lock(m_tableMutex);
    m_assetsByIdentifier.insert(asset->identifier(), asset);
}

void AssetManager::postToDelegateThatItAdded(const QString& identifier)
{
    platform::dispatch::mainAsync([self = shared_from_this(), identifier] {
        if (const std::shared_ptr<AssetManagerDelegate> delegate = self->delegate())
            delegate->didAddWithAssetIdentifier(identifier, *self);
    });
}

ZLPackageEntryLimit AssetManager::videoFileLimit()
{
    return {QStringLiteral("video file"), qint64(64) * 1000 * 1000 * 1000};
}

// ---- Reading the package ----------------------------------------------------------------

void AssetManager::readAssetsFrom(const std::shared_ptr<platform::FileWrapper>& directoryFileWrapper, ReadCompletion completion)
{
    m_initialFileWrapperReadCompleted = false;
    // The children are listed here, on the package's thread, so later edits of the package
    // cannot change the list while the queue works through it.
    std::map<QString, std::shared_ptr<platform::FileWrapper>> children;
    if (directoryFileWrapper && directoryFileWrapper->isDirectory())
        children = directoryFileWrapper->fileWrappers();
    {
        std::lock_guard lock(m_tableMutex);
        m_copyProblems.clear();
    }
    refuseCopiesWithoutRoom(children);
    const platform::dispatch::SerialQueue* queue = m_fileManagementQueue.get();
    m_fileManagementQueue->async([weakSelf = weak_from_this(), queue, children = std::move(children), completion = std::move(completion)] {
        const RunningQueueMark mark(queue);
        const std::shared_ptr<AssetManager> self = weakSelf.lock();
        if (!self)
            return;
        self->readChildren(children);
        self->finishRead(completion);
    });
}

std::optional<QString> AssetManager::workingCopyProblem(const QString& identifier) const
{
    std::lock_guard lock(m_tableMutex);
    const auto problem = m_copyProblems.find(identifier);
    return problem == m_copyProblems.end() ? std::nullopt : std::optional(problem->second);
}

void AssetManager::noteCopyProblem(const QString& identifier, const QString& reason)
{
    std::lock_guard lock(m_tableMutex);
    m_copyProblems[identifier] = reason;
}

bool AssetManager::isCopiedAtRead(const QString& name, const platform::FileWrapper& child)
{
    return child.isRegularFile() && platform::isUuidFileName(name, /*extensionRequired=*/false)
        && !packageFileSizeProblem(name, child.regularFileSize(), videoFileLimit());
}

void AssetManager::refuseCopiesWithoutRoom(const std::map<QString, std::shared_ptr<platform::FileWrapper>>& children)
{
    qint64 taken = 0;
    for (const auto& [name, child] : children) {
        if (!isCopiedAtRead(name, *child))
            continue;
        const qint64 bytes = WorkingCopyRoom::bytesACopyWrites(*child);
        if (const auto shortage = WorkingCopyRoom::shortage(m_tempDirectory, bytes, child->regularFileSize(), taken))
            noteCopyProblem(name, noRoomReason(*shortage, m_parentDirectory));
        else
            taken += bytes;
    }
}

void AssetManager::waitForPendingReads()
{
    m_fileManagementQueue->sync([] {});
}

void AssetManager::readChildren(const std::map<QString, std::shared_ptr<platform::FileWrapper>>& children)
{
    for (const auto& [name, child] : children) {
        if (!child->isRegularFile())
            continue;
        // The name becomes the working copy's file name and is saved back under it.
        if (!platform::isUuidFileName(name, /*extensionRequired=*/false)) {
            platform::console::print(QStringLiteral("WARNING: skipping the video %1: its name is not a video identifier").arg(name));
            continue;
        }
        if (const std::optional<QString> tooLarge = packageFileSizeProblem(name, child->regularFileSize(), videoFileLimit())) {
            platform::console::print(QStringLiteral("WARNING: the video %1 is left out: %2").arg(name, *tooLarge));
            continue;
        }
        // Refused for lack of room when the read began.
        if (const std::optional<QString> problem = workingCopyProblem(name)) {
            platform::console::print(QStringLiteral("WARNING: the video %1 is left out: %2").arg(name, *problem));
            continue;
        }
        const QString url = QDir(m_tempDirectory).filePath(name);
        // Copied file to file, only its data: a large movie is never held in memory, and the
        // holes of a sparse one are not read.
        QFile::remove(url);
        try {
            child->writeToPath(url);
        } catch (const platform::FileWrapperError& error) {
            // No asset on a working copy that is not there: the package keeps its file. A copy
            // that no longer fits failed for lack of room, whatever the call that met it said.
            const qint64 bytes = WorkingCopyRoom::bytesACopyWrites(*child);
            if (const auto shortage = WorkingCopyRoom::shortage(m_tempDirectory, bytes, child->regularFileSize())) {
                noteCopyProblem(name, noRoomReason(*shortage, m_parentDirectory));
                platform::console::print(QStringLiteral("WARNING: the video %1 is left out: %2").arg(name, *workingCopyProblem(name)));
                continue;
            }
            noteCopyProblem(name, QStringLiteral("its working copy cannot be made: %1.").arg(QString::fromUtf8(error.what())));
            platform::console::print(QStringLiteral("WARNING: the video %1 cannot be read: %2").arg(name, QString::fromUtf8(error.what())));
            continue;
        }
        insert(makeVideoAsset(name, url, url, child->sourcePath().value_or(url)));
        postToDelegateThatItAdded(name);
    }
}

void AssetManager::finishRead(ReadCompletion completion)
{
    platform::dispatch::mainAsync([self = shared_from_this(), completion = std::move(completion)] {
        self->m_initialFileWrapperReadCompleted = true;
        if (completion)
            completion();
        platform::NotificationCenter::defaultCenter()->post(initialFileWrapperReadCompletedNotification(),
                                                           std::shared_ptr<const void>(self));
    });
}

// ---- Importing and removing -------------------------------------------------------------

void AssetManager::addAsset(const QString& sourcePath, AddCompletion completion)
{
    const platform::dispatch::SerialQueue* queue = m_fileManagementQueue.get();
    m_fileManagementQueue->async([weakSelf = weak_from_this(), queue, sourcePath, completion = std::move(completion)] {
        const RunningQueueMark mark(queue);
        const std::shared_ptr<AssetManager> self = weakSelf.lock();
        if (!self) {
            platform::dispatch::mainAsync([sourcePath, completion] {
                if (completion)
                    completion(AddAssetResult::failure(AssetManagerError::cannotCreateAssetFromURL(sourcePath)));
            });
            return;
        }
        self->importMovie(sourcePath, completion);
    });
}

std::optional<AssetManagerError> AssetManager::lackOfRoomFor(const QString& sourcePath) const
{
    const QFileInfo source(sourcePath);
    if (!source.isFile())
        return std::nullopt;
    const auto shortage = WorkingCopyRoom::shortage(m_tempDirectory, source.size(), source.size());
    if (!shortage)
        return std::nullopt;
    return AssetManagerError::noRoomForWorkingCopy(sourcePath, m_parentDirectory, shortage->bytesNeeded, shortage->bytesFree);
}

void AssetManager::importMovie(const QString& sourcePath, const AddCompletion& completion)
{
    const auto fail = [&completion](const AssetManagerError& error) {
        platform::dispatch::mainAsync([error, completion] {
            if (completion)
                completion(AddAssetResult::failure(error));
        });
    };
    // A copy that cannot fit is not begun: it would fill the disk before it failed.
    if (const std::optional<AssetManagerError> noRoom = lackOfRoomFor(sourcePath))
        return fail(*noRoom);
    const QString identifier = workingCopyName(sourcePath);
    const QString destination = QDir(m_tempDirectory).filePath(identifier);
    const RunningCopy copy(m_tempDirectory);
    if (const std::optional<QString> copyError = copyItem(sourcePath, destination, copy)) {
        if (copy.stopped()) {
            // The process is ending: what was copied goes with the folder, whichever of this copy
            // and the removal of the folder ends last.
            removeItemIgnoringErrors(m_tempDirectory);
            return fail(AssetManagerError::cannotCopyToTempDirectory(*copyError));
        }
        const std::optional<AssetManagerError> noRoom = lackOfRoomFor(sourcePath);
        return fail(noRoom ? *noRoom : AssetManagerError::cannotCopyToTempDirectory(*copyError));
    }
    const auto asset = makeVideoAsset(identifier, destination, sourcePath, sourcePath);
    // The asset enters the table in the main queue's turn that tells of it: a package of the
    // project never holds a video that the main thread has not heard of (a recovery copy taken
    // meanwhile would hold a state the document was never seen in).
    platform::dispatch::mainAsync([self = shared_from_this(), asset, completion] {
        self->insert(asset);
        if (const std::shared_ptr<AssetManagerDelegate> delegate = self->delegate())
            delegate->didAddWithAssetIdentifier(asset->identifier(), *self);
        if (completion)
            completion(AddAssetResult::success(asset));
    });
}

void AssetManager::addAsset(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return;
    insert(asset);
    postToDelegateThatItAdded(asset->identifier());
}

void AssetManager::remove(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return;
    withdraw(asset);
    const QString path = asset->managedPath();
    if (!path.isEmpty())
        platform::dispatch::globalAsync([path] { removeItemIgnoringErrors(path); });
}

void AssetManager::withdraw(const std::shared_ptr<Asset>& asset)
{
    if (!asset)
        return;
    const QString identifier = asset->identifier();
    {
        std::lock_guard lock(m_tableMutex);
        m_assetsByIdentifier.remove(identifier);
    }
    if (const std::shared_ptr<AssetManagerDelegate> delegate = this->delegate())
        delegate->didRemoveWithAssetIdentifier(identifier, *this);
}

// ---- Deleting folders -------------------------------------------------------------------

void AssetManager::cleanupTempDirectory()
{
    platform::dispatch::globalAsync([path = m_tempDirectory] { removeItemIgnoringErrors(path); });
}

void AssetManager::cleanAllTempFiles()
{
    cleanAllTempFiles(systemTemporaryDirectory());
    // Working copies were once kept in the runtime folder: those of ended processes go too.
    if (const QString runtime = platform::userRuntimeFolder(); !runtime.isEmpty())
        cleanAllTempFiles(runtime);
}

void AssetManager::cleanAllTempFiles(const QString& temporaryDirectory)
{
    platform::dispatch::globalAsync([temporaryDirectory] {
        // Only in the user's own place, and only the folders managers make there.
        const QString place = QDir(temporaryDirectory).filePath(temporaryFolderName());
        if (platform::privateFolderProblem(place).isEmpty()) {
            platform::removeOwnEntries(place, [&place](const QString& name) {
                return isStale(platform::writerProcessOf(managerFolderName(), name), QDir(place).filePath(name));
            });
        }
        platform::removeFreshFoldersOfEndedProcesses(temporaryDirectory, temporaryFolderName());
    });
}

void AssetManager::removeFoldersOfThisProcess()
{
    removeFoldersOfThisProcess(systemTemporaryDirectory());
}

void AssetManager::setBeforeCopying(BeforeCopying hook)
{
    std::lock_guard lock(g_beforeCopyingMutex);
    g_beforeCopying = std::move(hook);
}

void AssetManager::removeFoldersOfThisProcess(const QString& temporaryDirectory)
{
    const QString place = QDir(temporaryDirectory).filePath(temporaryFolderName());
    // Copies under way stop at their next stretch instead of holding up the end of the process;
    // the folders go now, whatever the copies still hold open.
    stopCopiesIn(temporaryDirectory);
    if (platform::privateFolderProblem(place).isEmpty())
        platform::removeOwnEntries(place, [](const QString& name) { return isThisProcess(platform::writerProcessOf(managerFolderName(), name)); });
    platform::removeFreshFolders(temporaryDirectory, temporaryFolderName(), isThisProcess);
}

void AssetManager::removeItemIgnoringErrors(const QString& path)
{
    platform::removeTreeWithoutFollowingLinks(path);
}
