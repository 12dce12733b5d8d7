/*
 * Reads the string arrays of a timeline's keyframes straight from the binary property list.
 * keyframeArrays parses the bytes, follows "$top" and "root" to the timeline, and then goes
 * through its "keyframes". In a keyed archive the values are mostly references into the "$objects"
 * table, and ArchiveObjects resolves them with checks of type and range. The nodes it gives out
 * belong to the parsed tree, so they are used only while the root is alive.
 */
#include "kit/document/legacy/LegacyKeyframeArrays.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace LegacyKeyframeArrays {

namespace {

// Frees the whole tree, so it is given the root alone and not a node taken from it.
struct PlistDeleter {
    void operator()(plist_t node) const { plist_free(node); }
};

class ArchiveObjects {
public:
    explicit ArchiveObjects(plist_t root)
        : m_root(root)
        , m_objects(plist_dict_get_item(root, "$objects"))
    {
        // Without a usable table the pointer becomes null. deref() does not test for that, so
        // valid() must be asked before anything is resolved.
        if (!m_objects || plist_get_node_type(m_objects) != PLIST_ARRAY)
            m_objects = nullptr;
    }

    bool valid() const { return m_objects != nullptr; }

    // The object a reference value points at; null for anything else or a reference out of range.
    plist_t deref(plist_t value) const
    {
        if (!value || plist_get_node_type(value) != PLIST_UID)
            return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(value, &uid);
        // Index 0 of a keyed archive's table is its "$null" entry, so a reference to it counts as
        // no object.
        if (uid == 0 || uid >= plist_array_get_size(m_objects))
            return nullptr;
        return plist_array_get_item(m_objects, uint32_t(uid));
    }

    plist_t dictionary(plist_t value) const
    {
        plist_t object = deref(value);
        return object && plist_get_node_type(object) == PLIST_DICT ? object : nullptr;
    }

    // The items of an array object (its "NS.objects"); null when `value` is no array object.
    plist_t arrayItems(plist_t value) const
    {
        plist_t object = dictionary(value);
        plist_t items = object ? plist_dict_get_item(object, "NS.objects") : nullptr;
        return items && plist_get_node_type(items) == PLIST_ARRAY ? items : nullptr;
    }

    std::optional<QString> string(plist_t value) const
    {
        if (!value)
            return std::nullopt;
        // The string may stand in place or behind a reference; both are accepted.
        plist_t node = plist_get_node_type(value) == PLIST_UID ? deref(value) : value;
        if (!node || plist_get_node_type(node) != PLIST_STRING)
            return std::nullopt;
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
    }

    // The strings of an array object; empty when any item is not a string.
    QStringList strings(plist_t value) const
    {
        plist_t items = arrayItems(value);
        if (!items)
            return {};
        QStringList strings;
        const uint32_t count = plist_array_get_size(items);
        for (uint32_t i = 0; i < count; ++i) {
            const std::optional<QString> item = string(plist_array_get_item(items, i));
            // One item that is no string empties the whole result, so a shortened order is not
            // passed off as the full one.
            if (!item)
                return {};
            strings << *item;
        }
        return strings;
    }

private:
    plist_t m_root;
    plist_t m_objects;
};

} // namespace

std::vector<std::optional<QStringList>> keyframeArrays(const QByteArray& archive)
{
    // The upper limit keeps the size within what the cast to uint32_t below can hold.
    if (archive.isEmpty() || archive.size() > std::numeric_limits<int32_t>::max())
        return {};
    plist_t parsed = nullptr;
    plist_from_bin(archive.constData(), uint32_t(archive.size()), &parsed);
    // Owns the tree from here on, so each return below frees it.
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT)
        return {};
    const ArchiveObjects objects(parsed);
    plist_t top = plist_dict_get_item(parsed, "$top");
    if (!objects.valid() || !top || plist_get_node_type(top) != PLIST_DICT)
        return {};
    plist_t timeline = objects.dictionary(plist_dict_get_item(top, "root"));
    plist_t items = timeline ? objects.arrayItems(plist_dict_get_item(timeline, "keyframes")) : nullptr;
    if (!items)
        return {};

    std::vector<std::optional<QStringList>> arrays;
    const uint32_t count = plist_array_get_size(items);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t keyframe = objects.dictionary(plist_array_get_item(items, i));
        // Skipping the record would shift the entries after it, and callers pair entries with
        // keyframes by position; so nothing is returned at all.
        if (!keyframe)
            return {};
        // The tests come in the order MockKeyframe::decode uses: "float", "imageName", "array". A
        // record with none of them adds no entry, as decode() gives null for it: a float, an empty
        // and an array record make two entries, the first of them none.
        if (plist_dict_get_item(keyframe, "float") || objects.string(plist_dict_get_item(keyframe, "imageName")))
            arrays.emplace_back(std::nullopt);
        else if (plist_t array = plist_dict_get_item(keyframe, "array"))
            arrays.emplace_back(objects.strings(array));
    }
    return arrays;
}

} // namespace LegacyKeyframeArrays
