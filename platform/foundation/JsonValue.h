#pragma once
// A JSON value that keeps integers, doubles and booleans apart, with objects that keep their
// members in insertion order. Accessors answer nullopt (or null) for a value of another JSON
// type, so readers can report a missing or mistyped key in one step.
#include <QAnyStringView>
#include <QHash>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace platform {

// A JSON text that cannot be read (with the position of the fault) or a value that cannot be
// written (with the path of the value).
class JsonError : public std::runtime_error {
public:
    explicit JsonError(const QString& message, qsizetype offset = -1, int line = 0, int column = 0)
        : std::runtime_error(message.toStdString())
        , m_offset(offset)
        , m_line(line)
        , m_column(column)
    {
    }
    // Byte offset, 1-based line and column of a read error; -1, 0, 0 for a write error.
    qsizetype offset() const { return m_offset; }
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    qsizetype m_offset;
    int m_line;
    int m_column;
};

class JsonValue;
using JsonArray = std::vector<JsonValue>;

class JsonObject {
public:
    struct Member;
    using iterator = std::vector<Member>::iterator;
    using const_iterator = std::vector<Member>::const_iterator;

    JsonObject() = default;
    JsonObject(std::initializer_list<Member> members);
    JsonObject(const JsonObject& other);
    JsonObject(JsonObject&& other) noexcept;
    JsonObject& operator=(const JsonObject& other);
    JsonObject& operator=(JsonObject&& other) noexcept;
    ~JsonObject();

    // Defined below, once Member is complete (vector members need a complete element type).
    qsizetype size() const;
    bool empty() const;
    void reserve(qsizetype count);
    const_iterator begin() const;
    const_iterator end() const;
    iterator begin();
    iterator end();

    const JsonValue* find(QAnyStringView key) const;
    JsonValue* find(QAnyStringView key);
    bool contains(QAnyStringView key) const { return find(key) != nullptr; }
    // The member's value, or a null value when there is none.
    const JsonValue& value(QAnyStringView key) const;

    // Replaces the value of an existing member in place, or appends a new member.
    void insert(const QString& key, JsonValue value);
    // The member's value, appending a null member first when there is none.
    JsonValue& operator[](const QString& key);
    bool remove(QAnyStringView key);

    // Typed look-ups: nullopt (or null) when the key is absent or holds another JSON type.
    std::optional<bool> boolean(QAnyStringView key) const;
    std::optional<int64_t> integer(QAnyStringView key) const;
    std::optional<double> number(QAnyStringView key) const;
    std::optional<QString> string(QAnyStringView key) const;
    const JsonArray* array(QAnyStringView key) const;
    const JsonObject* object(QAnyStringView key) const;

    // The same keys with equal values, in any order.
    bool operator==(const JsonObject& other) const;

private:
    friend class JsonReader;
    // Takes members whose keys are known to be distinct (the reader checks them as it reads).
    explicit JsonObject(std::vector<Member>&& distinctMembers) noexcept;

    qsizetype indexOf(QAnyStringView key) const;
    qsizetype linearIndexOf(QAnyStringView key) const;
    void dropIndex() { m_index.reset(); }

    std::vector<Member> m_members;
    // Built for objects with many members, so look-ups and inserts stay cheap.
    mutable std::unique_ptr<QHash<QString, qsizetype>> m_index;
};

class JsonValue {
public:
    // RawNumber: a number a reader kept as its text because no double can hold it (1e400); it is
    // neither an integer nor a double to typed readers, and is written back as it was read.
    enum class Type : uint8_t { Null, Bool, Integer, Double, String, Array, Object, RawNumber };

    JsonValue() noexcept
        : m_type(Type::Null)
        , m_integer(0)
    {
    }
    JsonValue(std::nullptr_t) noexcept
        : JsonValue()
    {
    }
    JsonValue(bool value) noexcept
        : m_type(Type::Bool)
        , m_bool(value)
    {
    }
    // Any integer type; an unsigned value above the int64 range throws JsonError.
    template <typename T>
        requires(std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>)
    JsonValue(T value)
        : m_type(Type::Integer)
        , m_integer(checkedInteger(value))
    {
    }
    JsonValue(double value) noexcept
        : m_type(Type::Double)
        , m_double(value)
    {
    }
    JsonValue(float value) noexcept
        : JsonValue(double(value))
    {
    }
    JsonValue(const QString& value)
        : m_type(Type::String)
        , m_string(value)
    {
    }
    JsonValue(QString&& value) noexcept
        : m_type(Type::String)
        , m_string(std::move(value))
    {
    }
    JsonValue(const char* utf8)
        : JsonValue(QString::fromUtf8(utf8))
    {
    }
    JsonValue(JsonArray value)
        : m_type(Type::Array)
        , m_array(std::move(value))
    {
    }
    JsonValue(JsonObject value)
        : m_type(Type::Object)
        , m_object(std::move(value))
    {
    }

    // A number kept as the JSON text `text` (which must be a valid JSON number).
    static JsonValue rawNumber(QString text)
    {
        JsonValue value(std::move(text));
        value.m_type = Type::RawNumber;
        return value;
    }

    JsonValue(const JsonValue& other);
    JsonValue(JsonValue&& other) noexcept;
    JsonValue& operator=(const JsonValue& other);
    JsonValue& operator=(JsonValue&& other) noexcept;
    ~JsonValue() { destroy(); }

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInteger() const { return m_type == Type::Integer; }
    bool isDouble() const { return m_type == Type::Double; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Double; }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }
    bool isRawNumber() const { return m_type == Type::RawNumber; }
    // The text of a raw number, or null.
    const QString* rawNumberText() const { return m_type == Type::RawNumber ? &m_string : nullptr; }

    std::optional<bool> boolean() const;
    // Integers, and doubles that hold an integral value inside the int64 range.
    std::optional<int64_t> integer() const;
    // Integers and doubles.
    std::optional<double> number() const;
    std::optional<QString> string() const;
    // The string without a copy, or null.
    const QString* stringPointer() const { return m_type == Type::String ? &m_string : nullptr; }
    const JsonArray* array() const { return m_type == Type::Array ? &m_array : nullptr; }
    JsonArray* array() { return m_type == Type::Array ? &m_array : nullptr; }
    const JsonObject* object() const { return m_type == Type::Object ? &m_object : nullptr; }
    JsonObject* object() { return m_type == Type::Object ? &m_object : nullptr; }

    // Equal types and values; an integer never equals a double.
    bool operator==(const JsonValue& other) const;

private:
    template <typename T>
    static int64_t checkedInteger(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            if (value > T(INT64_MAX))
                throw JsonError(QStringLiteral("integer %1 is beyond the JSON integer range").arg(value));
        }
        return int64_t(value);
    }
    void destroy() noexcept;
    void copyFrom(const JsonValue& other);
    void moveFrom(JsonValue&& other) noexcept;

    Type m_type;
    union {
        bool m_bool;
        int64_t m_integer;
        double m_double;
        QString m_string;
        JsonArray m_array;
        JsonObject m_object;
    };
};

struct JsonObject::Member {
    QString key;
    JsonValue value;
    bool operator==(const Member& other) const = default;
};

inline JsonObject::JsonObject(JsonObject&& other) noexcept = default;
inline JsonObject& JsonObject::operator=(JsonObject&& other) noexcept = default;
inline qsizetype JsonObject::size() const { return qsizetype(m_members.size()); }
inline bool JsonObject::empty() const { return m_members.empty(); }
inline void JsonObject::reserve(qsizetype count) { m_members.reserve(size_t(count)); }
inline JsonObject::const_iterator JsonObject::begin() const { return m_members.begin(); }
inline JsonObject::const_iterator JsonObject::end() const { return m_members.end(); }
inline JsonObject::iterator JsonObject::begin() { return m_members.begin(); }
inline JsonObject::iterator JsonObject::end() { return m_members.end(); }

} // namespace platform
