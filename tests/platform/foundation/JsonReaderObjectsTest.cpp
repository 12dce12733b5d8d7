// How the reader builds objects and arrays: repeated keys, keys shared across a document,
// nesting, and look-ups by keys in every string encoding.
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonValue.h"
#include "platform/foundation/JsonWriter.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using platform::JsonArray;
using platform::JsonObject;
using platform::JsonReader;
using platform::JsonValue;

namespace {

QStringList keysOf(const JsonObject& object)
{
    QStringList keys;
    for (const JsonObject::Member& member : object)
        keys << member.key;
    return keys;
}

// {"k0": 0, "k1": 1, ...} followed by the extra members given as text.
QByteArray numberedObject(int count, const QByteArray& extraMembers)
{
    QByteArray text = "{";
    for (int i = 0; i < count; ++i)
        text += (i ? "," : "") + QByteArray("\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
    return text + extraMembers + "}";
}

} // namespace

// A repeated key keeps the place of its first appearance and takes the last value, however the
// key is spelt and however large the object is.
TEST(JsonReaderObjects, RepeatedKeysKeepTheirFirstPlaceAndTakeTheLastValue)
{
    const QByteArray longKey(70, 'q');
    struct Case {
        const char* what;
        QByteArray text;
        QStringList keys;
        QString key;
        int64_t value;
        int distinctNumberedKeys = 0;
    };
    const Case cases[] = {
        { "plain", R"({"a": 1, "b": 2, "a": 3})", { "a", "b" }, "a", 3 },
        { "escaped after plain", R"({"a": 1, "b": 2, "\u0061": 3})", { "a", "b" }, "a", 3 },
        { "plain after escaped", R"({"\u0061": 1, "a": 3})", { "a" }, "a", 3 },
        { "long keys", "{\"" + longKey + "\": 1, \"b\": 2, \"" + longKey + "\": 3}", { QString(longKey), "b" }, QString(longKey), 3 },
        { "three times", R"({"a": 1, "a": 2, "b": 0, "a": 3})", { "a", "b" }, "a", 3 },
        { "inner keys do not count", R"({"a": {"a": 7, "b": 8}, "b": [{"a": 9}], "a": 3})", { "a", "b" }, "a", 3 },
        { "large object, first key", numberedObject(40, R"(,"k0": 100)"), {}, "k0", 100, 40 },
        { "large object, late key", numberedObject(40, R"(,"k35": 135, "k39": 139)"), {}, "k35", 135, 40 },
        { "repeat when the object reaches the indexed size", numberedObject(32, R"(,"k3": 103)"), {}, "k3", 103, 32 },
        { "repeat just before it", numberedObject(31, R"(,"k30": 130)"), {}, "k30", 130, 31 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const JsonValue value = JsonReader::parse(c.text);
        const JsonObject* object = value.object();
        ASSERT_TRUE(object);
        EXPECT_EQ(object->integer(c.key), c.value);
        if (!c.keys.isEmpty()) {
            EXPECT_EQ(keysOf(*object), c.keys);
            continue;
        }
        // The numbered objects keep one member per key, in the order first read.
        const QStringList keys = keysOf(*object);
        ASSERT_EQ(keys.size(), c.distinctNumberedKeys);
        for (int i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i], QStringLiteral("k%1").arg(i));
        }
    }
}

// Keys and short values are shared between objects; each object still answers its own values,
// also beyond the number of strings the reader shares.
TEST(JsonReaderObjects, ManyDistinctKeysAndValuesAllReadBack)
{
    JsonArray objects;
    for (int i = 0; i < 12000; ++i) {
        objects.push_back(JsonObject{
            { QStringLiteral("key%1").arg(i), i },
            { QStringLiteral("shared"), QStringLiteral("v%1").arg(i % 20000) },
            { QStringLiteral("mode"), i % 2 ? "linear" : "ease_in" },
        });
    }
    const JsonValue original(std::move(objects));
    const JsonValue parsed = JsonReader::parse(platform::JsonWriter::write(original));
    ASSERT_TRUE(parsed == original);
    const JsonArray& items = *parsed.array();
    EXPECT_EQ(items[11999].object()->integer(u"key11999"), 11999);
    EXPECT_EQ(items[7].object()->string("mode"), u"linear");
}

TEST(JsonReaderObjects, NestedArraysAndObjectsKeepTheirShape)
{
    const JsonValue parsed = JsonReader::parse(R"([[1, [2, 3]], [], {"k": [4, {"k": []}]}, {}, 5, [[[]]]])");
    const JsonValue expected(JsonArray{
        JsonArray{ 1, JsonArray{ 2, 3 } },
        JsonArray{},
        JsonObject{ { "k", JsonArray{ 4, JsonObject{ { "k", JsonArray{} } } } } },
        JsonObject{},
        5,
        JsonArray{ JsonArray{ JsonArray{} } },
    });
    EXPECT_TRUE(parsed == expected);

    // Random trees written and read back: every level of nesting comes back in place.
    std::mt19937 random(7);
    std::function<JsonValue(int)> tree = [&](int depth) -> JsonValue {
        const int kind = depth > 6 ? 0 : int(random() % 3);
        if (kind == 0)
            return JsonValue(int64_t(random() % 1000));
        const int count = int(random() % 5);
        if (kind == 1) {
            JsonArray array;
            for (int i = 0; i < count; ++i)
                array.push_back(tree(depth + 1));
            return JsonValue(std::move(array));
        }
        JsonObject object;
        for (int i = 0; i < count; ++i)
            object.insert(QStringLiteral("m%1").arg(random() % 4), tree(depth + 1));
        return JsonValue(std::move(object));
    };
    for (int round = 0; round < 200; ++round) {
        const JsonValue original = tree(0);
        ASSERT_TRUE(JsonReader::parse(platform::JsonWriter::write(original)) == original) << round;
    }
}

// Look-ups find a key given as UTF-8, Latin-1 or UTF-16, in small (searched) and large
// (indexed) objects, and never take a key for one of another length.
TEST(JsonReaderObjects, LookUpsAcceptEveryKeyEncoding)
{
    for (const int fillers : { 0, 40 }) {
        SCOPED_TRACE(fillers);
        QByteArray text = R"({"a": 1, "ab": 2, "\u00e9": 3, "caf\u00e9": 4)";
        for (int i = 0; i < fillers; ++i)
            text += ",\"f" + QByteArray::number(i) + "\": 0";
        const JsonValue value = JsonReader::parse(text + "}");
        const JsonObject& object = *value.object();
        EXPECT_EQ(object.integer("a"), 1);
        EXPECT_EQ(object.integer(QLatin1StringView("ab")), 2);
        EXPECT_EQ(object.integer(u"ab"), 2);
        EXPECT_EQ(object.integer("\xC3\xA9"), 3);
        EXPECT_EQ(object.integer(QLatin1StringView("\xE9")), 3);
        EXPECT_EQ(object.integer(u"\u00e9"), 3);
        EXPECT_EQ(object.integer("caf\xC3\xA9"), 4);
        EXPECT_EQ(object.integer(u"caf\u00e9"), 4);
        EXPECT_FALSE(object.contains("abc"));
        EXPECT_FALSE(object.contains(""));
        EXPECT_FALSE(object.contains("caf"));
        EXPECT_FALSE(object.contains("\xC3\xA8"));
    }
}

// Many small documents read one after another (the elements of a large paste): a key met before
// comes back as the same shared text, thousands of distinct keys all read back whole, and a
// common key is shared again after them.
TEST(JsonReaderObjects, KeysOfSmallDocumentsReadOneAfterAnotherShareTheirText)
{
    const auto keyText = [](const QByteArray& document) {
        const JsonValue parsed = JsonReader::parse(document);
        return parsed.object()->begin()->key;
    };
    const QString first = keyText(R"({"position": 1})");
    const QString again = keyText(R"({"position": {"x": 2}})");
    EXPECT_EQ(again, QStringLiteral("position"));
    EXPECT_EQ(again.constData(), first.constData()) << "one text for the key in both documents";

    for (int i = 0; i < 5000; ++i) {
        const QByteArray key = "distinct" + QByteArray::number(i);
        const QByteArray document = "{\"" + key + "\": " + QByteArray::number(i) + ", \"position\": 0}";
        const JsonValue parsed = JsonReader::parse(document);
        ASSERT_EQ(keysOf(*parsed.object()), (QStringList{QString::fromLatin1(key), QStringLiteral("position")})) << i;
        ASSERT_EQ(parsed.object()->integer(QString::fromLatin1(key)), i);
    }
    const QString later = keyText(R"({"position": 3})");
    EXPECT_EQ(keyText(R"({"position": 4})").constData(), later.constData()) << "shared again after many distinct keys";
}
