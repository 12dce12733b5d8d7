/*
 * Keeps a project's image sets in two tables, identifier to image set and name to identifier, both
 * guarded by m_mutex and keyed through key(). Loading takes a member of images.json through
 * readRecord and readImageFile; a good image goes through enter into both tables, while a bad one
 * is reported in m_leftOutAtRead and its record kept in m_recordsLeftOut unless a save could not
 * keep its file. metadataByFilenameJson joins kept records with those of the live sets. add,
 * deleteImageSet and removeImageSet call the delegate once the mutex is released. Mask templates
 * stand outside both tables and load on first use.
 */
#include "kit/assets/ImageSetManager.h"

#include "kit/assets/ImageSetCodingError.h"
#include "kit/document/SerializationError.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Uuid.h"
#include "platform/graphics/ImageCodecs.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

namespace {

// The key under which a name or identifier is kept: its canonical composition. Plain ASCII (every
// identifier) is its own composition and is kept as it is: each element's layer looks its image
// up on every sync.
QString key(const QString& text)
{
    const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
    // An "é" typed as one character and one typed as "e" plus a combining accent get the same key,
    // so they count as the same name. Lookups and insertions must both come through here, or such
    // names are not found.
    return ascii ? text : text.normalized(QString::NormalizationForm_C);
}

template <typename Value>
QHash<QString, Value> withCanonicalKeys(const QHash<QString, Value>& table)
{
    // Two keys with the same composition fall together and the one visited last stays. QHash has
    // no fixed order, so which one that is cannot be relied on, and the result may be smaller than
    // the input.
    QHash<QString, Value> result;
    result.reserve(table.size());
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        result.insert(key(it.key()), it.value());
    return result;
}

SerializationError cannotDeserialize()
{
    return SerializationError::invalid(QStringLiteral("Couldn't deserialize ImageSetManager"), platform::JsonValue());
}

// Both become file names of the package: the member name when reading, the identifier (with
// the format's extension) when saving. Answers what is wrong, or nothing.
std::optional<QString> faultOfFileNames(const QString& memberName, const ImageSet::Metadata& record)
{
    if (!platform::isUuidFileName(memberName))
        return QStringLiteral("its file name is no image identifier");
    if (!platform::isCanonicalUuidString(record.identifier))
        return QStringLiteral("its identifier \"%1\" is no UUID").arg(record.identifier);
    return std::nullopt;
}

using Reason = ZLLeftOutParts::Reason;

// Each reason pairs the sentence for a single image with the one for several, where %1 takes the
// count.
const Reason kRecordUnreadable{QStringLiteral("1 record of images.json cannot be read"),
                               QStringLiteral("%1 records of images.json cannot be read")};
const Reason kNoImage{QStringLiteral("1 image file holds no image that can be read"),
                      QStringLiteral("%1 image files hold no image that can be read")};
const Reason kIdentifierTaken{QStringLiteral("1 image repeats the identifier of another"),
                              QStringLiteral("%1 images repeat the identifier of another")};

// Leaves an image out: a sentence for the list of what was left out, and the console line when
// it is the first image left out for that reason.
void leaveOut(ZLLeftOutParts& leftOut, const Reason& why, const QString& consoleLine, const QString& fileName, const QString& reason)
{
    leftOut.add(why, QStringLiteral("The image file \"%1\": %2").arg(fileName, reason), consoleLine);
}

// The record of one member of "images.json", or nothing with a console line.
std::optional<ImageSet::Metadata> readRecord(const platform::JsonObject::Member& member, ZLLeftOutParts& leftOut)
{
    // Both stay empty at first; a record that parses but has a bad identifier ends with both set.
    // That is why the fault decides below, not the presence of a record.
    std::optional<QString> fault;
    std::optional<ImageSet::Metadata> record;
    try {
        record = ImageSet::Metadata::fromJson(member.value);
        fault = faultOfFileNames(member.key, *record);
    } catch (const std::exception& error) {
        // ImageSetCodingError stores its message through toStdString, which writes UTF-8, so
        // fromUtf8 brings back names outside ASCII unchanged.
        fault = QString::fromUtf8(error.what());
    }
    if (!fault)
        return record;
    leaveOut(leftOut, kRecordUnreadable,
             QStringLiteral("WARNING: the record \"%1\" of images.json cannot be read (%2); the image is left out").arg(member.key, *fault),
             member.key, QStringLiteral("its record in images.json cannot be read (%1).").arg(*fault));
    return std::nullopt;
}

// The bitmap of a listed file, or none with a console line. The entry is checked before it is
// read. `keepRecord` turns false when the entry is something a save cannot keep (a pipe, a
// link): the record then goes with it, since a save never drops a file and keeps its record.
std::optional<QImage> readImageFile(const platform::FileWrapper& directory, const QString& fileName, ZLLeftOutParts& leftOut,
                                    bool& keepRecord)
{
    if (const auto problem = packageEntryProblem(directory, fileName, ImageSetManager::imageFileLimit())) {
        const Reason why = leftOutReasonFor(problem->kind, QStringLiteral("image"), QStringLiteral("images"), QStringLiteral("the images folder"));
        // A missing file leaves keepRecord as the caller set it, which is true in loadLibrary: the
        // record survives the next save although there is no bitmap.
        if (problem->kind == ZLPackageEntryProblem::Kind::Missing) {
            leaveOut(leftOut, why, QStringLiteral("error: Cannot find %1 in images directory of project").arg(fileName), fileName,
                     QStringLiteral("it is missing from the images folder."));
            return std::nullopt;
        }
        // Must be set before the reason is put together, since the sentence about the record going
        // at the next save depends on it.
        keepRecord = !problem->leftOutOfTree;
        // The line names the file already: the reason does not name it again.
        const QString reason = problem->reason + (keepRecord ? QString() : QStringLiteral(" Its record goes at the next save."));
        leaveOut(leftOut, why,
                 QStringLiteral("WARNING: Cannot read %1 in images directory of project: %2 The image is left out").arg(fileName, reason),
                 fileName, reason);
        return std::nullopt;
    }
    // This wording serves when decoding returns a null image without throwing; an exception
    // replaces it with one that carries the decoder's message.
    QString reason = QStringLiteral("it holds no image that can be read.");
    try {
        // The child is used without a null test because packageEntryProblem above has already
        // reported a missing entry.
        QImage image = platform::ImageCodecs::decode(directory.child(fileName)->regularFileContents());
        if (!image.isNull())
            return image;
    } catch (const std::exception& error) {
        reason = QStringLiteral("it holds no image that can be read (%1).").arg(QString::fromUtf8(error.what()));
    }
    leaveOut(leftOut, kNoImage,
             QStringLiteral("WARNING: Cannot read %1 in images directory of project; the image is left out").arg(fileName), fileName,
             reason);
    return std::nullopt;
}

// The bitmap of a template file. Decoded bitmaps are kept for the process (keyed by path, size
// and modification time), so that the many projects of a session decode each file once.
std::optional<QImage> templateBitmap(const QString& path)
{
    static std::mutex mutex;
    static QHash<QString, QImage> decoded;
    const QFileInfo info(path);
    // Size and time are part of the key, so a template file that is replaced on disk is decoded
    // again instead of being served from the old entry.
    const QString cacheKey = path + QLatin1Char('|') + QString::number(info.size()) + QLatin1Char('|')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    {
        // The lock covers only the lookup, so a slow decode does not hold up other threads. Two
        // threads may then decode the same file at once; the later insert replaces the earlier
        // entry with the same picture. A hit is cheap because QImage shares its pixels until one
        // copy is changed.
        std::lock_guard lock(mutex);
        if (const auto found = decoded.constFind(cacheKey); found != decoded.cend())
            return found.value();
    }
    QImage bitmap;
    try {
        bitmap = platform::ImageCodecs::decodeFile(path);
    } catch (const std::exception&) {
        // A failure is not remembered: the next manager that loads its templates tries the file
        // again.
        return std::nullopt;
    }
    if (bitmap.isNull())
        return std::nullopt;
    std::lock_guard lock(mutex);
    decoded.insert(cacheKey, bitmap);
    return bitmap;
}

} // namespace

// Each name serves twice: with "@2x" it names the resource file, and it is the template name
// stored in records. Renaming one would stop unusedTemplates from matching it with images already
// saved in projects. The order here is the order in which templates are offered.
const QStringList& ImageSetManager::maskTemplateNames()
{
    static const QStringList names{
        QStringLiteral("gradient1"),           QStringLiteral("gradient2"),
        QStringLiteral("circle"),              QStringLiteral("square"),
        QStringLiteral("star"),                QStringLiteral("circle blur"),
        QStringLiteral("square blur"),         QStringLiteral("star blur"),
        QStringLiteral("circle inverse"),      QStringLiteral("square inverse"),
        QStringLiteral("star inverse"),        QStringLiteral("circle inverse blur"),
        QStringLiteral("square inverse blur"), QStringLiteral("star inverse blur"),
    };
    return names;
}

ZLPackageEntryLimit ImageSetManager::imageFileLimit()
{
    // The size comes from the decoder's default limits instead of being repeated as a number, so
    // the check made before reading follows them when they change.
    return {QStringLiteral("image file"), platform::ImageDecodeLimits{}.maxFileBytes};
}

const QString& ImageSetManager::maskTemplatesFolderName()
{
    static const QString name = QStringLiteral("default_masks");
    return name;
}

ImageSetManager::ImageSetManager()
    : ImageSetManager(ZaltroBundle::mainBundle())
{
}

ImageSetManager::ImageSetManager(const ZaltroBundle& resources)
    : m_resources(resources)
{
}

// Throws when the list as a whole cannot be used, so no manager comes into being from a broken
// list. Faults of single images do not throw; they end up in m_leftOutAtRead.
ImageSetManager::ImageSetManager(const std::shared_ptr<platform::FileWrapper>& imagesJSONFileWrapper,
                                 const std::shared_ptr<platform::FileWrapper>& imagesDirectoryFileWrapper,
                                 const ZaltroBundle& resources, const QString& imagesFolderProblem)
    : m_resources(resources)
{
    loadLibrary(imagesJSONFileWrapper.get(), imagesDirectoryFileWrapper.get(), imagesFolderProblem);
}

// Clearing the tables gives up this manager's references only; an image set that is still held
// elsewhere lives on.
ImageSetManager::~ImageSetManager()
{
    std::lock_guard lock(m_mutex);
    m_imageSetsByIdentifier.clear();
    m_imageIdentifiersByName.clear();
}

const std::vector<ImageSetManager::ImageSetPtr>& ImageSetManager::templateImageSets() const
{
    // The first caller loads and callers on other threads wait for it to finish, so none of them
    // sees a half-filled list. Projects that never ask for templates do not pay for decoding them.
    std::call_once(m_templatesLoaded, [this] { loadMaskTemplates(); });
    return m_templateImageSets;
}

void ImageSetManager::loadMaskTemplates() const
{
    // A template whose file is absent or cannot be decoded is skipped without a message, so the
    // list may be shorter than maskTemplateNames and must not be indexed by position in it.
    for (const QString& templateName : maskTemplateNames()) {
        const std::optional<QString> path
            = m_resources.pathForResource(templateName + QStringLiteral("@2x"), QStringLiteral("png"), maskTemplatesFolderName());
        if (!path)
            continue;
        const std::optional<QImage> bitmap = templateBitmap(*path);
        if (!bitmap)
            continue;
        // The file's name carries "@2x" into the constructor, which takes the scale from it. Every
        // manager creates its own image sets with new identifiers, while the bitmaps come from the
        // shared cache.
        m_templateImageSets.push_back(
            std::make_shared<ImageSet>(ImageSet::ImageType::maskTemplate(templateName), *bitmap, QFileInfo(*path).fileName()));
    }
}

void ImageSetManager::loadLibrary(const platform::FileWrapper* imagesJSON, const platform::FileWrapper* imagesDirectory,
                                  const QString& imagesFolderProblem)
{
    if (!imagesJSON || !imagesJSON->isRegularFile())
        throw cannotDeserialize();
    QByteArray contents;
    try {
        contents = imagesJSON->regularFileContents();
    } catch (const platform::FileWrapperError&) {
        throw cannotDeserialize();
    }
    // The directory is required even when imagesFolderProblem is given, because this test comes
    // before that case is handled.
    if (!imagesDirectory || !imagesDirectory->isDirectory())
        throw cannotDeserialize();

    // A record holding a number beyond every number type is one bad record, not a bad list.
    const platform::JsonValue root = platform::JsonReader::parse(contents, {.keepNumbersBeyondRange = true});
    // The members are read one by one further down, so a wrong value inside one record costs that
    // image only; a root that is no object fails the whole load.
    const platform::JsonObject* list = root.object();
    if (!list)
        throw ImageSetCodingError(ImageSetCodingError::Kind::typeMismatch,
                                  QStringLiteral("Expected to decode Dictionary<String, Metadata> but found another JSON value instead."));
    // A record or image that cannot be read is left out and its record kept, so that saving
    // the package loses nothing.
    if (!imagesFolderProblem.isEmpty()) {
        keepRecordsOfUnreadableFolder(*list, imagesFolderProblem);
        return;
    }
    for (const platform::JsonObject::Member& member : *list) {
        const std::optional<ImageSet::Metadata> record = readRecord(member, m_leftOutAtRead);
        // Starts true because only readImageFile may clear it; a record that cannot be read never
        // gets that far and is kept as it stands.
        bool keepRecord = true;
        std::optional<QImage> bitmap = record ? readImageFile(*imagesDirectory, member.key, m_leftOutAtRead, keepRecord) : std::nullopt;
        // The first image in the list keeps the identifier. Entering the second would replace the
        // first in the identifier table and lose its image.
        if (bitmap && imageSetExistsWithIdentifier(record->identifier)) {
            leaveOut(m_leftOutAtRead, kIdentifierTaken,
                     QStringLiteral("WARNING: the record \"%1\" of images.json repeats the identifier %2; the image is left out")
                         .arg(member.key, record->identifier),
                     member.key, QStringLiteral("its identifier %1 is taken by another image.").arg(record->identifier));
            // With the bitmap gone and keepRecord still true, the branch below keeps the record of
            // the repeated image.
            bitmap.reset();
        }
        // Three outcomes: the image enters the tables, its raw JSON value is kept under the
        // member's key for the next save, or the record is dropped and m_droppedRecordsAtRead
        // notes it.
        if (bitmap) {
            // Names of the list become file names and code: valid (made so by the set) and unique.
            auto imageSet = std::make_shared<ImageSet>(std::move(*bitmap), *record);
            // Has to come before enter: two records named "star" become "star" and "star_1",
            // whereas entering first would let the second take over the first one's entry in the
            // name table.
            imageSet->setName(uniqueImageSetName(imageSet->name()));
            enter(imageSet);
        } else if (keepRecord)
            m_recordsLeftOut.insert_or_assign(member.key, member.value);
        else
            m_droppedRecordsAtRead = true;
    }
    // Comes after the loop, when the counts for each reason are complete.
    m_leftOutAtRead.printCountLines();
}

void ImageSetManager::keepRecordsOfUnreadableFolder(const platform::JsonObject& list, const QString& imagesFolderProblem)
{
    // With no records there is nothing to lose, so an unreadable folder is not even reported.
    if (list.empty())
        return;
    // The same sentence serves as singular and plural, since the folder is reported once and not
    // once per image.
    m_leftOutAtRead.add({imagesFolderProblem, imagesFolderProblem}, imagesFolderProblem, QStringLiteral("WARNING: ") + imagesFolderProblem);
    for (const platform::JsonObject::Member& member : list)
        m_recordsLeftOut.insert_or_assign(member.key, member.value);
}

std::vector<ImageSetManager::ImageSetPtr> ImageSetManager::unusedTemplates() const
{
    // Templates are matched by template name, not by identifier: an image stored in a project
    // keeps its identifier, while the offered templates get new ones each time they are loaded.
    QStringList usedTemplateNames;
    for (const ImageSetPtr& mask : allMasks()) {
        if (mask->imageType().kind() == ImageSet::ImageType::Kind::maskTemplate)
            usedTemplateNames.append(key(mask->imageType().templateName()));
    }
    std::vector<ImageSetPtr> unused;
    for (const ImageSetPtr& candidate : templateImageSets()) {
        const ImageSet::ImageType& type = candidate->imageType();
        if (type.kind() == ImageSet::ImageType::Kind::maskTemplate && !usedTemplateNames.contains(key(type.templateName())))
            unused.push_back(candidate);
    }
    return unused;
}

QHash<QString, ImageSetManager::ImageSetPtr> ImageSetManager::imageSetsByIdentifier() const
{
    // The caller gets a copy; changing it does not change the manager.
    std::lock_guard lock(m_mutex);
    return m_imageSetsByIdentifier;
}

// Replaces this table alone: the name table is left as it was and the delegate is not called, so a
// caller has to set both tables to keep them in step.
void ImageSetManager::setImageSetsByIdentifier(const QHash<QString, ImageSetPtr>& table)
{
    // The new table is built before the lock is taken. Being declared earlier than the lock,
    // `canonical` is also destroyed after it, so the old image sets swapped into it are released
    // with the mutex free.
    QHash<QString, ImageSetPtr> canonical = withCanonicalKeys(table);
    std::lock_guard lock(m_mutex);
    m_imageSetsByIdentifier.swap(canonical);
}

QHash<QString, QString> ImageSetManager::imageIdentifiersByName() const
{
    std::lock_guard lock(m_mutex);
    return m_imageIdentifiersByName;
}

void ImageSetManager::setImageIdentifiersByName(const QHash<QString, QString>& table)
{
    // Only the names are brought to canonical form; the identifiers stay as given, which is why
    // deleteImageSet passes them through key() again.
    QHash<QString, QString> canonical = withCanonicalKeys(table);
    std::lock_guard lock(m_mutex);
    m_imageIdentifiersByName.swap(canonical);
}

// Takes a snapshot in no particular order. The filters below and metadataByFilename walk over this
// copy, so they look at the image sets without holding the mutex.
std::vector<ImageSetManager::ImageSetPtr> ImageSetManager::allImageSets() const
{
    std::lock_guard lock(m_mutex);
    std::vector<ImageSetPtr> sets;
    sets.reserve(size_t(m_imageSetsByIdentifier.size()));
    for (const ImageSetPtr& imageSet : m_imageSetsByIdentifier)
        sets.push_back(imageSet);
    return sets;
}

std::vector<ImageSetManager::ImageSetPtr> ImageSetManager::allMasks() const
{
    std::vector<ImageSetPtr> masks;
    for (const ImageSetPtr& imageSet : allImageSets()) {
        if (imageSet->imageType().isMaskOrTemplate())
            masks.push_back(imageSet);
    }
    return masks;
}

std::vector<ImageSetManager::ImageSetPtr> ImageSetManager::allNonMasks() const
{
    std::vector<ImageSetPtr> regular;
    for (const ImageSetPtr& imageSet : allImageSets()) {
        if (!imageSet->imageType().isMaskOrTemplate())
            regular.push_back(imageSet);
    }
    return regular;
}

QStringList ImageSetManager::allImageNames() const
{
    std::lock_guard lock(m_mutex);
    // These are the table's keys, in canonical composition and no fixed order; they may differ in
    // code points from what ImageSet::name() returns.
    return m_imageIdentifiersByName.keys();
}

QString ImageSetManager::uniqueImageSetName(const QString& basedUpon) const
{
    std::lock_guard lock(m_mutex);
    QString candidate = basedUpon;
    // The number is always added to the original text: with "star" and "star_1" taken the result
    // is "star_2", not "star_1_1". The name is not reserved, so it counts as taken only once an
    // image set has been entered under it.
    for (qint64 number = 1; m_imageIdentifiersByName.contains(key(candidate)); ++number)
        candidate = basedUpon + QLatin1Char('_') + QString::number(number);
    return candidate;
}

void ImageSetManager::add(const ImageSetPtr& imageSet, bool deleteExistingImageSet)
{
    if (!imageSet)
        return;
    // Removes the image set that holds the same name, so the delegate hears of the removal before
    // the addition. Without this the name passes to the new image, while the old one stays
    // reachable by its identifier.
    if (deleteExistingImageSet)
        deleteImageSet(imageSet->name());
    enter(imageSet);
    // enter has released the mutex by now, so the delegate can call back into the manager. It is
    // held weakly, and one that no longer exists is skipped.
    if (const std::shared_ptr<ImageManagerDelegate> delegate = m_delegate.lock())
        delegate->didAddWithImage(imageSet, *this);
}

// Requires a non-null image set and does not notify the delegate, which is why loading can use it
// directly. Entries with the same identifier or name are replaced. The set's own name mutex is
// taken while m_mutex is held; keep that order wherever both are needed.
void ImageSetManager::enter(const ImageSetPtr& imageSet)
{
    std::lock_guard lock(m_mutex);
    m_imageSetsByIdentifier.insert(key(imageSet->identifier()), imageSet);
    m_imageIdentifiersByName.insert(key(imageSet->name()), imageSet->identifier());
}

ImageSetManager::ImageSetPtr ImageSetManager::deleteImageSet(const QString& withName)
{
    ImageSetPtr removed;
    {
        // The inner block ends the lock before the delegate is called. Inside it the name leads to
        // the identifier and that to the image set; when either is absent the result is null, the
        // name table is unchanged and nobody is notified.
        std::lock_guard lock(m_mutex);
        const QString nameKey = key(withName);
        const auto name = m_imageIdentifiersByName.constFind(nameKey);
        if (name == m_imageIdentifiersByName.cend())
            return nullptr;
        removed = m_imageSetsByIdentifier.take(key(name.value()));
        if (!removed)
            return nullptr;
        m_imageIdentifiersByName.remove(nameKey);
    }
    if (const std::shared_ptr<ImageManagerDelegate> delegate = m_delegate.lock())
        delegate->didRemoveWithImage(removed, *this);
    return removed;
}

void ImageSetManager::removeImageSet(const QString& identifier)
{
    ImageSetPtr removed;
    {
        std::lock_guard lock(m_mutex);
        removed = m_imageSetsByIdentifier.take(key(identifier));
        if (!removed)
            return;
        const QString nameKey = key(removed->name());
        // The name may meanwhile belong to another image: if A and then B were added as "star",
        // the entry points to B, and removing A must leave it there.
        if (m_imageIdentifiersByName.value(nameKey) == removed->identifier())
            m_imageIdentifiersByName.remove(nameKey);
    }
    if (const std::shared_ptr<ImageManagerDelegate> delegate = m_delegate.lock())
        delegate->didRemoveWithImage(removed, *this);
}

ImageSetManager::ImageSetPtr ImageSetManager::imageSetByIdentifier(const QString& identifier) const
{
    std::lock_guard lock(m_mutex);
    // An unknown identifier gives a null pointer, the default value of the hash, and adds no
    // entry.
    return m_imageSetsByIdentifier.value(key(identifier));
}

bool ImageSetManager::imageSetExistsWithIdentifier(const QString& identifier) const
{
    std::lock_guard lock(m_mutex);
    return m_imageSetsByIdentifier.contains(key(identifier));
}

bool ImageSetManager::imageSetExistsWithName(const QString& name) const
{
    std::lock_guard lock(m_mutex);
    return m_imageIdentifiersByName.contains(key(name));
}

std::optional<QString> ImageSetManager::imageSetIdentifier(const QString& forName) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_imageIdentifiersByName.constFind(key(forName));
    if (found == m_imageIdentifiersByName.cend())
        return std::nullopt;
    // Gives the identifier as it was stored, not its canonical key.
    return found.value();
}

std::map<QString, ImageSet::Metadata> ImageSetManager::metadataByFilename() const
{
    // An ordered map instead of a hash: the records come out sorted by file name, so the same
    // images give the same order in every save.
    std::map<QString, ImageSet::Metadata> result;
    for (const ImageSetPtr& imageSet : allImageSets())
        result.insert_or_assign(imageSet->identifierFilenameIncludingExtension(), imageSet->metadata());
    return result;
}

std::map<QString, platform::JsonValue> ImageSetManager::recordsLeftOut() const
{
    std::lock_guard lock(m_mutex);
    return m_recordsLeftOut;
}

platform::JsonObject ImageSetManager::metadataByFilenameJson() const
{
    platform::JsonObject object;
    for (const auto& [fileName, record] : metadataByFilename())
        object.insert(fileName, record.toJson());
    // Locked only now because metadataByFilename takes the same mutex through allImageSets.
    std::lock_guard lock(m_mutex);
    for (const auto& [fileName, record] : m_recordsLeftOut) {
        // The record of a live image wins over one left out under the same file name, so an image
        // added since the load is not described by an old record.
        if (!object.contains(fileName))
            object.insert(fileName, record);
    }
    return object;
}
