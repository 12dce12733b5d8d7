/*
 * Checks how JSON text becomes values and values become text, through tables of cases and random
 * input from fixed seeds. Text goes through the reader into a JsonValue, is examined with the
 * typed accessors, and in the round-trip tests comes back from the writer to be read again. Qt's
 * own JSON classes serve as a second opinion on the format. The record tests at the end put a
 * small struct through the same path in both directions. The tests build their own values; the one
 * thing they change outside themselves is the process-wide default locale.
 */
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonRecord.h"
#include "platform/foundation/JsonValue.h"
#include "platform/foundation/JsonWriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using platform::JsonArray;
using platform::JsonError;
using platform::JsonObject;
using platform::JsonReader;
using platform::JsonValue;
using platform::JsonWriter;

namespace {

// The QByteArray is built from a C string and so ends at the first NUL byte: cases with an
// embedded NUL cannot go through here. A JsonError from the reader passes on to the caller.
JsonValue parse(const char* text) { return JsonReader::parse(QByteArray(text)); }

// Gives a std::string so that a failed comparison prints readable text. Unless sorting is asked
// for, members come out in insertion order.
std::string write(const JsonValue& value, bool sorted = false)
{
    return JsonWriter::write(value, platform::JsonWriteOptions{.sortedKeys = sorted}).toStdString();
}

// Compares representations, because == would take -0.0 for 0.0 and so hide a lost sign.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace

// The spelling decides the kind: digits alone give an integer if they fit in int64_t, while a
// fraction or an exponent gives a double, even for a whole value such as 1e2.
TEST(JsonReader, NumbersKeepTheirKind)
{
    struct Case {
        const char* text;
        JsonValue expected;
    };
    // 9223372036854775807 is the last integer; one more no longer fits and becomes the double 2^63
    // instead of wrapping or failing. Too small is no fault either: 1e-400 reads as 0.0, while too
    // large is refused in the next test.
    const Case cases[] = {
        {"0", JsonValue(0)},
        {"42", JsonValue(42)},
        {"-17", JsonValue(-17)},
        {"9223372036854775807", JsonValue(std::numeric_limits<int64_t>::max())},
        {"-9223372036854775808", JsonValue(std::numeric_limits<int64_t>::min())},
        {"9223372036854775808", JsonValue(9223372036854775808.0)},
        {"1.0", JsonValue(1.0)},
        {"1e2", JsonValue(100.0)},
        {"1E-2", JsonValue(0.01)},
        {"0.1", JsonValue(0.1)},
        {"-2.5e+3", JsonValue(-2500.0)},
        {"1e-400", JsonValue(0.0)},
        {"true", JsonValue(true)},
        {"false", JsonValue(false)},
        {"null", JsonValue()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const JsonValue value = parse(c.text);
        // Equality already tells the kinds apart; comparing the types first makes a failure say
        // which kind was read.
        EXPECT_EQ(value.type(), c.expected.type());
        EXPECT_TRUE(value == c.expected);
    }
    // Below the smallest subnormal, written without an exponent: zero.
    const JsonValue tiny = JsonReader::parse("0." + QByteArray(400, '0') + "1");
    // The text stands for 1e-401, and the smallest positive double is about 5e-324.
    ASSERT_TRUE(tiny.isDouble());
    EXPECT_EQ(*tiny.number(), 0.0);
    const JsonValue negativeZero = parse("-0");
    // An integer has no negative zero, so -0 must be a double to keep its sign. The sign bit is
    // checked because -0.0 == 0.0 holds.
    ASSERT_TRUE(negativeZero.isDouble());
    EXPECT_TRUE(std::signbit(*negativeZero.number()));
}

// Lines and columns count from 1. A bad number, literal or escape is reported where it begins, a
// control character at its own place, an unterminated string at its opening quote, and missing
// data just past the end: three spaces give column 4.
TEST(JsonReader, FaultsThrowWithTheirPosition)
{
    struct Case {
        const char* text;
        const char* message;
        int line;
        int column;
    };
    // The last case shows that columns count characters and not bytes: in the second line é takes
    // two bytes, yet x is at column 6, not 7. In the UTF-8 cases the bytes are, in order, an
    // overlong form, an encoded surrogate, a code point above U+10FFFF and a sequence cut short.
    const Case cases[] = {
        {"", "unexpected end of data", 1, 1},
        {"   ", "unexpected end of data", 1, 4},
        {"[1,]", "unexpected character", 1, 4},
        {"{\"a\" 1}", "expected ':'", 1, 6},
        {"{\"a\":1,}", "expected a string key", 1, 8},
        {"{\"a\":1 \"b\":2}", "expected ',' or '}'", 1, 8},
        {"[1 2]", "expected ',' or ']'", 1, 4},
        {"01", "unexpected data after", 1, 2},
        {"{} x", "unexpected data after", 1, 4},
        {"1.", "invalid number", 1, 1},
        {"-", "invalid number", 1, 1},
        {".5", "unexpected character", 1, 1},
        {"1e", "invalid number", 1, 1},
        {"NaN", "unexpected character", 1, 1},
        {"-Infinity", "invalid number", 1, 1},
        {"[1e400]", "number out of range", 1, 2},
        {"-1e309", "number out of range", 1, 1},
        {"tru", "invalid literal", 1, 1},
        {"\"abc", "unterminated string", 1, 1},
        {"\"a\nb\"", "control character", 1, 3},
        {"\"\\x\"", "invalid escape", 1, 2},
        {"\"\\u12G4\"", "invalid \\u escape", 1, 2},
        {"\"\\uD800\"", "unpaired surrogate", 1, 2},
        {"\"\\uDC00\\uD800\"", "unpaired surrogate", 1, 2},
        {"\"\xC0\xAF\"", "invalid UTF-8", 1, 2},
        {"\"\xED\xA0\x80\"", "invalid UTF-8", 1, 2},
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8", 1, 2},
        {"\"\xE2\x82\"", "invalid UTF-8", 1, 2},
        {"{\n  \"a\" : tru\n}", "invalid literal", 2, 9},
        {"[\n\"é\", x]", "unexpected character", 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parse(c.text);
            // Reached only when the parse did not throw; without it a wrongly accepted text would
            // pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const JsonError& error) {
            // Only a part of the message is looked for, so the rest of its wording may change
            // without touching the table.
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.column(), c.column);
        }
    }
    // Both texts have matching brackets, so depth is the one thing that can be wrong with them.
    // The limit itself is still allowed, and one level more is refused.
    const QByteArray tooDeep = QByteArray(JsonReader::maximumDepth + 1, '[') + QByteArray(JsonReader::maximumDepth + 1, ']');
    EXPECT_THROW(JsonReader::parse(tooDeep), JsonError);
    const QByteArray deepest = QByteArray(JsonReader::maximumDepth, '[') + QByteArray(JsonReader::maximumDepth, ']');
    EXPECT_NO_THROW(JsonReader::parse(deepest));
}

TEST(JsonReader, NumbersBeyondRangeCanBeKeptAsTheirText)
{
    // Kept on request: neither integer nor double to typed readers, written back as read.
    for (const char* text : {"1e400", "-1e309", "123456789e999", "1.5E+400"}) {
        SCOPED_TRACE(text);
        // The number stands inside an array so that the writer is also seen placing it as an item,
        // on its own indented line.
        const JsonValue kept = JsonReader::parse(QByteArray("[") + text + "]", {.keepNumbersBeyondRange = true});
        const JsonValue& number = kept.array()->front();
        EXPECT_TRUE(number.isRawNumber());
        EXPECT_FALSE(number.isNumber());
        // A typed reader gets no value instead of an infinity or a rounded number, so code that
        // does arithmetic never meets a number it cannot hold.
        EXPECT_FALSE(number.number().has_value());
        // The spelling survives as well as the value: 1.5E+400 keeps its capital E and its plus
        // sign.
        EXPECT_EQ(JsonWriter::write(kept), QByteArray("[\n  ") + text + "\n]");
        EXPECT_EQ(kept, JsonValue(kept));
        EXPECT_THROW(JsonReader::parse(QByteArray(text)), JsonError) << "refused without the option";
    }
    // Numbers a double holds, and tiny ones that read as zero, are unchanged by the option.
    EXPECT_EQ(JsonReader::parse("[1e300, 1e-400]", {.keepNumbersBeyondRange = true}), JsonReader::parse("[1e300, 1e-400]"));
}

TEST(JsonReader, StringsDecodeEscapesAndUtf8)
{
    const JsonValue value = parse("[\"plain\", \"\\\"\\\\\\/\\b\\f\\n\\r\\t\", \"\\u00e9\\u65E5\\ud83c\\udfac\", "
                                  "\"é日🎬\", \"\"]");
    const JsonArray& items = *value.array();
    // Stops the test here if the count is wrong, as the lines below index the array directly.
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].string(), u"plain");
    EXPECT_EQ(items[1].string(), QStringLiteral("\"\\/\b\f\n\r\t"));
    EXPECT_EQ(items[2].string(), QStringLiteral("é日🎬"));
    EXPECT_EQ(items[3].string(), QStringLiteral("é日🎬"));
    EXPECT_EQ(items[4].string(), QString());
    // Keys decode like strings, escaped or not.
    const JsonValue keys = parse("[{\"a\\u0062\": 1, \"ключ\": 2}, {\"ab\": 3}]");
    EXPECT_EQ((*keys.array())[0].object()->integer("ab"), 1);
    EXPECT_EQ((*keys.array())[0].object()->integer(u"ключ"), 2);
    EXPECT_EQ((*keys.array())[1].object()->integer("ab"), 3);
    // A byte-order mark before the text is allowed.
    EXPECT_EQ(JsonReader::parse(QByteArray("\xEF\xBB\xBF{\"a\":1}")).object()->integer("a"), 1);
}

TEST(JsonObject, KeepsInsertionOrderReplacesInPlaceAndLastDuplicateWins)
{
    const JsonValue value = parse(R"({"b": 1, "a": 2, "b": 3, "c": {"x": [true]}})");
    const JsonObject& object = *value.object();
    QStringList keys;
    for (const auto& member : object)
        keys << member.key;
    // b was met first, so it stays in front although its value, 3, comes from the later member.
    EXPECT_EQ(keys, (QStringList{"b", "a", "c"}));
    EXPECT_EQ(object.integer("b"), 3);

    JsonObject large;
    for (int i = 0; i < 1000; ++i)
        large.insert(QString::number(i), JsonValue(i));
    large.insert(QStringLiteral("500"), JsonValue("replaced"));
    // Still 1000: inserting under a key already there replaces the value and adds no member.
    EXPECT_EQ(large.size(), 1000);
    EXPECT_EQ(large.string(u"500"), u"replaced");
    EXPECT_EQ(large.integer("999"), 999);
    EXPECT_TRUE(large.remove("0"));
    EXPECT_FALSE(large.contains("0"));
    // Removing the first member moves the others one place forward; a look-up by key must still
    // find them where they now are.
    EXPECT_EQ(large.integer(QStringLiteral("1")), 1);
    EXPECT_EQ(large.begin()->key, u"1");
    // Indexing with a key not yet there adds a member at the end, which the assignment then fills.
    large[QStringLiteral("new")] = JsonValue(1.5);
    EXPECT_EQ(large.number("new"), 1.5);
    EXPECT_EQ((large.end() - 1)->key, u"new");
}

// Accessors answer with nothing for another type and do not convert between text and numbers: the
// string "1" is no integer. Only the two number kinds overlap, as number() also answers for an
// integer, and integer() for a double that is whole and in range.
TEST(JsonValue, TypedAccessorsAnswerOnlyForTheirJsonTypes)
{
    struct Case {
        JsonValue value;
        std::optional<bool> boolean;
        std::optional<int64_t> integer;
        std::optional<double> number;
        std::optional<QString> string;
    };
    // For integer(), 2.0 gives 2 and 2.5 gives nothing; 1e19 is whole but above the largest
    // int64_t, about 9.22e18. The lower bound, -2^63, is exact as a double and still counts.
    const Case cases[] = {
        {JsonValue(), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {JsonValue(true), true, std::nullopt, std::nullopt, std::nullopt},
        {JsonValue(0), std::nullopt, 0, 0.0, std::nullopt},
        {JsonValue(2.0), std::nullopt, 2, 2.0, std::nullopt},
        {JsonValue(2.5), std::nullopt, std::nullopt, 2.5, std::nullopt},
        {JsonValue(1e19), std::nullopt, std::nullopt, 1e19, std::nullopt},
        {JsonValue(-9223372036854775808.0), std::nullopt, std::numeric_limits<int64_t>::min(), -9223372036854775808.0,
         std::nullopt},
        {JsonValue(std::nan("")), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {JsonValue("1"), std::nullopt, std::nullopt, std::nullopt, QStringLiteral("1")},
        {JsonValue(JsonArray{}), std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        EXPECT_EQ(c.value.boolean(), c.boolean);
        EXPECT_EQ(c.value.integer(), c.integer);
        // Case 7 is the NaN one, which is unequal even to itself and needs its own check. The
        // number is a position in the table, so a case added before it must move it too.
        if (i == 7) {
            EXPECT_TRUE(std::isnan(*c.value.number()));
        } else {
            EXPECT_EQ(c.value.number(), c.number);
        }
        EXPECT_EQ(c.value.string(), c.string);
    }
    const JsonObject object{{"list", JsonArray{1}}, {"child", JsonObject{}}, {"n", 1}};
    EXPECT_TRUE(object.array("list"));
    EXPECT_FALSE(object.array("child"));
    EXPECT_TRUE(object.object("child"));
    EXPECT_FALSE(object.object("missing"));
    EXPECT_FALSE(object.string("n").has_value());
    // A missing member reads as null, so value() alone cannot tell it from a member that holds
    // null.
    EXPECT_TRUE(object.value("missing").isNull());
    // Equality is stricter than the accessors: both values answer 1 to integer(), yet their kinds
    // differ.
    EXPECT_FALSE(JsonValue(1) == JsonValue(1.0));
    // Assigning a value its own item replaces it safely.
    JsonValue nested(JsonArray{JsonArray{"inner"}});
    // The source lives inside the array being replaced, so it must be taken out before the old
    // contents are released. The move here turns [["inner"]] into ["inner"], and the copy below
    // turns that into "inner".
    nested = std::move((*nested.array())[0]);
    EXPECT_TRUE(nested == JsonValue(JsonArray{"inner"}));
    nested = (*nested.array())[0];
    EXPECT_EQ(nested.string(), u"inner");
    // 2^64 - 1 does not fit in int64_t; the constructor throws rather than let it wrap to -1.
    EXPECT_THROW(JsonValue(std::numeric_limits<uint64_t>::max()), JsonError);
}

TEST(JsonWriter, PrettyPrintsInThePlatformForm)
{
    const JsonValue value(JsonObject{
        {"name", "Walk \"cycle\"\n"},
        {"count", 3},
        {"ratio", 0.1},
        {"whole", 2.0},
        {"flags", JsonArray{true, false, JsonValue()}},
        {"empty", JsonArray{}},
        {"nested", JsonObject{{"z", -1}, {"a", "é/日"}}},
        {"none", JsonObject{}},
    });
    // The exact layout is fixed here: two spaces per level, a space on both sides of the colon,
    // and empty containers closed on the same line. Slashes and non-ASCII letters stay unescaped.
    // The double 2.0 loses its fraction and will read back as an integer.
    EXPECT_EQ(write(value), "{\n"
                            "  \"name\" : \"Walk \\\"cycle\\\"\\n\",\n"
                            "  \"count\" : 3,\n"
                            "  \"ratio\" : 0.1,\n"
                            "  \"whole\" : 2,\n"
                            "  \"flags\" : [\n"
                            "    true,\n"
                            "    false,\n"
                            "    null\n"
                            "  ],\n"
                            "  \"empty\" : [],\n"
                            "  \"nested\" : {\n"
                            "    \"z\" : -1,\n"
                            "    \"a\" : \"é/日\"\n"
                            "  },\n"
                            "  \"none\" : {}\n"
                            "}");
    // Sorting reaches nested objects too, putting a before z, while array items keep their order.
    EXPECT_EQ(write(value, true), "{\n"
                                  "  \"count\" : 3,\n"
                                  "  \"empty\" : [],\n"
                                  "  \"flags\" : [\n"
                                  "    true,\n"
                                  "    false,\n"
                                  "    null\n"
                                  "  ],\n"
                                  "  \"name\" : \"Walk \\\"cycle\\\"\\n\",\n"
                                  "  \"nested\" : {\n"
                                  "    \"a\" : \"é/日\",\n"
                                  "    \"z\" : -1\n"
                                  "  },\n"
                                  "  \"none\" : {},\n"
                                  "  \"ratio\" : 0.1,\n"
                                  "  \"whole\" : 2\n"
                                  "}");
    EXPECT_EQ(write(JsonValue(QStringLiteral("\x01\x1f\t"))), "\"\\u0001\\u001f\\t\"");
    // A lone surrogate is not text: it is written as the replacement character.
    EXPECT_EQ(write(JsonValue(QString(QChar(0xD800)))), "\"\xEF\xBF\xBD\"");
}

TEST(JsonWriter, DoublesAreShortestExactAndLocaleFree)
{
    // German writes a decimal comma, so a formatter that asked the default locale would give 0,1
    // and break the JSON.
    QLocale::setDefault(QLocale(QLocale::German));
    // Each text is the shortest that reads back as the same double. The last case shows why this
    // matters for widened floats: 1.1f is not the double 1.1, so its extra digits must be kept.
    const std::pair<double, const char*> cases[] = {
        {0.1, "0.1"},
        {2.0, "2"},
        {100.0, "100"},
        {-0.0, "-0"},
        {1.0 / 3.0, "0.3333333333333333"},
        {123456.789, "123456.789"},
        {1e300, "1e+300"},
        {1e21, "1e+21"},
        {5e-324, "5e-324"},
        {double(1.1f), "1.100000023841858"},
    };
    for (const auto& [number, text] : cases) {
        EXPECT_EQ(JsonWriter::formatDouble(number).toStdString(), text);
    }
    // The default locale belongs to the whole process, so the German one must not stay in force
    // for what runs next.
    QLocale::setDefault(QLocale::c());

    // Random bit patterns: every finite double reads back bit for bit (a whole number may
    // come back as an integer, as it does from the platform's writer).
    std::mt19937_64 random(7);
    for (int i = 0; i < 20000; ++i) {
        // Random bits reach every exponent evenly, subnormals included, which random decimal
        // values would hardly do. Infinities and NaNs turn up as well and are skipped, as the
        // writer refuses them.
        uint64_t bits = random();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        if (!std::isfinite(number))
            continue;
        const JsonValue read = JsonReader::parse(JsonWriter::write(JsonValue(number)));
        ASSERT_TRUE(read.number().has_value()) << number;
        // number() turns a whole number that came back as an integer into a double again, so the
        // bits can be compared in either case.
        ASSERT_TRUE(sameBits(*read.number(), number)) << number;
    }
}

TEST(JsonWriter, NonFiniteNumbersAreNeverWritten)
{
    const double values[] = {std::nan(""), std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()};
    for (double bad : values) {
        // The bad number sits in the third keyframe, whose index from zero is 2; the error must
        // therefore name keyframes/2/value, the way down from the root to it.
        JsonArray keyframes{JsonObject{{"value", 1.0}}, JsonObject{{"value", 2.0}}, JsonObject{{"value", bad}}};
        const JsonValue document(JsonObject{{"name", "a"}, {"keyframes", keyframes}});
        try {
            JsonWriter::write(document);
            ADD_FAILURE() << "written";
        } catch (const JsonError& error) {
            EXPECT_STREQ(error.what(), "cannot write a non-finite number at keyframes/2/value");
        }
    }
    // A bad number at the root has no member or index to name, so only the throw is checked.
    EXPECT_THROW(JsonWriter::write(JsonValue(std::nan(""))), JsonError);
}

TEST(JsonWriter, RoundTripsEveryKindAndAgreesWithQJsonDocument)
{
    // The doubles here have fractions on purpose: a whole one would come back as an integer and
    // fail the strict equality below.
    const JsonValue original(JsonObject{
        {"big", std::numeric_limits<int64_t>::max()},
        {"small", std::numeric_limits<int64_t>::min()},
        {"double", 1e-7},
        {"fraction", 2.5},
        {"text", "tab\t quote\" back\\ nul\x01 é 日本 🎬"},
        {"items", JsonArray{JsonObject{}, JsonArray{}, JsonValue(), false, 0}},
    });
    const QByteArray text = JsonWriter::write(original);
    EXPECT_TRUE(JsonReader::parse(text) == original);
    // Written as 3 and read as an integer, it still answers 3.0 as a number.
    EXPECT_EQ(JsonReader::parse(JsonWriter::write(JsonValue(3.0))).number(), 3.0);

    // Another reader sees the same document.
    QJsonParseError error;
    const QJsonDocument other = QJsonDocument::fromJson(text, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    EXPECT_EQ(other.object().value(u"text").toString(), original.object()->string("text"));
    EXPECT_EQ(other.object().value(u"double").toDouble(), 1e-7);
    // And we read what it writes.
    const JsonValue back = JsonReader::parse(other.toJson(QJsonDocument::Indented));
    EXPECT_EQ(back.object()->string("text"), original.object()->string("text"));
    EXPECT_EQ(back.object()->array("items")->size(), 5u);
}

TEST(JsonReader, DamagedTextFailsCleanly)
{
    // The starting text has every kind of token, escapes and multi-byte characters, so that random
    // edits can break each of them.
    const QByteArray valid = JsonWriter::write(JsonValue(JsonObject{
        {"name", "é日🎬 \"q\""},
        {"keyframes", JsonArray{JsonObject{{"time", 0}, {"value", 0.5}}, JsonObject{{"time", 33}, {"value", -1e-3}}}},
        {"flags", JsonArray{true, false, JsonValue()}},
    }));
    std::mt19937 random(99);
    // Mostly characters with a meaning in JSON, as these damage the structure more often than
    // random letters. The bytes at the end can leave broken UTF-8. The index is taken below sizeof
    // - 1 to leave out the closing NUL.
    const char alphabet[] = "{}[]\",:\\u0123456789eE+-.tfn \n\xC3\xA9\xF0";
    for (int round = 0; round < 5000; ++round) {
        QByteArray damaged = valid;
        const int edits = 1 + int(random() % 3);
        for (int i = 0; i < edits; ++i) {
            // Chosen anew for each edit, as a removal shortens the text. Three edits take away at
            // most 24 bytes, fewer than the text has, so the size here is never zero.
            const int at = int(random() % uint32_t(damaged.size()));
            if (random() % 2)
                damaged[at] = alphabet[random() % (sizeof alphabet - 1)];
            else
                damaged.remove(at, 1 + int(random() % 8));
        }
        // Some damaged texts are still valid JSON, so a parse that succeeds is fine too. What must
        // not happen is a crash or another kind of exception.
        try {
            JsonReader::parse(damaged);
        } catch (const JsonError& error) {
            ASSERT_GE(error.offset(), 0);
            // The offset may equal the size: that is where data that ends too early is reported.
            ASSERT_LE(error.offset(), damaged.size());
        }
    }
}

namespace {

// A minimal record for the encode and decode helpers, which need toJson() and a static fromJson().
struct Metadata {
    int64_t modelVersion = 22;
    QString appVersion;
    double zoom = 1;

    JsonObject toJson() const
    {
        // The members are deliberately not in alphabetical order, so the sorted output below must
        // come from the encoder.
        return JsonObject{{"modelVersion", modelVersion}, {"appVersion", appVersion}, {"zoom", zoom}};
    }
    static Metadata fromJson(const JsonObject& object)
    {
        // Each accessor gives an empty optional both for a missing member and for one of the wrong
        // type, so the single check below covers both. It tests for presence and not for content:
        // an empty appVersion is accepted.
        const auto version = object.integer("modelVersion");
        const auto appVersion = object.string("appVersion");
        const auto zoom = object.number("zoom");
        if (!version || !appVersion || !zoom)
            throw JsonError(QStringLiteral("missing member"));
        // Filled by position, so the order must follow the declaration of the fields.
        return Metadata{*version, *appVersion, *zoom};
    }
};

} // namespace

TEST(JsonRecord, EncodesWithSortedKeysOrThrowsBeforeProducingAnything)
{
    const Metadata record{22, QStringLiteral("1.2"), 1.5};
    const QByteArray text = platform::encodeJsonRecord(record);
    EXPECT_EQ(text.toStdString(), "{\n"
                                  "  \"appVersion\" : \"1.2\",\n"
                                  "  \"modelVersion\" : 22,\n"
                                  "  \"zoom\" : 1.5\n"
                                  "}");
    const Metadata back = platform::decodeJsonRecord<Metadata>(text);
    EXPECT_EQ(back.modelVersion, 22);
    EXPECT_EQ(back.appVersion, u"1.2");
    EXPECT_EQ(back.zoom, 1.5);

    // An integral zoom written as 1 by another writer still reads as a number.
    EXPECT_EQ(platform::decodeJsonRecord<Metadata>(R"({"modelVersion":22,"appVersion":"","zoom":1})").zoom, 1.0);
    // Valid JSON, but a record must be an object at its root.
    EXPECT_THROW(platform::decodeJsonRecord<Metadata>("[]"), JsonError);
    // The version is given as text here, which integer() does not convert, so fromJson() throws.
    EXPECT_THROW(platform::decodeJsonRecord<Metadata>(R"({"modelVersion":"22","appVersion":"","zoom":1})"),
                 JsonError);
    // The infinity passes through toJson() and is refused on encoding, so the caller gets an
    // exception and no partial text.
    EXPECT_THROW(platform::encodeJsonRecord(Metadata{22, QString(), std::numeric_limits<double>::infinity()}),
                 JsonError);
}
