// The package reader of ZLProject: refuses a later format, brings an older one up to date in
// memory, then builds the model from the entries. The canvas and the image library, which can
// refuse the package, are read before the project is made.
#include "kit/assets/AssetManager.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ProjectMetadata.h"
#include "kit/document/SerializationError.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLElementIdentifierRepair.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectPackageImages.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZLStackingOrderRepair.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaError.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <functional>

namespace Layout = ZLProjectPackageLayout;

namespace {

const QString kCantOpenTitle = QStringLiteral("Zaltro Cannot Open This Project");


// A package of a later format is refused, never "updated"; an older one is converted in memory
// (after a backup) and the converted tree is what the project reads.
std::shared_ptr<platform::FileWrapper> packageInCurrentFormat(const std::shared_ptr<platform::FileWrapper>& wrapper, ZLLeftOutParts& leftOut)
{
    if (ZLProjectModelUpdate::isNewerThanCurrentModelVersion(*wrapper))
        throw ZaltroDocumentError::NewerThanAppVersion(kCantOpenTitle
                                                       + QStringLiteral(": it was saved by a newer version of Zaltro."));
    if (const std::optional<ZLPackageEntryProblem> problem = ZLProjectModelUpdate::formatRecordProblem(*wrapper))
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": its format record \"%1\" is unreadable: ")
                                                                         .arg(ZLProjectModelUpdate::formatRecordName(*wrapper))
                                                    + problem->text);
    if (ZLProjectModelUpdate::hasDamagedFormatRecord(*wrapper))
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle
                                                    + QStringLiteral(": its format record \"meta.json\" is missing or damaged."));
    if (ZLProjectModelUpdate::holdsNoProject(*wrapper))
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": it holds no Zaltro project."));
    return ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(wrapper, &leftOut);
}

[[noreturn]] void refuseEntry(const QString& name, const QString& problem)
{
    throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": ") + name + QStringLiteral(" is unreadable: ")
                                                + problem);
}

// Why the images folder cannot be read, when something is in its place that the package tree
// left out (a symbolic link, followed never, a link loop among them): one sentence for all its
// images. Empty when the folder is there or missing.
QString imagesFolderProblem(const platform::FileWrapper& package)
{
    if (package.child(Layout::imagesDirectoryName))
        return {};
    const platform::FileWrapper::EntryType type = package.entryStatus(Layout::imagesDirectoryName).type;
    if (type == platform::FileWrapper::EntryType::Missing)
        return {};
    if (type == platform::FileWrapper::EntryType::SymbolicLink)
        return QStringLiteral("The images folder \"%1\" is a symbolic link, which is never followed: its images are left out.")
            .arg(Layout::imagesDirectoryName);
    return QStringLiteral("The images folder \"%1\" is %2, not a folder: its images are left out.")
        .arg(Layout::imagesDirectoryName, platform::FileWrapper::describeEntryType(type));
}

std::shared_ptr<ImageSetManager> readImageLibrary(platform::FileWrapper& package)
{
    // A package without a list has an empty library; a list that is there but cannot be read
    // refuses the package (a save would drop every image).
    if (const auto problem = packageEntryProblem(package, Layout::imagesFileName, ZLPackageEntryLimit::projectFile());
        problem && problem->kind != ZLPackageEntryProblem::Kind::Missing)
        refuseEntry(Layout::imagesFileName, problem->text);
    const QString folderProblem = imagesFolderProblem(package);
    const std::shared_ptr<platform::FileWrapper> images = qf_ensureSubDirectoryExists(package, Layout::imagesDirectoryName);
    try {
        std::shared_ptr<ImageSetManager> library = ZLProjectPackageImages::readLibrary(
            package.child(Layout::imagesFileName), images->isDirectory() ? images : nullptr, folderProblem);
        // The next save writes the list without the records that went with their entries.
        if (library->droppedRecordsAtRead())
            qf_removeSubfileWrapperIfNeeded(package, Layout::imagesFileName);
        return library;
    } catch (const std::exception& error) {
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": images.json is unreadable: ")
                                                    + QString::fromUtf8(error.what()));
    }
}

[[noreturn]] void refuseUnreadableCanvas(const std::exception& error)
{
    throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": canvas.json is unreadable: ")
                                                + QString::fromUtf8(error.what()));
}

platform::JsonObject readCanvasJSON(const platform::FileWrapper& package)
{
    std::optional<ZLPackageEntryProblem> problem;
    const std::optional<QByteArray> data = packageEntryContents(package, Layout::canvasFileName, &problem);
    if (problem && problem->kind == ZLPackageEntryProblem::Kind::Missing)
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": canvas.json is missing."));
    if (!data)
        refuseEntry(Layout::canvasFileName, problem ? problem->text : QString());
    platform::JsonValue json;
    try {
        json = platform::JsonReader::parse(*data);
    } catch (const std::exception& error) {
        refuseUnreadableCanvas(error);
    }
    platform::JsonObject* object = json.object();
    if (!object)
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": canvas.json holds no object."));
    return std::move(*object);
}

std::shared_ptr<ZLCanvasElement> canvasFromJSON(const platform::JsonObject& json)
{
    try {
        auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(ZLCanvasSerializer::deserialize(json));
        if (!canvas)
            throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": canvas.json holds no canvas."));
        return canvas;
    } catch (const ZaltroDocumentError&) {
        throw;
    } catch (const std::exception& error) {
        refuseUnreadableCanvas(error);
    }
}

// Calls `visit` for the element, its mask and their children, and so on down: the canvas file
// gives a mask a mask and children of its own.
void forEachElementAndMaskTree(const ZLProject::ElementPtr& element, const std::function<void(const ZLProject::ElementPtr&)>& visit)
{
    visit(element);
    if (const std::shared_ptr<ZLImageElement> mask = element->mask())
        forEachElementAndMaskTree(mask, visit);
    for (const ZLProject::ElementPtr& child : element->subelements())
        forEachElementAndMaskTree(child, visit);
}

// The canvas with every identifier its own. Elements sharing one are rare: only then are the
// canvas and the animations mended (the animations following), the canvas built again from the
// mended tree and the animations that changed handed to `changedAnimations`, to be read from
// there. Their entries, and the canvas file, are then let go: the next save writes them.
std::shared_ptr<ZLCanvasElement> readCanvasWithOwnIdentifiers(platform::FileWrapper& package, ZLLeftOutParts& leftOut,
                                                              std::map<QString, platform::JsonObject>& changedAnimations)
{
    platform::JsonObject json = readCanvasJSON(package);
    if (!ZLElementIdentifierRepair::hasRepeatedIdentifiers(json))
        return canvasFromJSON(json);
    const ZLElementIdentifierRepair::Outcome outcome = ZLElementIdentifierRepair::repairParsedCanvas(
        json, package, ZLElementIdentifierRepair::Scope::RepeatedIdentifiers, changedAnimations);
    if (outcome.changed) {
        outcome.addTo(leftOut);
        qf_removeSubfileWrapperIfNeeded(package, Layout::canvasFileName);
    }
    return canvasFromJSON(json);
}

// Registers every element and mask under its identifier, in the order they are stored; a taken
// identifier is replaced by a fresh one.
void registerIdentifiers(ZLProject& project, const std::shared_ptr<ZLCanvasElement>& canvas)
{
    QHash<QString, ZLProject::ElementPtr> table;
    forEachElementAndMaskTree(canvas, [&table](const ZLProject::ElementPtr& element) {
        if (table.contains(element->identifier()))
            element->setIdentifier(platform::newUuidString());
        table.insert(element->identifier(), element);
    });
    project.setElementsByIdentifier(table);
}

// Whether the file can be opened for reading: a held file was opened when the package was read.
bool canOpen(const platform::FileWrapper& file)
{
    if (file.heldDescriptor() >= 0)
        return true;
    const std::optional<QString> path = file.sourcePath();
    if (!path)
        return true; // made in memory
    const int descriptor = ::open(QFile::encodeName(*path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    ::close(descriptor);
    return true;
}

// Why the file cannot be shown as the canvas video: its container and streams cannot be read as
// a movie, or it holds no picture (sound alone); none when it can. A file made in memory is taken
// as it is.
std::optional<QString> movieProblem(const platform::FileWrapper& file)
{
    std::shared_ptr<const void> keeper;
    const int held = file.heldDescriptor(&keeper);
    const std::optional<QString> source = file.sourcePath();
    const std::optional<QString> path = held >= 0 ? std::optional(QStringLiteral("/proc/self/fd/%1").arg(held)) : source;
    if (!path)
        return std::nullopt;
    try {
        // Read through the open file, named in warnings as the file the user knows.
        if (!platform::MediaAsset::open(*path, source.value_or(file.filename())).hasVideo())
            return QStringLiteral("it has no picture. The project keeps it as it is.");
        return std::nullopt;
    } catch (const platform::MediaError&) {
        return QStringLiteral("it cannot be played: the file is damaged, cut short or not a movie. The project keeps it as it is.");
    }
}

// Why the canvas video is not used: it is missing, no regular file, too large, unreadable, no
// movie that can be played or one with no picture.
std::optional<ZLPackageEntryProblem> canvasVideoProblem(const platform::FileWrapper& package, const QString& identifier)
{
    const std::shared_ptr<platform::FileWrapper> videos = package.child(Layout::videosDirectoryName);
    std::optional<ZLPackageEntryProblem> problem =
        videos && videos->isDirectory() ? packageEntryProblem(*videos, identifier, AssetManager::videoFileLimit())
                                        : ZLPackageEntryProblem{ZLPackageEntryProblem::Kind::Missing, {}, false, {}};
    if (problem && problem->kind == ZLPackageEntryProblem::Kind::Missing)
        problem->reason = QStringLiteral("it is missing from the videos folder.");
    if (!problem && !canOpen(*videos->child(identifier)))
        problem = ZLPackageEntryProblem{ZLPackageEntryProblem::Kind::Unreadable, {}, false, QStringLiteral("it cannot be read.")};
    if (problem)
        return problem;
    if (std::optional<QString> unplayable = movieProblem(*videos->child(identifier)))
        return ZLPackageEntryProblem{ZLPackageEntryProblem::Kind::Unreadable, {}, false, std::move(*unplayable)};
    return std::nullopt;
}

// The canvas video is checked like an image before anything reads it. One that is left out is
// named; the package keeps its file and the canvas its identifier, so that a save loses
// nothing, except for an entry no save can keep (a pipe, a link): its reference then goes
// too, and the next save writes a canvas file without it. Answers whether it was left out.
bool checkCanvasVideo(platform::FileWrapper& package, ZLCanvasElement& canvas, ZLLeftOutParts& leftOut)
{
    const std::optional<QString> identifier = canvas.videoIdentifier();
    if (!identifier)
        return false;
    const std::optional<ZLPackageEntryProblem> problem = canvasVideoProblem(package, *identifier);
    if (!problem)
        return false;
    QString reason = problem->reason;
    if (problem->leftOutOfTree) {
        canvas.setVideoIdentifier(std::nullopt);
        qf_removeSubfileWrapperIfNeeded(package, Layout::canvasFileName);
        reason += QStringLiteral(" Its reference goes at the next save.");
    }
    noteCanvasVideoLeftOut(leftOut, *identifier, reason);
    return true;
}

// A canvas video that the read of the videos leaves out, as it begins, for lack of room for its
// working copy is named with the room it needs; the package keeps it.
void checkCanvasVideoCopy(const AssetManager& videos, const ZLCanvasElement& canvas, ZLLeftOutParts& leftOut)
{
    const std::optional<QString> identifier = canvas.videoIdentifier();
    if (!identifier)
        return;
    if (const std::optional<QString> problem = videos.workingCopyProblem(*identifier))
        noteCanvasVideoLeftOut(leftOut, *identifier, *problem + QStringLiteral(" The project keeps it as it is."));
}

// Reads the animation files; a file larger than an animation may be refuses the package before
// any of it is read, and one that does not read is left out and named in `leftOut`, as are the
// keyframes the animations leave out.
std::vector<ZLProject::AnimationPtr> readAnimations(platform::FileWrapper& package, const std::shared_ptr<ZLProject>& project,
                                         ZLLeftOutParts& leftOut, const std::map<QString, platform::JsonObject>& changedAnimations)
{
    const std::shared_ptr<platform::FileWrapper> animations = package.child(Layout::animationsDirectoryName);
    if (!animations || !animations->isDirectory())
        return {};
    const std::map<QString, std::shared_ptr<platform::FileWrapper>> entries = animations->fileWrappers();
    for (const auto& [name, entry] : entries) {
        if (!entry->isRegularFile())
            continue; // named and left out by the directory's reader
        if (const auto problem = packageEntryProblem(*animations, name, ZLAnimationFile::fileLimit());
            problem && problem->kind == ZLPackageEntryProblem::Kind::TooLarge)
            throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": ") + problem->text);
    }
    ZLLeftOutParts parts;
    std::vector<ZLProject::AnimationPtr> read;
    {
        const ZLLeftOutParts::Collecting collecting(parts);
        read = ZLAnimationFile::readAnimationsDirectory(*animations, project, {}, &parts, &changedAnimations);
    }
    parts.printCountLines();
    leftOut.append(parts);
    return read;
}

} // namespace

std::shared_ptr<ZLProject> ZLProject::projectWithFileWrapper(const std::shared_ptr<platform::FileWrapper>& wrapper,
                                                             const std::shared_ptr<ZaltroDocument>& document)
{
    if (!wrapper || !wrapper->isDirectory())
        throw ZaltroDocumentError::CantOpenDocument(kCantOpenTitle + QStringLiteral(": the document is not a package."));
    // What the update of an older format and the mending of identifiers left out or changed.
    ZLLeftOutParts mended;
    const std::shared_ptr<platform::FileWrapper> package = packageInCurrentFormat(wrapper, mended);
    std::map<QString, platform::JsonObject> changedAnimations;
    const std::shared_ptr<ZLCanvasElement> canvas = readCanvasWithOwnIdentifiers(*package, mended, changedAnimations);
    std::shared_ptr<ImageSetManager> imageSetManager = readImageLibrary(*package);
    ZLLeftOutParts leftOut = imageSetManager->leftOutAtRead();
    leftOut.append(mended);
    const bool canvasVideoLeftOut = checkCanvasVideo(*package, *canvas, leftOut);

    std::shared_ptr<ZLProject> project = create();
    project->setDocument(document);
    project->m_undoManager->disableUndoRegistration();
    project->m_fileWrapper = package;
    project->m_preferences = ZLProjectPreferences::fromData(packageEntryContents(*package, Layout::userFileName));
    project->m_preferences->setProject(project);
    project->m_videoManager->readAssetsFrom(package->child(Layout::videosDirectoryName), {});
    if (!canvasVideoLeftOut)
        checkCanvasVideoCopy(*project->m_videoManager, *canvas, leftOut);

    project->m_imageSetManager = std::move(imageSetManager);
    project->m_imageSetManager->setDelegate(project);

    project->m_canvas = canvas;
    canvas->setProject(project);
    canvas->rebuildViewLayerHeirarchy();
    registerIdentifiers(*project, canvas);
    // The names are counted with the tree, so that the first command that names or moves
    // elements finds the index ready.
    project->nameIndexOfTree();

    project->m_animationsManager = ZLAnimationsManager::create(project);
    project->m_animationsManager->addChangeListener(project);
    project->m_leftOutAtOpen = std::move(leftOut);
    for (const ZLProject::AnimationPtr& animation : readAnimations(*package, project, project->m_leftOutAtOpen, changedAnimations))
        project->m_animationsManager->addAnimation(animation);
    ZLStackingOrderRepair::repairProject(*project, project->m_leftOutAtOpen);
    project->m_undoManager->enableUndoRegistration();
    // The model holds what it needs: the bytes read from the package's files are let go (a
    // later save links or copies unchanged files from disk).
    package->releaseLoadedContents();
    return project;
}
