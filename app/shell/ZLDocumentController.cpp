#include "app/shell/ZLDocumentController.h"

#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDLeftOutAlert.h"
#include "app/shell/ZLDOpenProjectLocks.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/ui/support/ZLDFileDialogFolder.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "app/ui/support/ZLDPackageFileDialog.h"
#include "app/ui/support/ZLDPackagePaths.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <exception>
#include <utility>

namespace {

ZLDocumentController*& sharedController()
{
    static ZLDocumentController* controller = nullptr;
    return controller;
}

ZLDocumentController::SaveChooser& saveChooser()
{
    static ZLDocumentController::SaveChooser chooser;
    return chooser;
}

// The disks a vanished package is looked for on; none set: every mounted one.
std::optional<QStringList>& movedCopyDisks()
{
    static std::optional<QStringList> disks;
    return disks;
}

QString canonicalPath(const QString& path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

const QString kProjectExtension = QStringLiteral(".zaltro");

// Why a read failed, and whether the document told the user already (a package it refused
// with an alert of its own): that is not told a second time.
struct ReadFailure {
    QString reason;
    bool toldByDocument = false;
};

ReadFailure readFailureOf(const std::exception& failure)
{
    if (const auto* documentError = dynamic_cast<const ZaltroDocumentError*>(&failure))
        return {documentError->message(), documentError->wasPresented()};
    return {QString::fromUtf8(failure.what()), false};
}

QString recoveredDocumentName(const QString& projectName)
{
    return QStringLiteral("%1 (Recovered)").arg(projectName);
}

// The standard save chooser: the dialog adds the extension to a typed name before it checks for
// an existing item, so its "replace?" question names the package that will be replaced.
QString chooseSaveLocationWithDialog(const std::shared_ptr<ZLDocument>& document, const QString& suggestedPath)
{
    // Over the document's window, so that the window has the keyboard again when the dialog
    // closes; it starts in the project's folder, else the last one chosen, else Documents.
    ZLDWindowController* wc = ZLDocumentController::shared().windowControllerOf(document);
    QWidget* window = wc ? wc->window() : nullptr;
    const QString path = ZLDPackageFileDialog::chooseProjectSaveLocation(window, suggestedPath);
    if (window)
        window->activateWindow();
    if (path.isEmpty())
        return QString();
    ZLDFileDialogFolder::noteChosenPath(path);
    return path;
}

} // namespace

const QString& ZLDocumentController::documentTypeName()
{
    static const QString name = QStringLiteral("Zaltro Project");
    return name;
}

const QString& ZLDocumentController::recentDocumentsKey()
{
    static const QString key = QStringLiteral("ZaltroRecentDocuments");
    return key;
}

const QString& ZLDocumentController::sessionKey()
{
    static const QString key = QStringLiteral("ZaltroOpenDocuments");
    return key;
}

ZLDocumentController& ZLDocumentController::shared()
{
    if (!sharedController())
        new ZLDocumentController(); // becomes the shared one; lives for the process
    return *sharedController();
}

ZLDocumentController::ZLDocumentController(QObject* parent)
    : QObject(parent)
{
    if (!sharedController())
        sharedController() = this;
    // Coming back to the application is when a package renamed or moved meanwhile shows.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            followMovedPackages();
    });
}

ZLDocumentController::~ZLDocumentController()
{
    if (sharedController() == this)
        sharedController() = nullptr;
}

void ZLDocumentController::setSaveChooser(SaveChooser chooser) { saveChooser() = std::move(chooser); }

void ZLDocumentController::setMovedCopyDisks(std::optional<QStringList> disks) { movedCopyDisks() = std::move(disks); }

std::shared_ptr<ZLDocument> ZLDocumentController::documentForURL(const QString& path) const
{
    const QString wanted = canonicalPath(path);
    for (const auto& document : m_documents) {
        if (document->fileURL() && canonicalPath(*document->fileURL()) == wanted)
            return document;
    }
    return nullptr;
}

void ZLDocumentController::reportFailure(const QString& message, const QString& reason)
{
    platform::Alert alert;
    alert.messageText = message;
    alert.informativeText = reason;
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

bool ZLDocumentController::refuseEndingWhileASaveFailureIsTold()
{
    if (!m_tellingASaveFailure)
        return false;
    m_endingRefusedForASaveFailure = true;
    return true;
}

void ZLDocumentController::reportSaveFailure(const std::shared_ptr<ZLDocument>& document, const std::exception& failure)
{
    const bool outer = !std::exchange(m_tellingASaveFailure, true);
    const auto done = qScopeGuard([&] {
        if (outer)
            m_tellingASaveFailure = false;
    });
    if (outer) {
        m_endingRefusedForASaveFailure = false;
        // Keys, clicks and closings of the save's time, held until it ended: handed on before the
        // alert, which would drop them (its window alone takes input).
        QCoreApplication::processEvents();
    }
    reportFailure(QStringLiteral("The document “%1” could not be saved.").arg(document->projectName()),
                  QString::fromUtf8(failure.what()));
    if (!outer || (!m_endingRefusedForASaveFailure && m_savesForAnEnding == 0))
        return;
    platform::Alert alert;
    alert.messageText = QStringLiteral("The window of “%1” stayed open because the save failed.").arg(document->projectName());
    alert.informativeText = QStringLiteral("Your changes are only in the window. Save them elsewhere with Save As…, or close the "
                                           "window and choose Don't Save to let them go.");
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

void ZLDocumentController::reportLeftOutParts(const std::shared_ptr<ZLDocument>& document, const QString& name)
{
    const std::shared_ptr<ZLProject> project = document->project();
    if (!project || project->leftOutAtOpen().isEmpty())
        return;
    platform::alerts::runModal(ZLDLeftOutAlert::alertFor(project->leftOutAtOpen(), name));
}

std::shared_ptr<ZLDocument> ZLDocumentController::openDocumentWithContentsOfURL(const QString& path, bool display, QString* error)
{
    if (const auto open = documentForURL(path)) {
        if (display)
            showWindows(open);
        return open;
    }
    const QString absolute = canonicalPath(path);
    const std::shared_ptr<ZLDocument> document = readPackage(absolute, error);
    if (!document)
        return nullptr;
    noteNewRecentDocumentURL(absolute);
    addDocument(document, display);
    reportLeftOutParts(document, QFileInfo(absolute).fileName());
    return document;
}

std::shared_ptr<ZLDocument> ZLDocumentController::openSampleAsUntitled(const QString& path)
{
    const QString package = canonicalPath(path);
    const std::shared_ptr<ZLDocument> document = readPackage(package, nullptr);
    if (!document)
        return nullptr;
    // Read from the resources, saved only where the user says: no address until then, and the
    // sample's name everywhere the project's name shows.
    document->setFileURL(std::nullopt);
    document->setUntitledName(QFileInfo(package).completeBaseName());
    addDocument(document, true);
    return document;
}

std::shared_ptr<ZLDocument> ZLDocumentController::readPackage(const QString& absolute, QString* error)
{
    emit longWorkWillStart();
    ReadFailure failed;
    std::shared_ptr<ZLDocument> document;
    // A package missing because a save of it was interrupted is put back first.
    if (!QFileInfo::exists(absolute))
        platform::Document::sweepLeftoversBeside(absolute);
    if (!QFileInfo(absolute).isDir()) {
        failed.reason = QStringLiteral("It is not a project package.");
        if (!QFileInfo::exists(absolute)) {
            // Named in full: a path typed on the command line is read from the folder it was typed in.
            failed.reason = QStringLiteral("“%1” does not exist.").arg(QDir::toNativeSeparators(absolute));
            // A name that is not valid UTF-8 reaches us with U+FFFD in place of its bytes: that name
            // leads nowhere, so the package cannot be reached until it is renamed.
            if (absolute.contains(QChar::ReplacementCharacter))
                failed.reason = QStringLiteral("Its name, or the name of a folder it is in, is not valid UTF-8 text (shown with "
                                               "“%1”), so Zaltro cannot reach it. Rename it and open it again.")
                                    .arg(QChar(QChar::ReplacementCharacter));
        }
    } else {
        document = ZLDocument::create();
        try {
            document->setFileType(documentTypeName());
            document->readFromURL(absolute, documentTypeName());
            document->setFileURL(absolute);
            document->setFileModificationDate(QFileInfo(absolute).lastModified());
            return document;
        } catch (const std::exception& failure) {
            failed = readFailureOf(failure);
        }
    }
    if (error)
        *error = failed.reason;
    // A read that told the user itself (a newer or an outdated package) is not told twice.
    if (!failed.toldByDocument)
        reportFailure(QStringLiteral("The document “%1” could not be opened.").arg(QFileInfo(absolute).fileName()), failed.reason);
    return nullptr;
}

void ZLDocumentController::noteSaved(const std::shared_ptr<ZLDocument>& document)
{
    // Its edits are in its package now: a kill must not offer the copy it was recovered from.
    withdrawRecoveryCopyOf(document);
    noteNewRecentDocumentURL(*document->fileURL());
    if (!m_terminating)
        saveSession();
    emit documentSaved(document);
}

std::shared_ptr<ZLDocument> ZLDocumentController::reopenDocumentForURL(const QString& path, bool display)
{
    std::shared_ptr<ZLDocument> document = openDocumentWithContentsOfURL(path, display);
    if (document)
        m_didReopenAtLeastOneDocument = true;
    return document;
}

std::shared_ptr<ZLDocument> ZLDocumentController::openRecoveryCopy(const ZLDRecoveryCopies::Copy& copy)
{
    const QString& package = copy.package;
    const QString& copyFolder = copy.folder;
    const QString name = copy.name();
    std::shared_ptr<ZLDocument> document = ZLDocument::create();
    try {
        document->setFileType(documentTypeName());
        // What its writer had not copied in yet is read from the project it came from.
        document->readFromURLCompletingTree(package, documentTypeName(),
                                            [&copy](platform::FileWrapper& tree) { ZLDRecoveryCopies::addNotCopiedFiles(tree, copy); });
    } catch (const std::exception& failure) {
        const ReadFailure read = readFailureOf(failure);
        if (!read.toldByDocument)
            reportFailure(QStringLiteral("The recovered copy of “%1” could not be opened.").arg(name),
                          read.reason + QStringLiteral("\n\nThe copy is kept in %1.").arg(copyFolder));
        return nullptr;
    }
    // Untitled and edited: saving asks where, so neither the copy nor the package it came from is
    // written unasked. It goes by its project's name (its recovery copies too).
    document->setUntitledName(name);
    document->updateChangeCount(platform::Document::ChangeType::Done);
    m_recoveredDocuments.push_back({document, copyFolder, name, copy.originalPath, document->changeCount()});
    addDocument(document, true);
    reportLeftOutParts(document, name);
    if (ZLDWindowController* wc = windowControllerOf(document))
        wc->setUntitledName(recoveredDocumentName(name));
    return document;
}

const ZLDocumentController::RecoveredDocument* ZLDocumentController::recoveredDocument(const std::shared_ptr<ZLDocument>& document) const
{
    for (const RecoveredDocument& recovered : m_recoveredDocuments) {
        if (recovered.document.lock() == document)
            return &recovered;
    }
    return nullptr;
}

std::optional<std::uint64_t> ZLDocumentController::changeHeldByRecoveryCopy(const std::shared_ptr<ZLDocument>& document) const
{
    const RecoveredDocument* recovered = recoveredDocument(document);
    return recovered ? std::optional<std::uint64_t>(recovered->heldChange) : std::nullopt;
}

void ZLDocumentController::openDocumentOverride()
{
    ZLDOpenPanel::Options options;
    options.message = QStringLiteral("Choose a project:");
    options.canChooseFiles = false;
    options.canChooseDirectories = true;
    options.choosesProjects = true;
    ZLDOpenPanel::begin(nullptr, options, [this](const QStringList& paths) {
        for (const QString& path : paths)
            openDocumentWithContentsOfURL(path, true);
    });
}

std::shared_ptr<ZLDocument> ZLDocumentController::newDocument(bool display)
{
    const std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(documentTypeName());
    addDocument(document, display);
    return document;
}

void ZLDocumentController::addDocument(const std::shared_ptr<ZLDocument>& document, bool display)
{
    m_documents.push_back(document);
    m_documentMakingControllers = document;
    document->makeWindowControllers();
    m_documentMakingControllers.reset();
    if (display)
        showWindows(document);
    warnAboutFilesAtRisk(document);
    if (!m_terminating)
        saveSession();
    emit documentsChanged();
}

std::shared_ptr<platform::WindowController> ZLDocumentController::makeWindowControllerForDocumentBeingOpened()
{
    if (!m_documentMakingControllers)
        return nullptr;
    auto controller = std::make_shared<ZLDWindowController>(m_documentMakingControllers);
    const std::weak_ptr<ZLDocument> weakDocument = m_documentMakingControllers;
    connect(controller.get(), &ZLDWindowController::windowWillClose, this, [this, weakDocument] {
        if (const auto document = weakDocument.lock())
            closeDocument(document);
    }, Qt::QueuedConnection);
    controller->commands()->addCommand(QStringLiteral("saveDocument:"), QStringLiteral("Save"), QStringLiteral("⌘S"),
                                       [this, weakDocument] {
                                           if (const auto document = weakDocument.lock())
                                               saveDocument(document);
                                       });
    controller->commands()->addCommand(QStringLiteral("saveDocumentAs:"), QStringLiteral("Save As…"), QStringLiteral("⇧⌘S"),
                                       [this, weakDocument] {
                                           if (const auto document = weakDocument.lock())
                                               saveDocumentAs(document);
                                       });
    return controller;
}

ZLDWindowController* ZLDocumentController::windowControllerOf(const std::shared_ptr<ZLDocument>& document) const
{
    for (const auto& controller : document->windowControllers()) {
        if (auto* wc = dynamic_cast<ZLDWindowController*>(controller.get()))
            return wc;
    }
    return nullptr;
}

void ZLDocumentController::showWindows(const std::shared_ptr<ZLDocument>& document)
{
    if (ZLDWindowController* wc = windowControllerOf(document)) {
        ZLDWindow* window = wc->makeWindow();
        window->show();
        window->raise();
        window->activateWindow();
    }
}

bool ZLDocumentController::followMovedPackage(const std::shared_ptr<ZLDocument>& document)
{
    if (!document->followMovedPackage())
        return false;
    if (ZLDWindowController* wc = windowControllerOf(document))
        wc->updateWindowTitle();
    noteNewRecentDocumentURL(*document->fileURL());
    return true;
}

void ZLDocumentController::followMovedPackages()
{
    bool moved = false;
    for (const std::shared_ptr<ZLDocument>& document : m_documents)
        moved = followMovedPackage(document) || moved;
    if (moved && !m_terminating)
        saveSession();
}

bool ZLDocumentController::mayWriteOverOwnPackage(const std::shared_ptr<ZLDocument>& document)
{
    if (!document->packageChangedOnDisk())
        return true;
    platform::Alert alert;
    alert.messageText = QStringLiteral("“%1” has been changed by another application since you opened or saved it.")
                            .arg(QFileInfo(*document->fileURL()).fileName());
    alert.informativeText = QStringLiteral("Saving replaces what the other application saved. Revert reads the project again "
                                           "and drops your changes.");
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Revert"), QStringLiteral("Save Anyway")};
    const int answer = platform::alerts::runModal(alert).button;
    if (answer == 2) {
        takeImagesFromDocument(document);
        return true;
    }
    if (answer == 1) {
        try {
            document->revertToContentsOfURL(*document->fileURL(), documentTypeName());
        } catch (const std::exception& failure) {
            // A package that can no longer be read (damaged) was refused with its own alert.
            const ReadFailure read = readFailureOf(failure);
            if (!read.toldByDocument)
                reportFailure(QStringLiteral("The document “%1” could not be reverted.").arg(document->projectName()), read.reason);
        }
    }
    return false;
}

void ZLDocumentController::takeImagesFromDocument(const std::shared_ptr<ZLDocument>& document)
{
    // A file changed in place (the document holds it open) would be written as it is now, while
    // the window shows the image as it was read: the save writes the images it shows. Files
    // held as they were read are written byte for byte.
    if (const std::shared_ptr<ZLProject> project = document->project())
        project->dropImageFilesChangedSinceRead();
}

void ZLDocumentController::warnAboutFilesAtRisk(const std::shared_ptr<ZLDocument>& document)
{
    const platform::FileWrapper::FilesAtRisk risk = document->filesAtRisk();
    if (risk.count == 0 || !document->fileURL())
        return;
    platform::Alert alert;
    alert.messageText = QStringLiteral("“%1” has more files than can be kept open.").arg(QFileInfo(*document->fileURL()).fileName());
    alert.informativeText =
        QStringLiteral("%1 of its files (%2 MB) are read from the project as they are needed. While it is open, %3 "
                       "loses them, and with them what you have not saved. Close other projects, or raise the limit of "
                       "open files (ulimit -n), and open it again to keep them safe.")
            .arg(risk.count)
            .arg(double(risk.bytes) / double(1 << 20), 0, 'f', 1)
            .arg(risk.followMoves ? QStringLiteral("deleting the project or moving it to another disk")
                                  : QStringLiteral("renaming, moving or deleting the project"));
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

bool ZLDocumentController::maySaveWherePackageVanished(const std::shared_ptr<ZLDocument>& document)
{
    if (!document->packageVanished())
        return true;
    const QString was = *document->fileURL();
    QStringList folders;
    for (const QString& recent : recentDocumentURLs())
        folders.append(QFileInfo(recent).absolutePath());
    const QString copy = document->movedCopyElsewhere(folders, movedCopyDisks().value_or(platform::Document::mountedDisks()));
    platform::Alert alert;
    alert.messageText = QStringLiteral("“%1” is no longer in “%2”.").arg(QFileInfo(was).fileName(), QFileInfo(was).absolutePath());
    if (copy.isEmpty()) {
        alert.informativeText = QStringLiteral("It was deleted, or moved to another disk. Saving puts the project back at “%1”; "
                                               "a copy moved elsewhere does not get your changes.")
                                    .arg(was);
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Save Back Here")};
    } else {
        alert.informativeText = QStringLiteral("It seems to have been moved to “%1”. Save there to keep working with the moved "
                                               "project, or put it back at “%2” (the moved copy then does not get your changes).")
                                    .arg(copy, was);
        alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Save Back Here"), QStringLiteral("Save to Moved Project")};
    }
    alert.cancelButton = 0;
    const int answer = platform::alerts::runModal(alert).button;
    if (answer == 2 && !copy.isEmpty()) {
        document->adoptMovedCopy(copy);
        if (ZLDWindowController* wc = windowControllerOf(document))
            wc->updateWindowTitle();
        noteNewRecentDocumentURL(copy);
        return true;
    }
    return answer == 1;
}

// What a save writes is what the window shows: a value typed into a field and left open is
// committed first.
void ZLDocumentController::endEditsInProgress(const std::shared_ptr<ZLDocument>& document)
{
    if (ZLDWindowController* wc = windowControllerOf(document))
        wc->endEditsInProgress();
}

bool ZLDocumentController::saveDocument(const std::shared_ptr<ZLDocument>& document)
{
    endEditsInProgress(document);
    followMovedPackage(document);
    if (!document->fileURL())
        return saveDocumentAs(document);
    if (!maySaveWherePackageVanished(document) || !mayWriteOverOwnPackage(document))
        return false;
    try {
        writeDocument(document, *document->fileURL());
        return true;
    } catch (const std::exception& failure) {
        reportSaveFailure(document, failure);
        return false;
    }
}

void ZLDocumentController::writeDocument(const std::shared_ptr<ZLDocument>& document, const QString& path, const QString& type)
{
    emit documentWillBeSaved(document);
    document->saveToURL(path, type);
    noteSaved(document);
}

QString ZLDocumentController::suggestedSavePath(const std::shared_ptr<ZLDocument>& document) const
{
    const RecoveredDocument* recovered = document->fileURL() ? nullptr : recoveredDocument(document);
    // A recovered document starts where the project it was copied from lives.
    const QString nearPackage = recovered ? recovered->originalPath.value_or(QString()) : document->fileURL().value_or(QString());
    const QString name = recovered ? recoveredDocumentName(recovered->name) : document->projectName();
    return QDir(ZLDFileDialogFolder::startFolderForDocument(nearPackage)).filePath(name + kProjectExtension);
}

bool ZLDocumentController::saveDocumentAs(const std::shared_ptr<ZLDocument>& document)
{
    endEditsInProgress(document);
    followMovedPackage(document);
    const QString suggestedPath = suggestedSavePath(document);
    const QString suggested = QFileInfo(suggestedPath).fileName();
    QString path = saveChooser() ? saveChooser()(suggested) : chooseSaveLocationWithDialog(document, suggestedPath);
    if (path.isEmpty())
        return false;
    if (!confirmSaveLocation(document, path))
        return false;
    if (document->packageChangedOnDisk())
        takeImagesFromDocument(document);
    try {
        writeDocument(document, path);
    } catch (const std::exception& failure) {
        reportSaveFailure(document, failure);
        return false;
    }
    if (ZLDWindowController* wc = windowControllerOf(document))
        wc->updateWindowTitle();
    return true;
}

bool ZLDocumentController::confirmSaveLocation(const std::shared_ptr<ZLDocument>& document, QString& path)
{
    // The chooser asked about the name it answered; an extension added here makes another name,
    // whose package is not replaced without asking.
    const bool extensionAdded = !path.endsWith(kProjectExtension);
    if (extensionAdded)
        path += kProjectExtension;
    if (const QString package = ZLDPackagePaths::enclosingPackage(path); !package.isEmpty()) {
        reportFailure(QStringLiteral("The document “%1” could not be saved.").arg(document->projectName()),
                      QStringLiteral("“%1” is inside the project “%2”. Choose a folder outside it.")
                          .arg(QFileInfo(path).fileName(), QFileInfo(package).fileName()));
        return false;
    }
    const QString target = canonicalPath(path);
    const bool ownPackage = document->fileURL() && canonicalPath(*document->fileURL()) == target;
    if (ownPackage)
        return mayWriteOverOwnPackage(document);
    if (!QFileInfo::exists(path))
        return true;
    if (const auto other = documentForURL(path); other && other != document) {
        reportFailure(QStringLiteral("The document “%1” could not be saved.").arg(document->projectName()),
                      QStringLiteral("“%1” is open in another window. Close it first to replace it.").arg(QFileInfo(path).fileName()));
        return false;
    }
    if (!extensionAdded)
        return true;
    platform::Alert alert;
    alert.messageText = QStringLiteral("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName());
    alert.informativeText = QStringLiteral("An item with the same name already exists in “%1”. Replacing it will overwrite its current contents.")
                                .arg(QFileInfo(path).absolutePath());
    alert.buttons = {QStringLiteral("Cancel"), QStringLiteral("Replace")};
    alert.cancelButton = 0;
    return platform::alerts::runModal(alert).button == 1;
}

void ZLDocumentController::closeDocument(const std::shared_ptr<ZLDocument>& document)
{
    const auto found = std::find(m_documents.begin(), m_documents.end(), document);
    if (found == m_documents.end())
        return;
    // `document` may be an element of the list itself (documents().front()): once erased it
    // names the next document, so only this copy is used from here on.
    const std::shared_ptr<ZLDocument> closing = document;
    m_documents.erase(found);
    closing->close();
    // A recovered copy is needed until its document is closed: the package's files are read
    // from it on demand, also by a save elsewhere.
    discardRecoveryCopyOf(closing);
    if (!m_terminating)
        saveSession();
    emit documentsChanged();
    emit documentClosed();
}

void ZLDocumentController::withdrawRecoveryCopyOf(const std::shared_ptr<ZLDocument>& document)
{
    if (const QString copyFolder = recoveryCopyFolderOf(document); !copyFolder.isEmpty())
        ZLDRecoveryCopies::withdraw(copyFolder);
}

QString ZLDocumentController::recoveryCopyFolderOf(const std::shared_ptr<ZLDocument>& document) const
{
    const RecoveredDocument* recovered = recoveredDocument(document);
    return recovered ? recovered->copyFolder : QString();
}

void ZLDocumentController::discardRecoveryCopyOf(const std::shared_ptr<ZLDocument>& document)
{
    for (auto recovered = m_recoveredDocuments.begin(); recovered != m_recoveredDocuments.end();) {
        if (recovered->document.expired() || recovered->document.lock() == document) {
            ZLDRecoveryCopies::discardFolder(recovered->copyFolder);
            recovered = m_recoveredDocuments.erase(recovered);
        } else {
            ++recovered;
        }
    }
}

void ZLDocumentController::sweepLeftoversBesideRecentProjects()
{
    QStringList folders;
    for (const QString& path : recentDocumentURLs()) {
        const QString folder = QFileInfo(path).absolutePath();
        if (!folders.contains(folder))
            folders.append(folder);
    }
    QStringList packages = platform::PackageWriter::packagesOfInterruptedSaves();
    for (const QString& folder : folders)
        for (const QString& package : platform::PackageWriter::packagesWithLeftoversIn(folder))
            if (!packages.contains(package))
                packages.append(package);
    // A recovery copy is no project of the user's: what its killed writer left is found in the
    // recovery folders and dealt with when the copies are offered (a finished copy is offered, a
    // half one removed), never put back and told of here.
    QStringList recoveryPackages;
    for (const QString& package : std::as_const(packages))
        if (ZLDRecoveryCopies::holdsPath(package))
            recoveryPackages.append(package);
    if (!recoveryPackages.isEmpty()) {
        platform::PackageWriter::forgetInterruptedSavesOf(recoveryPackages);
        packages.removeIf([&recoveryPackages](const QString& package) { return recoveryPackages.contains(package); });
    }
    if (packages.isEmpty())
        return;
    // Putting a package back is a rename: done before the session reopens the projects.
    platform::PackageWriter::SweepReport restored;
    for (const QString& package : packages)
        restored.add(platform::PackageWriter::sweepLeftovers(package, platform::PackageWriter::Sweep::RestoreOnly));
    platform::Document::tellOfRestoredPackages(restored);
    // Removing a leftover as large as its project can take a while.
    platform::dispatch::jobAsync([packages] {
        for (const QString& package : packages)
            platform::PackageWriter::sweepLeftovers(package);
        platform::PackageWriter::forgetSweptSaves();
    });
}

QString ZLDocumentController::savesJournalFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Saves"));
}

QStringList ZLDocumentController::recentDocumentURLs() const
{
    return platform::UserDefaults::standard().stringListForKey(recentDocumentsKey());
}

// The list is every running instance's: each change is made to the list as stored at that moment,
// in one step under the settings' update lock, so that no instance undoes another's change.
void ZLDocumentController::noteNewRecentDocumentURL(const QString& path)
{
    const QString absolute = canonicalPath(path);
    platform::UserDefaults::standard().updateStringListForKey(recentDocumentsKey(), [&absolute](QStringList recent) {
        recent.removeAll(absolute);
        recent.prepend(absolute);
        while (recent.size() > maximumRecentDocuments)
            recent.removeLast();
        return recent;
    });
}

void ZLDocumentController::forgetRecentDocumentURL(const QString& path)
{
    const QString absolute = canonicalPath(path);
    platform::UserDefaults::standard().updateStringListForKey(recentDocumentsKey(), [&absolute](QStringList recent) {
        recent.removeAll(absolute);
        return recent;
    });
}

void ZLDocumentController::clearRecentDocuments()
{
    platform::UserDefaults::standard().removeObjectForKey(recentDocumentsKey());
}

int ZLDocumentController::restoreSession()
{
    // A launch: of what earlier runs in this process recorded, only the open documents stay its own.
    m_ownSessionEntries.clear();
    for (const auto& document : m_documents)
        if (document->fileURL())
            m_ownSessionEntries.insert(canonicalPath(*document->fileURL()));
    int opened = 0;
    for (const QString& path : platform::UserDefaults::standard().stringListForKey(sessionKey())) {
        // The session is every instance's: what another running instance has open stays there.
        // A package that is gone since is dropped quietly.
        if (!QFileInfo(path).isDir()) {
            if (!m_openProjectLocks.isHeldElsewhere(path))
                m_ownSessionEntries.insert(canonicalPath(path));
            continue;
        }
        if (!m_openProjectLocks.hold(path)) {
            platform::console::print(QStringLiteral("Not reopening %1: another running instance of Zaltro has it open").arg(path));
            continue;
        }
        // Reopened or not (a damaged package), the entry is this instance's from now on.
        m_ownSessionEntries.insert(canonicalPath(path));
        if (reopenDocumentForURL(path, true))
            ++opened;
    }
    saveSession();
    return opened;
}

void ZLDocumentController::saveSession()
{
    if (m_terminating)
        return;
    QStringList paths;
    for (const auto& document : m_documents) {
        // An untitled document (a sample never saved) is not reopened at the next launch.
        if (document->fileURL())
            paths.append(*document->fileURL());
    }
    m_openProjectLocks.holdOnly(paths);
    // The session as stored now, another instance's last write included, with this instance's
    // part replaced. Writing the settings waits for the disk; an unchanged session (every launch
    // that restores what the last one left) is not written again.
    platform::UserDefaults::standard().updateStringListForKey(
        sessionKey(), [this, &paths](const QStringList& stored) { return sessionWithOwnPart(stored, paths); });
}

QStringList ZLDocumentController::sessionWithOwnPart(const QStringList& stored, const QStringList& open)
{
    // Sets, not lists: a stored session can hold many thousands of entries.
    QStringList openEntries;
    for (const QString& path : open)
        openEntries.append(canonicalPath(path));
    const QSet<QString> openHere(openEntries.cbegin(), openEntries.cend());
    QStringList session;
    QSet<QString> entries;
    QSet<QString> own;
    for (const QString& path : stored) {
        const QString entry = canonicalPath(path);
        if (entries.contains(entry))
            continue;
        const bool isOwn = m_ownSessionEntries.contains(entry);
        if (openHere.contains(entry)) {
            // Open here too, it keeps its place. Recorded by another instance that still has it
            // open, it stays theirs, so that closing it here does not take it from them; an
            // entry whose instance is gone becomes this one's.
            if (isOwn || !m_openProjectLocks.isHeldElsewhere(path))
                own.insert(entry);
        } else if (isOwn && !m_openProjectLocks.isHeldElsewhere(path)) {
            continue; // closed here, and open in no other running instance
        }
        session.append(path);
        entries.insert(entry);
    }
    for (qsizetype i = 0; i < open.size(); ++i) {
        if (entries.contains(openEntries[i]))
            continue;
        session.append(open[i]);
        entries.insert(openEntries[i]);
        own.insert(openEntries[i]);
    }
    m_ownSessionEntries = own;
    return session;
}
