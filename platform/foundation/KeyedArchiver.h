#pragma once
// Writes a keyed archive: the binary property list with "$archiver", "$version", "$top" and
// "$objects" in which every object is a dictionary of its keys plus a "$class" reference.
#include "platform/foundation/KeyedClassRegistry.h"
#include "platform/foundation/KeyedCodable.h"
#include "platform/foundation/KeyedCoding.h"

#include <QByteArray>
#include <QHash>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>
#include <array>
#include <memory>
#include <vector>

namespace platform {

// An encode that throws leaves the archiver unusable: start again with a new one.
class KeyedArchiver : public KeyedEncoder {
public:
    // Objects nested deeper than this are refused, so every archive written here reads back.
    static constexpr int maximumDepth = 256;

    explicit KeyedArchiver(const KeyedClassRegistry& registry = KeyedClassRegistry::shared());
    ~KeyedArchiver() override;
    KeyedArchiver(const KeyedArchiver&) = delete;
    KeyedArchiver& operator=(const KeyedArchiver&) = delete;

    // The archive of `root` under the key "root".
    static QByteArray archivedData(const std::shared_ptr<const KeyedCodable>& root,
                                   const KeyedClassRegistry& registry = KeyedClassRegistry::shared());

    void encodeBool(bool value, const QString& key) override;
    void encodeInt64(int64_t value, const QString& key) override;
    void encodeDouble(double value, const QString& key) override;
    // Stored as a 4-byte real.
    void encodeFloat(float value, const QString& key) override;
    void encodeString(const std::optional<QString>& value, const QString& key) override;

    // Null encodes an absent object. An object met again is stored once and referenced twice;
    // an object that contains itself throws KeyedArchiveError.
    void encodeObject(const std::shared_ptr<const KeyedCodable>& object, const QString& key);
    // An array object ("NSArray") of the objects, which must not be null.
    void encodeObjectList(const std::vector<std::shared_ptr<const KeyedCodable>>& objects, const QString& key);
    template <typename Range>
    void encodeObjects(const Range& objects, const QString& key)
    {
        std::vector<std::shared_ptr<const KeyedCodable>> list;
        for (const auto& object : objects)
            list.push_back(object);
        encodeObjectList(list, key);
    }

    // "{x, y}", "{w, h}" and "{{x, y}, {w, h}}", numbers in their shortest exact form.
    void encodePoint(const QPointF& point, const QString& key);
    void encodeSize(const QSizeF& size, const QString& key);
    void encodeRect(const QRectF& rect, const QString& key);

    // A colour as four doubles under `key` + "_redComponent", "_greenComponent",
    // "_blueComponent" and "_alphaComponent".
    void encodeColorComponents(const std::array<double, 4>& rgba, const QString& key);

    // Objects whose className() is `className` are written as `archivedName`; wins over the
    // registry's mapping.
    void setArchivedNameForClass(const QString& archivedName, const QString& className);

    // The binary property list of everything encoded so far.
    QByteArray encodedData() const;

    static QString formatPoint(const QPointF& point);
    static QString formatSize(const QSizeF& size);
    static QString formatRect(const QRectF& rect);

private:
    void setValue(const QString& key, void* node);
    uint64_t stringUid(const QString& value);
    uint64_t classUid(const QString& archivedName, const QStringList& classes);
    uint64_t objectUid(const std::shared_ptr<const KeyedCodable>& object);
    uint64_t appendObject(void* node);

    const KeyedClassRegistry& m_registry;
    void* m_root;
    void* m_objects;
    void* m_current;
    uint64_t m_objectCount = 0;
    int m_depth = 0;
    QHash<const KeyedCodable*, uint64_t> m_objectUids;
    QSet<const KeyedCodable*> m_inProgress;
    std::vector<std::shared_ptr<const KeyedCodable>> m_retained;
    QHash<QString, uint64_t> m_stringUids;
    QHash<QString, uint64_t> m_classUids;
    QHash<QString, QString> m_archivedNames;
};

} // namespace platform
