#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QMutexLocker>
#include <QSettings>

namespace {

// An update reads and writes the settings file once: milliseconds. Past this wait for another
// process's update the value is updated all the same, as a plain write would be.
constexpr int kUpdateLockWaitMS = 5000;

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

QVariant UserDefaults::objectForKey(const QString& key) const
{
    // The settings object is made per call so that a changed settings path (tests) holds at once.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_suiteName, m_suiteName);
    const QVariant stored = settings.value(key);
    if (stored.isValid())
        return stored;
    const QMutexLocker lock(&m_registrationMutex);
    return m_registered.value(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    return objectForKey(key).toBool();
}

QStringList UserDefaults::stringListForKey(const QString& key) const
{
    const QVariant value = objectForKey(key);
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

bool UserDefaults::setObjectForKey(const QVariant& value, const QString& key)
{
    const QVariant before = objectForKey(key);
    bool written = false;
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, m_suiteName, m_suiteName);
        if (value.isValid())
            settings.setValue(key, value);
        else
            settings.remove(key);
        settings.sync();
        written = settings.status() == QSettings::NoError;
    }
    if (objectForKey(key) != before)
        emit valueChanged(key);
    if (!written)
        emit writeFailed(key);
    return written;
}

bool UserDefaults::updateStringListForKey(const QString& key, const std::function<QStringList(const QStringList& stored)>& change)
{
    // QSettings locks its file only while it writes, and each handle merges only the keys it set
    // itself: a value read and then stored again could undo what another process stored between.
    const QString settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, m_suiteName, m_suiteName).fileName();
    QDir().mkpath(QFileInfo(settingsFile).absolutePath());
    // Not QSettings' own "<file>.lock", which its writes below take.
    QLockFile updating(settingsFile + QStringLiteral(".update.lock"));
    updating.tryLock(kUpdateLockWaitMS);
    // A settings handle made now reads the file again when another process has written it.
    const QStringList stored = stringListForKey(key);
    const QStringList changed = change(stored);
    return changed == stored || setObjectForKey(changed, key);
}

} // namespace platform
