#pragma once
// The classes a keyed unarchiver may make, by name, and the class-wide name mappings of
// archiving and unarchiving.
#include <QHash>
#include <QReadWriteLock>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

class KeyedCodable;
class KeyedUnarchiver;

class KeyedClassRegistry {
public:
    // Makes an object from the unarchiver positioned on the object's keys. May answer null
    // (the object decodes as absent) or throw KeyedArchiveError.
    using Factory = std::function<std::shared_ptr<KeyedCodable>(KeyedUnarchiver&)>;

    // The registry archivers and unarchivers use unless they are given another one.
    static KeyedClassRegistry& shared();

    void registerClass(const QString& className, Factory factory);
    std::optional<Factory> factory(const QString& className) const;

    // Archiving: objects whose className() is `className` are written as `archivedName`.
    void setArchivedNameForClass(const QString& archivedName, const QString& className);
    QString archivedName(const QString& className) const;

    // Unarchiving: records named `archivedName` are decoded as the class `className`.
    void setClassForArchivedName(const QString& className, const QString& archivedName);
    QString classForArchivedName(const QString& archivedName) const;

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, Factory> m_factories;
    QHash<QString, QString> m_archivedNames;
    QHash<QString, QString> m_classesForArchivedNames;
};

} // namespace platform
