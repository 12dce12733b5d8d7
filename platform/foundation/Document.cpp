#include "platform/foundation/Document.h"

#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"

#include <QFileInfo>
#include <stdexcept>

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
    const std::shared_ptr<FileWrapper> wrapper = FileWrapper::readFromPath(path);
    if (!wrapper)
        throw std::runtime_error(QStringLiteral("The file \"%1\" couldn't be opened.").arg(path).toStdString());
    readFromFileWrapper(wrapper, typeName);
}

void Document::saveToURL(const QString& path, const QString& typeName)
{
    writeCopyToURL(path, typeName);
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
}

QDateTime Document::modificationDateOfItem(const QString& path)
{
    const QFileInfo info(path);
    const QDateTime date = info.exists() ? info.lastModified() : QDateTime();
    return date.isValid() ? date : QDateTime::currentDateTime();
}

} // namespace platform
