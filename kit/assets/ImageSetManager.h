#pragma once
// The image library of one project: image sets by identifier, an index from name to
// identifier, the mask templates among the application's resources, unique names, and a weak
// delegate told of every set added or removed. Names and identifiers are compared under
// canonical equivalence (a composed and a decomposed form are the same key), otherwise exactly.
// The tables are guarded by a lock, so export jobs may read them from other threads; the
// delegate is called on the caller's thread, after the tables changed, outside the lock.
#include "kit/assets/ImageSet.h"
#include "kit/assets/ZaltroBundle.h"
#include "kit/model/ZLLeftOutParts.h"
#include "platform/foundation/FileWrapper.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ImageSetManager;
struct ZLPackageEntryLimit;

class ImageManagerDelegate {
public:
    virtual ~ImageManagerDelegate() = default;
    virtual void didAddWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) {}
    virtual void didRemoveWithImage(const std::shared_ptr<ImageSet>& image, ImageSetManager& manager) {}
};

class ImageSetManager {
public:
    using ImageSetPtr = std::shared_ptr<ImageSet>;

    // The template names, in template order; each is the resource "<name>@2x.png" of the
    // folder "default_masks".
    static const QStringList& maskTemplateNames();
    static const QString& maskTemplatesFolderName();
    // The largest image file a package may hold: the decoders' own limit for a file, 256 MiB.
    // The largest image they decode (50 megapixels) takes at most 200 MB uncompressed, so no
    // image a project can use comes near it; a larger file is refused before any of it is read.
    static ZLPackageEntryLimit imageFileLimit();

    // An empty library with the mask templates loaded from `resources`.
    ImageSetManager();
    explicit ImageSetManager(const ZaltroBundle& resources);
    // The library of a package from its "images.json" and "images" directory, with the mask
    // templates loaded and no delegate. Throws SerializationError when the list is missing or
    // unreadable ("Couldn't deserialize ImageSetManager"), platform::JsonError for text that is
    // not JSON, and ImageSetCodingError when the list is no JSON object. A record that is
    // malformed or names a file that is no UUID file name, and a listed file that is missing
    // or is no readable image, are left out with a console line; their records are kept and
    // written back into "images.json" (except for an entry a save cannot keep, a pipe or a
    // link, whose record goes with it). Every file is checked (kind and size) before it is read.
    // Names are made valid and unique. `imagesFolderProblem`, when given, says why the images
    // folder itself cannot be read (a link that is never followed): the listed images are then
    // left out with that one sentence, not each as missing, and their records are kept.
    ImageSetManager(const std::shared_ptr<platform::FileWrapper>& imagesJSONFileWrapper,
                    const std::shared_ptr<platform::FileWrapper>& imagesDirectoryFileWrapper,
                    const ZaltroBundle& resources = ZaltroBundle::mainBundle(), const QString& imagesFolderProblem = {});
    ~ImageSetManager();
    ImageSetManager(const ImageSetManager&) = delete;
    ImageSetManager& operator=(const ImageSetManager&) = delete;

    std::shared_ptr<ImageManagerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const std::shared_ptr<ImageManagerDelegate>& delegate) { m_delegate = delegate; }

    // The templates that loaded, in template order; never changed. They are read from the
    // resources on first use, so projects that never offer a mask decode none.
    const std::vector<ImageSetPtr>& templateImageSets() const;
    // The templates whose template name no mask template of the library carries.
    std::vector<ImageSetPtr> unusedTemplates() const;

    // Copies of the two tables; the setters replace a whole table and do nothing else.
    QHash<QString, ImageSetPtr> imageSetsByIdentifier() const;
    void setImageSetsByIdentifier(const QHash<QString, ImageSetPtr>& table);
    QHash<QString, QString> imageIdentifiersByName() const;
    void setImageIdentifiersByName(const QHash<QString, QString>& table);

    // Every set of the library once, in no defined order; the masks (mask and mask template)
    // and the regular ones of that list.
    std::vector<ImageSetPtr> allImageSets() const;
    std::vector<ImageSetPtr> allMasks() const;
    std::vector<ImageSetPtr> allNonMasks() const;
    // The names of the name index, in no defined order.
    QStringList allImageNames() const;

    // `base` when the name index lacks it, else the first free of base_1, base_2, ...
    QString uniqueImageSetName(const QString& basedUpon) const;
    // With the flag, first deletes the set of the same name; then enters the set under its
    // identifier and its name (replacing without notice) and tells the delegate.
    void add(const ImageSetPtr& imageSet, bool deleteExistingImageSet = false);
    // Removes the set the name leads to from both tables, tells the delegate and answers it;
    // none (and nothing changes) when the name or its set is not there.
    ImageSetPtr deleteImageSet(const QString& withName);

    ImageSetPtr imageSetByIdentifier(const QString& identifier) const;
    bool imageSetExistsWithIdentifier(const QString& identifier) const;
    bool imageSetExistsWithName(const QString& name) const;
    std::optional<QString> imageSetIdentifier(const QString& forName) const;

    // The content of "images.json": every set's record under its file name in "images".
    std::map<QString, ImageSet::Metadata> metadataByFilename() const;
    // The images the package listed and the library left out, by reason, each named with its reason.
    const ZLLeftOutParts& leftOutAtRead() const { return m_leftOutAtRead; }
    // Whether a record of the list was dropped with its entry: the list is then to be written anew.
    bool droppedRecordsAtRead() const { return m_droppedRecordsAtRead; }
    // The same as one JSON object, with the records that were read but left out, as they were.
    platform::JsonObject metadataByFilenameJson() const;
    // The records that were read but left out, by file name, as they were.
    std::map<QString, platform::JsonValue> recordsLeftOut() const;

    // Older forms: add(set, false); lookup by identifier; removal by identifier (also
    // clearing the name entry that leads to the set), telling the delegate.
    void addImageSet(const ImageSetPtr& imageSet) { add(imageSet, false); }
    bool imageSetExists(const QString& identifier) const { return imageSetExistsWithIdentifier(identifier); }
    void removeImageSet(const QString& identifier);

private:
    void loadMaskTemplates() const;
    void enter(const ImageSetPtr& imageSet);
    void loadLibrary(const platform::FileWrapper* imagesJSON, const platform::FileWrapper* imagesDirectory,
                     const QString& imagesFolderProblem);
    // The images of a folder that cannot be read: one sentence, every record kept for saving.
    void keepRecordsOfUnreadableFolder(const platform::JsonObject& list, const QString& imagesFolderProblem);

    ZaltroBundle m_resources;
    mutable std::once_flag m_templatesLoaded;
    mutable std::vector<ImageSetPtr> m_templateImageSets;
    std::weak_ptr<ImageManagerDelegate> m_delegate;
    mutable std::mutex m_mutex;
    QHash<QString, ImageSetPtr> m_imageSetsByIdentifier;
    QHash<QString, QString> m_imageIdentifiersByName;
    // Records of "images.json" whose image could not be read, by file name, as read.
    std::map<QString, platform::JsonValue> m_recordsLeftOut;
    ZLLeftOutParts m_leftOutAtRead;
    bool m_droppedRecordsAtRead = false;
};
