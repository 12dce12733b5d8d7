#include "platform/foundation/Document.h"

#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <sys/stat.h>

namespace platform {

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

void Document::readFromURL(const QString& path, const QString& typeName)
{
    PackageWriter::sweepLeftovers(path);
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
    PackageWriter().write(*wrapper, path);
    // From now on the files are read from the package just written, not from where they were
    // read before (which may be another package, or gone).
    wrapper->holdFilesAt(path);
    m_packageRoot = wrapper;
    m_packageFingerprint = packageFingerprint(path);
    m_fileURL = path;
    m_fileModificationDate = modificationDateOfItem(path);
    updateChangeCount(ChangeType::Cleared);
}

void Document::writeCopyToURL(const QString& path, const QString& typeName)
{
    const std::shared_ptr<FileWrapper> wrapper = fileWrapperOfType(typeName);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The document has nothing to save.").toStdString());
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

QByteArray Document::packageFingerprint(const QString& path)
{
    struct stat folder {};
    if (::stat(QFile::encodeName(path).constData(), &folder) != 0)
        return {};
    QByteArray fingerprint;
    QDataStream out(&fingerprint, QIODevice::WriteOnly);
    out << quint64(folder.st_dev) << quint64(folder.st_ino);
    if (!S_ISDIR(folder.st_mode))
        return fingerprint;
    const QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        struct stat entry {};
        if (::lstat(QFile::encodeName(path + u'/' + name).constData(), &entry) != 0)
            continue;
        out << name << quint64(entry.st_ino) << qint64(entry.st_size) << qint64(entry.st_mtim.tv_sec)
            << qint64(entry.st_mtim.tv_nsec);
    }
    return fingerprint;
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
