#pragma once
// Reads a keyed archive written by KeyedArchiver or by any other writer of the format. The
// bytes are untrusted: every structural fault (not a binary property list, missing records,
// references out of range, values of the wrong kind, cycles, nesting deeper than
// maximumDepth, classes that are not registered or not allowed) throws KeyedArchiveError.
#include "platform/foundation/KeyedClassRegistry.h"
#include "platform/foundation/KeyedCodable.h"
#include "platform/foundation/KeyedCoding.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QStringList>
#include <array>
#include <memory>
#include <vector>

namespace platform {

class KeyedUnarchiver : public KeyedDecoder {
public:
    static constexpr int maximumDepth = 256;

    // Parses and checks the archive; the top-level keys ("root", ...) are then decodable.
    explicit KeyedUnarchiver(const QByteArray& data,
                             const KeyedClassRegistry& registry = KeyedClassRegistry::shared());
    ~KeyedUnarchiver() override;
    KeyedUnarchiver(const KeyedUnarchiver&) = delete;
    KeyedUnarchiver& operator=(const KeyedUnarchiver&) = delete;

    // The object under "root"; null when the root is absent.
    static std::shared_ptr<KeyedCodable> unarchivedObject(
        const QByteArray& data, const QStringList& allowedClassNames,
        const KeyedClassRegistry& registry = KeyedClassRegistry::shared());

    bool containsValueForKey(const QString& key) const override;
    std::optional<bool> decodeBool(const QString& key) const override;
    std::optional<int64_t> decodeInt64(const QString& key) const override;
    std::optional<double> decodeDouble(const QString& key) const override;
    std::optional<QString> decodeString(const QString& key) const override;

    // Null when the key is absent or holds the absent object. The record's class (after the
    // name mappings) must be in `allowedClassNames` and registered.
    std::shared_ptr<KeyedCodable> decodeObject(const QString& key, const QStringList& allowedClassNames);
    // decodeObject, then a check that the object is a T.
    template <typename T>
    std::shared_ptr<T> decodeObjectOfType(const QString& key, const QStringList& allowedClassNames)
    {
        std::shared_ptr<KeyedCodable> object = decodeObject(key, allowedClassNames);
        if (!object)
            return nullptr;
        auto typed = std::dynamic_pointer_cast<T>(object);
        if (!typed)
            throw KeyedArchiveError(QStringLiteral("the object under \"%1\" has an unexpected type").arg(key));
        return typed;
    }
    // The objects of an array object; empty when the key is absent or holds the absent object.
    std::vector<std::shared_ptr<KeyedCodable>> decodeObjects(const QString& key,
                                                             const QStringList& allowedClassNames);

    // nullopt when the key is absent; a value that is not a well-formed string throws.
    std::optional<QPointF> decodePoint(const QString& key) const;
    std::optional<QSizeF> decodeSize(const QString& key) const;
    std::optional<QRectF> decodeRect(const QString& key) const;

    // The four components written by KeyedArchiver::encodeColorComponents; nullopt unless all
    // four are numbers.
    std::optional<std::array<double, 4>> decodeColorComponents(const QString& key) const;

    // Records named `archivedName` decode as `className`; wins over the registry's mapping.
    void setClassForArchivedName(const QString& className, const QString& archivedName);

    static std::optional<QPointF> parsePoint(const QString& text);
    static std::optional<QSizeF> parseSize(const QString& text);
    static std::optional<QRectF> parseRect(const QString& text);

private:
    struct Decoded {
        std::shared_ptr<KeyedCodable> object;
        QString className;
    };
    class Scope;

    void* valueForKey(const QString& key) const;
    void* objectAt(uint64_t uid) const;
    uint64_t referenceForKey(const QString& key) const;
    QString classNameOf(void* record, uint64_t uid) const;
    std::shared_ptr<KeyedCodable> decodeObjectAt(uint64_t uid, const QStringList& allowedClassNames);
    std::optional<QString> geometryString(const QString& key) const;

    const KeyedClassRegistry& m_registry;
    void* m_root = nullptr;
    void* m_objects = nullptr;
    uint64_t m_objectCount = 0;
    void* m_current = nullptr;
    std::vector<uint64_t> m_inProgress;
    QHash<uint64_t, Decoded> m_decoded;
    QHash<QString, QString> m_classesForArchivedNames;
};

} // namespace platform
