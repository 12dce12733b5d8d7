// The update of format 14 to 18 packages: the element tree archive "canvas" becomes
// "canvas.json", each animation directory of archives becomes one JSON file, the image and
// mask folders become flat image files listed in "images.json", the canvas video moves into
// "videos" and "user.json" goes. Image names become image set identifiers on the way.
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLElementIdentifierRepair.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/document/legacy/LegacyArchives.h"
#include "kit/document/legacy/MockAnimation.h"
#include "kit/document/legacy/MockZLElement.h"
#include "kit/model/ZLElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/Uuid.h"

namespace Layout = ZLProjectPackageLayout;
using platform::FileWrapper;

namespace {

const QString kMasksDirectoryName = QStringLiteral("masks");

// The identifier of an image name; a name met for the first time gets a fresh one.
QString identifierForImageName(QHash<QString, QString>& identifiers, const QString& name)
{
    auto found = identifiers.find(name);
    if (found == identifiers.end())
        found = identifiers.insert(name, platform::newUuidString());
    return *found;
}

// What a record would become, for messages.
QString kindOfRecord(const MockZLElement& record)
{
    if (record.imageName)
        return QStringLiteral("an image");
    if (record.textString && record.textFont && record.textFontSize && record.textForegroundColor && record.textAlignmentMode)
        return QStringLiteral("a text");
    return QStringLiteral("a group");
}

// Only a root record named "Canvas" becomes the canvas; converting any other would give a
// package whose canvas file holds no canvas.
void refuseRootThatIsNoCanvas(const MockZLElement& root)
{
    if (root.name == u"Canvas")
        return;
    failUpdate("Erorr 1", QStringLiteral("the root record of the canvas archive is the element \"%1\" (%2), not the canvas")
                              .arg(root.name, kindOfRecord(root)));
}

std::shared_ptr<MockZLElement> decodeCanvasArchive(const FileWrapper& package)
{
    std::optional<ZLPackageEntryProblem> problem;
    const std::optional<QByteArray> contents = packageEntryContents(package, Layout::legacyCanvasArchiveName, &problem);
    if (problem && problem->kind == ZLPackageEntryProblem::Kind::Missing)
        failUpdate("Error 1", QStringLiteral("the package has no canvas archive"));
    if (!contents)
        failUpdate("Error 1", QStringLiteral("the canvas archive cannot be read: ") + (problem ? problem->text : QString()));
    const QByteArray& data = *contents;
    try {
        platform::KeyedUnarchiver unarchiver(data, LegacyArchives::registry());
        auto root = std::dynamic_pointer_cast<MockZLElement>(
            unarchiver.decodeObject(QStringLiteral("root"), {LegacyArchives::elementClassName}));
        if (!root)
            failUpdate("Erorr 1", QStringLiteral("the canvas archive holds no element"));
        root->elementAndAllDescendantsIncludingMasks();
        refuseRootThatIsNoCanvas(*root);
        return root;
    } catch (const platform::KeyedArchiveError& error) {
        failUpdate("Erorr 1", QStringLiteral("the canvas archive cannot be decoded: ") + QString::fromUtf8(error.what()));
    }
}

// A top-level regular file that may be the canvas video: not one of the package's own entries.
std::shared_ptr<FileWrapper> videoFile(const FileWrapper& package, const QString& name)
{
    static const QStringList packageEntries{Layout::legacyCanvasArchiveName,          kMasksDirectoryName,
                                            Layout::canvasFileName,      Layout::metaFileName,
                                            Layout::versionFileName,     Layout::userFileName,
                                            Layout::animationsDirectoryName, Layout::videosDirectoryName,
                                            Layout::imagesDirectoryName, Layout::imagesFileName,
                                            Layout::quickLookDirectoryName};
    if (packageEntries.contains(name))
        return nullptr;
    const std::shared_ptr<FileWrapper> file = package.child(name);
    return file && file->isRegularFile() ? file : nullptr;
}

// Gives the root record the video identifier the converted canvas will carry and answers the
// file to move under it; a video name that cannot name an asset and names no file is dropped.
std::shared_ptr<FileWrapper> prepareCanvasVideo(const FileWrapper& package, const FileWrapper& asRead, MockZLElement& root,
                                                ZLLeftOutParts& leftOut)
{
    if (!root.videoName)
        return nullptr;
    if (ZLProjectModelUpdate::leavesOutLegacyCanvasVideo(asRead, *root.videoName, leftOut)) {
        root.videoName.reset();
        return nullptr;
    }
    const std::shared_ptr<FileWrapper> video = videoFile(package, *root.videoName);
    if (video) {
        root.videoName = ZLProjectModelUpdate::videoIdentifierForLegacyName(*root.videoName);
    } else if (!platform::isUuidFileName(*root.videoName, /*extensionRequired=*/false)) {
        platform::console::print(QStringLiteral("WARNING: the canvas video \"%1\" is not in the package").arg(*root.videoName));
        root.videoName.reset();
    }
    return video;
}

void convertCanvas(FileWrapper& package, MockZLElement& root)
{
    const QByteArray json = ZLCanvasSerializer::jsonDataFor(*root.element());
    if (json.isEmpty())
        failUpdate("Error 1", QStringLiteral("canvas.json could not be written"));
    if (const std::shared_ptr<FileWrapper> archive = package.child(Layout::legacyCanvasArchiveName))
        package.removeFileWrapper(archive);
    if (const std::shared_ptr<FileWrapper> stale = package.child(Layout::canvasFileName))
        package.removeFileWrapper(stale);
    package.addRegularFile(json, Layout::canvasFileName);
}

// The entry at `names` below `directory`, none when one of them is missing.
std::shared_ptr<FileWrapper> entryAt(const FileWrapper& directory, const QStringList& names)
{
    std::shared_ptr<FileWrapper> entry;
    const FileWrapper* current = &directory;
    for (const QString& name : names) {
        entry = current->isDirectory() ? current->child(name) : nullptr;
        if (!entry)
            return nullptr;
        current = entry.get();
    }
    return entry;
}

void convertAnimations(FileWrapper& package, const FileWrapper& asRead, QHash<QString, QString>& identifiers)
{
    const std::shared_ptr<FileWrapper> animations = package.child(Layout::animationsDirectoryName);
    if (!animations || !animations->isDirectory())
        return;
    const std::map<QString, std::shared_ptr<FileWrapper>> entries = animations->fileWrappers();
    for (const auto& [entryName, entry] : entries) {
        // Read where the package was read, so that files the tree left out are named as what
        // they are; the copy's entry is replaced below.
        const std::shared_ptr<FileWrapper> original = entryAt(asRead, {Layout::animationsDirectoryName, entryName});
        MockAnimation record(original ? *original : *entry, entryName);
        for (const auto& [elementIdentifier, bundle] : record.timelinesByElementIdentifier) {
            if (!bundle->contents())
                continue;
            for (const std::shared_ptr<ZLPropertyKeyframe>& keyframe : bundle->contents()->keyframesSortedByTime())
                keyframe->setStringPropertyValue(identifierForImageName(identifiers, keyframe->stringPropertyValue()));
        }
        const std::shared_ptr<ZLAnimation> animation = record.zlanimation();
        const QByteArray json = animation->jsonData();
        if (json.isEmpty())
            failUpdate("Error 1", QStringLiteral("the animation \"%1\" could not be written").arg(entryName));
        animations->removeFileWrapper(entry);
        animations->addRegularFile(json, animation->identifier() + QStringLiteral(".json"));
    }
}

void convertImageFolders(FileWrapper& package, const QString& folderName, bool isMask,
                         ZLProjectModelUpdate::LegacyImageState& state)
{
    const std::shared_ptr<FileWrapper> folder = package.child(folderName);
    if (!folder)
        return;
    if (!folder->isDirectory())
        failUpdate("Error 1", QStringLiteral("\"%1\" is not a folder").arg(folderName));
    for (const auto& [name, entry] : folder->fileWrappers())
        ZLProjectModelUpdate::convertLegacyImageFolder(name, *entry, isMask, state);
    qf_removeSubfileWrapperIfNeeded(package, folderName);
}

} // namespace

ZLLeftOutParts ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(FileWrapper& package, const FileWrapper* asRead)
{
    const std::shared_ptr<MockZLElement> root = decodeCanvasArchive(package);
    // What the conversion leaves out (timeline files it cannot read, keyframes at a taken time,
    // the canvas video) is collected for the open alert.
    ZLLeftOutParts leftOut;
    const ZLLeftOutParts::Collecting collecting(leftOut);

    LegacyImageState state;
    const std::vector<MockZLElement*> records = root->elementAndAllDescendantsIncludingMasks();
    for (MockZLElement* record : records) {
        if (record->imageName)
            record->imageName = identifierForImageName(state.identifiersByImageName, *record->imageName);
    }
    const std::shared_ptr<FileWrapper> video = prepareCanvasVideo(package, asRead ? *asRead : package, *root, leftOut);
    convertCanvas(package, *root);
    convertAnimations(package, asRead ? *asRead : package, state.identifiersByImageName);

    state.imagesDirectory = FileWrapper::makeDirectory();
    state.imagesDirectory->setPreferredFilename(Layout::imagesDirectoryName);
    convertImageFolders(package, Layout::imagesDirectoryName, /*isMask=*/false, state);
    convertImageFolders(package, kMasksDirectoryName, /*isMask=*/true, state);
    qf_removeSubfileWrapperIfNeeded(package, Layout::imagesDirectoryName);
    package.addFileWrapper(state.imagesDirectory);
    qf_removeSubfileWrapperIfNeeded(package, Layout::imagesFileName);
    if (!qf_addSubfileWrapperForJSON(package, state.metadataByFileName, Layout::imagesFileName))
        failUpdate("Error 1", QStringLiteral("images.json could not be written"));

    const std::shared_ptr<FileWrapper> videos = qf_ensureSubDirectoryExists(package, Layout::videosDirectoryName);
    if (video) {
        if (!videos->isDirectory())
            failUpdate("Error 1", QStringLiteral("\"videos\" is not a folder"));
        package.removeFileWrapper(video);
        video->setPreferredFilename(*root->videoName);
        videos->addFileWrapper(video);
    }
    qf_removeSubfileWrapperIfNeeded(package, Layout::userFileName);
    ZLElementIdentifierRepair::repairPackage(package, ZLElementIdentifierRepair::Scope::RepeatedAndNoUuidIdentifiers).addTo(leftOut);
    leftOut.printCountLines();
    return leftOut;
}
