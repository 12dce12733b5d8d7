#pragma once
// The application's user defaults: values stored in the user's settings under one suite name,
// over a registration domain that answers for keys holding no stored value. Every write is
// synced at once and announced through valueChanged, so controls bound to a key follow it.
// Before the settings file is opened, it and the lock files beside it are looked at: where one
// could block or fill the process (a FIFO, a device, a folder, a link) or is a lock that could
// be waited on for good (of another user, unreadable, damaged), the defaults go on without it
// and say so once on the console, never waiting (see storageAccess). A lock another process
// holds is waited for a few seconds at most.
// Reads are answered from the settings as read at the first read, the last write or update, the
// last change of the settings folder or the last change of the file another process made: a read
// opens no file and only stats the settings file.
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

class QSettings;

namespace platform {

class UserDefaults : public QObject {
    Q_OBJECT
public:
    // The defaults of the application, stored under the suite "Zaltro".
    static UserDefaults& standard();
    explicit UserDefaults(QString suiteName, QObject* parent = nullptr);
    ~UserDefaults() override;

    const QString& suiteName() const { return m_suiteName; }
    // The suite's settings file: "<suite>/<suite>.conf" in the user's settings folder (the one
    // QSettings uses, set for tests through setSettingsFolder). Finding it opens no file.
    QString settingsFilePath() const;
    // Sets the folder QSettings keeps the user's settings in (QSettings::setPath for the native
    // format); every defaults object reads its suite from there from its next read on. Defaults
    // that have read already do not see a folder set through QSettings::setPath alone.
    static void setSettingsFolder(const QString& folder);

    // Adds to the registration domain; nothing is stored.
    void registerDefaults(const QVariantMap& defaults);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else an invalid value.
    QVariant objectForKey(const QString& key) const { return valueForKey(key, Reading::AsRead); }
    // A missing key with no registered default, and "false", "0" and "", read as false.
    bool boolForKey(const QString& key) const;
    // Only the string entries of a stored list; a single non-empty string is a list of one (the
    // settings file stores a one-item list so); empty for any other value.
    QStringList stringListForKey(const QString& key) const;

    // Stores (an invalid value removes) and syncs; answers whether the write reached the
    // storage. valueChanged is emitted when the value read for the key changed, writeFailed
    // when the write did not reach the storage.
    bool setObjectForKey(const QVariant& value, const QString& key);
    bool removeObjectForKey(const QString& key) { return setObjectForKey(QVariant(), key); }
    // Stores what `change` makes of the string list read now (as stringListForKey reads it), as
    // setObjectForKey stores it; an unchanged list is not written again. Processes that share the
    // settings update them one at a time through this call (a lock file beside the settings
    // file), each reading the value another one stored just before, so that no update undoes
    // another. When that lock file cannot be taken the update goes on without it. Answers
    // whether the value reached the storage.
    bool updateStringListForKey(const QString& key, const std::function<QStringList(const QStringList& stored)>& change);

signals:
    void valueChanged(const QString& key);
    // A write did not reach the storage (an unwritable settings file or folder).
    void writeFailed(const QString& key);

private:
    // How the settings file may be used now. Unusable: it is no regular file (nor a link to one),
    // so only registered values answer and nothing is written. ReadOnly: QSettings' own lock
    // beside it, which every write takes and waits for, cannot be taken (no lock file, or one of
    // another user, unreadable or damaged); stored values are read (reading takes no lock),
    // nothing is written.
    enum class StorageAccess { ReadWrite, ReadOnly, Unusable };
    StorageAccess storageAccess(const QString& settingsFile) const;
    // Whether another process held QSettings' lock beside `settingsFile` for all of a bounded
    // wait, so that the write of `key` is not to be tried; said once on the console.
    static bool settingsLockStaysHeld(const QString& settingsFile, const QString& key);

    // The settings file, what was judged of it, and the settings read from it (none when unusable).
    // What stat tells of the settings file: another process's write changes it.
    struct FileStamp {
        quint64 device = 0, inode = 0, size = 0;
        qint64 modifiedSeconds = 0, modifiedNanoseconds = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const QString& file);
    struct Storage {
        quint64 folderGeneration = 0;
        QString file;
        FileStamp stamp;
        StorageAccess access = StorageAccess::Unusable;
        std::unique_ptr<QSettings> reader;
    };
    // AsRead: the settings as last read, read again only when the settings folder or the file
    // changed (one stat).
    // Again: the files are looked at and the settings read again (a write, an update).
    enum class Reading { AsRead, Again };
    // The settings to read from; the caller holds m_storageMutex.
    const Storage& storage(Reading reading) const;
    QVariant valueForKey(const QString& key, Reading reading) const;

    QString m_suiteName;
    mutable QMutex m_registrationMutex;
    QVariantMap m_registered;
    mutable QMutex m_storageMutex;
    mutable std::unique_ptr<Storage> m_storage;
};

} // namespace platform
