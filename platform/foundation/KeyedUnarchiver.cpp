/*
 * Reads a keyed archive in two stages. The constructor checks the raw binary property list, parses
 * it with libplist and starts reading keys from "$top". Objects are then decoded on demand: a key
 * leads to a reference into "$objects", the record's class is matched against the caller's list,
 * and the registered factory calls back into the same unarchiver for its own keys. During that
 * call m_current points to the object's record and m_inProgress lists the open objects, while
 * m_decoded keeps finished ones so that shared references give one instance. Structural errors
 * throw KeyedArchiveError.
 */
#include "platform/foundation/KeyedUnarchiver.h"

#include <QRegularExpression>
#include <cstring>
#include <limits>
#include <cmath>
#include <plist/plist.h>

namespace platform {

namespace {

// Containers nested deeper than this inside the property list itself (not through object
// references) are refused; archives need four levels.
constexpr int kMaximumPlistDepth = 64;

[[noreturn]] void fail(const QString& message) { throw KeyedArchiveError(message); }

// Checks the object table of a binary property list before it is handed to the parser, which
// recurses without a limit and expands shared containers once per reference: every offset and
// length lies inside the data, references are in range, containers form no cycle, nest at most
// kMaximumPlistDepth deep and expand to a bounded number of nodes, dictionary keys are strings.
class BinaryPlistCheck {
public:
    // Keeps a pointer into the bytes of data without copying them, so the array must stay alive
    // and unchanged until run() returns.
    explicit BinaryPlistCheck(const QByteArray& data)
        : m_bytes(reinterpret_cast<const uint8_t*>(data.constData()))
        , m_size(uint64_t(data.size()))
    {
    }

    void run()
    {
        // The trailer comes first: it sets the sizes and allocates the tables that the walk
        // depends on.
        readTrailer();
        walkFromTop();
    }

private:
    // The decoded header of one object. For a dictionary count is the number of pairs, for an
    // array the number of items; refsStart is set for these two types alone.
    struct Object {
        uint8_t type = 0;
        uint64_t count = 0;
        uint64_t refsStart = 0;
    };
    // A container whose children are still being visited. expanded starts at 1 for the container
    // itself and grows by the full node count of each child.
    struct Frame {
        uint64_t index;
        Object object;
        uint64_t nextChild = 0;
        uint64_t expanded = 1;
    };

    // Does no range check of its own, so callers must first make sure that width bytes exist at
    // this position. Widths go up to 8, which just fills the result.
    uint64_t readBigEndian(uint64_t at, unsigned width) const
    {
        uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value = (value << 8) | m_bytes[at + i];
        return value;
    }

    void readTrailer()
    {
        // The 8-byte header and 32-byte trailer make 40 bytes the smallest accepted size, so the
        // subtraction below cannot wrap.
        if (m_size < 8 + 32 || std::memcmp(m_bytes, "bplist00", 8) != 0)
            fail(QStringLiteral("not a binary property list"));
        const uint64_t trailer = m_size - 32;
        m_offsetSize = m_bytes[trailer + 6];
        m_refSize = m_bytes[trailer + 7];
        m_count = readBigEndian(trailer + 8, 8);
        m_top = readBigEndian(trailer + 16, 8);
        m_tableStart = readBigEndian(trailer + 24, 8);
        // Must come before the offset table check, which divides by m_offsetSize.
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8)
            fail(QStringLiteral("malformed property list trailer"));
        // Dividing the space avoids an overflow that multiplying an untested count could cause.
        // With the table at 90, the trailer at 100 and 2-byte offsets, at most 5 objects fit.
        if (m_count == 0 || m_top >= m_count || m_tableStart < 8 || m_tableStart > trailer
            || m_count > (trailer - m_tableStart) / m_offsetSize)
            fail(QStringLiteral("malformed property list offset table"));
        // The count is now known to fit in the file, which bounds these two allocations.
        m_state.assign(m_count, 0);
        m_expanded.assign(m_count, 0);
        // Lets ordinary sharing through while stopping exponential growth: a file of 1000 bytes
        // may expand to 3024 nodes.
        m_expansionLimit = 2 * m_size + 1024;
    }

    uint64_t offsetOf(uint64_t index) const
    {
        // The index must be below m_count. readTrailer ensures that for the top object and childAt
        // for the others.
        const uint64_t offset = readBigEndian(m_tableStart + index * m_offsetSize, m_offsetSize);
        // Objects must start after the 8-byte header and before the offset table.
        if (offset < 8 || offset >= m_tableStart)
            fail(QStringLiteral("property list object %1 lies outside the data").arg(index));
        return offset;
    }

    void requireRange(uint64_t start, uint64_t length, uint64_t index) const
    {
        // Compares against the space left instead of adding start and length, since that sum could
        // wrap around.
        if (start > m_tableStart || length > m_tableStart - start)
            fail(QStringLiteral("property list object %1 runs past the data").arg(index));
    }

    // The count in a marker's low nibble, or the integer object that follows for 0xF.
    uint64_t readCount(uint64_t offset, uint64_t& dataStart, uint64_t index) const
    {
        // For the bytes 5F 10 14 the nibble is F, the next marker announces a 1-byte integer, and
        // the count is 20 with the data starting at offset + 3.
        const uint8_t nibble = m_bytes[offset] & 0x0F;
        dataStart = offset + 1;
        if (nibble != 0x0F)
            return nibble;
        requireRange(offset + 1, 1, index);
        const uint8_t intMarker = m_bytes[offset + 1];
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            fail(QStringLiteral("malformed length of property list object %1").arg(index));
        const unsigned width = 1u << (intMarker & 0x0F);
        requireRange(offset + 2, width, index);
        dataStart = offset + 2 + width;
        const uint64_t count = readBigEndian(offset + 2, width);
        // Capping the count at the file size also keeps the later doubling for UTF-16 strings and
        // dictionaries from overflowing.
        if (count > m_size)
            fail(QStringLiteral("malformed length of property list object %1").arg(index));
        return count;
    }

    // Checks one object's marker and extent without following its references; the walk does that.
    // Every payload must end at or before the offset table.
    Object readObject(uint64_t index) const
    {
        const uint64_t offset = offsetOf(index);
        const uint8_t marker = m_bytes[offset];
        Object object;
        object.type = marker >> 4;
        uint64_t start = offset + 1;
        switch (object.type) {
        // Null, false and true have no payload, so there is no range to check.
        case 0x0:
            if (marker != 0x00 && marker != 0x08 && marker != 0x09)
                fail(QStringLiteral("unknown property list object %1").arg(index));
            break;
        case 0x1:
            if ((marker & 0x0F) > 4)
                fail(QStringLiteral("malformed integer in property list object %1").arg(index));
            // The nibble is a power of two: 0 means 1 byte, 3 means 8 bytes and 4 means 16 bytes.
            requireRange(start, 1u << (marker & 0x0F), index);
            if ((marker & 0x0F) == 4)
                checkWideInteger(start, index);
            break;
        case 0x2:
            if ((marker & 0x0F) != 2 && (marker & 0x0F) != 3)
                fail(QStringLiteral("malformed real in property list object %1").arg(index));
            requireRange(start, 1u << (marker & 0x0F), index);
            break;
        case 0x3:
            if (marker != 0x33)
                fail(QStringLiteral("malformed date in property list object %1").arg(index));
            requireRange(start, 8, index);
            break;
        case 0x4:
        case 0x5:
            object.count = readCount(offset, start, index);
            requireRange(start, object.count, index);
            break;
        case 0x6:
            object.count = readCount(offset, start, index);
            // The count is in UTF-16 units of two bytes each.
            requireRange(start, object.count * 2, index);
            break;
        case 0x8:
            // A UID stores its byte length minus one in the nibble, so marker 0x80 is followed by
            // one byte.
            requireRange(start, (marker & 0x0F) + 1u, index);
            break;
        case 0xA:
        case 0xD: {
            object.count = readCount(offset, start, index);
            // A dictionary holds a key reference and a value reference for each pair.
            const uint64_t refs = object.type == 0xD ? 2 : 1;
            // With 100 bytes left and 2-byte references, a dictionary may have at most 25 pairs
            // and an array 50 items.
            if (object.count > (m_tableStart - std::min(start, m_tableStart)) / (refs * m_refSize))
                fail(QStringLiteral("property list object %1 runs past the data").arg(index));
            object.refsStart = start;
            break;
        }
        default:
            fail(QStringLiteral("unsupported property list object %1").arg(index));
        }
        return object;
    }

    // A 16-byte integer is read by its low 8 bytes: refuse values that those do not hold.
    void checkWideInteger(uint64_t start, uint64_t index) const
    {
        // The upper 8 bytes must repeat the sign bit of the lower 8. The value 2^63 has a zero
        // upper half but a lower half starting with 0x80, so it is refused.
        const uint8_t extension = (m_bytes[start + 8] & 0x80) ? 0xFF : 0x00;
        for (uint64_t i = 0; i < 8; ++i) {
            if (m_bytes[start + i] != extension)
                fail(QStringLiteral("integer in property list object %1 is beyond the 64-bit range").arg(index));
        }
    }

    // In a dictionary all key references come before all value references: with 3 pairs, positions
    // 0 to 2 are keys and 3 to 5 are values.
    uint64_t childAt(const Frame& frame, uint64_t position) const
    {
        const uint64_t child = readBigEndian(frame.object.refsStart + position * m_refSize, m_refSize);
        if (child >= m_count)
            fail(QStringLiteral("property list reference %1 is out of range").arg(child));
        return child;
    }

    uint64_t childCount(const Frame& frame) const
    {
        return frame.object.type == 0xD ? frame.object.count * 2 : frame.object.count;
    }

    // Walks depth first with an explicit stack, so the input cannot exhaust the call stack.
    // Objects that the top object does not reach are not examined.
    void walkFromTop()
    {
        std::vector<Frame> stack;
        enter(m_top, stack);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.nextChild == childCount(frame)) {
                // Copied before pop_back destroys the frame. The total is stored for later
                // references to this container and also added to its parent.
                const uint64_t expanded = frame.expanded;
                m_state[frame.index] = 2;
                m_expanded[frame.index] = expanded;
                stack.pop_back();
                if (!stack.empty())
                    addExpansion(stack.back(), expanded);
                continue;
            }
            // Advanced before enter(), which may grow the vector and so invalidate the frame
            // reference; frame must not be used after that call.
            const uint64_t position = frame.nextChild++;
            const uint64_t child = childAt(frame, position);
            if (frame.object.type == 0xD && position < frame.object.count) {
                // Type 5 is an ASCII string and type 6 a UTF-16 string. The child's offset is
                // validated by offsetOf before its marker is read.
                const uint8_t keyType = m_bytes[offsetOf(child)] >> 4;
                if (keyType != 0x5 && keyType != 0x6)
                    fail(QStringLiteral("property list dictionary key %1 is not a string").arg(child));
            }
            // State 1 means the child is still open on the stack and is therefore an ancestor of
            // this position.
            if (m_state[child] == 1)
                fail(QStringLiteral("property list containers form a cycle"));
            // A finished child is not walked again, but its whole size is charged again because
            // the parser copies it per reference. An array with 10 references to a container of 11
            // nodes counts 1 + 10 * 11 = 111.
            if (m_state[child] == 2) {
                addExpansion(frame, m_expanded[child]);
                continue;
            }
            enter(child, stack);
        }
    }

    // Starts a visit. A scalar is finished at once and charged to the container on top of the
    // stack, if there is one; a container is marked open and pushed.
    void enter(uint64_t index, std::vector<Frame>& stack)
    {
        const Object object = readObject(index);
        if (object.type != 0xA && object.type != 0xD) {
            m_state[index] = 2;
            m_expanded[index] = 1;
            if (stack.empty())
                return;
            addExpansion(stack.back(), 1);
            return;
        }
        // Tested before the push, so 64 open containers are accepted and a 65th is refused.
        if (stack.size() >= size_t(kMaximumPlistDepth))
            fail(QStringLiteral("property list containers nested deeper than %1 levels").arg(kMaximumPlistDepth));
        m_state[index] = 1;
        stack.push_back(Frame{index, object});
    }

    void addExpansion(Frame& frame, uint64_t nodes)
    {
        // Both operands are at most the limit at this point, so the sum cannot wrap before the
        // test.
        frame.expanded += nodes;
        if (frame.expanded > m_expansionLimit)
            fail(QStringLiteral("property list expands to too many objects"));
    }

    const uint8_t* m_bytes;
    uint64_t m_size;
    unsigned m_offsetSize = 0;
    unsigned m_refSize = 0;
    uint64_t m_count = 0;
    uint64_t m_top = 0;
    uint64_t m_tableStart = 0;
    uint64_t m_expansionLimit = 0;
    // Per object: 0 is not reached, 1 is open on the stack, 2 is finished.
    std::vector<uint8_t> m_state;
    // Node count of each object with its shared children repeated; meaningful once its state is 2.
    std::vector<uint64_t> m_expanded;
};

// Returns a tree that the caller owns and must release with plist_free.
plist_t parseArchive(const QByteArray& data)
{
    // plist_from_bin takes a 32-bit length, so a larger size would be cut off by the cast below.
    if (data.size() > std::numeric_limits<int32_t>::max())
        fail(QStringLiteral("the archive is too large"));
    // Has to run before the parser sees the data. A failure throws before any tree exists, so
    // nothing needs freeing.
    BinaryPlistCheck(data).run();
    plist_t root = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    if (!root)
        fail(QStringLiteral("unreadable binary property list"));
    return root;
}

QString stringValue(plist_t node)
{
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    // The text pointer belongs to the node; fromUtf8 copies it, so the result may outlive the
    // tree.
    return text ? QString::fromUtf8(text, qsizetype(length)) : QString();
}

int64_t integerValue(plist_t node)
{
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    // Negative integers arrive as their two's complement bits: 0xFFFFFFFFFFFFFFFF becomes -1.
    return int64_t(value);
}

double realValue(plist_t node)
{
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

// Answers nullopt for non-numeric nodes. Integers beyond 2^53 in magnitude may be rounded.
std::optional<double> numberValue(plist_t node)
{
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN:
        return plist_bool_val_is_true(node) ? 1.0 : 0.0;
    case PLIST_UINT:
        return double(integerValue(node));
    case PLIST_REAL:
        return realValue(node);
    default:
        return std::nullopt;
    }
}

// Callers test for PLIST_UID first, since 0 also stands for the null reference.
uint64_t uidValue(plist_t node)
{
    uint64_t value = 0;
    plist_get_uid_val(node, &value);
    return value;
}

// The numbers of a geometry string: "{a, b}" (pairs = 1) or "{{a, b}, {c, d}}" (pairs = 2).
std::optional<std::vector<double>> parseGeometry(const QString& text, int pairs)
{
    static const QRegularExpression pairPattern(
        QStringLiteral("^\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*$"));
    static const QRegularExpression rectPattern(QStringLiteral(
        "^\\s*\\{\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*,\\s*\\{\\s*([^,{}\\s]+)\\s*,\\s*([^,{}\\s]+)\\s*\\}\\s*\\}\\s*$"));
    const QRegularExpressionMatch match = (pairs == 1 ? pairPattern : rectPattern).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<double> numbers;
    // Capture 0 is the whole match, so the numbers start at 1: two for a pair, four for a
    // rectangle.
    for (int i = 1; i <= pairs * 2; ++i) {
        bool ok = false;
        const double value = match.captured(i).toDouble(&ok);
        if (!ok)
            return std::nullopt;
        numbers.push_back(value);
    }
    return numbers;
}

} // namespace

// Makes `record` the dictionary that keys are read from while an object decodes, and marks the
// object as being decoded, for cycle and depth checks.
class KeyedUnarchiver::Scope {
public:
    Scope(KeyedUnarchiver& owner, void* record, uint64_t uid)
        : m_owner(owner)
        , m_outer(owner.m_current)
    {
        // push_back may throw, and the destructor would not run then, so m_current is changed only
        // afterwards.
        owner.m_inProgress.push_back(uid);
        owner.m_current = record;
    }
    // Also runs when a factory throws, so the outer record is current again and the reference is
    // no longer marked open. Scopes must end in the reverse order of their creation.
    ~Scope()
    {
        m_owner.m_current = m_outer;
        m_owner.m_inProgress.pop_back();
    }
    // A copy would restore the state and pop m_inProgress a second time.
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    KeyedUnarchiver& m_owner;
    void* m_outer;
};

KeyedUnarchiver::KeyedUnarchiver(const QByteArray& data, const KeyedClassRegistry& registry)
    : m_registry(registry)
    , m_root(parseArchive(data))
{
    // The destructor does not run for a constructor that throws, so the tree is freed by hand
    // before each failure in this body.
    if (plist_get_node_type(m_root) != PLIST_DICT) {
        plist_free(m_root);
        fail(QStringLiteral("not a keyed archive: the property list is not a dictionary"));
    }
    plist_t archiver = plist_dict_get_item(m_root, "$archiver");
    plist_t objects = plist_dict_get_item(m_root, "$objects");
    plist_t top = plist_dict_get_item(m_root, "$top");
    QString problem;
    // Each test looks at the node type only after the pointer is known to be set, and the first
    // problem found is the one reported.
    if (!archiver || plist_get_node_type(archiver) != PLIST_STRING || stringValue(archiver) != u"NSKeyedArchiver")
        problem = QStringLiteral("not a keyed archive: \"$archiver\" is missing or unknown");
    else if (!objects || plist_get_node_type(objects) != PLIST_ARRAY)
        problem = QStringLiteral("keyed archive without a \"$objects\" array");
    else if (!top || plist_get_node_type(top) != PLIST_DICT)
        problem = QStringLiteral("keyed archive without a \"$top\" dictionary");
    if (!problem.isEmpty()) {
        plist_free(m_root);
        fail(problem);
    }
    // These nodes belong to m_root and are released with it; they must not be freed separately.
    m_objects = objects;
    m_objectCount = plist_array_get_size(objects);
    // Until an object is being decoded, keys are looked up in "$top".
    m_current = top;
}

KeyedUnarchiver::~KeyedUnarchiver() { plist_free(m_root); }

std::shared_ptr<KeyedCodable> KeyedUnarchiver::unarchivedObject(const QByteArray& data,
                                                                const QStringList& allowedClassNames,
                                                                const KeyedClassRegistry& registry)
{
    // The unarchiver ends with this call, so a factory must not keep the reference it receives in
    // the object it makes.
    KeyedUnarchiver unarchiver(data, registry);
    return unarchiver.decodeObject(QStringLiteral("root"), allowedClassNames);
}

// Looks in whichever record is current, so the same key gives different values inside and outside
// a factory. Null means absent. The stored form turns "$class" into "$$class", which keeps
// callers' keys apart from the archive's own entries.
void* KeyedUnarchiver::valueForKey(const QString& key) const
{
    return plist_dict_get_item(m_current, keyedArchiveStoredKey(key).constData());
}

// Every lookup in "$objects" goes through this range check. It also guarantees that the 32-bit
// cast loses nothing.
void* KeyedUnarchiver::objectAt(uint64_t uid) const
{
    if (uid >= m_objectCount)
        fail(QStringLiteral("object reference %1 is out of range (%2 objects)").arg(uid).arg(m_objectCount));
    return plist_array_get_item(m_objects, uint32_t(uid));
}

// A key holding the null reference, UID 0, counts as present although it decodes to no object.
bool KeyedUnarchiver::containsValueForKey(const QString& key) const { return valueForKey(key) != nullptr; }

std::optional<bool> KeyedUnarchiver::decodeBool(const QString& key) const
{
    plist_t node = valueForKey(key);
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_BOOLEAN)
        return plist_bool_val_is_true(node) != 0;
    if (const std::optional<double> number = numberValue(node))
        return *number != 0.0;
    return std::nullopt;
}

std::optional<int64_t> KeyedUnarchiver::decodeInt64(const QString& key) const
{
    plist_t node = valueForKey(key);
    if (!node)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_UINT:
        return integerValue(node);
    case PLIST_BOOLEAN:
        return plist_bool_val_is_true(node) ? 1 : 0;
    case PLIST_REAL: {
        // Truncates toward zero like a C conversion, but only where the result exists.
        const double number = std::trunc(realValue(node));
        constexpr double limit = 9223372036854775808.0; // 2^63
        // NaN, infinities and values outside the int64 range answer nullopt instead of reaching a
        // cast with undefined behavior.
        if (std::isfinite(number) && number >= -limit && number < limit)
            return int64_t(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<double> KeyedUnarchiver::decodeDouble(const QString& key) const
{
    plist_t node = valueForKey(key);
    return node ? numberValue(node) : std::nullopt;
}

// Accepts text stored directly under the key, a reference to a string, or a reference to a record
// with "NS.string". Other kinds answer nullopt, but a reference past the end of "$objects" throws.
std::optional<QString> KeyedUnarchiver::decodeString(const QString& key) const
{
    plist_t node = valueForKey(key);
    if (!node)
        return std::nullopt;
    if (plist_get_node_type(node) == PLIST_STRING)
        return stringValue(node);
    if (plist_get_node_type(node) != PLIST_UID)
        return std::nullopt;
    const uint64_t uid = uidValue(node);
    // Entry 0 is the archive's null object, so an encoded absent string reads like a missing key.
    if (uid == 0)
        return std::nullopt;
    plist_t object = objectAt(uid);
    // A mutable string is archived as a record carrying its text under "NS.string".
    if (plist_get_node_type(object) == PLIST_DICT) {
        plist_t text = plist_dict_get_item(object, "NS.string");
        if (text && plist_get_node_type(text) == PLIST_STRING)
            return stringValue(text);
        return std::nullopt;
    }
    if (plist_get_node_type(object) != PLIST_STRING)
        return std::nullopt;
    return stringValue(object);
}

// Returns 0 both for a missing key and for the null reference, which callers treat as no object.
// Unlike the scalar decoders it throws when the value is of another kind.
uint64_t KeyedUnarchiver::referenceForKey(const QString& key) const
{
    plist_t node = valueForKey(key);
    if (!node)
        return 0;
    if (plist_get_node_type(node) != PLIST_UID)
        fail(QStringLiteral("the value under \"%1\" is not an object reference").arg(key));
    const uint64_t uid = uidValue(node);
    // Called just for its range check; the node is not needed here.
    objectAt(uid);
    return uid;
}

// Follows "$class" to a class record and takes its "$classname". The reserved keys are read
// directly because valueForKey would add another "$".
QString KeyedUnarchiver::classNameOf(void* record, uint64_t uid) const
{
    plist_t classRef = plist_dict_get_item(record, "$class");
    if (!classRef || plist_get_node_type(classRef) != PLIST_UID)
        fail(QStringLiteral("object %1 has no class reference").arg(uid));
    const uint64_t classUid = uidValue(classRef);
    plist_t classRecord = objectAt(classUid);
    plist_t name = plist_get_node_type(classRecord) == PLIST_DICT ? plist_dict_get_item(classRecord, "$classname")
                                                                  : nullptr;
    if (!name || plist_get_node_type(name) != PLIST_STRING)
        fail(QStringLiteral("object %1 refers to a malformed class record %2").arg(uid).arg(classUid));
    return stringValue(name);
}

std::shared_ptr<KeyedCodable> KeyedUnarchiver::decodeObject(const QString& key, const QStringList& allowedClassNames)
{
    return decodeObjectAt(referenceForKey(key), allowedClassNames);
}

// Runs the checks in a fixed order: null, cycle, record shape, allowed class, already decoded,
// depth, registration. Only then does the factory run.
std::shared_ptr<KeyedCodable> KeyedUnarchiver::decodeObjectAt(uint64_t uid, const QStringList& allowedClassNames)
{
    if (uid == 0)
        return nullptr;
    // An object enters m_decoded only when finished, so a reference back to an open one has no
    // result to share and must fail here.
    if (std::find(m_inProgress.begin(), m_inProgress.end(), uid) != m_inProgress.end())
        fail(QStringLiteral("object %1 contains itself").arg(uid));
    plist_t record = objectAt(uid);
    if (plist_get_node_type(record) != PLIST_DICT)
        fail(QStringLiteral("object %1 is not an object record").arg(uid));
    const QString archivedName = classNameOf(record, uid);
    // A mapping set on this unarchiver wins over one in the registry, and a name with no mapping
    // stands for itself. The allowed list is therefore compared with the mapped name.
    const QString className
        = m_classesForArchivedNames.value(archivedName, m_registry.classForArchivedName(archivedName));
    if (!allowedClassNames.contains(className))
        fail(QStringLiteral("class %1 of object %2 is not allowed here").arg(className).arg(uid));

    // Looked up after the allowed list, so a cached object is still refused where its class is not
    // permitted. Further references to the same record get the same instance.
    const auto known = m_decoded.constFind(uid);
    if (known != m_decoded.constEnd())
        return known->object;
    // Both objects and arrays occupy a level in m_inProgress.
    if (m_inProgress.size() >= size_t(maximumDepth))
        fail(QStringLiteral("objects nested deeper than %1 levels").arg(maximumDepth));
    const std::optional<KeyedClassRegistry::Factory> factory = m_registry.factory(className);
    if (!factory)
        fail(QStringLiteral("class %1 of object %2 is not registered").arg(className).arg(uid));

    std::shared_ptr<KeyedCodable> object;
    {
        // The block ends the scope as soon as the factory returns, so keys are read from the outer
        // record again.
        Scope scope(*this, record, uid);
        object = (*factory)(*this);
    }
    // A null result is stored too, so the factory is not run again for that record. After an
    // exception nothing is stored.
    m_decoded.insert(uid, Decoded{object, className});
    return object;
}

// Decodes an array record and each of its items. A missing key or null reference gives an empty
// vector, just as an empty array does.
std::vector<std::shared_ptr<KeyedCodable>> KeyedUnarchiver::decodeObjects(const QString& key,
                                                                          const QStringList& allowedClassNames)
{
    const uint64_t uid = referenceForKey(key);
    if (uid == 0)
        return {};
    if (std::find(m_inProgress.begin(), m_inProgress.end(), uid) != m_inProgress.end())
        fail(QStringLiteral("object %1 contains itself").arg(uid));
    if (m_inProgress.size() >= size_t(maximumDepth))
        fail(QStringLiteral("objects nested deeper than %1 levels").arg(maximumDepth));
    plist_t record = objectAt(uid);
    if (plist_get_node_type(record) != PLIST_DICT)
        fail(QStringLiteral("the value under \"%1\" is not an array object").arg(key));
    const QString archivedName = classNameOf(record, uid);
    // Compares the name as archived, so class mappings do not apply to the array itself. The
    // allowed list covers the items only.
    if (archivedName != u"NSArray" && archivedName != u"NSMutableArray")
        fail(QStringLiteral("the value under \"%1\" is a %2, not an array").arg(key, archivedName));
    plist_t items = plist_dict_get_item(record, "NS.objects");
    if (!items || plist_get_node_type(items) != PLIST_ARRAY)
        fail(QStringLiteral("array object %1 has no \"NS.objects\"").arg(uid));

    // Marks the array as open while its items decode, so an item that leads back to it is reported
    // as a cycle.
    Scope scope(*this, record, uid);
    std::vector<std::shared_ptr<KeyedCodable>> objects;
    const uint32_t count = plist_array_get_size(items);
    objects.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        plist_t item = plist_array_get_item(items, i);
        // A null reference inside an array is an error, whereas under a key it means an absent
        // object.
        if (plist_get_node_type(item) != PLIST_UID || uidValue(item) == 0)
            fail(QStringLiteral("item %1 of array object %2 is not an object reference").arg(i).arg(uid));
        std::shared_ptr<KeyedCodable> object = decodeObjectAt(uidValue(item), allowedClassNames);
        // Items whose factory answered null are dropped, so the result can be shorter than the
        // array and its positions can shift.
        if (object)
            objects.push_back(std::move(object));
    }
    return objects;
}

// Separates absent from wrong: a missing key gives nullopt, while a present value that yields no
// string, including a null reference, throws.
std::optional<QString> KeyedUnarchiver::geometryString(const QString& key) const
{
    if (!containsValueForKey(key))
        return std::nullopt;
    std::optional<QString> text = decodeString(key);
    if (!text)
        fail(QStringLiteral("the value under \"%1\" is not a geometry string").arg(key));
    return text;
}

// Reads "{3, 4.5}" as x 3 and y 4.5. Answers nullopt on bad syntax and leaves it to decodePoint to
// turn that into an error.
std::optional<QPointF> KeyedUnarchiver::parsePoint(const QString& text)
{
    const auto numbers = parseGeometry(text, 1);
    if (!numbers)
        return std::nullopt;
    return QPointF((*numbers)[0], (*numbers)[1]);
}

// Uses the same syntax as a point, with width first; negative values are passed on unchanged.
std::optional<QSizeF> KeyedUnarchiver::parseSize(const QString& text)
{
    const auto numbers = parseGeometry(text, 1);
    if (!numbers)
        return std::nullopt;
    return QSizeF((*numbers)[0], (*numbers)[1]);
}

std::optional<QRectF> KeyedUnarchiver::parseRect(const QString& text)
{
    const auto numbers = parseGeometry(text, 2);
    if (!numbers)
        return std::nullopt;
    // "{{10, 20}, {30, 40}}" gives the origin (10, 20), width 30 and height 40.
    return QRectF((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

std::optional<QPointF> KeyedUnarchiver::decodePoint(const QString& key) const
{
    // nullopt from here means the key is absent; malformed text throws below, so callers can apply
    // a default without hiding bad data.
    const std::optional<QString> text = geometryString(key);
    if (!text)
        return std::nullopt;
    const std::optional<QPointF> point = parsePoint(*text);
    if (!point)
        fail(QStringLiteral("malformed point \"%1\" under \"%2\"").arg(*text, key));
    return point;
}

std::optional<QSizeF> KeyedUnarchiver::decodeSize(const QString& key) const
{
    const std::optional<QString> text = geometryString(key);
    if (!text)
        return std::nullopt;
    const std::optional<QSizeF> size = parseSize(*text);
    if (!size)
        fail(QStringLiteral("malformed size \"%1\" under \"%2\"").arg(*text, key));
    return size;
}

std::optional<QRectF> KeyedUnarchiver::decodeRect(const QString& key) const
{
    const std::optional<QString> text = geometryString(key);
    if (!text)
        return std::nullopt;
    const std::optional<QRectF> rect = parseRect(*text);
    if (!rect)
        fail(QStringLiteral("malformed rectangle \"%1\" under \"%2\"").arg(*text, key));
    return rect;
}

// Reads four separate numbers whose keys extend the given one: "tint" leads to "tint_redComponent"
// and so on. If one is missing or not a number the whole color is nullopt, with no default for
// alpha.
std::optional<std::array<double, 4>> KeyedUnarchiver::decodeColorComponents(const QString& key) const
{
    static const char* const suffixes[] = {"_redComponent", "_greenComponent", "_blueComponent", "_alphaComponent"};
    std::array<double, 4> rgba{};
    for (size_t i = 0; i < rgba.size(); ++i) {
        const std::optional<double> component = decodeDouble(key + QLatin1StringView(suffixes[i]));
        if (!component)
            return std::nullopt;
        // Values are taken as stored, without clamping to the range 0 to 1.
        rgba[i] = *component;
    }
    return rgba;
}

// Affects this unarchiver alone. Set mappings before decoding, since a record already in m_decoded
// keeps the object it was given.
void KeyedUnarchiver::setClassForArchivedName(const QString& className, const QString& archivedName)
{
    m_classesForArchivedNames.insert(archivedName, className);
}

} // namespace platform
