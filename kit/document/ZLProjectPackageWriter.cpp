// The package writer of ZLProject: brings the package wrapper up to date before a save, and
// the image and video hooks that drop stale entries.
#include "kit/assets/Asset.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ZLCompositionManager.h"
#include "kit/document/MockZLProjectVersion.h"
#include "kit/document/ProjectMetadata.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLProjectPackageImages.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZaltroDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Uuid.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonRecord.h"
#include "platform/graphics/ImageCodecs.h"

#include <QCoreApplication>
#include <algorithm>
#include <utility>

namespace Layout = ZLProjectPackageLayout;

namespace {

struct MetadataRecord {
    platform::JsonObject toJson() const { return metadata.toJson(); }
    ProjectMetadata metadata;
};

struct PreferencesRecord {
    platform::JsonObject toJson() const { return preferences.toJson(); }
    const ZLProjectPreferences& preferences;
};

// The information values of the running application, as the metadata record reads them.
QVariantMap applicationInfo()
{
    QVariantMap info;
    info.insert(QStringLiteral("CFBundleIdentifier"), QCoreApplication::organizationDomain());
    info.insert(QStringLiteral("CFBundleShortVersionString"), QCoreApplication::applicationVersion());
    return info;
}

// Encodes the record first; only then replaces the child of that name, so a record that cannot
// be encoded leaves the old entry in place.
template <platform::EncodableJsonRecord Record>
void replaceRecord(platform::FileWrapper& package, const Record& record, const QString& name)
{
    QByteArray text;
    try {
        text = platform::encodeJsonRecord(record);
    } catch (const std::exception& error) {
        platform::console::print(QStringLiteral("error: ") + QString::fromUtf8(error.what()));
        throw ZLProjectPackageWriteError(QStringLiteral("Couldn't write %1: %2").arg(name, QString::fromUtf8(error.what())));
    }
    qf_removeSubfileWrapperIfNeeded(package, name);
    package.addRegularFile(text, name);
}

void replaceFile(platform::FileWrapper& package, const QByteArray& data, const QString& name)
{
    if (const std::shared_ptr<platform::FileWrapper> old = package.child(name))
        package.removeFileWrapper(old);
    package.addRegularFile(data, name);
}

// The canvas file names every element's kind, and its reader refuses an element of none (a
// plain ZLElement). Such a tree is refused before the package changes, so that no save ever
// writes a package that cannot be opened again.
void requireStorableKind(const ZLElement& element)
{
    if (element.elementType() == ZLElement::ZLType::undefined)
        throw ZLProjectPackageWriteError(
            QStringLiteral("The element \"%1\" is of no kind a project can store, so the project was not saved.").arg(element.name()));
}

// Each element, its mask, then its children: walked in place, without a list of the elements (a
// save does this on the main thread).
void requireStorableKinds(const ZLElement& element)
{
    requireStorableKind(element);
    if (const std::shared_ptr<ZLImageElement> mask = element.mask())
        requireStorableKind(*mask);
    for (std::size_t i = 0, count = element.subelementCount(); i < count; ++i)
        requireStorableKinds(*element.subelementAt(i));
}

// Whether reading the package entry `file` may fail: its contents depend on the package staying
// where it is, or it is no longer a regular file there (its disk let go of it).
bool mayBeLostWithPackage(const std::shared_ptr<platform::FileWrapper>& file)
{
    return file && file->isRegularFile()
        && (file->filesAtRisk().count > 0 || file->status().type != platform::FileWrapper::EntryType::RegularFile);
}

// Whether the model's entry `file` cannot be written without the package: it may be lost with it,
// or it cannot be read now. Its contents are read into memory otherwise, so that a copy or save
// that follows writes it even when the package goes meanwhile (a held file may fail to read
// then: a network disk going away, or one that refuses to read a removed file).
bool modelEntryNeedsTheModel(const std::shared_ptr<platform::FileWrapper>& file)
{
    if (!file || !file->isRegularFile())
        return false;
    if (mayBeLostWithPackage(file))
        return true;
    try {
        file->regularFileContents();
        return false;
    } catch (const platform::FileWrapperError&) {
        return true;
    }
}

} // namespace

bool ZLProject::dropModelEntriesThePackageMayLose()
{
    if (!m_fileWrapper)
        return false;
    bool dropped = false;
    const auto drop = [&dropped](platform::FileWrapper& folder, const std::shared_ptr<platform::FileWrapper>& entry) {
        folder.removeFileWrapper(entry);
        dropped = true;
    };
    const auto dropIfAtRisk = [&drop](platform::FileWrapper& folder, const QString& name) {
        if (const std::shared_ptr<platform::FileWrapper> entry = folder.child(name); modelEntryNeedsTheModel(entry))
            drop(folder, entry);
    };
    dropIfAtRisk(*m_fileWrapper, Layout::canvasFileName);
    dropIfAtRisk(*m_fileWrapper, Layout::imagesFileName);
    // The previews go whole: the next save draws them again.
    if (const std::shared_ptr<platform::FileWrapper> previews = m_fileWrapper->child(Layout::quickLookDirectoryName);
        previews && previews->isDirectory()) {
        const auto& files = previews->fileWrappers();
        if (std::any_of(files.begin(), files.end(), [](const auto& file) { return mayBeLostWithPackage(file.second); }))
            drop(*m_fileWrapper, previews);
    }
    const std::shared_ptr<platform::FileWrapper> animations = m_fileWrapper->child(Layout::animationsDirectoryName);
    if (animations && animations->isDirectory() && m_animationsManager) {
        for (const AnimationPtr& animation : m_animationsManager->allAnimations())
            dropIfAtRisk(*animations, ZLAnimationFile::fileNameForAnimation(*animation));
    }
    if (dropped)
        m_editStamp.fetch_add(1, std::memory_order_relaxed);
    return dropped;
}

void ZLProject::dropImageFilesChangedSinceRead()
{
    const std::shared_ptr<platform::FileWrapper> images = m_fileWrapper ? m_fileWrapper->child(Layout::imagesDirectoryName) : nullptr;
    if (!images || !images->isDirectory() || !m_imageSetManager)
        return;
    for (const std::shared_ptr<ImageSet>& imageSet : m_imageSetManager->imageSetsByIdentifier()) {
        const std::shared_ptr<platform::FileWrapper> file = images->child(imageSet->identifierFilenameIncludingExtension());
        if (file && file->mayDifferFromWhatWasRead())
            images->removeFileWrapper(file);
    }
}

void ZLProject::updateDocFileWrapper(PackagePurpose purpose)
{
    if (!m_fileWrapper)
        m_fileWrapper = platform::FileWrapper::makeDirectory();
    platform::FileWrapper& package = *m_fileWrapper;
    const bool forSave = purpose == PackagePurpose::Save || purpose == PackagePurpose::SaveWithPreviewsApart;
    const auto tell = [forSave](const QString& line) {
        if (forSave)
            platform::console::print(line);
    };
    const QString preferredName = package.preferredFilename();
    tell(QStringLiteral("Saving ") + (preferredName.isEmpty() ? QStringLiteral("No preferred filename") : preferredName));
    if (!m_animationsManager || !m_canvas || !m_imageSetManager || !m_videoManager || !m_preferences)
        throw ZLProjectPackageWriteError(QStringLiteral("The project is incomplete and cannot be saved."));
    requireStorableKinds(*m_canvas);

    // The previews are drawn and encoded on a worker while the other entries are made, unless
    // they were made ahead already.
    const bool previewsMissing = forSave && qf_isMissing(package, Layout::quickLookDirectoryName);
    if (previewsMissing && !m_canvasPreview.hasStarted())
        m_canvasPreview.start(*m_canvas);

    // Animations: each missing file. A save written on another thread writes them out there, as
    // it does the tree: 100,000 keyframes are tens of megabytes of text.
    const bool treeApart = purpose == PackagePurpose::CopyWithTreeApart;
    const bool textApart = purpose == PackagePurpose::SaveWithPreviewsApart;
    const std::shared_ptr<platform::FileWrapper> animations = qf_ensureSubDirectoryExists(package, Layout::animationsDirectoryName);
    m_animationFilesAwaitingSave.clear();
    for (const AnimationPtr& animation : treeApart ? std::vector<AnimationPtr>() : m_animationsManager->allAnimations()) {
        if (!qf_isMissing(*animations, ZLAnimationFile::fileNameForAnimation(*animation)))
            continue;
        tell(QStringLiteral("\t ") + animation->name() + QStringLiteral(" was nil"));
        if (textApart && platform::isCanonicalUuidString(animation->identifier()))
            m_animationFilesAwaitingSave.push_back(animation);
        else if (!ZLAnimationFile::addFileForAnimation(*animations, *animation))
            throw ZLProjectPackageWriteError(QStringLiteral("Couldn't write the animation \"%1\".").arg(animation->name()));
    }

    // Videos: a copy of each missing asset's working copy, carried over when the package is written.
    // Videos still being read (after an update, or an import) are waited for.
    m_videoManager->waitForPendingReads();
    const std::shared_ptr<platform::FileWrapper> videos = qf_ensureSubDirectoryExists(package, Layout::videosDirectoryName);
    for (const std::shared_ptr<Asset>& asset : m_videoManager->assetsByIdentifier()) {
        if (videos->child(asset->identifier()))
            continue;
        if (!platform::isUuidFileName(asset->identifier(), /*extensionRequired=*/false))
            throw ZLProjectPackageWriteError(QStringLiteral("Invalid video asset identifier: %1").arg(asset->identifier()));
        std::shared_ptr<platform::FileWrapper> file;
        try {
            file = platform::FileWrapper::readFromPath(asset->managedPath());
        } catch (const platform::FileWrapperError& error) {
            throw ZLProjectPackageWriteError(QString::fromUtf8(error.what()));
        }
        file->setPreferredFilename(asset->identifier());
        videos->addFileWrapper(file);
    }

    // Images: each missing set's bitmap in its own format.
    const std::shared_ptr<platform::FileWrapper> images = qf_ensureSubDirectoryExists(package, Layout::imagesDirectoryName);
    for (const std::shared_ptr<ImageSet>& imageSet : treeApart ? std::vector<std::shared_ptr<ImageSet>>() : imageSetsNotInPackage()) {
        try {
            images->addRegularFile(ZLProjectPackageImages::encodedImage(*imageSet), imageSet->identifierFilenameIncludingExtension());
        } catch (const platform::ImageCodecError&) {
            platform::console::print(QStringLiteral("ERROR: could not write image data to disk"));
        }
    }

    if (!treeApart && qf_isMissing(package, Layout::imagesFileName)) {
        const platform::JsonObject metadata = ZLProjectPackageImages::metadataByFilename(*m_imageSetManager);
        struct Record {
            platform::JsonObject toJson() const { return object; }
            platform::JsonObject object;
        };
        replaceRecord(package, Record{metadata}, Layout::imagesFileName);
    }

    m_canvasFileAwaitsSave = false;
    if (!treeApart && qf_isMissing(package, Layout::canvasFileName)) {
        tell(QStringLiteral("\t canvas.json was nil. Adding canvas.json"));
        // A save written on another thread writes out the tree there: at 20,000 elements the
        // text is megabytes, and the tree stays as it is until the save has ended.
        if (textApart)
            m_canvasFileAwaitsSave = true;
        else
            addCanvasFile(package);
    }

    if (previewsMissing) {
        platform::console::print(QStringLiteral("\t QuickLook was nil"));
        m_previewsAwaitSave = true;
        if (purpose == PackagePurpose::Save)
            addStartedPreviews();
    }

    replaceRecord(package, PreferencesRecord{*m_preferences}, Layout::userFileName);
    replaceRecord(package, MetadataRecord{ProjectMetadata::current(applicationInfo())}, Layout::metaFileName);
    replaceFile(package, MockZLProjectVersion::encodedVersion(), Layout::versionFileName);
}

bool ZLProject::packageHoldsTree() const
{
    if (!m_fileWrapper || !m_animationsManager || qf_isMissing(*m_fileWrapper, Layout::canvasFileName))
        return false;
    const std::shared_ptr<platform::FileWrapper> animations = m_fileWrapper->child(Layout::animationsDirectoryName);
    for (const AnimationPtr& animation : m_animationsManager->allAnimations()) {
        if (!animations || qf_isMissing(*animations, ZLAnimationFile::fileNameForAnimation(*animation)))
            return false;
    }
    return true;
}

std::vector<std::shared_ptr<ImageSet>> ZLProject::imageSetsNotInPackage() const
{
    std::vector<std::shared_ptr<ImageSet>> missing;
    if (!m_imageSetManager)
        return missing;
    const std::shared_ptr<platform::FileWrapper> images = m_fileWrapper ? m_fileWrapper->child(Layout::imagesDirectoryName) : nullptr;
    for (const std::shared_ptr<ImageSet>& imageSet : m_imageSetManager->imageSetsByIdentifier()) {
        const QString fileName = imageSet->identifierFilenameIncludingExtension();
        if (images && !qf_isMissing(*images, fileName))
            continue;
        if (!platform::isUuidFileName(fileName))
            throw ZLProjectPackageWriteError(QStringLiteral("Invalid image set identifier: %1").arg(imageSet->identifier()));
        missing.push_back(imageSet);
    }
    return missing;
}

void ZLProject::keepEncodedImage(const QString& fileName, const QByteArray& contents)
{
    const std::shared_ptr<platform::FileWrapper> images = m_fileWrapper ? m_fileWrapper->child(Layout::imagesDirectoryName) : nullptr;
    if (!images || !images->isDirectory() || images->child(fileName) || !m_imageSetManager)
        return;
    const auto sets = m_imageSetManager->imageSetsByIdentifier();
    const bool stillThere = std::any_of(sets.begin(), sets.end(), [&fileName](const std::shared_ptr<ImageSet>& imageSet) {
        return imageSet->identifierFilenameIncludingExtension() == fileName;
    });
    if (stillThere)
        images->addRegularFile(contents, fileName);
}

void ZLProject::addCanvasFile(platform::FileWrapper& package) const
{
    if (!qf_addSubfileWrapperForJSON(package, ZLCanvasSerializer::serialize(*m_canvas), Layout::canvasFileName))
        throw ZLProjectPackageWriteError(QStringLiteral("Couldn't write canvas.json."));
}

ZLProject::SaveApart ZLProject::takeSaveApart()
{
    SaveApart apart;
    if (m_canvasFileAwaitsSave && m_canvas)
        apart.canvas = ZLCanvasSerializer::record(*m_canvas);
    apart.animations.reserve(m_animationFilesAwaitingSave.size());
    for (const AnimationPtr& animation : std::exchange(m_animationFilesAwaitingSave, {}))
        apart.animations.push_back(ZLAnimationFile::recordOf(*animation));
    if (m_previewsAwaitSave)
        apart.previews = m_canvasPreview.takeStarted();
    m_canvasFileAwaitsSave = false;
    m_previewsAwaitSave = false;
    return apart;
}

void ZLProject::addSaveApart(platform::FileWrapper& package, SaveApart apart)
{
    if (apart.canvas && qf_isMissing(package, Layout::canvasFileName)
        && !qf_addSubfileWrapperForJSON(package, ZLCanvasSerializer::serialize(*apart.canvas), Layout::canvasFileName))
        throw ZLProjectPackageWriteError(QStringLiteral("Couldn't write canvas.json."));
    if (!apart.animations.empty()) {
        const std::shared_ptr<platform::FileWrapper> animations = qf_ensureSubDirectoryExists(package, Layout::animationsDirectoryName);
        for (const ZLAnimationRecord& animation : apart.animations) {
            if (qf_isMissing(*animations, ZLAnimationFile::fileNameForAnimation(animation.identifier))
                && !ZLAnimationFile::addFileForAnimation(*animations, animation))
                throw ZLProjectPackageWriteError(QStringLiteral("Couldn't write the animation \"%1\".").arg(animation.name));
        }
    }
    if (!apart.previews.valid())
        return;
    // No previews this time when they cannot be made; the next save tries again.
    if (const std::optional<ZLCanvasPreviewFiles> previews = apart.previews.get()) {
        const std::shared_ptr<platform::FileWrapper> quickLook = qf_ensureSubDirectoryExists(package, Layout::quickLookDirectoryName);
        quickLook->addRegularFile(previews->preview, Layout::previewFileName);
        quickLook->addRegularFile(previews->thumbnail, Layout::thumbnailFileName);
        quickLook->addRegularFile(previews->largeThumbnail, Layout::largeThumbnailFileName);
    }
}

void ZLProject::addStartedPreviews()
{
    if (m_fileWrapper)
        addSaveApart(*m_fileWrapper, takeSaveApart());
}

void ZLProject::adoptSavedPackage(const std::shared_ptr<platform::FileWrapper>& written, bool changedSince)
{
    if (!written)
        return;
    if (changedSince && m_fileWrapper)
        written->removeEntriesMissingFrom(*m_fileWrapper);
    m_fileWrapper = written;
}

bool ZLProject::updateDocFileWrapperAndReturnError(QString* error)
{
    try {
        updateDocFileWrapper();
        return true;
    } catch (const std::exception& failure) {
        if (error)
            *error = QString::fromUtf8(failure.what());
        return false;
    }
}

void ZLProject::didAddWithImage(const std::shared_ptr<ImageSet>&, ImageSetManager&)
{
    if (m_fileWrapper)
        qf_removeSubfileWrapperIfNeeded(*m_fileWrapper, Layout::imagesFileName);
}

void ZLProject::didRemoveWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager&)
{
    if (!m_fileWrapper)
        return;
    qf_removeSubfileWrapperIfNeeded(*m_fileWrapper, Layout::imagesFileName);
    const std::shared_ptr<platform::FileWrapper> images = m_fileWrapper->child(Layout::imagesDirectoryName);
    if (image && images && images->isDirectory())
        qf_removeSubfileWrapperIfNeeded(*images, image->identifierFilenameIncludingExtension());
}

void ZLProject::didAddWithAssetIdentifier(const QString& identifier, AssetManager&)
{
    if (!m_canvas || m_canvas->videoIdentifier() != identifier)
        return;
    const std::shared_ptr<ZaltroDocument> document = m_document.lock();
    const std::shared_ptr<ZLCompositionManager> compositionManager = document ? document->compositionManager() : nullptr;
    if (compositionManager)
        compositionManager->canvasVideoDidArrive();
}

void ZLProject::didRemoveWithAssetIdentifier(const QString& identifier, AssetManager&)
{
    if (!m_fileWrapper)
        return;
    const std::shared_ptr<platform::FileWrapper> videos = m_fileWrapper->child(Layout::videosDirectoryName);
    if (videos && videos->isDirectory())
        qf_removeSubfileWrapperIfNeeded(*videos, identifier);
}
