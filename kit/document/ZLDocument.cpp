/*
 * Opens a stored package in stages: it turns away what cannot be read, asks about an older
 * version, and only then makes the project and the managers built on it. A save starts in
 * fileWrapperOfType, which records the project, its edit stamp and the parts left to be made apart
 * in m_saveTaken; completeFileWrapperForSave uses up those parts, and adoptSavedTree compares the
 * rest with the project as it is when the save ends. Copies go another way and leave m_saveTaken
 * alone. Closing stops the display links before it drops the objects they drive. The window
 * factory and the alert presenter are shared by all documents, under one mutex.
 */
#include "kit/document/ZLDocument.h"

#include "kit/assets/AssetManager.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/canvas/GhostLayerManager.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ProjectMetadata.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLKeyframeManager.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLLiveRecorder.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/ReleaseQueue.h"

#include <QFileInfo>
#include <mutex>
#include <utility>
#include <stdexcept>

namespace {

// Guards both the window factory and the alert presenter. Like them it is a local static, made at
// first use, so installing either does not depend on the order in which globals are initialized.
std::mutex& classStateMutex()
{
    static std::mutex mutex;
    return mutex;
}

ZLDocument::WindowControllerFactory& windowControllerFactory()
{
    static ZLDocument::WindowControllerFactory factory;
    return factory;
}

ZLDocument::AlertPresenter& alertPresenter()
{
    static ZLDocument::AlertPresenter presenter;
    return presenter;
}

// The presenter is copied under the lock and called after it is released. A modal alert can last
// long, and a presenter that came back to setAlertPresenter would otherwise block on a mutex its
// own thread holds.
int runAlert(const ZLDocumentAlert& alert)
{
    ZLDocument::AlertPresenter presenter;
    {
        const std::lock_guard lock(classStateMutex());
        presenter = alertPresenter();
    }
    return presenter ? presenter(alert) : 0;
}

QString nameOrDocument(const QString& name)
{
    return name.isEmpty() ? QStringLiteral("Document") : name;
}

// The project's package wrapper brought up to date for a save or a copy (`purpose`), once the
// model's entries the package may no longer give (gone with it, or read only through it at the
// limit of open files) are dropped from it, so that they are written from the model. A package
// that holds its files, as one read below the limit does, loses none: nothing is encoded again.
std::shared_ptr<platform::FileWrapper> packageFromTheModel(ZLProject* project, ZLProject::PackagePurpose purpose)
{
    // The throw is also what fileWrapperOfType relies on: it uses m_project without a test once
    // this function has returned.
    if (!project)
        throw std::runtime_error("The document has no project to save.");
    project->dropModelEntriesThePackageMayLose();
    project->updateDocFileWrapper(purpose);
    return project->fileWrapper();
}

} // namespace

std::shared_ptr<ZLDocument> ZLDocument::create()
{
    // make_shared needs a public constructor, and the private Token keeps other code from naming
    // its argument. Every document made here has a shared owner, which shared_from_this needs
    // later.
    return std::make_shared<ZLDocument>(Token{});
}

std::shared_ptr<ZLDocument> ZLDocument::createWithType(const QString& typeName)
{
    std::shared_ptr<ZLDocument> document = create();
    document->setFileType(typeName);
    // The project is made while the document still has no managers, so it cannot reach them
    // through the document yet. setupDocumentObjects must follow, since it does nothing until
    // m_project is set.
    document->m_project = ZLProject::newProjectForDocument(document);
    document->setupDocumentObjects();
    return document;
}

ZLDocument::~ZLDocument() = default;

void ZLDocument::setCreateNewWindowControllerBlock(WindowControllerFactory factory)
{
    const std::lock_guard lock(classStateMutex());
    windowControllerFactory() = std::move(factory);
}

void ZLDocument::setAlertPresenter(AlertPresenter presenter)
{
    const std::lock_guard lock(classStateMutex());
    alertPresenter() = std::move(presenter);
}

QString ZLDocument::projectName() const
{
    const std::optional<QString> path = fileURL();
    if (!path)
        return m_untitledName.isEmpty() ? QStringLiteral("Untitled") : m_untitledName;
    // The last component without its extension: "a.b.zaltro" gives "a.b".
    return QFileInfo(*path).completeBaseName();
}

void ZLDocument::markProjectAsNeedsSave()
{
    updateChangeCount(ChangeType::Done);
}

void ZLDocument::markProjectAsNeedsSaveOutsideUndo()
{
    updateChangeCountOutsideUndo();
}

void ZLDocument::setProject(const std::shared_ptr<ZLProject>& project)
{
    m_project = project;
    setupDocumentObjects();
}

// The order matters, because objects made later take earlier ones, directly or through the
// document. Without a project it returns at once and leaves the present objects as they are.
void ZLDocument::setupDocumentObjects()
{
    if (!m_project)
        return;
    // Throws std::bad_weak_ptr when no shared_ptr owns the document, so this cannot run from the
    // constructor.
    const std::shared_ptr<ZLDocument> self = shared_from_this();
    m_selectionManager = ZLElementSelectionManager::create(m_project);
    m_keyframeManager = std::make_shared<ZLKeyframeManager>();
    m_liveRecorder = std::make_shared<ZLLiveRecorder>();
    m_timeManager = ZLProjectTimeManager::create();
    m_timeManager->addPlayheadTimeListener(m_liveRecorder);
    m_compositionManager = std::make_shared<ZLCompositionManager>();
    // The project goes in before the timing player is asked for below and before the layer
    // controller is made.
    m_compositionManager->setProject(m_project);
    // Created once the selection, keyframe, time and composition managers and the recorder are in
    // place, as it is handed the document that gives access to them. The ghost manager does not
    // exist yet at this point.
    m_layerController = ZaltroLayerController::create(self);
    m_layerController->displayLink()->setPaused(false);
    m_liveRecorder->setTimeManager(m_timeManager);
    m_timeManager->setTimingPlayer(m_compositionManager->timingPlayer());
    m_ghostManager = std::make_shared<GhostLayerManager>(self);
    // Document and project share one undo manager; a document given another project changes over
    // to that project's.
    setUndoManager(m_project->undoManager());
}

void ZLDocument::makeWindowControllers()
{
    WindowControllerFactory factory;
    {
        // Copied under the lock and called outside it, as in runAlert, so a factory may itself
        // install another one.
        const std::lock_guard lock(classStateMutex());
        factory = windowControllerFactory();
    }
    if (!factory) {
        platform::console::print(QStringLiteral("ORIGINAL IS NOT SET"));
        addWindowController(std::make_shared<platform::WindowController>());
        return;
    }
    addWindowController(factory());
}

// Every refusal throws before setProject, and the new project is complete before it is assigned. A
// document that already has a project therefore keeps it and its managers when reading fails.
void ZLDocument::readFromFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper, const QString&)
{
    // Errors thrown use the preferred name, while alerts use the name on disk and fall back on the
    // preferred one when that is empty.
    const QString name = nameOrDocument(wrapper->preferredFilename());
    const QString fileName = nameOrDocument(wrapper->filename().isEmpty() ? wrapper->preferredFilename() : wrapper->filename());

    // A package that an update could only fail on is refused as it is: no offer to update it,
    // no backup.
    const auto refuseUnreadable = [&](const QString& reason) {
        runAlert({QStringLiteral("Zaltro Cannot Open This Project"), fileName + reason, {QStringLiteral("Ok")}});
        throw ZaltroDocumentError::CantOpenDocument(name + reason).presented();
    };
    // A file where a package belongs is no project of any version: nothing to update.
    if (!wrapper->isDirectory())
        refuseUnreadable(QStringLiteral(" cannot be opened: it is a file, not a Zaltro project package."));
    const ModelVersion stored = ZLProjectModelUpdate::modelVersionOf(*wrapper);
    // Either test is enough to refuse. The casts compare both versions as the same signed type:
    // were the current version 6, a stored 7 would be refused here and a stored 5 would reach the
    // question about updating.
    const bool newer = ZLProjectModelUpdate::isNewerThanCurrentModelVersion(*wrapper)
        || int64_t(stored) > int64_t(ProjectMetadata::currentModelVersion());
    bool updating = false;
    if (newer) {
        const QString reason = QStringLiteral(" was created by a newer version of Zaltro. Please upgrade Zaltro to use the project.");
        runAlert({QStringLiteral("Zaltro Cannot Open This Project"), fileName + reason, {QStringLiteral("Ok")}});
        throw ZaltroDocumentError::NewerThanAppVersion(name + reason).presented();
    }
    // Comes after the test for a newer version, so a package that counts as newer gets the advice
    // to upgrade and is not called damaged.
    if (ZLProjectModelUpdate::hasDamagedFormatRecord(*wrapper)) {
        // Something other than a file in its place (or one too large) is named for what it is.
        if (const std::optional<ZLPackageEntryProblem> problem = ZLProjectModelUpdate::formatRecordProblem(*wrapper))
            refuseUnreadable(QStringLiteral(" cannot be opened: its format record \"%1\" is unreadable: ")
                                 .arg(ZLProjectModelUpdate::formatRecordName(*wrapper))
                             + problem->text);
        // Reached only when no particular problem was found, since refuseUnreadable always throws.
        refuseUnreadable(QStringLiteral(" cannot be opened: its format record \"meta.json\" is missing or damaged."));
    }
    if (ZLProjectModelUpdate::holdsNoProject(*wrapper))
        refuseUnreadable(QStringLiteral(" cannot be opened: it holds no Zaltro project."));
    if (int64_t(stored) < int64_t(ProjectMetadata::currentModelVersion())) {
        const int answer = runAlert({QStringLiteral("Project Needs to Be Updated"),
                                     fileName + QStringLiteral(" is an older version and needs to be updated. Do you want to do that now?"),
                                     {QStringLiteral("Yes"), QStringLiteral("No")}});
        // Only index 1, "No", stops the reading. Any other answer goes on to update, including the
        // 0 that runAlert gives when no presenter is installed.
        if (answer == 1)
            throw ZaltroDocumentError::NeedsUpdating(QStringLiteral("Cannot open ") + name
                                                     + QStringLiteral(" as is. Needs to be updated to latest project version"))
                .presented();
        updating = true;
    }

    setProject(ZLProject::projectWithFileWrapper(wrapper, shared_from_this()));
    m_project->prepareCanvasPreview();
    if (updating) {
        // The next save writes every entry anew in the current format.
        m_project->setFileWrapper(nullptr);
        // Marks the document as changed although the user edited nothing, so that the update
        // counts as work still to be saved.
        updateChangeCount(ChangeType::Done);
    }
}

std::shared_ptr<platform::FileWrapper> ZLDocument::fileWrapperOfType(const QString&)
{
    // Cleared first, so that a save failing below leaves no record of an earlier one.
    // adoptSavedTree then finds no project in it and adopts nothing.
    m_saveTaken = {};
    try {
        std::shared_ptr<platform::FileWrapper> package = packageFromTheModel(m_project.get(), ZLProject::PackagePurpose::SaveWithPreviewsApart);
        // The stamp is read after the package is brought up to date, so edits made from here on
        // show as a different stamp when the save ends.
        m_saveTaken = {m_project, m_project->editStamp(), m_project->takeSaveApart()};
        return package;
    } catch (const std::exception& failure) {
        // Only the message is kept: whatever kind of std::exception was thrown, the caller gets a
        // runtime_error.
        throw std::runtime_error(failure.what());
    }
}

void ZLDocument::completeFileWrapperForSave(platform::FileWrapper& wrapper)
{
    // The exchange hands the parts over once and leaves the project and stamp in m_saveTaken for
    // adoptSavedTree.
    ZLProject::addSaveApart(wrapper, std::exchange(m_saveTaken.apart, {}));
}

void ZLDocument::checkWrittenPackage(const QString& newPackage) const
{
    for (const QString& name : {ZLProjectPackageLayout::canvasFileName, ZLProjectPackageLayout::metaFileName}) {
        const QFileInfo entry(newPackage + u'/' + name);
        // isFile follows symbolic links, so a link to a regular file would pass it; links are
        // therefore refused by a test of their own. An empty file counts as lacking too.
        if (!entry.isFile() || entry.isSymLink() || entry.size() == 0)
            throw ZLProjectPackageWriteError(QStringLiteral("The saved project would lack \"%1\", so it was not saved.").arg(name));
    }
}

void ZLDocument::adoptSavedTree(const std::shared_ptr<platform::FileWrapper>& written, bool changedSince)
{
    // Emptied whatever happens next, so one record serves one save at most.
    const SaveTaken taken = std::exchange(m_saveTaken, {});
    // The project may have been replaced while the save was being written. The package then
    // belongs to the former project and must not be given to the present one. The weak pointer
    // keeps that former project from living on just for this test.
    if (!m_project || taken.project.lock() != m_project)
        return;
    // A stamp of 41 when the save was taken and 42 now reports a change even if changedSince is
    // false.
    m_project->adoptSavedPackage(written, changedSince || m_project->editStamp() != taken.editStamp);
}

std::shared_ptr<platform::FileWrapper> ZLDocument::fileWrapperForCopy(const QString&)
{
    return packageFromTheModel(m_project.get(), ZLProject::PackagePurpose::Copy);
}

std::shared_ptr<platform::FileWrapper> ZLDocument::snapshotForCopyWithTreeApart(QStringList* leftOut, CopyApart& apart)
{
    if (!m_project)
        throw std::runtime_error("The document has no project to save.");
    // Must come before the two questions below, which ask what the updated package still lacks.
    m_project->updateDocFileWrapper(ZLProject::PackagePurpose::CopyWithTreeApart);
    apart.unencodedImages = m_project->imageSetsNotInPackage();
    const std::shared_ptr<platform::FileWrapper> package = m_project->fileWrapper();
    // Records are taken only when the package has no images entry. Otherwise they are reset, so an
    // `apart` used before carries nothing over.
    if (!package->child(ZLProjectPackageLayout::imagesFileName))
        apart.imageRecords = ZLProjectPackageImages::records(*m_project->imageSetManager());
    else
        apart.imageRecords.reset();
    return detachedSnapshotOf(package, leftOut);
}

void ZLDocument::revertToContentsOfURL(const QString& path, const QString& typeName)
{
    Document::revertToContentsOfURL(path, typeName);
    // The controllers outlast the revert while reading makes new managers, so each is told again
    // that its window has loaded. None of this runs if the base class throws.
    for (const std::shared_ptr<platform::WindowController>& controller : windowControllers())
        controller->windowDidLoad();
    setFileModificationDate(modificationDateOfItem(path));
}

void ZLDocument::close()
{
    Document::close();
    handleClose();
}

// May be called more than once: after handleClose both members are null, and a document that never
// got a project has neither.
void ZLDocument::prepareToClose()
{
    if (m_layerController)
        m_layerController->invalidateDisplayLink();
    if (m_timeManager)
        m_timeManager->invalidateDisplayLink();
}

void ZLDocument::handleClose()
{
    prepareToClose();
    // What commands dropped and the main thread lets go of in slices goes now, while the project
    // it belonged to is still here.
    platform::ReleaseQueue::main().releaseAll();
    // Exports still reading the project end cancelled: none delivers a closed document.
    if (m_project)
        ZaltroExporter::cancelExportsOf(*m_project);
    // The document's model and views are freed in a moment: give their memory back then.
    platform::releaseFreedMemorySoon();
    // The folder's path is read now, because the way to it goes through the project, which is
    // dropped below.
    const std::shared_ptr<AssetManager> videos = m_project ? m_project->videoManager() : nullptr;
    const QString temporaryFolder = videos ? videos->tempDirectory() : QString();
    m_selectionManager.reset();
    m_keyframeManager.reset();
    m_timeManager.reset();
    m_liveRecorder.reset();
    m_project.reset();
    m_layerController.reset();
    m_compositionManager.reset();
    m_ghostManager.reset();
    // The path is captured by value, so the removal does not need the document, which may be gone
    // by the time it runs.
    if (!temporaryFolder.isEmpty())
        platform::dispatch::globalAsync([temporaryFolder] { AssetManager::removeItemIgnoringErrors(temporaryFolder); });
}
