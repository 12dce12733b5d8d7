/*
 * Builds a property list tree in memory and serialises it on request. Objects, strings and class
 * records sit in one flat array and refer to each other by their index there, the uid. Encode
 * calls write into the current dictionary, which is "$top" at first; objectUid switches it to a
 * new record while an object encodes itself, then switches back. Maps from addresses, strings and
 * class names to uids let repeated items share one entry.
 */
#include "platform/foundation/KeyedArchiver.h"

#include <QLocale>
#include <plist/plist.h>

namespace platform {

namespace {

constexpr uint64_t kArchiveVersion = 100000;

// The shortest digits that read back to the same double, with a point as the decimal separator in
// any locale: 0.1 gives "0.1" and 2 gives "2".
QString formatNumber(double value)
{
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

// Frees a node that was never handed to a container.
struct NodeGuard {
    plist_t node;
    ~NodeGuard()
    {
        if (node)
            plist_free(node);
    }
    // Passes ownership to the caller; clearing the member keeps the destructor from freeing the
    // node a second time.
    plist_t release()
    {
        plist_t released = node;
        node = nullptr;
        return released;
    }
};

} // namespace

// The registry is kept by reference and must outlive the archiver.
KeyedArchiver::KeyedArchiver(const KeyedClassRegistry& registry)
    : m_registry(registry)
    , m_root(plist_new_dict())
    , m_objects(plist_new_array())
{
    plist_t top = plist_new_dict();
    plist_dict_set_item(m_root, "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(m_root, "$archiver", plist_new_string("NSKeyedArchiver"));
    plist_dict_set_item(m_root, "$top", top);
    plist_dict_set_item(m_root, "$objects", m_objects);
    // Must be the first entry: it takes uid 0, which the encode methods use for an absent string
    // or object.
    appendObject(plist_new_string("$null"));
    m_current = top;
}

// Frees the whole tree, as the object array and every attached record belong to the root.
KeyedArchiver::~KeyedArchiver() { plist_free(m_root); }

QByteArray KeyedArchiver::archivedData(const std::shared_ptr<const KeyedCodable>& root,
                                       const KeyedClassRegistry& registry)
{
    KeyedArchiver archiver(registry);
    archiver.encodeObject(root, QStringLiteral("root"));
    return archiver.encodedData();
}

// The current dictionary takes ownership of the node.
void KeyedArchiver::setValue(const QString& key, void* node)
{
    plist_dict_set_item(m_current, keyedArchiveStoredKey(key).constData(), node);
}

// The array takes ownership of the node. The count mirrors the array's length, so an entry
// appended by another route would shift every later uid.
uint64_t KeyedArchiver::appendObject(void* node)
{
    plist_array_append_item(m_objects, node);
    return m_objectCount++;
}

void KeyedArchiver::encodeBool(bool value, const QString& key) { setValue(key, plist_new_bool(value)); }

void KeyedArchiver::encodeInt64(int64_t value, const QString& key)
{
    // Negative values are stored as their 8-byte two's complement, as the format reads them.
    setValue(key, plist_new_uint(uint64_t(value)));
}

void KeyedArchiver::encodeDouble(double value, const QString& key) { setValue(key, plist_new_real(value)); }

void KeyedArchiver::encodeFloat(float value, const QString& key)
{
    // The binary writer stores a real as 4 bytes whenever a float holds it exactly.
    setValue(key, plist_new_real(double(value)));
}

void KeyedArchiver::encodeString(const std::optional<QString>& value, const QString& key)
{
    // An empty string is not an absent one: it gets an entry of its own, while nullopt refers to
    // uid 0.
    setValue(key, plist_new_uid(value ? stringUid(*value) : 0));
}

// Equal strings share one entry. A string that reads "$null" still gets its own, because the
// placeholder at uid 0 was never put in the map.
uint64_t KeyedArchiver::stringUid(const QString& value)
{
    const auto it = m_stringUids.constFind(value);
    if (it != m_stringUids.constEnd())
        return *it;
    const uint64_t uid = appendObject(plist_new_string(value.toUtf8().constData()));
    m_stringUids.insert(value, uid);
    return uid;
}

// Looked up by archived name alone, so the class list from the first call for a name is the one
// stored.
uint64_t KeyedArchiver::classUid(const QString& archivedName, const QStringList& classes)
{
    const auto it = m_classUids.constFind(archivedName);
    if (it != m_classUids.constEnd())
        return *it;
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "$classname", plist_new_string(archivedName.toUtf8().constData()));
    plist_t names = plist_new_array();
    for (const QString& name : classes)
        plist_array_append_item(names, plist_new_string(name.toUtf8().constData()));
    plist_dict_set_item(record, "$classes", names);
    const uint64_t uid = appendObject(record);
    m_classUids.insert(archivedName, uid);
    return uid;
}

uint64_t KeyedArchiver::objectUid(const std::shared_ptr<const KeyedCodable>& object)
{
    if (!object)
        return 0;
    const KeyedCodable* address = object.get();
    // Must come before the look-up of known objects: an object gets its uid before it is encoded,
    // so a cycle would otherwise be taken for an ordinary repeated reference.
    if (m_inProgress.contains(address))
        throw KeyedArchiveError(QStringLiteral("cannot archive an object of class %1 that contains itself")
                                    .arg(object->className()));
    const auto known = m_objectUids.constFind(address);
    if (known != m_objectUids.constEnd())
        return *known;
    // The depth counts the objects still being encoded around this one, so 256 nested objects pass
    // and the next level is refused. An object already stored can still be referenced at that
    // level.
    if (m_depth >= maximumDepth)
        throw KeyedArchiveError(QStringLiteral("objects nested deeper than %1 levels").arg(maximumDepth));

    plist_t record = plist_new_dict();
    // Appended before its contents are encoded, so the first object gets uid 1 and objects first
    // met inside it get higher ones.
    const uint64_t uid = appendObject(record);
    m_objectUids.insert(address, uid);
    // The maps hold bare addresses. Keeping the object alive stops a temporary's address from
    // being reused by a new object, which would then be mistaken for the old one.
    m_retained.push_back(object);
    m_inProgress.insert(address);

    void* outer = m_current;
    // From here the object's own encode calls land in its record; nested objects do the same
    // switch and restore it.
    m_current = record;
    ++m_depth;
    try {
        object->encodeWithCoder(*this);
    } catch (...) {
        m_current = outer;
        --m_depth;
        m_inProgress.remove(address);
        throw;
    }
    m_current = outer;
    --m_depth;
    m_inProgress.remove(address);

    const QString className = object->className();
    // A name set on this archiver comes first, with the registry's as the fallback.
    const QString archivedName = m_archivedNames.value(className, m_registry.archivedName(className));
    QStringList classes{archivedName};
    classes += object->superclassNames();
    // The class is added once the contents are done, so a new class record follows the object's
    // children in the array.
    plist_dict_set_item(record, "$class", plist_new_uid(classUid(archivedName, classes)));
    return uid;
}

void KeyedArchiver::encodeObject(const std::shared_ptr<const KeyedCodable>& object, const QString& key)
{
    // objectUid finishes and restores the current dictionary before setValue runs, so the
    // reference lands in the enclosing record.
    setValue(key, plist_new_uid(objectUid(object)));
}

void KeyedArchiver::encodeObjectList(const std::vector<std::shared_ptr<const KeyedCodable>>& objects,
                                     const QString& key)
{
    // The guard owns the array during the loop, where objectUid or the null check can throw before
    // the array belongs to any record.
    NodeGuard uids{plist_new_array()};
    for (const auto& object : objects) {
        if (!object)
            throw KeyedArchiveError(QStringLiteral("an array under \"%1\" cannot hold an absent object").arg(key));
        plist_array_append_item(uids.node, plist_new_uid(objectUid(object)));
    }
    plist_t record = plist_new_dict();
    plist_dict_set_item(record, "NS.objects", uids.release());
    plist_dict_set_item(record, "$class",
                        plist_new_uid(classUid(QStringLiteral("NSArray"), {QStringLiteral("NSArray"),
                                                                           QStringLiteral("NSObject")})));
    // Lists are not shared: each call adds a new array object, even for the same elements.
    setValue(key, plist_new_uid(appendObject(record)));
}

QString KeyedArchiver::formatPoint(const QPointF& point)
{
    return QStringLiteral("{%1, %2}").arg(formatNumber(point.x()), formatNumber(point.y()));
}

QString KeyedArchiver::formatSize(const QSizeF& size)
{
    return QStringLiteral("{%1, %2}").arg(formatNumber(size.width()), formatNumber(size.height()));
}

QString KeyedArchiver::formatRect(const QRectF& rect)
{
    // A rectangle at the origin, 100 wide and 50 high, gives "{{0, 0}, {100, 50}}".
    return QStringLiteral("{%1, %2}").arg(formatPoint(rect.topLeft()), formatSize(rect.size()));
}

// Geometry is stored as text, so equal points, sizes and rectangles share one string entry.
void KeyedArchiver::encodePoint(const QPointF& point, const QString& key) { encodeString(formatPoint(point), key); }

void KeyedArchiver::encodeSize(const QSizeF& size, const QString& key) { encodeString(formatSize(size), key); }

void KeyedArchiver::encodeRect(const QRectF& rect, const QString& key) { encodeString(formatRect(rect), key); }

void KeyedArchiver::encodeColorComponents(const std::array<double, 4>& rgba, const QString& key)
{
    // The order must match the components in `rgba`; key "tint" gives "tint_redComponent" for the
    // first.
    static const char* const suffixes[] = {"_redComponent", "_greenComponent", "_blueComponent", "_alphaComponent"};
    for (size_t i = 0; i < rgba.size(); ++i)
        encodeDouble(rgba[i], key + QLatin1StringView(suffixes[i]));
}

// Takes effect for objects whose encoding ends after this call; those already stored keep their
// class record.
void KeyedArchiver::setArchivedNameForClass(const QString& archivedName, const QString& className)
{
    m_archivedNames.insert(className, archivedName);
}

QByteArray KeyedArchiver::encodedData() const
{
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(m_root, &bytes, &length);
    // The pointer starts as null, so it is still null if serialising produced nothing.
    if (!bytes)
        throw KeyedArchiveError(QStringLiteral("the archive could not be serialised"));
    // Copies the bytes, so the library's buffer can be released before returning. The tree is left
    // as it was, and more can be encoded afterwards.
    QByteArray data(bytes, qsizetype(length));
    plist_to_bin_free(bytes);
    return data;
}

} // namespace platform
