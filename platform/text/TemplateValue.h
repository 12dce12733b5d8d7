#pragma once
// The values a template reads and prints: nothing (undefined), none, booleans, whole and
// floating numbers, texts, lists, maps and objects. Objects answer their attributes by name
// through a table of getters per class (GetterTable), so model classes need no reflection.
// Texts carry a "safe" mark once an escape filter has made them, so they are not escaped twice.
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

namespace platform::text {

class Value;
using List = std::vector<Value>;
// Ordered as the entries were added, as the template's author wrote them.
using Map = std::vector<std::pair<QString, Value>>;

// A model object seen by templates.
class Object {
public:
    virtual ~Object() = default;
    // The attribute's value; nullopt when the object has no attribute of that name.
    virtual std::optional<Value> attribute(const QString& name) const = 0;
    // Shown when the object itself is printed.
    virtual QString displayName() const { return QStringLiteral("<object>"); }
    // What equality compares: two adapters of one model object are equal.
    virtual const void* identity() const { return this; }
};

class Value {
public:
    struct Undefined {
        QString name; // what was looked up, for the error when it is used further
    };
    struct None {};
    struct Text {
        QString string;
        bool safe = false;
    };

    Value() : m_data(Undefined{}) {}
    static Value undefined(QString name = QString()) { return Value(Data(Undefined{std::move(name)})); }
    static Value none() { return Value(Data(None{})); }
    Value(bool b) : m_data(b) {}
    Value(int i) : m_data(int64_t(i)) {}
    Value(int64_t i) : m_data(i) {}
    Value(double d) : m_data(d) {}
    Value(const char* s) : m_data(Text{QString::fromUtf8(s), false}) {}
    Value(QString s) : m_data(Text{std::move(s), false}) {}
    static Value safeText(QString s) { return Value(Data(Text{std::move(s), true})); }
    Value(List list) : m_data(std::make_shared<const List>(std::move(list))) {}
    Value(Map map) : m_data(std::make_shared<const Map>(std::move(map))) {}
    Value(std::shared_ptr<const Object> object) : m_data(std::move(object)) {}
    // An optional text: the text, or none.
    static Value optionalText(const std::optional<QString>& text) { return text ? Value(*text) : none(); }

    bool isUndefined() const { return std::holds_alternative<Undefined>(m_data); }
    bool isNone() const { return std::holds_alternative<None>(m_data); }
    bool isBool() const { return std::holds_alternative<bool>(m_data); }
    bool isInt() const { return std::holds_alternative<int64_t>(m_data); }
    bool isDouble() const { return std::holds_alternative<double>(m_data); }
    bool isNumber() const { return isInt() || isDouble() || isBool(); }
    bool isText() const { return std::holds_alternative<Text>(m_data); }
    bool isSafeText() const { return isText() && std::get<Text>(m_data).safe; }
    bool isList() const { return std::holds_alternative<std::shared_ptr<const List>>(m_data); }
    bool isMap() const { return std::holds_alternative<std::shared_ptr<const Map>>(m_data); }
    bool isObject() const { return std::holds_alternative<std::shared_ptr<const Object>>(m_data); }

    bool toBool() const { return std::get<bool>(m_data); }
    int64_t toInt() const { return std::get<int64_t>(m_data); }
    // Any number as a double (booleans as 0 and 1).
    double toNumber() const;
    const QString& text() const { return std::get<Text>(m_data).string; }
    const List& list() const { return *std::get<std::shared_ptr<const List>>(m_data); }
    const Map& map() const { return *std::get<std::shared_ptr<const Map>>(m_data); }
    const Object& object() const { return *std::get<std::shared_ptr<const Object>>(m_data); }
    const QString& undefinedName() const { return std::get<Undefined>(m_data).name; }

    // Truth as templates test it: nothing, none, false, 0, "" and empty lists and maps are false.
    bool truthy() const;
    // The text printed for the value: whole numbers in decimal, floating numbers in their
    // shortest round-trip form with ".0" for whole values, "True"/"False", "None", lists and
    // maps in the bracketed literal form; nothing prints as "".
    QString printed() const;
    // The literal form used inside printed lists and maps: texts are quoted.
    QString literal() const;
    // The value of a map entry; nullopt when the map has none.
    std::optional<Value> entry(const QString& key) const;

    friend bool operator==(const Value& a, const Value& b);

private:
    using Data = std::variant<Undefined, None, bool, int64_t, double, Text, std::shared_ptr<const List>,
                              std::shared_ptr<const Map>, std::shared_ptr<const Object>>;
    explicit Value(Data data) : m_data(std::move(data)) {}
    Data m_data;
};

// The shortest decimal text that reads back as the same double, in the form scripting languages
// print floats: "0.5", "100.0", "1e-05", "1e+16", "inf", "-inf", "nan".
QString shortestFloatText(double value);

// A name -> getter table for one class; an object adapter answers its attributes from it.
template <class T>
class GetterTable {
public:
    using Getter = std::function<Value(const T&)>;
    GetterTable(std::initializer_list<std::pair<const QString, Getter>> getters) : m_getters(getters) {}
    std::optional<Value> get(const T& object, const QString& name) const
    {
        const auto it = m_getters.find(name);
        if (it == m_getters.end())
            return std::nullopt;
        return it->second(object);
    }
    bool has(const QString& name) const { return m_getters.count(name) != 0; }

private:
    std::map<QString, Getter> m_getters;
};

} // namespace platform::text
