// Version detection, the update driver and the backups of older packages.
#include "kit/document/ZLProjectModelUpdate.h"

#include "kit/assets/AssetManager.h"
#include "kit/document/MockZLProjectVersion.h"
#include "kit/document/ZLPackageEntryContents.h"
#include "kit/document/ZLProjectPackageLayout.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileNames.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/Uuid.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QUrl>

namespace Layout = ZLProjectPackageLayout;

namespace {

const QString kPackageExtension = QStringLiteral(".zaltro");

QMutex& documentsOverrideMutex()
{
    static QMutex mutex;
    return mutex;
}

QString& documentsOverride()
{
    static QString path;
    return path;
}


// The integer the package stores as its format, none when the record that counts is missing
// or unreadable.
std::optional<int64_t> storedModelVersionNumber(const platform::FileWrapper& package)
{
    if (!package.isDirectory())
        return std::nullopt;
    if (package.child(Layout::metaFileName)) {
        const std::optional<QByteArray> contents = packageEntryContents(package, Layout::metaFileName);
        if (!contents)
            return std::nullopt;
        try {
            const platform::JsonValue json = platform::JsonReader::parse(*contents);
            const platform::JsonObject* object = json.object();
            return object ? object->value("modelVersion").integer() : std::nullopt;
        } catch (const platform::JsonError&) {
            return std::nullopt;
        }
    }
    if (package.child(Layout::versionFileName)) {
        const std::optional<QByteArray> contents = packageEntryContents(package, Layout::versionFileName);
        if (!contents)
            return std::nullopt;
        try {
            return MockZLProjectVersion::decodedVersion(*contents)->modelVersion();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool holdsCurrentFormatEntries(const platform::FileWrapper& package)
{
    if (const std::shared_ptr<platform::FileWrapper> images = package.child(Layout::imagesFileName); images && images->isRegularFile())
        return true;
    const std::shared_ptr<platform::FileWrapper> images = package.child(Layout::imagesDirectoryName);
    if (!images || !images->isDirectory())
        return false;
    for (const auto& [name, child] : images->fileWrappers()) {
        if (child->isRegularFile() && platform::isUuidFileName(name))
            return true;
    }
    return false;
}

QString packageName(const platform::FileWrapper& package)
{
    const QString name = package.preferredFilename();
    return name.isEmpty() ? QStringLiteral("Document") : name;
}

// A copy of the tree with new nodes throughout, so converting the copy changes nothing the
// caller holds. Files read from disk stay unread: the copy reads them from the same source.
std::shared_ptr<platform::FileWrapper> copyOfTree(const platform::FileWrapper& wrapper)
{
    if (wrapper.isRegularFile())
        return platform::FileWrapper::unreadCopyOf(wrapper);
    std::shared_ptr<platform::FileWrapper> copy = platform::FileWrapper::makeDirectory();
    copy->setPreferredFilename(wrapper.preferredFilename());
    for (const auto& [name, child] : wrapper.fileWrappers()) {
        std::shared_ptr<platform::FileWrapper> childCopy = copyOfTree(*child);
        childCopy->setPreferredFilename(name);
        copy->addFileWrapper(childCopy);
    }
    return copy;
}

// `name` when nothing exists there yet, else the name with " 2", " 3", ... before the last
// package extension.
QString unusedBackupPath(const QString& directory, const QString& name)
{
    const QString path = directory + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return path;
    const QString stem = name.left(name.size() - kPackageExtension.size());
    for (int number = 2;; ++number) {
        const QString candidate = directory + QLatin1Char('/') + stem + QStringLiteral(" %1").arg(number) + kPackageExtension;
        if (!QFileInfo::exists(candidate) && !QFileInfo(candidate).isSymLink())
            return candidate;
    }
}

} // namespace

ModelVersion ZLProjectModelUpdate::modelVersionOf(const platform::FileWrapper& package)
{
    const std::optional<int64_t> number = storedModelVersionNumber(package);
    const std::optional<ModelVersion> version = number ? modelVersionFromRawValue(*number) : std::nullopt;
    return version.value_or(ModelVersion::v17);
}

bool ZLProjectModelUpdate::isNewerThanCurrentModelVersion(const platform::FileWrapper& package)
{
    const std::optional<int64_t> number = storedModelVersionNumber(package);
    return number && *number > rawValue(ProjectMetadata::currentModelVersion());
}

std::optional<ZLPackageEntryProblem> ZLProjectModelUpdate::formatRecordProblem(const platform::FileWrapper& package)
{
    if (!package.isDirectory())
        return std::nullopt;
    // "version" counts only where "meta.json" is missing; a record in its place that is no file
    // (which the tree leaves out) or too large to read is damaged, not missing.
    for (const QString& name : {Layout::metaFileName, Layout::versionFileName}) {
        std::optional<ZLPackageEntryProblem> problem = packageEntryProblem(package, name, ZLPackageEntryLimit::projectFile());
        if (!problem)
            return std::nullopt;
        if (problem->kind != ZLPackageEntryProblem::Kind::Missing)
            return problem;
    }
    return std::nullopt;
}

QString ZLProjectModelUpdate::formatRecordName(const platform::FileWrapper& package)
{
    const bool hasMeta = package.entryStatus(Layout::metaFileName).type != platform::FileWrapper::EntryType::Missing;
    return hasMeta || package.entryStatus(Layout::versionFileName).type == platform::FileWrapper::EntryType::Missing
        ? Layout::metaFileName
        : Layout::versionFileName;
}

bool ZLProjectModelUpdate::hasDamagedFormatRecord(const platform::FileWrapper& package)
{
    if (!package.isDirectory())
        return false;
    if (formatRecordProblem(package))
        return true;
    // Entries only the current format writes ("images.json", flat image files named by their
    // identifier) without "meta.json": the record is gone, the package is no older format (whose
    // "version" record says 20 as the current writer's does).
    if (!package.child(Layout::metaFileName) && holdsCurrentFormatEntries(package))
        return true;
    const std::optional<int64_t> number = storedModelVersionNumber(package);
    if (number && modelVersionFromRawValue(*number))
        return false;
    if (number && *number > rawValue(ProjectMetadata::currentModelVersion()))
        return false;
    const auto isRegularFile = [&package](const QString& name) {
        const std::shared_ptr<platform::FileWrapper> child = package.child(name);
        return child && child->isRegularFile();
    };
    return isRegularFile(Layout::canvasFileName) && isRegularFile(Layout::imagesFileName);
}

bool ZLProjectModelUpdate::holdsNoProject(const platform::FileWrapper& package)
{
    return package.isDirectory() && !package.child(Layout::metaFileName) && !package.child(Layout::versionFileName)
        && !package.child(Layout::legacyCanvasArchiveName);
}

void ZLProjectModelUpdate::checkRecordsBeforeUpdate(const platform::FileWrapper& package, ModelVersion stored)
{
    // Formats 14 to 18 keep nothing the reader reads: their canvas archive, timeline files and
    // images are checked as the conversion reads them, and what it writes replaces the rest.
    if (stored < ModelVersion::v19)
        return;
    // "canvas.json" is read by the update and the reader, whichever converter touches it.
    if (const auto problem = packageEntryProblem(package, Layout::canvasFileName, ZLPackageEntryLimit::projectFile())) {
        if (problem->kind == ZLPackageEntryProblem::Kind::Missing)
            throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), QStringLiteral("the package has no canvas.json"));
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), problem->text);
    }
    // The animations stay as they are; the reader refuses a package holding one that is too
    // large (and leaves out one that is no regular file).
    const std::shared_ptr<platform::FileWrapper> animations = package.child(Layout::animationsDirectoryName);
    if (!animations || !animations->isDirectory())
        return;
    for (const auto& [name, entry] : animations->fileWrappers()) {
        if (!entry->isRegularFile())
            continue;
        if (const auto problem = packageEntryProblem(*animations, name, ZLAnimationFile::fileLimit());
            problem && problem->kind == ZLPackageEntryProblem::Kind::TooLarge)
            throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), problem->text);
    }
}

std::shared_ptr<platform::FileWrapper> ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(
    const std::shared_ptr<platform::FileWrapper>& package, ZLLeftOutParts* leftOut)
{
    if (!package)
        return package;
    // A record that cannot be read at all says nothing of the format: the package is no older
    // one to update (and backing it up could copy anything).
    if (const std::optional<ZLPackageEntryProblem> problem = formatRecordProblem(*package))
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), QStringLiteral("its format record is unreadable: ") + problem->text);
    const ModelVersion current = ProjectMetadata::currentModelVersion();
    const ModelVersion stored = modelVersionOf(*package);
    if (stored >= current || isNewerThanCurrentModelVersion(*package) || hasDamagedFormatRecord(*package))
        return package;
    if (holdsNoProject(*package))
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), QStringLiteral("the package holds no project"));
    checkRecordsBeforeUpdate(*package, stored);

    platform::console::print(QStringLiteral("UPDATING MODEL of %1 from %2 to %3")
                                 .arg(packageName(*package), caseName(stored), caseName(current)));

    std::shared_ptr<platform::FileWrapper> converted;
    ZLLeftOutParts updateParts;
    try {
        converted = copyOfTree(*package);
        if (stored >= ModelVersion::v19)
            updateParts = updateProjectFileWrapperFromImageSetFolderFormat(*converted, package.get());
        else
            updateParts = updateProjectFileWrapperFromArchiveFormat(*converted, package.get());
    } catch (const ZLProjectModelUpdateError&) {
        throw;
    } catch (const std::exception& error) {
        throw ZLProjectModelUpdateError::genericError(
            QStringLiteral("Error 1"), QStringLiteral("the package could not be read: ") + QString::fromUtf8(error.what()));
    }
    if (!qf_addSubfileWrapperJSON(*converted, ProjectMetadata::current(), Layout::metaFileName, /*replacing=*/true))
        throw ZLProjectModelUpdateError::genericError(QStringLiteral("Error 1"), QStringLiteral("meta.json could not be written"));
    // The conversion worked on a copy: the package is still as it was read, and only one that
    // will be updated is backed up.
    backup(*package);
    if (leftOut)
        leftOut->append(updateParts);
    return converted;
}

void ZLProjectModelUpdate::backup(const platform::FileWrapper& package)
{
    const QString date = QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd_HH.mm.ss"));
    const QString fileName = package.preferredFilename();
    if (fileName.isEmpty())
        return;
    const QString directory = backupsDirectoryURL();
    const QString target = unusedBackupPath(directory, date + QLatin1Char('_') + fileName + kPackageExtension);
    const QString url = QUrl::fromLocalFile(target).toString();
    // Written under a temporary name first, so a backup that exists is always complete.
    const QString partial = directory + QStringLiteral("/.partial-") + platform::newUuidString();
    try {
        if (!QDir().mkpath(directory))
            throw platform::FileWrapperError(QStringLiteral("cannot create the folder \"%1\"").arg(directory));
        package.writeToPath(partial);
        if (!QDir().rename(partial, target)) {
            QDir(partial).removeRecursively();
            QFile::remove(partial);
            throw platform::FileWrapperError(QStringLiteral("cannot move the copy into place"));
        }
    } catch (const std::exception& error) {
        platform::console::print(QStringLiteral("WARNING: could not back up %1 to %2: %3")
                                     .arg(fileName, url, QString::fromUtf8(error.what())));
        return;
    }
    platform::console::print(QStringLiteral("backed up to ") + url);
}

QString ZLProjectModelUpdate::backupsDirectoryURL()
{
    QString documents;
    {
        QMutexLocker lock(&documentsOverrideMutex());
        documents = documentsOverride();
    }
    if (documents.isEmpty())
        documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QDir(documents).filePath(QStringLiteral("Backups"));
}

void ZLProjectModelUpdate::clearProjectBackups()
{
    QDir(backupsDirectoryURL()).removeRecursively();
}

void ZLProjectModelUpdate::setDocumentsDirectoryForTesting(const QString& path)
{
    QMutexLocker lock(&documentsOverrideMutex());
    documentsOverride() = path;
}

QString ZLProjectModelUpdate::imageFormatForFilename(const QString& fileName)
{
    const QString extension = QFileInfo(fileName).suffix().toLower();
    return extension == u"jpg" || extension == u"jpeg" ? QStringLiteral("jpeg") : QStringLiteral("png");
}

bool ZLProjectModelUpdate::leavesOutLegacyCanvasVideo(const platform::FileWrapper& package, const QString& name,
                                                      ZLLeftOutParts& leftOut)
{
    const std::optional<ZLPackageEntryProblem> problem = packageEntryProblem(package, name, AssetManager::videoFileLimit());
    if (!problem)
        return false;
    if (problem->kind == ZLPackageEntryProblem::Kind::NotRegularFile) {
        noteCanvasVideoLeftOut(leftOut, name, problem->reason);
        return true;
    }
    if (problem->kind == ZLPackageEntryProblem::Kind::Missing && !platform::isUuidFileName(name, /*extensionRequired=*/false)) {
        noteCanvasVideoLeftOut(leftOut, name, QStringLiteral("it is missing from the package."));
        return true;
    }
    // Too large: moved with the package, and named by the reader as a current video would be.
    return false;
}

QString ZLProjectModelUpdate::videoIdentifierForLegacyName(const QString& name)
{
    if (platform::isUuidFileName(name, /*extensionRequired=*/false))
        return name;
    const QString extension = QFileInfo(name).suffix();
    const QString fresh = platform::newUuidString();
    const QString candidate = fresh + QLatin1Char('.') + extension;
    return !extension.isEmpty() && platform::isUuidFileName(candidate) ? candidate : fresh;
}
