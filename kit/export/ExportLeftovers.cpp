/*
 * Creates the folders that exports work in and removes those left by processes that have ended.
 * The names of folders and records carry the writer's process id, which is how a later run tells
 * whose they are. Temporary folders are found by listing the temporary folder, while staging
 * folders lie in arbitrary destinations and are found through record files in the application's
 * data folder. A record helps only while it exists, so it should be made before the staging folder
 * and outlive it. Within one process, a mutex-guarded set tells staging folders in use from
 * abandoned ones.
 */
#include "kit/export/ExportLeftovers.h"

#include "media/utilities/QFFileManager.h"
#include "platform/av/AssetExportSession.h"
#include "platform/foundation/FileWriting.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/Processes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
#include <mutex>
#include <set>

namespace {

// These prefixes and the suffix are repeated inside the patterns below; changing one without the
// other would keep the clean-up from recognising new entries.
const QString kTemporaryPrefix = QStringLiteral("zaltro-export-");
const QString kStagingPrefix = QStringLiteral(".zaltro-export-");
const QString kRecordSuffix = QStringLiteral(".destination");

// "<prefix><pid>-XXXXXX": the process id of the writer, then QTemporaryDir's six characters.
const QRegularExpression& temporaryFolderName()
{
    static const QRegularExpression name(QStringLiteral("^zaltro-export-(\\d+)-[A-Za-z0-9]{6}$"));
    return name;
}

const QRegularExpression& stagingFolderName()
{
    static const QRegularExpression name(QStringLiteral("^\\.zaltro-export-(\\d+)-[A-Za-z0-9]{6}$"));
    return name;
}

// "<pid>-<uuid>.destination", holding the destination's path in UTF-8.
const QRegularExpression& recordName()
{
    // The identifier part is 8, three times 4, then 12 lower-case hex digits, the form QUuid
    // writes without braces.
    static const QRegularExpression name(QStringLiteral("^(\\d+)-[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}\\.destination$"));
    return name;
}

// The staging folders this process's deliveries are using, by absolute path.
std::mutex& stagingFoldersMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::set<QString>& stagingFoldersInUse()
{
    // Read and changed only with stagingFoldersMutex() held.
    static std::set<QString> folders;
    return folders;
}

bool hasEnded(qint64 pid)
{
    // A name that does not match its pattern yields 0 and so never counts as ended, which keeps
    // foreign entries. This process counts as still running.
    return pid > 0 && pid != QCoreApplication::applicationPid() && !platform::isProcessRunning(pid);
}

QFileInfoList foldersIn(const QString& folder)
{
    // Hidden entries must be included because staging folders start with a dot; symbolic links are
    // left out so that none is taken for a folder.
    return QDir(folder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
}

void removeTemporaryFoldersOfEndedProcesses()
{
    const QString temporary = qf_temporaryDirectoryURL();
    if (temporary.isEmpty())
        return;
    // Only the user's own folders: the temporary folder is every user's.
    platform::removeOwnEntries(temporary, [](const QString& name) { return hasEnded(platform::writerProcessOf(temporaryFolderName(), name)); });
    // A movie is written under a hidden partial name beside its output.
    platform::AssetExportSession::removeStalePartialFiles(temporary);
}

void removeDestinationLeftoversOfEndedProcesses()
{
    const QDir records(ExportLeftovers::recordsFolder());
    const QFileInfoList entries = records.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (!hasEnded(platform::writerProcessOf(recordName(), entry.fileName())))
            continue;
        QFile record(entry.absoluteFilePath());
        // A record is a path: anything larger is not one of ours and is only removed.
        if (entry.size() <= 64 * 1024 && record.open(QIODevice::ReadOnly)) {
            const QString destination = QString::fromUtf8(record.readAll());
            record.close();
            // A relative path would be resolved against this process's working directory, and a
            // destination that is gone has nothing to clean.
            if (QFileInfo(destination).isAbsolute() && QFileInfo(destination).isDir()) {
                ExportLeftovers::removeStaleStagingFolders(destination);
                platform::AssetExportSession::removeStalePartialFiles(destination);
            }
        }
        // The record goes last, so an interrupted clean-up finds it again next time. It also goes
        // when its destination no longer exists.
        QFile::remove(entry.absoluteFilePath());
    }
}

} // namespace

QString ExportLeftovers::makeTemporaryFolder(QString* error)
{
    const QString temporary = qf_temporaryDirectoryURL();
    if (temporary.isEmpty() || !QFileInfo(temporary).isAbsolute()) {
        *error = QStringLiteral("There is no temporary folder for the export.");
        return QString();
    }
    // QTemporaryDir replaces the X's: process 4312 may get "zaltro-export-4312-aB3xY9", which
    // temporaryFolderName() matches.
    QTemporaryDir folder(QDir(temporary).filePath(
        kTemporaryPrefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral("-XXXXXX")));
    if (!folder.isValid()) {
        *error = QStringLiteral("The folder for the export could not be made in \"%1\": %2").arg(temporary, folder.errorString());
        return QString();
    }
    // Otherwise the folder would be deleted when this local object is destroyed on return. From
    // here on the caller has to remove it.
    folder.setAutoRemove(false);
    return QFileInfo(folder.path()).absoluteFilePath();
}

QString ExportLeftovers::temporaryFolderHolding(const QString& path)
{
    const QString temporary = QFileInfo(qf_temporaryDirectoryURL()).absoluteFilePath();
    if (temporary.isEmpty())
        return QString();
    const QString item = QFileInfo(path).absoluteFilePath();
    // The added slash keeps a sibling such as "/tmp2/a" from counting as inside "/tmp", and it
    // excludes the temporary folder itself.
    if (!item.startsWith(temporary + QLatin1Char('/')))
        return QString();
    // Only the first component below the temporary folder counts:
    // "/tmp/zaltro-export-4312-aB3xY9/out/a.mov" gives "/tmp/zaltro-export-4312-aB3xY9". The
    // process id may be any, not just this one's.
    const QString first = item.mid(temporary.size() + 1).section(QLatin1Char('/'), 0, 0);
    if (!temporaryFolderName().match(first).hasMatch())
        return QString();
    return QDir(temporary).filePath(first);
}

ExportLeftovers::StagingFolder::StagingFolder(const QString& destination)
{
    const QString name = QDir(destination).filePath(kStagingPrefix + QString::number(QCoreApplication::applicationPid())
                                                    + QStringLiteral("-XXXXXX"));
    // Made and noted as one step, so that a clean-up never finds it made and not yet noted.
    std::lock_guard lock(stagingFoldersMutex());
    m_dir = std::make_unique<QTemporaryDir>(name);
    if (m_dir->isValid())
        stagingFoldersInUse().insert(QFileInfo(m_dir->path()).absoluteFilePath());
}

ExportLeftovers::StagingFolder::~StagingFolder()
{
    if (!m_dir->isValid())
        return;
    // The path is taken before the reset, which deletes the folder with its contents. The entry is
    // erased only afterwards, so a clean-up running meanwhile still sees the folder as in use.
    const QString path = QFileInfo(m_dir->path()).absoluteFilePath();
    m_dir.reset();
    std::lock_guard lock(stagingFoldersMutex());
    stagingFoldersInUse().erase(path);
}

bool ExportLeftovers::StagingFolder::isValid() const { return m_dir->isValid(); }
QString ExportLeftovers::StagingFolder::errorString() const { return m_dir->errorString(); }
QString ExportLeftovers::StagingFolder::path() const { return m_dir->path(); }
QString ExportLeftovers::StagingFolder::filePath(const QString& name) const { return m_dir->filePath(name); }

void ExportLeftovers::removeStaleStagingFolders(const QString& folder)
{
    // An older form without the process id is removed only when empty.
    static const QRegularExpression withoutProcess(QStringLiteral("^\\.zaltro-export-[A-Za-z0-9]{6}$"));
    // Held for the whole sweep, so no staging folder can appear halfway through it. The mutex is
    // not recursive, so a caller must not hold it already.
    std::lock_guard lock(stagingFoldersMutex());
    // Only the user's own staging folders: a destination may be a folder other users share.
    const QDir destination(folder);
    platform::removeOwnEntries(folder, [&destination](const QString& name) {
        const qint64 pid = platform::writerProcessOf(stagingFolderName(), name);
        if (pid == 0)
            return false;
        // For this process's own id the set decides, since the process is plainly running. The
        // path must have the same absolute form as when it was noted, or a folder in use would
        // look abandoned.
        if (pid == QCoreApplication::applicationPid())
            return !stagingFoldersInUse().contains(QFileInfo(destination.filePath(name)).absoluteFilePath());
        return !platform::isProcessRunning(pid);
    });
    for (const QFileInfo& entry : foldersIn(folder)) {
        // rmdir refuses a folder that has contents, which is what limits this to empty ones.
        if (withoutProcess.match(entry.fileName()).hasMatch())
            destination.rmdir(entry.fileName());
    }
}

QString ExportLeftovers::recordsFolder()
{
    // Qt derives this location from the organization and application names, so they must be set
    // before the first call and be the same in each run for old records to be found.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)).filePath(QStringLiteral("Deliveries"));
}

ExportLeftovers::DestinationRecord::DestinationRecord(const QString& destination)
{
    const QString folder = recordsFolder();
    if (!QDir().mkpath(folder))
        return;   // without a record, a kill leaves the staging folder until the next delivery there
    // The result, such as "4312-<uuid>.destination", has to match recordName(). The UUID lets one
    // process keep several records at once.
    const QString path = QDir(folder).filePath(QStringLiteral("%1-%2%3")
                                                   .arg(QCoreApplication::applicationPid())
                                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), kRecordSuffix));
    // The path is stored as absolute because a later process reads it from another working
    // directory. m_path is set only after a successful write, so the destructor removes nothing
    // otherwise.
    if (platform::writeWholeFile(path, QFileInfo(destination).absoluteFilePath().toUtf8()).isEmpty())
        m_path = path;
}

ExportLeftovers::DestinationRecord::~DestinationRecord()
{
    if (!m_path.isEmpty())
        QFile::remove(m_path);
}

void ExportLeftovers::removeLeftoversOfEndedProcesses()
{
    // The two passes cover different places and do not depend on each other.
    removeTemporaryFoldersOfEndedProcesses();
    removeDestinationLeftoversOfEndedProcesses();
}
