// One image or mask folder of a format 14 to 18 package ("Original", "Original@2x",
// "Original@3x" files) becomes one flat image file and its "images.json" record.
#include "kit/assets/ImageSetManager.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "platform/foundation/FileWrapper.h"

namespace {

// Holds the bytes already read, so the caller can store them under a new name without going back
// to the folder. `fileName` is the old name, from which the format is taken.
struct Variant {
    QByteArray contents;
    QString fileName;
    int scale;
};

// The first readable child (in name order) whose name begins with `prefix`; a file larger than an
// image file may be is passed over unread.
std::optional<Variant> readableVariant(const platform::FileWrapper& folder, const QString& prefix, int scale)
{
    // The name is tested before the entry is checked, so a file with another prefix is never
    // examined or read.
    for (const auto& [name, child] : folder.fileWrappers()) {
        if (!name.startsWith(prefix) || packageEntryProblem(folder, name, ImageSetManager::imageFileLimit()))
            continue;
        // A read that fails is swallowed and the loop goes on to the next matching name; the
        // caller only sees a failure when no candidate is left.
        try {
            return Variant{child->regularFileContents(), name, scale};
        } catch (const platform::FileWrapperError&) {
        }
    }
    return std::nullopt;
}

// The mask flag is tested first, so an ordinary image named "star" gets type 0, a mask named
// "star" gets type 2 with that name as its value, and a mask with a name not in the list gets type
// 1.
platform::JsonObject imageTypeRecord(const QString& name, bool isMask)
{
    if (!isMask)
        return platform::JsonObject{{QStringLiteral("type"), 0}};
    if (ZLProjectModelUpdate::maskTemplateNames().contains(name))
        return platform::JsonObject{{QStringLiteral("type"), 2}, {QStringLiteral("value"), name}};
    return platform::JsonObject{{QStringLiteral("type"), 1}};
}

} // namespace

// The names are matched exactly, including case and spaces, and are written into the image record
// as they stand here.
const QStringList& ZLProjectModelUpdate::maskTemplateNames()
{
    static const QStringList names{
        QStringLiteral("gradient1"),          QStringLiteral("gradient2"),           QStringLiteral("circle"),
        QStringLiteral("square"),             QStringLiteral("star"),                QStringLiteral("circle blur"),
        QStringLiteral("square blur"),        QStringLiteral("star blur"),           QStringLiteral("circle inverse"),
        QStringLiteral("square inverse"),     QStringLiteral("star inverse"),        QStringLiteral("circle inverse blur"),
        QStringLiteral("square inverse blur"), QStringLiteral("star inverse blur"),
    };
    return names;
}

// Looks up the image's identifier, picks the largest readable variant, then adds the record and
// the file to `state`. Both errors are thrown before `state` is changed, so a folder that fails
// leaves no half-converted entry behind.
void ZLProjectModelUpdate::convertLegacyImageFolder(const QString& name, const platform::FileWrapper& entry, bool isMask,
                                                    LegacyImageState& state)
{
    // An image without an identifier is skipped silently, even when its entry is no folder,
    // because this test comes before the others.
    const auto found = state.identifiersByImageName.constFind(name);
    if (found == state.identifiersByImageName.constEnd())
        return;
    const QString& identifier = *found;
    if (!entry.isDirectory())
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"),
                                                      QStringLiteral("the image \"%1\" is not a folder").arg(name));

    std::optional<Variant> variant = readableVariant(entry, QStringLiteral("Original@3x"), 3);
    if (!variant)
        variant = readableVariant(entry, QStringLiteral("Original@2x"), 2);
    if (!variant)
        variant = readableVariant(entry, QStringLiteral("Original"), 1);
    if (!variant)
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"),
                                                      QStringLiteral("the image \"%1\" has no readable Original file").arg(name));

    // The format serves as both the file's extension and the record's "format" value, so the two
    // agree. An identifier N with the format png gives N.png, which is also the key of the record.
    const QString format = imageFormatForFilename(variant->fileName);
    const QString fileName = identifier + QLatin1Char('.') + format;
    state.metadataByFileName.insert(fileName, platform::JsonObject{{QStringLiteral("name"), name},
                                                                   {QStringLiteral("scale"), variant->scale},
                                                                   {QStringLiteral("format"), format},
                                                                   {QStringLiteral("identifier"), identifier},
                                                                   {QStringLiteral("imageType"), imageTypeRecord(name, isMask)}});
    // One file per name: a mask converted after an image of the same name replaces its file,
    // as it replaced its record.
    if (const std::shared_ptr<platform::FileWrapper> earlier = state.imagesDirectory->child(fileName))
        state.imagesDirectory->removeFileWrapper(earlier);
    state.imagesDirectory->addRegularFile(variant->contents, fileName);
}
