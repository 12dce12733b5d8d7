/*
 * Tests the clamp, two geometry helpers and the functions that read, add and remove JSON children
 * of an in-memory FileWrapper directory. Most of the JSON tests that write follow one pattern:
 * build a package, start a console Capture, call the helper, then compare both the children and
 * the printed lines. The printed text is thus part of the expected behaviour, and a changed
 * message breaks a test. The Capture has to exist before the call whose lines it collects.
 */
#include "media/utilities/Clamp.h"
#include "media/utilities/QFFileWrapperJSON.h"
#include "media/utilities/QFGeometry.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"

#include "platform/foundation/JsonReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using platform::FileWrapper;
using platform::JsonArray;
using platform::JsonObject;

// Builds a directory wrapper in memory, with one regular file for each pair, so the tests need no
// disk. The names are read as Latin-1.
std::shared_ptr<FileWrapper> packageWith(std::initializer_list<std::pair<const char*, QByteArray>> files)
{
    auto package = FileWrapper::makeDirectory();
    for (const auto& [name, contents] : files)
        package->addRegularFile(contents, QString::fromLatin1(name));
    return package;
}

// A typed record for the JSON file helpers.
struct Record {
    // A NaN or infinity here lets toJson succeed and makes the later printing of the JSON fail,
    // which is a different failure from the one that the flag below causes.
    double value = 1.5;
    bool failing = false;
    JsonObject toJson() const
    {
        // The text of this exception is expected on the console after "error: ".
        if (failing)
            throw std::runtime_error("The record could not be encoded.");
        return JsonObject{{"zeta", value}, {"alpha", "a"}};
    }
};

TEST(QFClampTest, LimitsToTheRangeOfBoundsInEitherOrder)
{
    struct Case {
        double value, a, b, expected;
    };
    // The bounds are sorted before use: 7 with bounds 1 and 0 gives 1, just as with 0 and 1. Equal
    // bounds leave a single possible answer, 3 in the fifth case.
    for (const Case& c : {Case{0.5, 0, 1, 0.5}, Case{-2, 0, 1, 0}, Case{7, 0, 1, 1}, Case{7, 1, 0, 1}, Case{-2, 1, 0, 0},
                          Case{3, 3, 3, 3}, Case{-1, -5, -2, -2}})
        EXPECT_EQ(clamp(c.value, c.a, c.b), c.expected) << c.value << " " << c.a << " " << c.b;
    EXPECT_EQ(clamp(5, 10, 0), 5);
    // NaN passes through instead of being turned into one of the bounds.
    EXPECT_TRUE(std::isnan(clamp(std::numeric_limits<double>::quiet_NaN(), 0.0, 1.0)));
}

TEST(QFGeometryTest, MiddleAndScale)
{
    // A local type that has nothing but bounds(), which shows that the helper needs no common base
    // class. The middle is that of the size, (30 / 2, 50 / 2) = (15, 25), and the origin (10, 20)
    // is not added.
    struct Bounded {
        QRectF bounds() const { return QRectF(10, 20, 30, 50); }
    };
    EXPECT_EQ(qf_middle(Bounded{}), QPointF(15, 25));
    EXPECT_EQ(qf_scale(QSizeF(400, 300), 0.5), QSizeF(200, 150));
}

TEST(QFFileWrapperJSONTest, ReadsOnlyARegularFileHoldingAnObject)
{
    // The last three files cover the ways in which a regular file yields no object: valid JSON of
    // another kind, text that breaks off, and no text at all.
    auto package = packageWith({{"object.json", R"({"a": [1, 2], "b": "x"})"},
                                {"array.json", "[1, 2]"},
                                {"broken.json", "{\"a\": "},
                                {"empty.json", ""}});
    const std::optional<JsonObject> object = qf_toJSON(*package->child("object.json"));
    ASSERT_TRUE(object);
    EXPECT_EQ(object->string("b"), QStringLiteral("x"));
    EXPECT_EQ(qf_toJSON(*package->child("array.json")), std::nullopt);
    EXPECT_EQ(qf_toJSON(*package->child("broken.json")), std::nullopt);
    EXPECT_EQ(qf_toJSON(*package->child("empty.json")), std::nullopt);
    EXPECT_EQ(qf_toJSON(*package), std::nullopt) << "a directory has no contents";
}

TEST(QFFileWrapperJSONTest, AddingADictionaryPrintsItsNameAndKeepsAnExistingChild)
{
    auto package = packageWith({{"a.json", "old"}});
    platform::console::Capture capture;
    EXPECT_TRUE(qf_addSubfileWrapperForJSON(*package, JsonObject{{"k", 1}}, QStringLiteral("a.json")));
    EXPECT_TRUE(qf_addSubfileWrapperForJSON(*package, JsonObject{{"k", 2}}, QStringLiteral("b.json")));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("writing a.json"), QStringLiteral("writing b.json")}));
    // The first call added a second wrapper with the preferred name "a.json" beside the old one,
    // so there are three children. Looking the name up still finds the old contents.
    EXPECT_EQ(package->fileWrappers().size(), 3u);
    EXPECT_EQ(package->child("a.json")->regularFileContents(), QByteArray("old"));
    EXPECT_EQ(qf_toJSON(*package->child("b.json"))->integer("k"), 2);
}

TEST(QFFileWrapperJSONTest, ADictionaryThatIsNotJSONAddsNothingAndSaysNothing)
{
    auto package = FileWrapper::makeDirectory();
    platform::console::Capture capture;
    // JSON has no form for NaN or infinity. The second call hides the infinity inside an array, so
    // a check of the top-level values alone would miss it. This helper answers false without a
    // console line, unlike the one for typed records.
    EXPECT_FALSE(qf_addSubfileWrapperForJSON(*package, JsonObject{{"k", std::numeric_limits<double>::quiet_NaN()}},
                                             QStringLiteral("a.json")));
    EXPECT_FALSE(qf_addSubfileWrapperForJSON(*package, JsonObject{{"k", JsonArray{std::numeric_limits<double>::infinity()}}},
                                             QStringLiteral("b.json")));
    EXPECT_TRUE(package->fileWrappers().empty());
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST(QFFileWrapperJSONTest, TypedRecordsArePrettyWithSortedKeysAndReplaceWhenAsked)
{
    auto package = packageWith({{"user.json", "old"}});
    platform::console::Capture capture;
    EXPECT_TRUE(qf_addSubfileWrapperJSON(*package, Record{}, QStringLiteral("user.json"), true));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("Removing user.json")});
    ASSERT_EQ(package->fileWrappers().size(), 1u);
    const QByteArray text = package->child("user.json")->regularFileContents();
    // toJson lists "zeta" first, so finding "alpha" earlier in the text shows that the keys were
    // sorted on writing.
    EXPECT_LT(text.indexOf("\"alpha\""), text.indexOf("\"zeta\""));
    EXPECT_TRUE(text.contains('\n'));
    EXPECT_EQ(platform::JsonReader::parse(text).object()->number("zeta"), 1.5);

    // Without replacing, the old child stays and the new one is added beside it.
    qf_addSubfileWrapperJSON(*package, Record{}, QStringLiteral("user.json"));
    EXPECT_EQ(package->fileWrappers().size(), 2u);
}

TEST(QFFileWrapperJSONTest, AFailingRecordReportsAndAddsNothing)
{
    struct Case {
        const char* label;
        Record record;
        QString line;
    };
    // The first record fails in toJson and its exact line is known. The other two fail later, when
    // the number has to be written; their empty line means that just the "error: " prefix is
    // compared.
    const std::vector<Case> cases = {
        {"encoder error", Record{1.5, true}, QStringLiteral("error: The record could not be encoded.")},
        {"not a number", Record{std::numeric_limits<double>::quiet_NaN(), false}, QString()},
        {"infinite", Record{-std::numeric_limits<double>::infinity(), false}, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto package = FileWrapper::makeDirectory();
        // Created anew for each case, so the count of one line below is not raised by an earlier
        // case.
        platform::console::Capture capture;
        EXPECT_FALSE(qf_addSubfileWrapperJSON(*package, c.record, QStringLiteral("meta.json")));
        EXPECT_TRUE(package->fileWrappers().empty());
        ASSERT_EQ(capture.lines().size(), 1);
        EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("error: ")));
        if (!c.line.isEmpty()) {
            EXPECT_EQ(capture.lines().first(), c.line);
        }
    }
}

TEST(QFFileWrapperJSONTest, ChildHelpers)
{
    auto package = packageWith({{"file", "x"}});
    EXPECT_TRUE(qf_isMissing(*FileWrapper::makeDirectory(), QStringLiteral("file")));
    EXPECT_TRUE(qf_isMissing(*package, QStringLiteral("other")));
    EXPECT_FALSE(qf_isMissing(*package, QStringLiteral("file")));

    // The helper looks at the name alone, so a regular file is handed back where a directory was
    // asked for. A caller must check the kind before adding children to the result.
    const auto existing = qf_ensureSubDirectoryExists(*package, QStringLiteral("file"));
    EXPECT_TRUE(existing->isRegularFile()) << "an existing child is answered whatever its kind";
    const auto made = qf_ensureSubDirectoryExists(*package, QStringLiteral("animations"));
    EXPECT_TRUE(made->isDirectory());
    // These compare pointers: the new directory is the very object stored in the package, and a
    // second call finds it instead of making another.
    EXPECT_EQ(package->child("animations"), made);
    EXPECT_EQ(qf_ensureSubDirectoryExists(*package, QStringLiteral("animations")), made);

    platform::console::Capture capture;
    // Removing a name that is not there is allowed and prints nothing, which is why one line is
    // expected after two calls.
    qf_removeSubfileWrapperIfNeeded(*package, QStringLiteral("nothing"));
    qf_removeSubfileWrapperIfNeeded(*package, QStringLiteral("file"));
    EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("Removing file")});
    EXPECT_EQ(package->child("file"), nullptr);
}

} // namespace
