/*
 * Holds three hash tables behind one read-write lock: factories by class name, archived names by
 * class name, and class names by archived name. Lookups share the lock and return copies, so a
 * caller runs a factory after the lock is released. The two name tables are independent: filling
 * one leaves the other unchanged.
 */
#include "platform/foundation/KeyedClassRegistry.h"

namespace platform {

KeyedClassRegistry& KeyedClassRegistry::shared()
{
    static KeyedClassRegistry registry;
    return registry;
}

void KeyedClassRegistry::registerClass(const QString& className, Factory factory)
{
    QWriteLocker lock(&m_lock);
    m_factories.insert(className, std::move(factory));
}

std::optional<KeyedClassRegistry::Factory> KeyedClassRegistry::factory(const QString& className) const
{
    QReadLocker lock(&m_lock);
    const auto it = m_factories.constFind(className);
    if (it == m_factories.constEnd())
        return std::nullopt;
    // Copies the factory while the lock is held, because a later insert could invalidate the
    // iterator.
    return *it;
}

void KeyedClassRegistry::setArchivedNameForClass(const QString& archivedName, const QString& className)
{
    QWriteLocker lock(&m_lock);
    m_archivedNames.insert(className, archivedName);
}

QString KeyedClassRegistry::archivedName(const QString& className) const
{
    QReadLocker lock(&m_lock);
    return m_archivedNames.value(className, className);
}

void KeyedClassRegistry::setClassForArchivedName(const QString& className, const QString& archivedName)
{
    QWriteLocker lock(&m_lock);
    m_classesForArchivedNames.insert(archivedName, className);
}

QString KeyedClassRegistry::classForArchivedName(const QString& archivedName) const
{
    QReadLocker lock(&m_lock);
    return m_classesForArchivedNames.value(archivedName, archivedName);
}

} // namespace platform
