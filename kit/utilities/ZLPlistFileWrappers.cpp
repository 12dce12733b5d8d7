/*
 * Converts between libplist node trees and Qt variants with two mirrored recursive walks, one for
 * each direction. Reading parses a wrapper's bytes into a tree and turns its root into a map;
 * writing builds a tree from a map and prints it as XML. Both are all or nothing: one value that
 * cannot be converted fails the whole dictionary.
 */
#include "kit/utilities/ZLPlistFileWrappers.h"

#include <QDateTime>
#include <QTimeZone>
#include <plist/plist.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Bounds the recursion in both directions. The root counts as depth 0, so a value at depth 256
// still converts and one at 257 fails the whole conversion.
constexpr int maximumDepth = 256;

// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
const QDateTime& referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// Freeing a node frees everything below it, so only a root or a node not yet attached to a parent
// may be held by this pointer.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(plist_t(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

std::optional<QVariant> toVariant(plist_t node, int depth);

std::optional<QVariant> dictionaryToVariant(plist_t node, int depth)
{
    QVariantMap map;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(node, &iterator);
    if (!iterator)
        return std::nullopt;
    // Stays empty until the iterator runs out, so a failed value can leave the loop, still reach
    // the free of the iterator and return nothing.
    std::optional<QVariant> result;
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, iterator, &key, &value);
        // A null value marks the end of the dictionary, and an empty dictionary gives an empty
        // map, not a failure.
        if (!value) {
            free(key);
            result = map;
            break;
        }
        std::optional<QVariant> converted = toVariant(value, depth + 1);
        // The key is copied and freed before the conversion is checked, so the failing path does
        // not leak it.
        const QString name = QString::fromUtf8(key);
        free(key);
        if (!converted)
            break;
        map.insert(name, *converted);
    }
    free(iterator);
    return result;
}

std::optional<QVariant> toVariant(plist_t node, int depth)
{
    if (!node || depth > maximumDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT:
        return dictionaryToVariant(node, depth);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            std::optional<QVariant> converted = toVariant(plist_array_get_item(node, i), depth + 1);
            if (!converted)
                return std::nullopt;
            list.append(*converted);
        }
        return list;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(text, qsizetype(length));
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        // libplist keeps integers as 64 unsigned bits; written signed, they read back signed.
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return qint64(value);
    }
    case PLIST_REAL: {
        double value = 0.0;
        plist_get_real_val(node, &value);
        return value;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        return QByteArray(bytes, qsizetype(length));
    }
    case PLIST_DATE: {
        int32_t seconds = 0;
        int32_t microseconds = 0;
        plist_get_date_val(node, &seconds, &microseconds);
        // Widened to 64 bits before multiplying, since 32-bit milliseconds would overflow after
        // about 25 days. Fractions of a millisecond are cut: 10 s and 250999 µs give 10250 ms.
        return referenceDate().addMSecs(qint64(seconds) * 1000 + microseconds / 1000);
    }
    default:
        return std::nullopt;
    }
}

PlistPtr toPlist(const QVariant& value, int depth);

PlistPtr dictionaryToPlist(const QVariantMap& map, int depth)
{
    PlistPtr dictionary(plist_new_dict());
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        PlistPtr item = toPlist(it.value(), depth + 1);
        if (!item)
            return nullptr;
        // The dictionary takes over the item, hence the release. On an early return the
        // dictionary's own pointer frees the items attached so far.
        plist_dict_set_item(plist_t(dictionary.get()), it.key().toUtf8().constData(), plist_t(item.release()));
    }
    return dictionary;
}

PlistPtr toPlist(const QVariant& value, int depth)
{
    if (depth > maximumDepth)
        return nullptr;
    // Chosen by the exact stored type: a float or an unsigned integer variant is not converted but
    // ends in the default case and fails the write.
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
        return dictionaryToPlist(value.toMap(), depth);
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        PlistPtr array(plist_new_array());
        for (const QVariant& element : value.toList()) {
            PlistPtr item = toPlist(element, depth + 1);
            if (!item)
                return nullptr;
            plist_array_append_item(plist_t(array.get()), plist_t(item.release()));
        }
        return array;
    }
    case QMetaType::QString:
        return PlistPtr(plist_new_string(value.toString().toUtf8().constData()));
    case QMetaType::Bool:
        return PlistPtr(plist_new_bool(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::LongLong:
        return PlistPtr(plist_new_uint(uint64_t(value.toLongLong())));
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number))
            return nullptr;
        return PlistPtr(plist_new_real(number));
    }
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return PlistPtr(plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        if (!date.isValid())
            return nullptr;
        const qint64 milliseconds = referenceDate().msecsTo(date);
        // Rounds down, also before 2001, so that the remainder is never negative: -1500 ms gives
        // -2 s and a remainder of 500 ms, passed on as 500000 µs.
        const qint64 seconds = milliseconds >= 0 ? milliseconds / 1000 : -((-milliseconds + 999) / 1000);
        // The date node takes 32-bit seconds, which reach about 68 years either side of 2001;
        // dates beyond that are refused, not wrapped.
        if (seconds < std::numeric_limits<int32_t>::min() || seconds > std::numeric_limits<int32_t>::max())
            return nullptr;
        return PlistPtr(plist_new_date(int32_t(seconds), int32_t((milliseconds - seconds * 1000) * 1000)));
    }
    default:
        return nullptr;
    }
}

} // namespace

std::optional<QVariantMap> dictionaryWithPlistFileWrapper(const platform::FileWrapper& wrapper)
{
    if (!wrapper.isRegularFile())
        return std::nullopt;
    QByteArray contents;
    try {
        contents = wrapper.regularFileContents();
    } catch (const platform::FileWrapperError&) {
        return std::nullopt;
    }
    // The size limit keeps the cast to libplist's 32-bit length lossless.
    if (contents.isEmpty() || contents.size() > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(contents.constData(), uint32_t(contents.size()), &root);
    // Takes ownership before the type is checked, so a root that is not a dictionary is freed too;
    // a null root needs no freeing.
    const PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return std::nullopt;
    const std::optional<QVariant> dictionary = toVariant(root, 0);
    if (!dictionary)
        return std::nullopt;
    return dictionary->toMap();
}

std::optional<QByteArray> plistData(const QVariantMap& dictionary)
{
    const PlistPtr root = dictionaryToPlist(dictionary, 0);
    if (!root)
        return std::nullopt;
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(plist_t(root.get()), &xml, &length);
    if (!xml)
        return std::nullopt;
    // The text is copied because the buffer belongs to libplist and must go back through its own
    // free function.
    QByteArray data(xml, qsizetype(length));
    plist_to_xml_free(xml);
    return data;
}
