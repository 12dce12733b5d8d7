#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/UserDefaultsFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QSettings>
#include <atomic>
#include <sys/stat.h>

namespace {

// An update reads and writes the settings file once: milliseconds. Past this wait for another
// process's update the value is updated all the same, as a plain write would be.
constexpr int kUpdateLockWaitMS = 5000;
// A write waits this long at most for another process's write of the settings file; past it the
// value is not kept.
constexpr int kSettingsLockWaitMS = 5000;

// A suite that exists nowhere: the settings object made for it tells the settings folder without
// opening any file of a real suite.
const QString kFolderProbeSuite = QStringLiteral(".user-defaults-folder-probe");

// Counts the changes of the settings folder: defaults that read under an older count find their
// settings file again.
std::atomic<quint64> settingsFolderGeneration { 1 };

QStringList stringListOf(const QVariant& value)
{
    QStringList strings;
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList();
    // The settings file keeps a list of one string as that plain string; read it back as the list.
    if (value.typeId() == QMetaType::QString) {
        if (!value.toString().isEmpty())
            strings.append(value.toString());
        return strings;
    }
    if (value.typeId() != QMetaType::QVariantList)
        return strings;
    for (const QVariant& entry : value.toList()) {
        if (entry.typeId() == QMetaType::QString)
            strings.append(entry.toString());
    }
    return strings;
}

} // namespace

namespace platform {

UserDefaults& UserDefaults::standard()
{
    static UserDefaults* defaults = new UserDefaults(QStringLiteral("Zaltro"));
    return *defaults;
}

UserDefaults::UserDefaults(QString suiteName, QObject* parent)
    : QObject(parent)
    , m_suiteName(std::move(suiteName))
{
}

UserDefaults::~UserDefaults() = default;

void UserDefaults::setSettingsFolder(const QString& folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    ++settingsFolderGeneration;
}

void UserDefaults::registerDefaults(const QVariantMap& defaults)
{
    const QMutexLocker lock(&m_registrationMutex);
    m_registered.insert(defaults);
}

QVariantMap UserDefaults::registeredDefaults() const
{
    const QMutexLocker lock(&m_registrationMutex);
    return m_registered;
}

QString UserDefaults::settingsFilePath() const
{
    // "<folder>/<probe>/<probe>.conf": two levels up is the folder every suite is kept in.
    const QFileInfo probe(QSettings(QSettings::NativeFormat, QSettings::UserScope, kFolderProbeSuite, kFolderProbeSuite).fileName());
    const QDir folder = QFileInfo(probe.absolutePath()).dir();
    return folder.filePath(QStringLiteral("%1/%1.%2").arg(m_suiteName, probe.suffix()));
}

UserDefaults::StorageAccess UserDefaults::storageAccess(const QString& settingsFile) const
{
    if (const QString kind = userdefaultsfiles::unreadableSettingsFileKind(settingsFile); !kind.isEmpty()) {
        userdefaultsfiles::printOnce(QStringLiteral("WARNING: the settings file \"%1\" is %2, not a regular file: the default "
                                                    "settings are used, and no setting is kept until it is replaced")
                                         .arg(settingsFile, kind));
        return StorageAccess::Unusable;
    }
    if (const QString unusable = userdefaultsfiles::unusableLock(settingsFile + QStringLiteral(".lock")); !unusable.isEmpty()) {
        userdefaultsfiles::printOnce(
            QStringLiteral("WARNING: %1: the settings are read, and no setting is kept until it is removed").arg(unusable));
        return StorageAccess::ReadOnly;
    }
    return StorageAccess::ReadWrite;
}

const UserDefaults::Storage& UserDefaults::storage(Reading reading) const
{
    const quint64 generation = settingsFolderGeneration.load();
    if (m_storage && reading == Reading::AsRead && m_storage->folderGeneration == generation
        && m_storage->stamp == stampOf(m_storage->file))
        return *m_storage;
    // Made while the last one still holds the file's settings, which Qt shares between the objects
    // of one file: the new one reads the file again only when it changed since.
    auto looked = std::make_unique<Storage>();
    looked->folderGeneration = generation;
    looked->file = settingsFilePath();
    looked->stamp = stampOf(looked->file);
    looked->access = storageAccess(looked->file);
    if (looked->access != StorageAccess::Unusable)
        looked->reader = std::make_unique<QSettings>(looked->file, QSettings::NativeFormat);
    m_storage = std::move(looked);
    return *m_storage;
}

UserDefaults::FileStamp UserDefaults::stampOf(const QString& file)
{
    struct stat status {};
    if (::stat(QFile::encodeName(file).constData(), &status) != 0)
        return {};
    return {quint64(status.st_dev), quint64(status.st_ino), quint64(status.st_size), qint64(status.st_mtim.tv_sec),
            qint64(status.st_mtim.tv_nsec)};
}

QVariant UserDefaults::valueForKey(const QString& key, Reading reading) const
{
    {
        const QMutexLocker lock(&m_storageMutex);
        const Storage& settings = storage(reading);
        if (settings.reader) {
            const QVariant stored = settings.reader->value(key);
            if (stored.isValid())
                return stored;
        }
    }
    const QMutexLocker lock(&m_registrationMutex);
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).toBool();
}

QStringList UserDefaults::stringListForKey(const QString& key) const
{
    return stringListOf(objectForKey(key));
}

bool UserDefaults::setObjectForKey(const QVariant& value, const QString& key)
{
    const QVariant before = valueForKey(key, Reading::Again);
    QString settingsFile;
    StorageAccess access = StorageAccess::Unusable;
    {
        // The settings read are let go, and read again after the write: what a failed write left
        // in Qt's copy of the file is then not read as stored.
        const QMutexLocker lock(&m_storageMutex);
        const Storage& judged = storage(Reading::AsRead);
        settingsFile = judged.file;
        access = judged.access;
        m_storage.reset();
    }
    bool written = false;
    if (access == StorageAccess::ReadWrite && !settingsLockStaysHeld(settingsFile, key)) {
        QSettings settings(settingsFile, QSettings::NativeFormat);
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    if (valueForKey(key, Reading::Again) != before)
        emit valueChanged(key);
    if (!written)
        emit writeFailed(key);
    return written;
}

bool UserDefaults::settingsLockStaysHeld(const QString& settingsFile, const QString& key)
{
    // QSettings waits for its lock without end while another process holds it (one stopped in
    // the middle of a write holds it for good): it is taken here first for a bounded time, and let
    // go just before QSettings takes it. A lock that cannot be made at all (no folder yet, none
    // writable) is left to QSettings, which makes the folder or fails at once.
    QLockFile settingsLock(settingsFile + QStringLiteral(".lock"));
    if (settingsLock.tryLock(kSettingsLockWaitMS) || settingsLock.error() != QLockFile::LockFailedError)
        return false;
    userdefaultsfiles::printOnce(QStringLiteral("WARNING: \"%1\" stayed held by another process for %2 s: the setting \"%3\" "
                                                "is not kept")
                                     .arg(settingsLock.fileName(), QString::number(kSettingsLockWaitMS / 1000), key));
    return true;
}

bool UserDefaults::updateStringListForKey(const QString& key, const std::function<QStringList(const QStringList& stored)>& change)
{
    // QSettings locks its file only while it writes, and each handle merges only the keys it set
    // itself: a value read and then stored again could undo what another process stored between.
    const QString settingsFile = settingsFilePath();
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    // Not QSettings' own "<file>.lock", which its writes below take.
    const QString lockFile = settingsFile + QStringLiteral(".update.lock");
    QLockFile updating(lockFile);
    // QLockFile reads what it finds there (a FIFO blocks it, a link to a device fills memory) and
    // waits for what it cannot read or remove (a folder, a file of another user): it is used only
    // on a lock file it can take.
    if (const QString unusable = userdefaultsfiles::unusableLock(lockFile); !unusable.isEmpty()) {
        userdefaultsfiles::printOnce(QStringLiteral("WARNING: %1: the settings are updated without it").arg(unusable));
    } else if (storageAccess(settingsFile) == StorageAccess::ReadWrite) {
        updating.tryLock(kUpdateLockWaitMS);
    }
    // Read again: another process may have written the file since.
    const QStringList stored = stringListOf(valueForKey(key, Reading::Again));
    const QStringList changed = change(stored);
    return changed == stored || setObjectForKey(changed, key);
}

} // namespace platform
