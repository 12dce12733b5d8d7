/*
 * Exercises a keyed archive writer and reader against each other, against Python's plistlib and
 * against fixture files on disk. The two small test classes write their members under string keys
 * and rebuild themselves from the same keys, while a registry maps class names to their decode
 * functions. A round trip goes from an object through the archiver to bytes, then through the
 * unarchiver, an allow-list of class names and the registry back to an object. The registry is
 * rebuilt for each test, so a test may change its mappings freely. Later tests feed in damaged,
 * cyclic or oversized input, partly built byte by byte, and expect KeyedArchiveError.
 */
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using platform::KeyedArchiveError;
using platform::KeyedArchiver;
using platform::KeyedClassRegistry;
using platform::KeyedCodable;
using platform::KeyedUnarchiver;

namespace {

// Serves as the allow-list for the root and for the nested children and links, so a node tree
// decodes with this one name.
const QStringList kNodeClasses{QStringLiteral("ZLTestNode")};

// A small object with one value of every kind the archive stores.
struct TestNode : KeyedCodable {
    QString name;
    // Optional so that a label that was never set stays distinct from an empty one; name has no
    // such distinction and falls back to an empty string.
    std::optional<QString> label;
    double weight = 0;
    float scale = 1;
    int64_t count = 0;
    bool flag = false;
    std::optional<QPointF> position;
    std::optional<QSizeF> size;
    std::optional<QRectF> frame;
    std::optional<std::array<double, 4>> color;
    // Items must not be null, because the archiver throws on a null array item. A null link, by
    // contrast, is a normal value.
    std::vector<std::shared_ptr<TestNode>> children;
    std::shared_ptr<TestNode> link;

    QString className() const override { return QStringLiteral("ZLTestNode"); }

    // The keys here must match those in decode exactly. A mistyped key would not raise an error
    // there, since a missing value quietly becomes a default.
    void encodeWithCoder(KeyedArchiver& archiver) const override
    {
        archiver.encodeString(name, QStringLiteral("name"));
        archiver.encodeString(label, QStringLiteral("label"));
        archiver.encodeDouble(weight, QStringLiteral("weight"));
        archiver.encodeFloat(scale, QStringLiteral("scale"));
        archiver.encodeInt64(count, QStringLiteral("count"));
        archiver.encodeBool(flag, QStringLiteral("flag"));
        // The geometry and color values are skipped when unset, so their keys are absent from the
        // record. An unset label or link is still passed on and ends up as a key that holds the
        // null reference.
        if (position)
            archiver.encodePoint(*position, QStringLiteral("position"));
        if (size)
            archiver.encodeSize(*size, QStringLiteral("size"));
        if (frame)
            archiver.encodeRect(*frame, QStringLiteral("frame"));
        if (color)
            archiver.encodeColorComponents(*color, QStringLiteral("color"));
        // An empty list writes no key at all. This loses nothing, because decodeObjects answers an
        // empty list for an absent key.
        if (!children.empty())
            archiver.encodeObjects(children, QStringLiteral("children"));
        archiver.encodeObject(link, QStringLiteral("link"));
    }

    // Runs once the coder stands on this object's record. Children and link are read through the
    // same coder, which finds their decode function in the registry and so comes back here for
    // nested nodes. The fallbacks repeat the member defaults, so a key that is missing leaves a
    // node as if freshly made.
    static std::shared_ptr<KeyedCodable> decode(KeyedUnarchiver& coder)
    {
        auto node = std::make_shared<TestNode>();
        node->name = coder.decodeString(QStringLiteral("name")).value_or(QString());
        node->label = coder.decodeString(QStringLiteral("label"));
        node->weight = coder.decodeDouble(QStringLiteral("weight")).value_or(0);
        // The coder hands reals back as doubles. Widening a float to double is exact, so narrowing
        // it again gives the same float, for example 1.1f.
        node->scale = float(coder.decodeDouble(QStringLiteral("scale")).value_or(1));
        node->count = coder.decodeInt64(QStringLiteral("count")).value_or(0);
        node->flag = coder.decodeBool(QStringLiteral("flag")).value_or(false);
        node->position = coder.decodePoint(QStringLiteral("position"));
        node->size = coder.decodeSize(QStringLiteral("size"));
        node->frame = coder.decodeRect(QStringLiteral("frame"));
        node->color = coder.decodeColorComponents(QStringLiteral("color"));
        // The static cast does no check at run time. It relies on the allow-list admitting just
        // ZLTestNode and on that name being registered with a function that makes a TestNode.
        for (const auto& child : coder.decodeObjects(QStringLiteral("children"), kNodeClasses))
            node->children.push_back(std::static_pointer_cast<TestNode>(child));
        node->link = coder.decodeObjectOfType<TestNode>(QStringLiteral("link"), kNodeClasses);
        return node;
    }
};

// The legacy version record: one integer, archived under another class name.
struct VersionRecord : KeyedCodable {
    // Differs from the fallback of -1 in decode, so a test that expects 20 cannot pass on a record
    // whose key was not found.
    int64_t modelVersion = 20;
    QString className() const override { return QStringLiteral("MockZLProjectVersion"); }
    void encodeWithCoder(KeyedArchiver& archiver) const override
    {
        archiver.encodeInt64(modelVersion, QStringLiteral("modelVersion"));
    }
    static std::shared_ptr<KeyedCodable> decode(KeyedUnarchiver& coder)
    {
        auto record = std::make_shared<VersionRecord>();
        record->modelVersion = coder.decodeInt64(QStringLiteral("modelVersion")).value_or(-1);
        return record;
    }
};

// Registers the classes under the names their className() returns. Different names inside an
// archive are handled by the separate name mappings, not here.
void registerTestClasses(KeyedClassRegistry& registry)
{
    registry.registerClass(QStringLiteral("ZLTestNode"), &TestNode::decode);
    registry.registerClass(QStringLiteral("MockZLProjectVersion"), &VersionRecord::decode);
}

QByteArray fixture(const QString& name)
{
    QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/keyed/") + name));
    // The EXPECT form is needed because ASSERT macros return without a value and so work only in
    // void functions. When the file does not open, the test is marked as failed and carries on
    // with empty data.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
}

std::shared_ptr<TestNode> readNode(const QByteArray& data, const KeyedClassRegistry& registry)
{
    // A null root comes back as a null pointer, which the cast passes through, so callers must
    // check the result before using it. Reading errors leave as KeyedArchiveError.
    return std::static_pointer_cast<TestNode>(KeyedUnarchiver::unarchivedObject(data, kNodeClasses, registry));
}

// The error message of reading `data`, or "" when it reads.
std::string readError(const QByteArray& data, const KeyedClassRegistry& registry)
{
    // Catches this one error type alone. Any other exception passes through and fails the calling
    // test, which is how an unexpected kind of failure shows up.
    try {
        readNode(data, registry);
    } catch (const KeyedArchiveError& error) {
        return error.what();
    }
    return {};
}

std::shared_ptr<TestNode> makeNode(const QString& name)
{
    auto node = std::make_shared<TestNode>();
    node->name = name;
    return node;
}

// A binary property list of the given encoded objects, with 4-byte references and offsets.
QByteArray binaryPlist(const std::vector<QByteArray>& objects, uint64_t top)
{
    // The parts follow in a fixed order: an 8-byte header, the objects, the offset table and a
    // 32-byte trailer. With one empty array, the object sits at byte 8, the table at 9 to 12 and
    // the trailer at 13 to 44, 45 bytes in total.
    QByteArray data("bplist00");
    std::vector<uint32_t> offsets;
    for (const QByteArray& object : objects) {
        // Taken before the object is appended, so it points at the object's marker byte. The first
        // object is therefore at offset 8, right after the header.
        offsets.push_back(uint32_t(data.size()));
        data += object;
    }
    const uint64_t tableStart = uint64_t(data.size());
    for (uint32_t offset : offsets) {
        char bytes[4];
        qToBigEndian(offset, bytes);
        data.append(bytes, 4);
    }
    // Starts the trailer: six zero bytes, then the width of an offset and the width of a
    // reference. Both are 4 and must agree with the table written above and with the references
    // that arrayObject writes.
    data += QByteArray(6, '\0');
    data += char(4);
    data += char(4);
    // The object count, the index of the top object and the position of the offset table, 8 bytes
    // each and big-endian. The top value is an index into the objects, not a byte offset. No
    // argument is checked, which lets tests build broken files.
    for (uint64_t value : {uint64_t(objects.size()), top, tableStart}) {
        char bytes[8];
        qToBigEndian(value, bytes);
        data.append(bytes, 8);
    }
    return data;
}

// An array marker with the given 4-byte references.
QByteArray arrayObject(const std::vector<uint32_t>& refs)
{
    QByteArray object;
    // The low half of the marker holds counts up to 14, and 15 means that the count follows as an
    // integer object of its own. Two references start with A2, while fifteen start with AF 12 00
    // 00 00 0F.
    if (refs.size() < 15) {
        object += char(0xA0 | refs.size());
    } else {
        object += char(0xAF);
        object += char(0x12);
        char bytes[4];
        qToBigEndian(uint32_t(refs.size()), bytes);
        object.append(bytes, 4);
    }
    for (uint32_t ref : refs) {
        char bytes[4];
        qToBigEndian(ref, bytes);
        object.append(bytes, 4);
    }
    return object;
}

// GoogleTest builds a new instance for each test, so a mapping or decoder that one test sets in
// the registry does not reach the next.
class KeyedArchive : public ::testing::Test {
protected:
    void SetUp() override { registerTestClasses(registry); }
    KeyedClassRegistry registry;
};

} // namespace

TEST_F(KeyedArchive, RoundTripKeepsEveryValueKindAndSharedObjects)
{
    auto shared = makeNode(QStringLiteral("Shared"));
    auto first = makeNode(QStringLiteral("Ünïcødé 日本語 🎬"));
    first->label = QStringLiteral("ラベル");
    first->weight = 0.1;
    first->scale = 1.1f;
    first->count = std::numeric_limits<int64_t>::min();
    first->flag = true;
    first->position = QPointF(0.1, -3);
    first->size = QSizeF(1e20, 2.5);
    first->frame = QRectF(-0.5, 1.0 / 3.0, 100, 0);
    first->color = std::array<double, 4>{0.1, 0.2, 1.0 / 3.0, 1};
    first->link = shared;
    auto second = makeNode(QStringLiteral("Second"));
    // The largest 64-bit integer has no exact double, the nearest being one higher. This value
    // would come back changed if integers went through a floating-point step.
    second->count = std::numeric_limits<int64_t>::max();
    second->weight = -1e300;
    second->link = shared;
    auto root = makeNode(QStringLiteral("Root"));
    root->children = {first, second, shared};

    const QByteArray data = KeyedArchiver::archivedData(root, registry);
    const auto read = readNode(data, registry);

    ASSERT_TRUE(read);
    EXPECT_EQ(read->name, u"Root");
    EXPECT_FALSE(read->label.has_value());
    EXPECT_FALSE(read->link);
    // Has to stop the test on failure, because the lines below index into the children.
    ASSERT_EQ(read->children.size(), 3u);
    const auto& a = read->children[0];
    EXPECT_EQ(a->name, first->name);
    EXPECT_EQ(a->label, first->label);
    EXPECT_EQ(a->weight, 0.1);
    EXPECT_EQ(a->scale, 1.1f);
    EXPECT_EQ(a->count, std::numeric_limits<int64_t>::min());
    EXPECT_TRUE(a->flag);
    // Qt compares points, sizes and rectangles with a small tolerance, so these three checks
    // accept tiny differences. The plain numbers and the color array are compared exactly.
    EXPECT_EQ(a->position, QPointF(0.1, -3));
    EXPECT_EQ(a->size, QSizeF(1e20, 2.5));
    EXPECT_EQ(a->frame, QRectF(-0.5, 1.0 / 3.0, 100, 0));
    EXPECT_EQ(a->color, first->color);
    EXPECT_FALSE(read->color.has_value());
    EXPECT_EQ(read->children[1]->count, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(read->children[1]->weight, -1e300);
    // One object referenced three times comes back as one object.
    EXPECT_EQ(a->link, read->children[1]->link);
    // Comparing shared pointers compares addresses, so two separate nodes with equal contents
    // would fail here.
    EXPECT_EQ(a->link, read->children[2]);

    // An absent root is the "$null" reference.
    EXPECT_FALSE(readNode(KeyedArchiver::archivedData(nullptr, registry), registry));
}

TEST_F(KeyedArchive, FloatsAreStoredAsFourByteRealsAndDoublesKeepFullPrecision)
{
    auto node = makeNode(QStringLiteral("n"));
    node->scale = 1.1f;
    node->weight = 1.1;
    const QByteArray data = KeyedArchiver::archivedData(node, registry);
    // Marker 0x22 introduces a 4-byte real and 0x23 an 8-byte one, both big-endian. The float 1.1
    // should thus appear as 22 3F 8C CC CD; had it been widened to a double, that sequence would
    // be missing.
    char single[5] = {char(0x22)};
    qToBigEndian(1.1f, single + 1);
    char wide[9] = {char(0x23)};
    qToBigEndian(1.1, wide + 1);
    EXPECT_TRUE(data.contains(QByteArray(single, 5)));
    EXPECT_TRUE(data.contains(QByteArray(wide, 9)));
}

TEST_F(KeyedArchive, PythonPlistlibReadsWhatWeWrite)
{
    auto shared = makeNode(QStringLiteral("Shared"));
    auto child = makeNode(QStringLiteral("Kind ✓ € 日本"));
    child->scale = 1.1f;
    child->weight = 0.1;
    child->count = -42;
    child->flag = true;
    child->position = QPointF(10.5, -3);
    child->size = QSizeF(100, 50);
    child->frame = QRectF(1, 2, 3.25, 4);
    child->color = std::array<double, 4>{0.25, 0.5, 0.1, 1};
    child->link = shared;
    auto root = makeNode(QStringLiteral("Root"));
    // Needs more than 32 bits but stays well below 2^53, so it survives the trip through JSON,
    // where the check reads it as a double.
    root->count = int64_t(1) << 40;
    root->children = {child, shared};
    auto version = std::make_shared<VersionRecord>();

    // Uses an archiver directly instead of archivedData, because several top-level keys are needed
    // and one class is to be renamed for this archive alone.
    KeyedArchiver archiver(registry);
    archiver.encodeObject(root, QStringLiteral("root"));
    archiver.setArchivedNameForClass(QStringLiteral("ZLProjectVersion"), QStringLiteral("MockZLProjectVersion"));
    archiver.encodeObject(version, QStringLiteral("version"));
    // An absent string still writes its key, with the null reference as value. The last two checks
    // of this test rely on that.
    archiver.encodeString(std::nullopt, QStringLiteral("nothing"));

    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("archive.plist")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(archiver.encodedData());
    // Closing flushes Qt's write buffer, so the Python process sees the complete file.
    file.close();

    // Resolves every reference into plain JSON so the checks below see what plistlib read.
    const char* script = R"PY(
import json, plistlib, sys
with open(sys.argv[1], 'rb') as f:
    archive = plistlib.load(f)
objects = archive['$objects']
assert archive['$archiver'] == 'NSKeyedArchiver' and archive['$version'] == 100000
assert objects[0] == '$null'
def resolve(value):
    if isinstance(value, plistlib.UID):
        if value.data == 0:
            return None
        value = objects[value.data]
        if isinstance(value, dict):
            record = objects[value['$class'].data]
            if 'NS.objects' in value:
                return {'$classes': record['$classes'], 'items': [resolve(v) for v in value['NS.objects']]}
            out = {k: resolve(v) for k, v in value.items() if k != '$class'}
            out['$classes'] = record['$classes']
            out['$classname'] = record['$classname']
            return out
    return value
print(json.dumps({k: resolve(v) for k, v in archive['$top'].items()}))
)PY";
    // With -c, the file name that follows the script becomes sys.argv[1]. A failed assert in the
    // script gives a nonzero exit code, and its traceback is shown by the check below.
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    const QJsonObject top = QJsonDocument::fromJson(python.readAllStandardOutput()).object();

    const QJsonObject rootJson = top.value(u"root").toObject();
    EXPECT_EQ(rootJson.value(u"name").toString(), u"Root");
    EXPECT_EQ(rootJson.value(u"count").toDouble(), double(int64_t(1) << 40));
    // True for a key that is present with a null value. A missing key gives an undefined value,
    // for which isNull is false, so this also proves that the key was written.
    EXPECT_TRUE(rootJson.value(u"link").isNull());
    EXPECT_EQ(rootJson.value(u"$classes").toArray(), (QJsonArray{"ZLTestNode", "NSObject"}));
    const QJsonObject children = rootJson.value(u"children").toObject();
    EXPECT_EQ(children.value(u"$classes").toArray(), (QJsonArray{"NSArray", "NSObject"}));
    const QJsonObject childJson = children.value(u"items").toArray().at(0).toObject();
    EXPECT_EQ(childJson.value(u"name").toString(), child->name);
    // Python widens the stored 4-byte real to a double, giving about 1.10000002. Comparing with
    // the double 1.1 would fail.
    EXPECT_EQ(childJson.value(u"scale").toDouble(), double(1.1f));
    EXPECT_EQ(childJson.value(u"weight").toDouble(), 0.1);
    EXPECT_EQ(childJson.value(u"count").toDouble(), -42);
    EXPECT_EQ(childJson.value(u"flag").toBool(), true);
    EXPECT_EQ(childJson.value(u"position").toString(), u"{10.5, -3}");
    EXPECT_EQ(childJson.value(u"size").toString(), u"{100, 50}");
    EXPECT_EQ(childJson.value(u"frame").toString(), u"{{1, 2}, {3.25, 4}}");
    EXPECT_TRUE(childJson.value(u"label").isNull());
    // A color is not one value in the archive but one real per component, each under the key with
    // a suffix added.
    EXPECT_EQ(childJson.value(u"color_redComponent").toDouble(), 0.25);
    EXPECT_EQ(childJson.value(u"color_blueComponent").toDouble(), 0.1);
    EXPECT_EQ(childJson.value(u"color_alphaComponent").toDouble(), 1.0);
    EXPECT_EQ(childJson.value(u"link").toObject().value(u"name").toString(), u"Shared");

    const QJsonObject versionJson = top.value(u"version").toObject();
    EXPECT_EQ(versionJson.value(u"$classname").toString(), u"ZLProjectVersion");
    EXPECT_EQ(versionJson.value(u"$classes").toArray(), (QJsonArray{"ZLProjectVersion", "NSObject"}));
    EXPECT_EQ(versionJson.value(u"modelVersion").toInt(), 20);
    // Both checks are needed: contains shows that the key exists, isNull that it holds nothing.
    EXPECT_TRUE(top.contains(u"nothing"));
    EXPECT_TRUE(top.value(u"nothing").isNull());
}

TEST_F(KeyedArchive, ReadsArchivesWrittenByPlistlib)
{
    const auto root = readNode(fixture(QStringLiteral("nested.plist")), registry);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, u"Root");
    EXPECT_TRUE(root->flag);
    ASSERT_EQ(root->children.size(), 2u);

    const auto& first = root->children[0];
    EXPECT_EQ(first->name, u"First");
    EXPECT_FALSE(first->label.has_value());
    EXPECT_EQ(first->weight, 0.1);
    EXPECT_EQ(first->scale, 1.1f);
    EXPECT_EQ(first->count, -42);
    EXPECT_FALSE(first->flag);
    EXPECT_FALSE(first->position.has_value());
    EXPECT_FALSE(first->color.has_value()); // no alpha component

    const auto& second = root->children[1];
    EXPECT_EQ(second->name, QStringLiteral("Ünïcødé 日本語 🎬"));
    EXPECT_EQ(second->label, QStringLiteral("ラベル"));
    EXPECT_EQ(second->weight, -2.5e-300);
    EXPECT_EQ(second->scale, 0.3f);
    EXPECT_EQ(second->count, int64_t(1) << 40);
    EXPECT_TRUE(second->flag);
    EXPECT_EQ(second->position, QPointF(10.5, -3));
    EXPECT_EQ(second->size, QSizeF(100, 50));
    EXPECT_EQ(second->frame, QRectF(1, 2, 3.25, 4));
    EXPECT_EQ(second->color, (std::array<double, 4>{1.0, 0.5, 0.0, 0.25}));

    ASSERT_TRUE(first->link);
    EXPECT_EQ(first->link->name, u"Shared");
    EXPECT_EQ(first->link->count, 7);
    EXPECT_EQ(first->link, second->link);

    KeyedUnarchiver coder(fixture(QStringLiteral("nested.plist")), registry);
    coder.decodeObject(QStringLiteral("root"), kNodeClasses);
    // Asked after the root has been decoded, so it also shows that the coder is back at the
    // top-level keys and not still inside the nested record.
    EXPECT_TRUE(coder.containsValueForKey(QStringLiteral("root")));
    EXPECT_FALSE(coder.containsValueForKey(QStringLiteral("missing")));
}

// Strings archived as mutable string records read as their text.
TEST_F(KeyedArchive, MutableStringRecordsReadAsStrings)
{
    const auto root = readNode(fixture(QStringLiteral("mutable_strings.plist")), registry);
    ASSERT_TRUE(root);
    EXPECT_EQ(root->name, QStringLiteral("Mutable name"));
    EXPECT_EQ(root->label, QStringLiteral("ラベル"));
}

TEST_F(KeyedArchive, DollarKeysAreEscaped)
{
    struct Dollar : KeyedCodable {
        QString className() const override { return QStringLiteral("ZLTestNode"); }
        void encodeWithCoder(KeyedArchiver& archiver) const override
        {
            // The record uses this very key for its own class reference. Unless the archiver
            // escapes it, the string would clash with that reference and the object could not be
            // decoded.
            archiver.encodeString(QStringLiteral("mine"), QStringLiteral("$class"));
        }
    };
    std::optional<QString> read;
    // Registering the name a second time replaces the decoder from SetUp. The callback writes to a
    // local variable by reference, so it must not run after this test has ended.
    registry.registerClass(QStringLiteral("ZLTestNode"), [&read](KeyedUnarchiver& coder) {
        read = coder.decodeString(QStringLiteral("$class"));
        // The first archive answers to $class and the fixture to $dollar, so one decoder serves
        // both reads. It does not decode any children, which keeps nested nodes from running it
        // again and overwriting the result.
        if (!read)
            read = coder.decodeString(QStringLiteral("$dollar"));
        return std::make_shared<TestNode>();
    });
    readNode(KeyedArchiver::archivedData(std::make_shared<Dollar>(), registry), registry);
    EXPECT_EQ(read, u"mine");
    read.reset();
    readNode(fixture(QStringLiteral("nested.plist")), registry);
    EXPECT_EQ(read, u"escaped key"); // the root's "$$dollar"
}

TEST_F(KeyedArchive, ClassNameMappingsPerArchiverAndRegistryWide)
{
    const auto version = std::make_shared<VersionRecord>();
    const auto archivedClassName = [](const QByteArray& data) {
        // The second condition is needed because the longer name contains the shorter one, so a
        // search for ZLProjectVersion alone would also match an archive that was not renamed.
        return data.contains("ZLProjectVersion") && !data.contains("MockZLProjectVersion");
    };

    EXPECT_FALSE(archivedClassName(KeyedArchiver::archivedData(version, registry)));

    registry.setArchivedNameForClass(QStringLiteral("ZLProjectVersion"), QStringLiteral("MockZLProjectVersion"));
    const QByteArray data = KeyedArchiver::archivedData(version, registry);
    EXPECT_TRUE(archivedClassName(data));

    KeyedArchiver archiver(registry);
    // The registry already maps this class to ZLProjectVersion, so finding OtherName in the output
    // shows that the archiver's own mapping takes precedence.
    archiver.setArchivedNameForClass(QStringLiteral("OtherName"), QStringLiteral("MockZLProjectVersion"));
    archiver.encodeObject(version, QStringLiteral("root"));
    EXPECT_TRUE(archiver.encodedData().contains("OtherName"));

    // Lists the name that applies after the reading mapping. The archived name ZLProjectVersion is
    // not in it, yet such a record is accepted below once it is mapped to MockZLProjectVersion.
    const QStringList allowed{QStringLiteral("MockZLProjectVersion")};
    // Without a reading mapping the archived name is an unknown class.
    EXPECT_THROW(KeyedUnarchiver::unarchivedObject(data, allowed, registry), KeyedArchiveError);

    KeyedUnarchiver perUnarchiver(fixture(QStringLiteral("version.plist")), registry);
    // The argument order is the reverse of the writing call: here the program's class name comes
    // first and the archived name second. Both are strings, so swapping them would still compile.
    perUnarchiver.setClassForArchivedName(QStringLiteral("MockZLProjectVersion"), QStringLiteral("ZLProjectVersion"));
    const auto fromFixture = perUnarchiver.decodeObjectOfType<VersionRecord>(QStringLiteral("root"), allowed);
    ASSERT_TRUE(fromFixture);
    EXPECT_EQ(fromFixture->modelVersion, 20);

    // Writing and reading mappings are kept apart. The one set above for writing did not help the
    // read that threw, so the opposite direction has to be set as well.
    registry.setClassForArchivedName(QStringLiteral("MockZLProjectVersion"), QStringLiteral("ZLProjectVersion"));
    const auto roundTrip
        = std::dynamic_pointer_cast<VersionRecord>(KeyedUnarchiver::unarchivedObject(data, allowed, registry));
    ASSERT_TRUE(roundTrip);
    EXPECT_EQ(roundTrip->modelVersion, 20);
}

TEST_F(KeyedArchive, FaultyArchivesFailWithAClearError)
{
    struct Case {
        const char* fixture;
        const char* message;
    };
    // Each message is a fragment to be found within the full error text, so the wording around it
    // may change without breaking the test.
    const Case cases[] = {
        {"cycle_self.plist", "contains itself"},
        {"cycle_indirect.plist", "contains itself"},
        {"deep.plist", "nested deeper than 256"},
        {"uid_out_of_range.plist", "out of range"},
        {"missing_objects.plist", "without a \"$objects\""},
        {"missing_top.plist", "without a \"$top\""},
        {"unknown_class.plist", "class EvilClass of object 2 is not allowed"},
        {"class_not_a_reference.plist", "has no class reference"},
        {"class_record_is_a_string.plist", "malformed class record"},
        {"root_is_a_string.plist", "is not an object record"},
        {"array_holds_null.plist", "is not an object reference"},
        {"children_not_an_array.plist", "not an array"},
        {"malformed_point.plist", "malformed point \"{1, two}\""},
        {"huge_integer.plist", "beyond the 64-bit range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const std::string message = readError(fixture(QString::fromLatin1(c.fixture)), registry);
        // A fixture that reads without error gives an empty message, in which no fragment is
        // found, so an unexpected success fails here too.
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
}

TEST_F(KeyedArchive, OnlyAllowedAndRegisteredClassesDecode)
{
    const QByteArray data = fixture(QStringLiteral("nested.plist"));
    EXPECT_THROW(KeyedUnarchiver::unarchivedObject(data, {QStringLiteral("Other")}, registry), KeyedArchiveError);
    KeyedClassRegistry empty;
    // The class is on the allow-list this time but has no decoder in the empty registry. Both
    // conditions must hold before an object is decoded.
    EXPECT_THROW(KeyedUnarchiver::unarchivedObject(data, kNodeClasses, empty), KeyedArchiveError);
    // The same object asked for again under a narrower allow-list is refused too.
    KeyedUnarchiver coder(data, registry);
    ASSERT_TRUE(coder.decodeObject(QStringLiteral("root"), kNodeClasses));
    EXPECT_THROW(coder.decodeObject(QStringLiteral("root"), {QStringLiteral("Other")}), KeyedArchiveError);
}

TEST_F(KeyedArchive, ValuesOfTheWrongKindAnswerNothingAndReferencesOfTheWrongKindThrow)
{
    KeyedUnarchiver coder(fixture(QStringLiteral("nested.plist")), registry);
    ASSERT_TRUE(coder.decodeObject(QStringLiteral("root"), kNodeClasses));
    // At the top level "root" is a reference: not a number, bool or string.
    EXPECT_FALSE(coder.decodeDouble(QStringLiteral("root")).has_value());
    EXPECT_FALSE(coder.decodeInt64(QStringLiteral("root")).has_value());
    EXPECT_FALSE(coder.decodeString(QStringLiteral("root")).has_value());
    EXPECT_FALSE(coder.decodeObject(QStringLiteral("absent"), kNodeClasses));
    EXPECT_TRUE(coder.decodeObjects(QStringLiteral("absent"), kNodeClasses).empty());
    // The key exists but refers to a single object, not an array, so this throws, whereas the
    // absent key above gives an empty list.
    EXPECT_THROW(coder.decodeObjects(QStringLiteral("root"), kNodeClasses), KeyedArchiveError);

    KeyedArchiver archiver(registry);
    archiver.encodeInt64(5, QStringLiteral("number"));
    archiver.encodeDouble(2.75, QStringLiteral("real"));
    archiver.encodeBool(true, QStringLiteral("yes"));
    KeyedUnarchiver values(archiver.encodedData(), registry);
    EXPECT_THROW(values.decodeObject(QStringLiteral("number"), kNodeClasses), KeyedArchiveError);
    // Unlike the number and string readers, which answer with nothing on a mismatch, the point
    // reader throws when the key holds something other than a point.
    EXPECT_THROW(values.decodePoint(QStringLiteral("number")), KeyedArchiveError);
    EXPECT_EQ(values.decodeDouble(QStringLiteral("number")), 5.0);
    // The fraction is cut off rather than rounded: 2.75 gives 2, not 3.
    EXPECT_EQ(values.decodeInt64(QStringLiteral("real")), 2);
    EXPECT_EQ(values.decodeInt64(QStringLiteral("yes")), 1);
    EXPECT_EQ(values.decodeBool(QStringLiteral("number")), true);
    EXPECT_FALSE(values.decodeString(QStringLiteral("number")).has_value());
}

TEST_F(KeyedArchive, WriterRefusesCyclesNullArrayItemsAndTooDeepTrees)
{
    auto loop = makeNode(QStringLiteral("loop"));
    loop->children = {loop};
    EXPECT_THROW(KeyedArchiver::archivedData(loop, registry), KeyedArchiveError);
    // The node owns itself through its child list, so its reference count would never reach zero.
    // Clearing the list breaks the loop and lets it be freed.
    loop->children.clear();

    auto holder = makeNode(QStringLiteral("holder"));
    holder->children = {nullptr};
    EXPECT_THROW(KeyedArchiver::archivedData(holder, registry), KeyedArchiveError);

    // A chain exactly as deep as allowed reads back; one level more is refused on writing.
    auto chain = [](int levels) {
        // Builds from the innermost node outward, each new node linking to the previous one. With
        // three levels the counts read 2, 1, 0 from the outside in, so the outermost node carries
        // levels minus one.
        std::shared_ptr<TestNode> top;
        for (int i = 0; i < levels; ++i) {
            auto node = std::make_shared<TestNode>();
            node->count = i;
            node->link = top;
            top = node;
        }
        return top;
    };
    const auto deepest = readNode(KeyedArchiver::archivedData(chain(KeyedArchiver::maximumDepth), registry), registry);
    EXPECT_EQ(deepest->count, KeyedArchiver::maximumDepth - 1);
    EXPECT_THROW(KeyedArchiver::archivedData(chain(KeyedArchiver::maximumDepth + 1), registry), KeyedArchiveError);
}

TEST_F(KeyedArchive, GeometryStringsAreLocaleFreeAndShortest)
{
    // German writes a decimal comma, so formatting that followed the locale would give 0,1 and
    // blur into the comma between the two numbers.
    QLocale::setDefault(QLocale(QLocale::German));
    EXPECT_EQ(KeyedArchiver::formatPoint(QPointF(0.1, -3)), u"{0.1, -3}");
    // The third is printed with sixteen digits, the fewest that read back as the same double.
    EXPECT_EQ(KeyedArchiver::formatSize(QSizeF(1e20, 1.0 / 3.0)), u"{1e+20, 0.3333333333333333}");
    EXPECT_EQ(KeyedArchiver::formatRect(QRectF(1, 2, 3.25, 4)), u"{{1, 2}, {3.25, 4}}");
    // The default locale belongs to the whole process, so tests that run later would otherwise
    // inherit the German one.
    QLocale::setDefault(QLocale::c());

    struct Case {
        const char* text;
        std::optional<QPointF> point;
    };
    // An empty optional means that the text must be refused. In {1,5, 2} the decimal comma makes
    // three numbers out of two, so it fails just as {1, 2, 3} does.
    const Case points[] = {
        {"{1, 2}", QPointF(1, 2)},
        {" { -1.5 ,2e3 } ", QPointF(-1.5, 2000)},
        {"{0.1,0.2}", QPointF(0.1, 0.2)},
        {"{1, 2", std::nullopt},
        {"{1; 2}", std::nullopt},
        {"{1, 2, 3}", std::nullopt},
        {"{1,5, 2}", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : points) {
        EXPECT_EQ(KeyedUnarchiver::parsePoint(QString::fromLatin1(c.text)), c.point) << c.text;
    }
    EXPECT_EQ(KeyedUnarchiver::parseRect(QStringLiteral("{{1, 2}, {3, 4}}")), QRectF(1, 2, 3, 4));
    EXPECT_FALSE(KeyedUnarchiver::parseRect(QStringLiteral("{1, 2}")).has_value());
}

TEST_F(KeyedArchive, MalformedPropertyListsFailWithoutCrashing)
{
    std::vector<QByteArray> inputs = {
        QByteArray(),
        QByteArray("hello"),
        QByteArray("bplist00"),
        QByteArray("bplist00") + QByteArray(64, '\xff'),
        QByteArray("<?xml version=\"1.0\"?><plist><dict/></plist>"),
    };
    // A chain of 100,000 nested arrays: the parser would recurse once per level.
    std::vector<QByteArray> chain;
    // Object i refers to object i + 1 and the last one is empty. Indexes run up to 99,999, which
    // does not fit in two bytes, hence the 4-byte references.
    for (uint32_t i = 0; i < 100000; ++i)
        chain.push_back(i + 1 < 100000 ? arrayObject({i + 1}) : arrayObject({}));
    inputs.push_back(binaryPlist(chain, 0));
    // An array that holds itself.
    inputs.push_back(binaryPlist({arrayObject({0})}, 0));
    // Forty levels of arrays holding the next one twice: 2^40 nodes once expanded.
    std::vector<QByteArray> doubling;
    // Object i occurs 2^i times once expanded, although the forty objects take up just 352 bytes.
    // A limit on file size or depth alone would not catch this.
    for (uint32_t i = 0; i < 40; ++i)
        doubling.push_back(i + 1 < 40 ? arrayObject({i + 1, i + 1}) : arrayObject({}));
    inputs.push_back(binaryPlist(doubling, 0));
    // A reference and an offset out of range, and a length that runs past the end.
    inputs.push_back(binaryPlist({arrayObject({7})}, 0));
    QByteArray badOffset = binaryPlist({arrayObject({})}, 0);
    // Skips back over the 32-byte trailer to the last byte of the offset table. The file is 45
    // bytes long, so this is byte 12, and the array's offset changes from 8 to 127, past the end.
    badOffset[badOffset.size() - 32 - 1] = char(0x7f);
    inputs.push_back(badOffset);
    // The bytes announce a text string whose length follows as a one-byte integer, 255, while the
    // whole file has 47 bytes.
    inputs.push_back(binaryPlist({QByteArray("\x5f\x10\xff", 3)}, 0));

    for (const QByteArray& input : inputs) {
        // The constructor itself must throw, so malformed input is refused before any key is asked
        // for.
        EXPECT_THROW(KeyedUnarchiver unarchiver(input, registry), KeyedArchiveError);
    }

    // Random damage to a valid archive either still reads or fails cleanly.
    const QByteArray valid = fixture(QStringLiteral("nested.plist"));
    // An empty fixture would make the remainder operations below divide by zero.
    ASSERT_FALSE(valid.isEmpty());
    // The fixed seed makes the damage the same on every run, so a failing round can be reproduced.
    std::mt19937 random(20240601);
    for (int round = 0; round < 3000; ++round) {
        QByteArray damaged = valid;
        const int flips = 1 + int(random() % 4);
        for (int i = 0; i < flips; ++i)
            damaged[int(random() % uint32_t(damaged.size()))] = char(random() % 256);
        // Every fifth round also cuts the file short. The new length lies between zero and one
        // less than the old, so at least one byte is lost.
        if (round % 5 == 0)
            damaged.truncate(int(random() % uint32_t(damaged.size())));
        try {
            // The result is ignored because some damage leaves the archive readable. What counts
            // is that nothing other than KeyedArchiveError escapes.
            readNode(damaged, registry);
        } catch (const KeyedArchiveError&) {
        }
    }
}
