// The image library in a package: "images.json" and the "images" directory read into a
// library, and the records written for a save.
#include "kit/assets/ImageSetCodingError.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/document/SerializationError.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonRecord.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/graphics/ImageCodecs.h"
#include "tests/kit/assets/BundleTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using platform::FileWrapper;
using ImageType = ImageSet::ImageType;
using WrapperPtr = std::shared_ptr<FileWrapper>;
using ImageSetPtr = std::shared_ptr<ImageSet>;

// The letter A in both identifiers matters: kPhoto.toLower() has to differ from kPhoto for the
// lower-case case further down, and with digits alone it would be the same string.
const QString kLogo = QStringLiteral("1A000000-0000-4000-8000-000000000001");
const QString kPhoto = QStringLiteral("1A000000-0000-4000-8000-000000000002");

// The fill is needed because a new QImage has uninitialised pixels. The size is the caller's to
// choose, but the colour is fixed, as no test compares pixels.
QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(0xff00aa00);
    return platform::ImageCodecs::encodePng(image);
}

// Gives the record object without its member name, which the caller puts in front as "file name":
// . The name is pasted in unescaped, so a caller that wants a quote or line break in it has to
// pass the JSON escape. One arg() call fills the three places in a single pass, so a % sequence
// inside a name is not replaced in turn.
QByteArray record(const QString& identifier, const char* name, const char* rest = R"("scale": 2, "format": "png", "imageType": {"type": 0})")
{
    return QStringLiteral(R"({"identifier": "%1", "name": "%2", %3})").arg(identifier, QString::fromUtf8(name), QString::fromUtf8(rest)).toUtf8();
}

// The braces are added here, so callers pass the members joined by commas, and an empty argument
// gives {}, the list of an empty library.
WrapperPtr json(const QByteArray& members)
{
    return FileWrapper::makeRegularFile("{" + members + "}", QStringLiteral("images.json"));
}

// A package's pair of entries, with the images directory filled by the caller.
struct Package {
    WrapperPtr images = FileWrapper::makeDirectory();
    // Null until the test sets it. It has to be set before load(), because a manager made without
    // a list throws.
    WrapperPtr list;

    void addImage(const QString& fileName, const QByteArray& data) { images->addRegularFile(data, fileName); }
    ImageSetManager load() const { return ImageSetManager(list, images, ZaltroBundle(QString())); }
};

// The manager made from the package, or the error message it failed with.
QString loadError(const WrapperPtr& list, const WrapperPtr& images)
{
    // The prefix records which handler caught the exception, so that a test can tell the error
    // types apart by text. The general handler has to stay last: handlers are tried in order, and
    // placed first it would also take either of the others that derives from std::exception.
    try {
        ImageSetManager manager(list, images, ZaltroBundle(QString()));
        return QString();
    } catch (const SerializationError& error) {
        return QStringLiteral("SerializationError: ") + error.localizedDescription();
    } catch (const ImageSetCodingError& error) {
        return QStringLiteral("ImageSetCodingError: ") + error.message();
    } catch (const std::exception& error) {
        return QStringLiteral("other: ") + QString::fromUtf8(error.what());
    }
}

TEST(ImageLibraryFilesTest, AnEmptyLibraryIsAnEmptyObjectAndReadsBackEmpty)
{
    const ImageSetManager empty{ZaltroBundle(QString())};
    EXPECT_TRUE(empty.metadataByFilename().empty());
    // trimmed() takes away whitespace around the text, so the comparison does not depend on
    // whether the writer ends with a line break.
    EXPECT_EQ(platform::JsonWriter::write(platform::JsonValue(empty.metadataByFilenameJson())).trimmed(), QByteArray("{}"));

    const ImageSetManager loaded(json(""), FileWrapper::makeDirectory(), testsupport::bundledResources());
    EXPECT_TRUE(loaded.allImageSets().empty());
    // The templates come from the bundle and not from the list, so they are offered even though
    // the library itself holds no image.
    EXPECT_EQ(loaded.templateImageSets().size(), 14u);
    EXPECT_EQ(loaded.delegate(), nullptr);
}

TEST(ImageLibraryFilesTest, RecordsAreKeyedByFileNameAndReadBackTheSame)
{
    ImageSetManager library{ZaltroBundle(QString())};
    // The two images differ in type, size and file format, so a mix-up between them on reading
    // back shows. Their pixels are left unset because sizes are compared and colours are not.
    library.add(std::make_shared<ImageSet>(ImageType::regular(), QImage(6, 4, QImage::Format_ARGB32), QStringLiteral("logo@2x.png")));
    library.add(std::make_shared<ImageSet>(ImageType::mask(), QImage(3, 3, QImage::Format_RGB32), QStringLiteral("photo.jpg")));

    const std::map<QString, ImageSet::Metadata> metadata = library.metadataByFilename();
    ASSERT_EQ(metadata.size(), 2u);
    Package package;
    for (const ImageSetPtr& set : library.allImageSets()) {
        const QString fileName = set->identifierFilenameIncludingExtension();
        // Stops the test here if the key is absent, since at() on the next line would throw.
        ASSERT_TRUE(metadata.contains(fileName));
        EXPECT_EQ(metadata.at(fileName).identifier, set->identifier());
        // The extension follows the set's format and not the name it was made from: photo.jpg is
        // stored with .jpeg.
        EXPECT_TRUE(fileName.endsWith(set->format() == ImageSet::Format::png ? QStringLiteral(".png") : QStringLiteral(".jpeg")));
        package.addImage(fileName, set->dataRepresentation());
    }
    // Written as the writer stores it: sorted keys at every level.
    const QByteArray text = platform::JsonWriter::write(platform::JsonValue(library.metadataByFilenameJson()),
                                                        platform::JsonWriteOptions{.sortedKeys = true});
    const QString written = QString::fromUtf8(text);
    // indexOf finds the first occurrence, so both comparisons look at the first record written.
    // Sorted, its keys run format, identifier, imageType, name.
    EXPECT_LT(written.indexOf(QStringLiteral("\"format\"")), written.indexOf(QStringLiteral("\"identifier\"")));
    EXPECT_LT(written.indexOf(QStringLiteral("\"imageType\"")), written.indexOf(QStringLiteral("\"name\"")));
    // Accepts the colon with or without a space before it, and prints the whole text on failure.
    EXPECT_TRUE(written.contains(QStringLiteral("\"scale\" : 2")) || written.contains(QStringLiteral("\"scale\": 2"))) << text.constData();
    package.list = FileWrapper::makeRegularFile(text, QStringLiteral("images.json"));

    const ImageSetManager loaded = package.load();
    ASSERT_EQ(loaded.allImageSets().size(), 2u);
    for (const ImageSetPtr& original : library.allImageSets()) {
        // Looked up by identifier and not by position, so the test does not require the loaded
        // library to keep the order.
        const ImageSetPtr copy = loaded.imageSetByIdentifier(original->identifier());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->name(), original->name());
        EXPECT_EQ(copy->scale(), original->scale());
        EXPECT_EQ(copy->format(), original->format());
        EXPECT_EQ(copy->imageType().kind(), original->imageType().kind());
        EXPECT_EQ(copy->sizeInPixels(), original->sizeInPixels());
        // The lookup from name back to identifier has to work after loading too. It has one right
        // answer because the two names differ.
        EXPECT_EQ(loaded.imageSetIdentifier(original->name()), original->identifier());
    }
}

TEST(ImageLibraryFilesTest, AnAddedTemplateIsStoredWithItsNameAndStaysUsedAfterReloading)
{
    ImageSetManager library(testsupport::bundledResources());
    // Index 4 is the template named star, which the stored image type below confirms. The test
    // depends on this place in the bundle's order.
    const ImageSetPtr star = library.templateImageSets()[4];
    library.add(star);
    const platform::JsonObject stored = library.metadataByFilenameJson();
    const platform::JsonObject* entry = stored.object(star->identifierFilenameIncludingExtension());
    ASSERT_TRUE(entry);
    // Compares parsed values instead of text, so spacing does not matter.
    EXPECT_EQ(platform::JsonValue(*entry->object("imageType")), platform::JsonReader::parse(R"({"type": 2, "value": "star"})"));

    Package package;
    package.addImage(star->identifierFilenameIncludingExtension(), star->dataRepresentation());
    package.list = FileWrapper::makeRegularFile(platform::JsonWriter::write(platform::JsonValue(stored)));
    const ImageSetManager reloaded(package.list, package.images, testsupport::bundledResources());
    // The second manager gives its own star template another identifier, so the identifier cannot
    // link the loaded image to it. The stored name has to, and one used template out of 14 leaves
    // 13.
    EXPECT_NE(reloaded.templateImageSets()[4]->identifier(), star->identifier());
    EXPECT_EQ(reloaded.unusedTemplates().size(), 13u);
    // The count alone would also be right if a wrong template had been taken out, so the names are
    // checked as well.
    for (const ImageSetPtr& offered : reloaded.unusedTemplates()) {
        EXPECT_NE(offered->name(), QStringLiteral("star"));
    }
}

TEST(ImageLibraryFilesTest, ListedFilesThatAreMissingOrNoImagesAreLeftOutAndTheOthersLoad)
{
    const QString missing = QStringLiteral("1A000000-0000-4000-8000-00000000000A");
    const QString folder = QStringLiteral("1A000000-0000-4000-8000-00000000000B");
    const QString text = QStringLiteral("1A000000-0000-4000-8000-00000000000C");
    // Four entries go into the directory: the logo, the text file, the folder and the unlisted
    // photo. The missing one is listed but never added, so the count at the end is 4.
    Package package;
    package.addImage(kLogo + QStringLiteral(".png"), png(4, 2));
    package.addImage(text + QStringLiteral(".png"), "plain text");
    package.images->addFileWrapper([&] {
        // The folder carries the .png name that the list refers to, so the name is found but leads
        // to a directory instead of file data.
        auto directory = FileWrapper::makeDirectory();
        directory->setPreferredFilename(folder + QStringLiteral(".png"));
        return directory;
    }());
    package.addImage(kPhoto + QStringLiteral(".png"), png(1, 1));   // not listed: ignored
    package.list = json(record(kLogo, "logo").prepend(("\"" + kLogo + ".png\": ").toUtf8()) + ", "
                        + record(missing, "gone").prepend(("\"" + missing + ".png\": ").toUtf8()) + ", "
                        + record(folder, "folder").prepend(("\"" + folder + ".png\": ").toUtf8()) + ", "
                        + record(text, "text").prepend(("\"" + text + ".png\": ").toUtf8()));

    // Has to exist before load(), because the messages are printed while the manager is being
    // made.
    platform::console::Capture console;
    const ImageSetManager loaded = package.load();
    ASSERT_EQ(loaded.allImageSets().size(), 1u);
    EXPECT_EQ(loaded.allImageSets()[0]->identifier(), kLogo);
    EXPECT_EQ(loaded.allImageSets()[0]->scale(), ImageSet::Scale::scale2X);   // the record's, whatever the pixels
    EXPECT_TRUE(console.contains(QStringLiteral("error: Cannot find %1.png in images directory of project").arg(missing)));
    // Three records are left out but two warnings are expected: the missing file has the error
    // line checked above, which leaves the folder and the plain text.
    EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: ")).size(), 2) << console.lines().join('\n').toStdString();
    // The package is left as it was read.
    EXPECT_EQ(package.images->fileWrappers().size(), 4u);
}

TEST(ImageLibraryFilesTest, AMemberNameOtherThanTheIdentifierFindsItsFileByTheMemberName)
{
    Package package;
    package.addImage(kPhoto + QStringLiteral(".jpeg"), png(2, 2));
    package.list = json(("\"" + kPhoto + ".jpeg\": ").toUtf8() + record(kLogo, "logo"));
    const ImageSetManager loaded = package.load();
    const ImageSetPtr logo = loaded.imageSetByIdentifier(kLogo);
    ASSERT_TRUE(logo);
    // The format is the record's. The .jpeg ending of the member name serves to find the file and
    // does not decide it.
    EXPECT_EQ(logo->format(), ImageSet::Format::png);
    // The next save adds a file under the identifier's name.
    EXPECT_TRUE(loaded.metadataByFilename().contains(kLogo + QStringLiteral(".png")));
}

TEST(ImageLibraryFilesTest, ListsThatCannotBeReadFailTheLoad)
{
    // A valid list and a valid directory are shared by the cases, so each case fails because of
    // the one entry it replaces.
    const QByteArray good = ("\"" + kLogo + ".png\": ").toUtf8() + record(kLogo, "logo");
    const WrapperPtr images = FileWrapper::makeDirectory();
    images->addRegularFile(png(2, 2), kLogo + QStringLiteral(".png"));
    const QString cannot = QStringLiteral("SerializationError: Couldn't deserialize ImageSetManager");
    const struct {
        const char* label;
        WrapperPtr list;
        WrapperPtr images;
        // The start of the expected message, including the prefix from loadError. For the text
        // that is not JSON, just "other: " is given, which fixes the kind of exception but not its
        // wording.
        QString expected;
    } cases[] = {
        {"no list", nullptr, images, cannot},
        {"list is a directory", FileWrapper::makeDirectory(), images, cannot},
        {"no images directory", json(good), nullptr, cannot},
        {"images is a file", json(good), FileWrapper::makeRegularFile("x"), cannot},
        {"not JSON", FileWrapper::makeRegularFile("{\"a\": "), images, QStringLiteral("other: ")},
        {"not an object", FileWrapper::makeRegularFile("[]"), images, QStringLiteral("ImageSetCodingError: Expected to decode Dictionary")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        platform::console::Capture console;
        const QString error = loadError(c.list, c.images);
        EXPECT_TRUE(!error.isEmpty() && error.startsWith(c.expected)) << error.toStdString();
        // A load that fails as a whole reports through the exception and prints nothing.
        EXPECT_TRUE(console.lines().isEmpty());
    }
}

// One record that cannot be read leaves out its image only: the others load, and the record is
// written back unchanged by the next save.
TEST(ImageLibraryFilesTest, RecordsThatCannotBeReadAreLeftOutAndKept)
{
    const QByteArray good = ("\"" + kLogo + ".png\": ").toUtf8() + record(kLogo, "logo");
    const struct {
        const char* label;
        // The complete member text, name and value, placed after the good record. memberName
        // repeats the bare key, which is needed to look the record up afterwards.
        QByteArray member;
        QString memberName;
    } cases[] = {
        {"image type 3", ("\"" + kPhoto + ".png\": ").toUtf8() + record(kPhoto, "p", R"("scale": 1, "format": "png", "imageType": {"type": 3})"),
         kPhoto + ".png"},
        {"record without format", ("\"" + kPhoto + ".png\": ").toUtf8() + record(kPhoto, "p", R"("scale": 1, "imageType": {"type": 0})"),
         kPhoto + ".png"},
        {"record a number", ("\"" + kPhoto + ".png\": 5").toUtf8(), kPhoto + ".png"},
        {"scale beyond every number type", ("\"" + kPhoto + ".png\": ").toUtf8() + record(kPhoto, "p", R"("scale": 1e400, "format": "png", "imageType": {"type": 0})"),
         kPhoto + ".png"},
        {"member name leaving the folder", "\"../" + kPhoto.toUtf8() + ".png\": " + record(kPhoto, "p"), "../" + kPhoto + ".png"},
        {"member name that is no UUID", "\"photo.png\": " + record(kPhoto, "p"), "photo.png"},
        {"identifier that is no UUID", ("\"" + kPhoto + ".png\": ").toUtf8() + record(QStringLiteral("../../escape"), "p"), kPhoto + ".png"},
        {"lower-case UUID", ("\"" + kPhoto.toLower() + ".png\": ").toUtf8() + record(kPhoto, "p"), kPhoto.toLower() + ".png"},
        {"identifier listed twice", ("\"" + kPhoto + ".png\": ").toUtf8() + record(kLogo, "again"), kPhoto + ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Both files are present, so where the member is named after kPhoto in its usual spelling,
        // a missing file cannot be the reason for leaving the record out.
        Package package;
        package.addImage(kLogo + QStringLiteral(".png"), png(2, 2));
        package.addImage(kPhoto + QStringLiteral(".png"), png(2, 2));
        package.list = json(good + ", " + c.member);
        platform::console::Capture console;
        const ImageSetManager loaded = package.load();
        ASSERT_EQ(loaded.allImageSets().size(), 1u);
        EXPECT_EQ(loaded.allImageSets()[0]->identifier(), kLogo);
        EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: ")).size(), 1) << console.lines().join('\n').toStdString();

        const platform::JsonObject written = loaded.metadataByFilenameJson();
        // The option is needed for the case with 1e400, which is beyond the largest double of
        // about 1.8e308. The object is copied into a value because the parsed temporary ends with
        // this statement.
        const platform::JsonObject read =
            *platform::JsonReader::parse(package.list->regularFileContents(), {.keepNumbersBeyondRange = true}).object();
        EXPECT_EQ(written.value(c.memberName), read.value(c.memberName)) << "the record is kept as it was";
        // Compares the written text as well as the values, since the text is what a save puts into
        // the package.
        EXPECT_EQ(platform::JsonWriter::write(written.value(c.memberName)),
                  platform::JsonWriter::write(read.value(c.memberName)));
        // The image that did load is written beside the kept record, so keeping one does not push
        // out the other.
        EXPECT_TRUE(written.contains(kLogo + ".png"));
    }
}

// Names from the list become export file names and code: they are made valid and unique.
TEST(ImageLibraryFilesTest, NamesFromTheListAreMadeValidAndUnique)
{
    const QString ids[] = {
        QStringLiteral("1A000000-0000-4000-8000-000000000011"), QStringLiteral("1A000000-0000-4000-8000-000000000012"),
        QStringLiteral("1A000000-0000-4000-8000-000000000013"), QStringLiteral("1A000000-0000-4000-8000-000000000014"),
        QStringLiteral("1A000000-0000-4000-8000-000000000015"), QStringLiteral("1A000000-0000-4000-8000-000000000016"),
    };
    // Paired with ids by index. The raw string holds JSON escapes, which the reader turns into a
    // quote and a line break before the name is made valid.
    const char* names[] = { "../../../tmp/x", R"(a\"b\nc)", "..", "", "logo", "logo" };
    Package package;
    QByteArray members;
    for (int i = 0; i < 6; ++i) {
        package.addImage(ids[i] + ".png", png(1, 1));
        // The comma goes before each member but the first, as JSON allows none after the last.
        members += (i ? ", \"" : "\"") + ids[i].toUtf8() + ".png\": " + record(ids[i], names[i]);
    }
    package.list = json(members);
    const ImageSetManager loaded = package.load();
    QStringList read;
    for (const QString& id : ids)
        read << loaded.imageSetByIdentifier(id)->name();
    // Slashes become underscores, so the first name can no longer lead out of a folder. Both ".."
    // and the empty name fall back to Image, and as that is then taken, the second becomes
    // Image_1. In the same way the later logo becomes logo_1, so the order of the list decides who
    // keeps the plain name.
    EXPECT_EQ(read, (QStringList{ ".._.._.._tmp_x", "a_b_c", "Image", "Image_1", "logo", "logo_1" }));
}

TEST(ImageLibraryFilesTest, NamesMadeFromFilesAreValid)
{
    // Slashes, quotes, backticks and control characters are replaced one for one, while spaces and
    // letters outside ASCII stay. An empty name and names of one or two dots become Image.
    const struct {
        const char* given;
        const char* valid;
    } cases[] = {
        { "logo", "logo" }, { "", "Image" }, { ".", "Image" }, { "..", "Image" }, { "a/b", "a_b" }, { "a\\b", "a_b" },
        { "it's", "it_s" }, { "say \"hi\"", "say _hi_" }, { "back`tick", "back_tick" }, { "tab\tline\nend", "tab_line_end" },
        { "nul\x7f", "nul_" }, { "ünï 日本", "ünï 日本" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ImageSet::validName(QString::fromUtf8(c.given)), QString::fromUtf8(c.valid)) << c.given;
        // A new set for each case, belonging to no library. Names are therefore made valid but not
        // unique: a/b and a\b both give a_b, with no number added.
        ImageSet set(QImage(1, 1, QImage::Format_ARGB32), ImageSet::Scale::x1, ImageSet::Format::png);
        set.setName(QString::fromUtf8(c.given));
        EXPECT_EQ(set.name(), QString::fromUtf8(c.valid)) << c.given;
    }
}

} // namespace
