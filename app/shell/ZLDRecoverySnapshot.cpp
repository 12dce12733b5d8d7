#include "app/shell/ZLDRecoverySnapshot.h"

#include "kit/codegen/ZLProjectSnapshot.h"
#include "kit/assets/ImageSet.h"
#include "kit/document/ZLDocument.h"
#include "kit/document/ZLProjectPackageImages.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/model/ZLProject.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

namespace Layout = ZLProjectPackageLayout;

namespace {

// The text `encode` makes for the entry `name`; a value that cannot be written fails the entry.
template <typename Encode>
QByteArray encodedEntry(const QString& name, Encode&& encode)
{
    try {
        return encode();
    } catch (const platform::JsonError& error) {
        throw std::runtime_error(QStringLiteral("Couldn't write %1: %2").arg(name, QString::fromUtf8(error.what())).toStdString());
    }
}

QByteArray encodedEntry(platform::JsonObject json, const QString& name, platform::JsonWriteOptions options = {})
{
    return encodedEntry(name, [&] { return platform::JsonWriter::write(platform::JsonValue(std::move(json)), options); });
}

// Adds the entries of the element tree and animations that `package` lacks, from the parts.
void addTreeEntries(platform::FileWrapper& package, ZLProjectSnapshot& parts, ZLDRecoverySnapshot::KeptTexts& texts)
{
    if (!package.child(Layout::canvasFileName))
        package.addRegularFile(encodedEntry(Layout::canvasFileName, [&] { return texts.canvas.canvasText(parts); }), Layout::canvasFileName);
    const std::shared_ptr<platform::FileWrapper> animations = qf_ensureSubDirectoryExists(package, Layout::animationsDirectoryName);
    for (ZLProjectSnapshot::Animation& animation : parts.takeAnimations()) {
        const QString identifier = animation.head.string(u"identifier").value_or(QString());
        if (!platform::isCanonicalUuidString(identifier))
            throw std::runtime_error(QStringLiteral("Couldn't write the animation \"%1\".")
                                         .arg(animation.head.string(u"name").value_or(QString()))
                                         .toStdString());
        const QString fileName = identifier + QStringLiteral(".json");
        if (!animations->child(fileName))
            animations->addRegularFile(encodedEntry(fileName, [&] { return texts.animations.animationText(std::move(animation)); }), fileName);
    }
    texts.animations.endCopy();
}

// Adds the files of the images added since the last save; each encoded is handed to `owner`'s
// package wrapper on the main thread.
void addUnencodedImages(platform::FileWrapper& package, const std::vector<std::shared_ptr<ImageSet>>& imageSets,
                        const std::weak_ptr<ZLProject>& owner)
{
    if (imageSets.empty())
        return;
    const std::shared_ptr<platform::FileWrapper> images = qf_ensureSubDirectoryExists(package, Layout::imagesDirectoryName);
    for (const std::shared_ptr<ImageSet>& imageSet : imageSets) {
        const QString fileName = imageSet->identifierFilenameIncludingExtension();
        if (images->child(fileName))
            continue;
        QByteArray contents;
        try {
            contents = ZLProjectPackageImages::encodedImage(*imageSet);
        } catch (const platform::ImageCodecError&) {
            platform::console::print(QStringLiteral("ERROR: could not write image data to disk"));
            continue;
        }
        images->addRegularFile(contents, fileName);
        platform::dispatch::mainAsync([owner, fileName, contents] {
            if (const std::shared_ptr<ZLProject> project = owner.lock())
                project->keepEncodedImage(fileName, contents);
        });
    }
}

// The document and the libraries the parts share with it are let go where they live.
void releaseOnMain(ZLProjectSnapshot::Shared shared)
{
    platform::dispatch::mainAsync([shared = std::move(shared)]() mutable { shared = {}; });
}

} // namespace

ZLDRecoverySnapshot::ZLDRecoverySnapshot(const std::shared_ptr<ZLDocument>& document, int64_t elementsPerPart,
                                         std::shared_ptr<KeptTexts> keptTexts)
    : m_document(document)
    , m_elementsPerPart(std::max<int64_t>(1, elementsPerPart))
    , m_keptTexts(keptTexts ? std::move(keptTexts) : std::make_shared<KeptTexts>())
{
}

ZLDRecoverySnapshot::~ZLDRecoverySnapshot() = default;

ZLDRecoverySnapshot::Progress ZLDRecoverySnapshot::takeNextPart()
{
    if (isComplete())
        return Progress::Complete;
    const std::shared_ptr<ZLDocument> document = m_document.lock();
    if (!document || !document->project()) {
        m_tree.reset();
        m_project.reset();
        return Progress::GaveUp;
    }
    // The model's entries the package may no longer give (it went, or may go, from beneath the
    // document) are written from the model: a drop after the first part starts the parts again,
    // so that they read what the package no longer gives.
    document->project()->dropModelEntriesThePackageMayLose();
    if (m_begun && hasChanged(*document)) {
        // The parts read so far show an older document than the next would.
        m_begun = false;
        m_tree.reset();
        if (++m_restarts > kMaximumRestarts) {
            m_project.reset();
            return Progress::GaveUp;
        }
    }
    if (!m_begun)
        begin(*document);
    if (m_tree && !m_tree->takeNextPart())
        return Progress::Taking;
    completeWith(*document);
    return Progress::Complete;
}

void ZLDRecoverySnapshot::begin(const ZLDocument& document)
{
    m_project = document.project();
    m_change = document.changeCount();
    m_stamp = m_project->editStamp();
    // The stored entries of an unchanged tree are taken as they are, with the rest.
    if (m_project->packageHoldsTree())
        m_tree.reset();
    else
        // Taken whole when asked: then no clock ends a part either.
        m_tree = std::make_unique<ZLProjectSnapshot>(m_project, m_elementsPerPart,
                                                     m_elementsPerPart == std::numeric_limits<int64_t>::max()
                                                         ? ZLProjectSnapshot::unboundedTime
                                                         : ZLProjectSnapshot::defaultTimePerPart);
    m_begun = true;
}

bool ZLDRecoverySnapshot::hasChanged(const ZLDocument& document) const
{
    return document.project() != m_project || document.changeCount() != m_change || m_project->editStamp() != m_stamp;
}

void ZLDRecoverySnapshot::completeWith(ZLDocument& document)
{
    try {
        m_rest = document.snapshotForCopyWithTreeApart(&m_leftOut, m_apart);
    } catch (...) {
        m_tree.reset();
        m_project.reset();
        throw;
    }
    m_encodedImagesOwner = m_project;
    m_project.reset();
}

std::shared_ptr<platform::FileWrapper> ZLDRecoverySnapshot::package()
{
    if (!isComplete())
        throw std::logic_error("a recovery copy needs a complete snapshot");
    std::shared_ptr<platform::FileWrapper> package = std::move(m_rest);
    ZLDocument::CopyApart apart = std::exchange(m_apart, {});
    addUnencodedImages(*package, apart.unencodedImages, m_encodedImagesOwner);
    if (apart.imageRecords && !package->child(Layout::imagesFileName))
        // A record of the package, written as the package writer writes its records.
        package->addRegularFile(encodedEntry(ZLProjectPackageImages::metadataByFilename(std::move(*apart.imageRecords)),
                                             Layout::imagesFileName, platform::JsonWriteOptions {.sortedKeys = true}),
                                Layout::imagesFileName);
    std::unique_ptr<ZLProjectSnapshot> parts = std::move(m_tree);
    if (!parts)
        return package;
    // The last references to the document may be these: they go on the main thread, after the
    // parts (whose stored forms are let go here).
    ZLProjectSnapshot::Shared shared = parts->shared();
    try {
        addTreeEntries(*package, *parts, *m_keptTexts);
    } catch (...) {
        parts.reset();
        releaseOnMain(std::move(shared));
        throw;
    }
    parts.reset();
    releaseOnMain(std::move(shared));
    return package;
}
