/*
 * Checks the small value records of a document package: the model version, the project metadata, a
 * version archive, the document error and the helpers that read and write optional values in a
 * keyed archive. The tests share no state, so they run in whatever order. Those on stored data
 * write through the production encoder, then look at the keys or text produced before reading
 * back, so a matching mistake in writer and reader does not pass unnoticed.
 */
#include "kit/document/KeyedCoderExtensions.h"
#include "kit/document/MockZLProjectVersion.h"
#include "kit/document/ProjectMetadata.h"
#include "kit/document/ZaltroDocumentError.h"
#include "media/utilities/QFFileWrapperJSON.h"

#include "platform/foundation/JsonReader.h"
#include "platform/foundation/KeyedCodable.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace {

// Raw values 14 to 22 bound the accepted range: 13 and 23 lie just outside and give nullopt, as
// does -14, so the sign is not dropped. A new model version moves the upper bound here and the 22s
// expected in the metadata tests.
TEST(ModelVersionTest, RawValuesAndOrder)
{
    EXPECT_EQ(modelVersionFromRawValue(13), std::nullopt);
    EXPECT_EQ(modelVersionFromRawValue(23), std::nullopt);
    EXPECT_EQ(modelVersionFromRawValue(-14), std::nullopt);
    EXPECT_EQ(modelVersionFromRawValue(14), ModelVersion::v14);
    EXPECT_EQ(modelVersionFromRawValue(22), ModelVersion::v22);
    EXPECT_LT(ModelVersion::v17, ModelVersion::v19);
    EXPECT_EQ(ProjectMetadata::currentModelVersion(), ModelVersion::v22);
    EXPECT_EQ(caseName(ModelVersion::v19), QStringLiteral("v19"));
}

TEST(ProjectMetadataTest, TakesTheStringsOfTheInformationDictionary)
{
    const QVariantMap info{
        {"GitCommit", "abc123"},
        {"CFBundleIdentifier", "org.example.zaltro"},
        {"CFBundleShortVersionString", "1.2"},
        {"CFBundleVersion", "345"},
    };
    const ProjectMetadata metadata = ProjectMetadata::current(info);
    EXPECT_EQ(metadata.modelVersion(), ModelVersion::v22);
    const QByteArray text = platform::encodeJsonRecord(metadata);
    // Sorted, the six keys start with "appIdentifier", since "appI" comes before "appV". The
    // prefix also fixes the two-space indent and the space before the colon.
    EXPECT_TRUE(text.startsWith("{\n  \"appIdentifier\" : ")) << "sorted keys, pretty-printed";
    const platform::JsonValue read = platform::JsonReader::parse(text);
    const platform::JsonObject& object = *read.object();
    EXPECT_EQ(object.size(), 6);
    EXPECT_TRUE(object.value("modelVersion").isInteger());
    EXPECT_EQ(object.integer("modelVersion"), 22);
    EXPECT_EQ(object.string("commitHash"), QStringLiteral("abc123"));
    EXPECT_EQ(object.string("appIdentifier"), QStringLiteral("org.example.zaltro"));
    EXPECT_EQ(object.string("appVersion"), QStringLiteral("1.2"));
    EXPECT_EQ(object.string("build"), QStringLiteral("345"));
    // The dictionary above has no entry for this one. A member left out of the JSON would read as
    // nullopt and fail the comparison, so the key has to be written.
    EXPECT_EQ(object.string("variant"), QString()) << "a missing key is written as the empty string";
}

TEST(ProjectMetadataTest, NonStringsAndAMissingDictionaryGiveEmptyStrings)
{
    // A QVariant holding 42 could be converted to "42"; the empty result shows that only real
    // strings are taken.
    const ProjectMetadata numbers = ProjectMetadata::current(QVariantMap{{"GitCommit", 42}});
    EXPECT_EQ(numbers.commitHash(), QString());
    const ProjectMetadata none = ProjectMetadata::current(std::nullopt);
    EXPECT_EQ(none.appIdentifier(), QString());
    EXPECT_EQ(none.modelVersion(), ModelVersion::v22);
}

TEST(MockZLProjectVersionTest, CodesOneIntegerDefaultingToTwenty)
{
    MockZLProjectVersion fresh;
    EXPECT_EQ(fresh.modelVersion(), 20);
    platform::MemoryKeyedArchive archive;
    fresh.encodeWithCoder(archive);
    // Comparing the whole key list, not just looking up one key, makes an additional encoded field
    // fail here.
    EXPECT_EQ(archive.keys(), QStringList{QStringLiteral("modelVersion")});
    EXPECT_EQ(MockZLProjectVersion(archive).modelVersion(), 20);

    // The default of 20 belongs to a freshly constructed version and is no fallback when decoding.
    const platform::MemoryKeyedArchive empty;
    EXPECT_EQ(MockZLProjectVersion(empty).modelVersion(), 0) << "a missing key reads as 0, as the coder answers";
}

TEST(MockZLProjectVersionTest, EncodedVersionIsReadByPlistlibAndReadsBack)
{
    const QByteArray data = MockZLProjectVersion::encodedVersion();
    EXPECT_EQ(MockZLProjectVersion::decodedVersion(data)->modelVersion(), 20);

    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(data);
    // Closing flushes the buffered bytes before the other process reads them. The file object has
    // to outlive that process, as its destructor deletes the file.
    file.close();
    // Follows the archive's references by hand: $top's root is an index into $objects, and the
    // root's $class is another index there, leading to the class name.
    const char* script = R"PY(
import plistlib, sys
archive = plistlib.load(open(sys.argv[1], 'rb'))
objects = archive['$objects']
root = objects[archive['$top']['root'].data]
print(objects[root['$class'].data]['$classname'], root['modelVersion'])
)PY";
    QProcess python;
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromUtf8(script), file.fileName()});
    // False on a timeout of 30 seconds or when python3 cannot start; the exit code means something
    // only after a finished run.
    ASSERT_TRUE(python.waitForFinished(30000));
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    // The archived class name is ZLProjectVersion, not the C++ name.
    EXPECT_EQ(python.readAllStandardOutput().trimmed(), QByteArray("ZLProjectVersion 20"));

    QFile legacy(testsupport::sourcePath(QStringLiteral("tests/fixtures/canvas/version_18.plist")));
    ASSERT_TRUE(legacy.open(QIODevice::ReadOnly));
    // 18 differs from the default 20, so the number must come from the file.
    EXPECT_EQ(MockZLProjectVersion::decodedVersion(legacy.readAll())->modelVersion(), 18);
    EXPECT_THROW(MockZLProjectVersion::decodedVersion(QByteArray("not an archive")), platform::KeyedArchiveError);
}

TEST(ZaltroDocumentErrorTest, CarriesCaseMessageAndCode)
{
    const ZaltroDocumentError error = ZaltroDocumentError::NewerThanAppVersion(QStringLiteral("too new"));
    EXPECT_EQ(error.errorCase(), ZaltroDocumentError::Case::NewerThanAppVersion);
    EXPECT_EQ(error.code(), 2);
    EXPECT_EQ(error.message(), QStringLiteral("too new"));
    EXPECT_STREQ(error.what(), "too new");
    EXPECT_EQ(ZaltroDocumentError::domain(), QStringLiteral("ZaltroKit.ZaltroDocumentError"));
}

TEST(KeyedCoderExtensionsTest, OptionalStrings)
{
    platform::MemoryKeyedArchive archive;
    encodeWithString(archive, QStringLiteral("text"), QStringLiteral("present"));
    // Encoding nullopt still writes the key: the archive contains it, yet it reads as nullopt,
    // just like a key never written.
    encodeWithString(archive, std::nullopt, QStringLiteral("absent"));
    archive.encodeDouble(1.5, QStringLiteral("number"));

    EXPECT_EQ(stringForKey(archive, QStringLiteral("present")), QStringLiteral("text"));
    EXPECT_TRUE(archive.containsValueForKey(QStringLiteral("absent")));
    EXPECT_EQ(stringForKey(archive, QStringLiteral("absent")), std::nullopt);
    // A stored double is not turned into "1.5"; a value of another type counts as no string, and
    // the overload with a default then returns "d".
    EXPECT_EQ(stringForKey(archive, QStringLiteral("number")), std::nullopt);
    EXPECT_EQ(stringForKey(archive, QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(stringForKey(archive, QStringLiteral("present"), QStringLiteral("d")), QStringLiteral("text"));
    EXPECT_EQ(stringForKey(archive, QStringLiteral("absent"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(stringForKey(archive, QStringLiteral("number"), QStringLiteral("d")), QStringLiteral("d"));
}

TEST(KeyedCoderExtensionsTest, DoublesAndColours)
{
    platform::MemoryKeyedArchive archive;
    encodeWithCgFloat(archive, 2.75, QStringLiteral("size"));
    archive.encodeString(QStringLiteral("x"), QStringLiteral("text"));
    EXPECT_EQ(cgFloatForKey(archive, QStringLiteral("size"), 9), 2.75);
    EXPECT_EQ(cgFloatForKey(archive, QStringLiteral("missing"), 9), 9);
    EXPECT_EQ(cgFloatForKey(archive, QStringLiteral("text"), 9), 9);

    const platform::Color red{1, 0, 0, 0.5};
    // One colour becomes four doubles, each under the key plus a component suffix. The values are
    // exact in binary, so plain equality holds.
    encodeWithCgColor(archive, red, QStringLiteral("color"));
    EXPECT_EQ(archive.decodeDouble(QStringLiteral("color_redComponent")), 1.0);
    EXPECT_EQ(archive.decodeDouble(QStringLiteral("color_greenComponent")), 0.0);
    EXPECT_EQ(archive.decodeDouble(QStringLiteral("color_blueComponent")), 0.0);
    EXPECT_EQ(archive.decodeDouble(QStringLiteral("color_alphaComponent")), 0.5);
    EXPECT_EQ(cgColorForKey(archive, QStringLiteral("color"), platform::Color::white()), red);

    // Three of the four components are not a colour.
    platform::MemoryKeyedArchive partial;
    // The stored components are all 1 and the fallback is black, so a colour pieced together from
    // them would differ from the expected result.
    partial.encodeDouble(1, QStringLiteral("c_redComponent"));
    partial.encodeDouble(1, QStringLiteral("c_greenComponent"));
    partial.encodeDouble(1, QStringLiteral("c_blueComponent"));
    EXPECT_EQ(cgColorForKey(partial, QStringLiteral("c"), platform::Color::black()), platform::Color::black());
}

} // namespace
