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
            m_unrecordedChanges = true;
        m_changeInOpenGroup = undo->openGroupState();
        return;
    }
    m_unrecordedChanges = true;
}

void Document::undoHistoryMoved(bool byClosedGroup)
{
    // The group that took the change closed as the step now on top, or else without a step.
    if (m_changeInOpenGroup != 0 && !(byClosedGroup && currentHistoryState() == m_changeInOpenGroup))
        m_unrecordedChanges = true;
    m_changeInOpenGroup = 0;
    tellWindowControllersIfTurned();
}

// The history is gone: what it held stays unsaved, but undo can no longer reach the saved state.
// (The history is already empty when this is told: the state before is the one last told.)
void Document::undoHistoryForgotten()
{
    startHistoryHere(m_editedAsTold || m_changeInOpenGroup != 0);
    tellWindowControllersIfTurned();
}

// The undo history counts from its current place on; `edited` says whether the document has
// unsaved changes there.
void Document::startHistoryHere(bool edited)
{
    m_unrecordedChanges = edited;
    m_changeInOpenGroup = 0;
    m_savedHistoryState = currentHistoryState();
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
