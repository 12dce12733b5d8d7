/*
 * Keeps a JSON value as a type tag over storage shared by the possible contents, and a JSON object
 * as a vector of members in insertion order. Copying, moving and assigning a value go through
 * copyFrom, moveFrom and destroy, which keep m_type in step with the content that is alive. Object
 * look-ups go through indexOf, which scans small objects and builds a hash index for larger ones
 * at the first look-up. That index holds positions in the vector, so code that changes the vector
 * must extend the index or drop it.
 */
#include "platform/foundation/JsonValue.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Objects up to this size are searched member by member; larger ones get a hash index.
constexpr qsizetype kLinearSearchLimit = 16;

// Keys written in code are plain ASCII: as Latin-1 they compare without UTF-8 decoding, and
// a key of another length is passed over at once.
QAnyStringView comparableKey(QUtf8StringView key)
{
    // Read as unsigned: where char is signed, a byte such as 0xC3 would be negative and pass the
    // test below 0x80.
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    const bool ascii = std::all_of(bytes, bytes + key.size(), [](unsigned char byte) { return byte < 0x80; });
    if (ascii)
        return QLatin1StringView(reinterpret_cast<const char*>(bytes), key.size());
    return key;
}

QAnyStringView comparableKey(QLatin1StringView key) { return key; }

QAnyStringView comparableKey(QStringView key) { return key; }

// One Null that lives as long as the program, so value() can return a reference even when the key
// is absent.
const JsonValue& nullValue()
{
    static const JsonValue value;
    return value;
}

} // namespace

// ---- JsonValue

JsonValue::JsonValue(const JsonValue& other)
    : m_type(Type::Null)
    , m_integer(0)
{
    copyFrom(other);
}

JsonValue::JsonValue(JsonValue&& other) noexcept
    : m_type(Type::Null)
    , m_integer(0)
{
    moveFrom(std::move(other));
}

// The copy is made before the old content goes: if copying throws, this value is unchanged, and
// `other` may be an item inside this value.
JsonValue& JsonValue::operator=(const JsonValue& other)
{
    if (this != &other) {
        JsonValue copy(other);
        destroy();
        moveFrom(std::move(copy));
    }
    return *this;
}

JsonValue& JsonValue::operator=(JsonValue&& other) noexcept
{
    if (this != &other) {
        // `other` may live inside this value (an item of its array): take it out first.
        JsonValue taken(std::move(other));
        // When `other` was an item of this value, its life ends here, so only `taken` is used from
        // now on.
        destroy();
        moveFrom(std::move(taken));
    }
    return *this;
}

// Ends the life of the content the tag names and leaves a valid Null, so a second call does
// nothing and copyFrom or moveFrom may build new content in the storage.
void JsonValue::destroy() noexcept
{
    switch (m_type) {
    case Type::String:
    case Type::RawNumber:
        m_string.~QString();
        break;
    case Type::Array:
        m_array.~JsonArray();
        break;
    case Type::Object:
        m_object.~JsonObject();
        break;
    default:
        break;
    }
    m_type = Type::Null;
    m_integer = 0;
}

// Expects a value without live content, since placement new overwrites the storage without
// destroying anything.
void JsonValue::copyFrom(const JsonValue& other)
{
    switch (other.m_type) {
    case Type::String:
    case Type::RawNumber:
        new (&m_string) QString(other.m_string);
        break;
    case Type::Array:
        new (&m_array) JsonArray(other.m_array);
        break;
    case Type::Object:
        new (&m_object) JsonObject(other.m_object);
        break;
    case Type::Bool:
        m_bool = other.m_bool;
        break;
    case Type::Double:
        m_double = other.m_double;
        break;
    default:
        m_integer = other.m_integer;
        break;
    }
    // Set last: if copying a string, array or object throws, the tag still says Null and names no
    // half-built content.
    m_type = other.m_type;
}

void JsonValue::moveFrom(JsonValue&& other) noexcept
{
    switch (other.m_type) {
    case Type::String:
    case Type::RawNumber:
        new (&m_string) QString(std::move(other.m_string));
        break;
    case Type::Array:
        new (&m_array) JsonArray(std::move(other.m_array));
        break;
    case Type::Object:
        new (&m_object) JsonObject(std::move(other.m_object));
        break;
    case Type::Bool:
        m_bool = other.m_bool;
        break;
    case Type::Double:
        m_double = other.m_double;
        break;
    default:
        m_integer = other.m_integer;
        break;
    }
    m_type = other.m_type;
    // A moved-from string, array or object still needs its destructor; this runs it and turns the
    // source into Null.
    other.destroy();
}

std::optional<bool> JsonValue::boolean() const
{
    if (m_type == Type::Bool)
        return m_bool;
    return std::nullopt;
}

// Doubles count when they are whole and fit: 1e3, which the reader stores as a double, answers
// 1000, while 2.5 answers nothing.
std::optional<int64_t> JsonValue::integer() const
{
    if (m_type == Type::Integer)
        return m_integer;
    if (m_type == Type::Double) {
        constexpr double limit = 9223372036854775808.0; // 2^63
        // The range is half open because -2^63 fits an int64 and 2^63 does not; converting a
        // double outside it would be undefined behaviour.
        if (std::isfinite(m_double) && std::trunc(m_double) == m_double && m_double >= -limit && m_double < limit)
            return int64_t(m_double);
    }
    return std::nullopt;
}

// Integers beyond 2^53 may be rounded: 9007199254740993 answers 9007199254740992. A raw number
// answers nothing, as no double holds it.
std::optional<double> JsonValue::number() const
{
    if (m_type == Type::Double)
        return m_double;
    if (m_type == Type::Integer)
        return double(m_integer);
    return std::nullopt;
}

// A raw number keeps its text in m_string too, but is not a JSON string and so answers nothing.
std::optional<QString> JsonValue::string() const
{
    if (m_type == Type::String)
        return m_string;
    return std::nullopt;
}

// The types must match first, so the integer 1 and the double 1.0 differ. Raw numbers compare by
// their text: 1e400 and 10e399 are unequal.
bool JsonValue::operator==(const JsonValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null:
        return true;
    case Type::Bool:
        return m_bool == other.m_bool;
    case Type::Integer:
        return m_integer == other.m_integer;
    case Type::Double:
        return m_double == other.m_double;
    case Type::String:
    case Type::RawNumber:
        return m_string == other.m_string;
    case Type::Array:
        return m_array == other.m_array;
    case Type::Object:
        return m_object == other.m_object;
    }
    return false;
}

// ---- JsonObject

JsonObject::JsonObject(std::initializer_list<Member> members)
{
    m_members.reserve(members.size());
    // Goes through insert so that a repeated key keeps its first position and takes the last
    // value.
    for (const Member& member : members)
        insert(member.key, member.value);
}

// The caller vouches that no key repeats; nothing is checked here. With a repeated key, the linear
// search would find the first member and the hash index the last. JsonReader meets this by merging
// repeats in addMember.
JsonObject::JsonObject(std::vector<Member>&& distinctMembers) noexcept
    : m_members(std::move(distinctMembers))
{
}

// The index is not copied; the new object builds its own when a look-up needs it.
JsonObject::JsonObject(const JsonObject& other)
    : m_members(other.m_members)
{
}

JsonObject& JsonObject::operator=(const JsonObject& other)
{
    if (this != &other) {
        m_members = other.m_members;
        // The old index describes the replaced members, so its positions would be wrong for the
        // new ones.
        dropIndex();
    }
    return *this;
}

JsonObject::~JsonObject() = default;

// Answers the member's position, or -1. With 16 members the scan is used; with 17 the first
// look-up builds the index, so even a const look-up may write m_index.
qsizetype JsonObject::indexOf(QAnyStringView key) const
{
    const qsizetype count = size();
    if (count <= kLinearSearchLimit) {
        return key.visit([this](auto view) { return linearIndexOf(comparableKey(view)); });
    }
    if (!m_index) {
        m_index = std::make_unique<QHash<QString, qsizetype>>();
        m_index->reserve(count);
        for (qsizetype i = 0; i < count; ++i)
            m_index->insert(m_members[size_t(i)].key, i);
    }
    return m_index->value(key.toString(), -1);
}

qsizetype JsonObject::linearIndexOf(QAnyStringView key) const
{
    // Only a UTF-8 key has a length in other units than the members' keys.
    const bool lengthsComparable = key.visit([](auto view) { return !std::is_same_v<decltype(view), QUtf8StringView>; });
    // For a UTF-8 key this counts bytes: "é" has size 2 there but 1 as a QString, so comparing
    // lengths would miss a match.
    const qsizetype length = key.size();
    const qsizetype count = size();
    for (qsizetype i = 0; i < count; ++i) {
        const QString& candidate = m_members[size_t(i)].key;
        if (lengthsComparable && candidate.size() != length)
            continue;
        if (QAnyStringView::equal(candidate, key))
            return i;
    }
    return -1;
}

// The pointer leads into m_members: an insertion may reallocate the vector and a removal shifts
// later members, so it must not be kept across either.
const JsonValue* JsonObject::find(QAnyStringView key) const
{
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : &m_members[size_t(index)].value;
}

JsonValue* JsonObject::find(QAnyStringView key)
{
    const qsizetype index = indexOf(key);
    return index < 0 ? nullptr : &m_members[size_t(index)].value;
}

const JsonValue& JsonObject::value(QAnyStringView key) const
{
    const JsonValue* found = find(key);
    return found ? *found : nullValue();
}

void JsonObject::insert(const QString& key, JsonValue value)
{
    const qsizetype index = indexOf(key);
    if (index >= 0) {
        m_members[size_t(index)].value = std::move(value);
        return;
    }
    m_members.push_back(Member{key, std::move(value)});
    // The new member is last, so its position is size() - 1. Without an index there is nothing to
    // update; a later look-up builds it from all members.
    if (m_index)
        m_index->insert(key, size() - 1);
}

// An absent key is added with a Null value. The reference is good until the members are next added
// to or removed.
JsonValue& JsonObject::operator[](const QString& key)
{
    const qsizetype index = indexOf(key);
    if (index >= 0)
        return m_members[size_t(index)].value;
    insert(key, JsonValue());
    return m_members.back().value;
}

bool JsonObject::remove(QAnyStringView key)
{
    const qsizetype index = indexOf(key);
    if (index < 0)
        return false;
    m_members.erase(m_members.begin() + index);
    // Members after the erased one move down by one: removing position 3 of 20 puts the former 4
    // at 3. Dropping the index lets the next look-up rebuild it for the 19 left.
    dropIndex();
    return true;
}

// Goes through value(), so an absent key and a member of another type both answer nothing; use
// find() to tell them apart.
std::optional<bool> JsonObject::boolean(QAnyStringView key) const { return value(key).boolean(); }

std::optional<int64_t> JsonObject::integer(QAnyStringView key) const { return value(key).integer(); }

std::optional<double> JsonObject::number(QAnyStringView key) const { return value(key).number(); }

std::optional<QString> JsonObject::string(QAnyStringView key) const { return value(key).string(); }

const JsonArray* JsonObject::array(QAnyStringView key) const { return value(key).array(); }

const JsonObject* JsonObject::object(QAnyStringView key) const { return value(key).object(); }

// Members compare by key: the order of members carries no meaning.
bool JsonObject::operator==(const JsonObject& other) const
{
    if (size() != other.size())
        return false;
    // Checking one direction is enough: with equal sizes and distinct keys, finding each member in
    // `other` leaves none there unmatched.
    for (const Member& member : m_members) {
        const JsonValue* theirs = other.find(member.key);
        if (!theirs || !(*theirs == member.value))
            return false;
    }
    return true;
}

} // namespace platform
