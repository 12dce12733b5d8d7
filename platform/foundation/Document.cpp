#include "platform/foundation/Document.h"

#include "platform/foundation/Alert.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

Document::WriteRunner& writeRunner()
{
    static Document::WriteRunner runner;
    return runner;
}

// Keeps alive every file `wrapper` holds now, so that rebinding it to another package does not
// close them at once.
void collectHeldFiles(const FileWrapper& wrapper, std::vector<std::shared_ptr<const void>>& held)
{
    if (wrapper.isDirectory()) {
        for (const auto& [name, child] : wrapper.fileWrappers())
            collectHeldFiles(*child, held);
    }
    std::shared_ptr<const void> keeper;
    if (wrapper.heldDescriptor(&keeper) >= 0 && keeper)
        held.push_back(std::move(keeper));
}

} // namespace

void Document::setWriteRunner(WriteRunner runner) { writeRunner() = std::move(runner); }

Document::~Document()
{
    detachUndoManager();
}

void Document::updateChangeCount(ChangeType change)
{
    const bool wasEdited = isDocumentEdited();
    switch (change) {
    case ChangeType::Done:
    case ChangeType::Redone:
        ++m_changeCount;
        break;
    case ChangeType::Undone:
        --m_changeCount;
        break;
    case ChangeType::Cleared:
        m_changeCount = 0;
        break;
    }
    if (isDocumentEdited() == wasEdited)
        return;
    // A copy: a controller may drop itself from the document while it is told.
    const std::vector<std::shared_ptr<WindowController>> controllers = m_windowControllers;
    for (const std::shared_ptr<WindowController>& controller : controllers)
        controller->setDocumentEdited(isDocumentEdited());
}

void Document::setUndoManager(const std::shared_ptr<UndoManager>& undoManager)
{
    if (undoManager == m_undoManager)
        return;
    detachUndoManager();
    m_undoManager = undoManager;
    if (!m_undoManager)
        return;
    m_undoManager->setChangeCallback([this](UndoManager::Change change) {
        switch (change) {
        case UndoManager::Change::Done:
            updateChangeCount(ChangeType::Done);
            break;
        case UndoManager::Change::Undone:
            updateChangeCount(ChangeType::Undone);
            break;
        case UndoManager::Change::Redone:
            updateChangeCount(ChangeType::Redone);
            break;
        case UndoManager::Change::Cleared:
            break;   // forgetting the history does not change what is on disk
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
    if (report.restored.empty())
        return;
    Alert alert;
    alert.messageText = report.restored.size() == 1 ? QStringLiteral("A project was put back after an interrupted save.")
                                                    : QStringLiteral("Projects were put back after interrupted saves.");
    alert.informativeText = report.restoredText();
    alert.buttons = {QStringLiteral("OK")};
    alerts::runModal(alert);
}

void Document::readFromURL(const QString& path, const QString& typeName)
{
    sweepLeftoversBeside(path);
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::readHeldFromPath(path);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The file \"%1\" couldn't be opened.").arg(path).toStdString());
    readFromFileWrapper(wrapper, typeName);
    m_packageRoot = wrapper;
    m_packageFingerprint = packageFingerprint(path);
}

void Document::saveToURL(const QString& path, const QString& typeName)
{
    const std::shared_ptr<FileWrapper> wrapper = fileWrapperOfType(typeName);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The document has nothing to save.").toStdString());
    sweepLeftoversBeside(path);
    QByteArray fingerprint;
    // All of it may run on another thread: the tree is written, then rebound to the package just
    // written (its files are read from there from now on, not from where they were read before,
    // which may be another package, or gone).
    const auto write = [&](const PackageWriter::ProgressHandler& progress) {
        PackageWriter writer;
        writer.setProgressHandler(progress);
        writer.write(*wrapper, path);
        // Letting go of a deleted package's files frees their space, which takes a while for
        // thousands: done on a job thread of its own.
        std::vector<std::shared_ptr<const void>> heldBefore;
        collectHeldFiles(*wrapper, heldBefore);
        wrapper->holdFilesAt(path);
        if (!heldBefore.empty())
            dispatch::jobAsync([heldBefore = std::move(heldBefore)]() mutable { heldBefore.clear(); });
        fingerprint = packageFingerprint(path);
    };
    if (writeRunner())
        writeRunner()(write);
    else
        write({});
    m_packageRoot = wrapper;
    m_packageFingerprint = fingerprint;
    m_fileURL = path;
    m_fileModificationDate = modificationDateOfItem(path);
    updateChangeCount(ChangeType::Cleared);
}

void Document::writeCopyToURL(const QString& path, const QString& typeName)
{
    const std::shared_ptr<FileWrapper> wrapper = fileWrapperOfType(typeName);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The document has nothing to save.").toStdString());
    sweepLeftoversBeside(path);
    PackageWriter().write(*wrapper, path);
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

bool Document::packageChangedOnDisk() const
{
    if (!m_fileURL || m_packageFingerprint.isEmpty())
        return false;
    const QByteArray now = packageFingerprint(*m_fileURL);
    return !now.isEmpty() && now != m_packageFingerprint;
}

namespace {

constexpr int maximumFingerprintDepth = 256;

// Adds the name, identity, size and modification time of every entry under the open directory
// `directory` (closed here), at any depth, in the order the directory lists them; symbolic links
// are entries, never followed.
void addEntriesToFingerprint(int directory, QCryptographicHash& hash, int depth)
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
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const qint64 fields[] = {qint64(info.st_ino), qint64(info.st_mode & S_IFMT), qint64(info.st_size), qint64(info.st_mtim.tv_sec),
                                 qint64(info.st_mtim.tv_nsec)};
        hash.addData(QByteArrayView(entry->d_name, qsizetype(std::strlen(entry->d_name)) + 1));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(fields), sizeof fields));
        if (!S_ISDIR(info.st_mode) || depth >= maximumFingerprintDepth)
            continue;
        const int child = ::openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0)
            continue;
        addEntriesToFingerprint(child, hash, depth + 1);
        // Where a directory's entries end, so that the same names one level apart differ.
        hash.addData(QByteArrayView("/", 2));
    }
    ::closedir(listing);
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
            addEntriesToFingerprint(directory, hash, 0);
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
