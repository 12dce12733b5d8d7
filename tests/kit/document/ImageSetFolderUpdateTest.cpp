/*
 * Runs the update that turns one folder per image set into flat image files listed in images.json,
 * and that moves the canvas video into a videos folder. Most packages are built from a map of
 * paths to bytes, the others from a fixture. The update changes the package in place, so the tests
 * look at the same package afterwards and must read beforehand whatever they want to compare.
 * Broken image sets surface as a ZLProjectModelUpdateError, whose message the tests match.
 */
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/MigrationTestSupport.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace migrationtest;

namespace {

const QString kPng = QStringLiteral("C0000000-0000-4000-8000-000000000001");
const QString kJpeg = QStringLiteral("C0000000-0000-4000-8000-000000000002");

// Turns the outcome into a string that a table can hold. A run that succeeds gives "no error",
// which equals none of the expected codes, so a broken set that slips through fails the
// comparison.
QString errorCodeOf(platform::FileWrapper& package)
{
    try {
        ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(package);
    } catch (const ZLProjectModelUpdateError& error) {
        return error.message();
    }
    return QStringLiteral("no error");
}

// Builds a package whose only image set is the folder named kPng. The names in files are relative
// to that folder, and one called Contents.json would replace the contents argument, as both end up
// under the same map key.
std::shared_ptr<platform::FileWrapper> oneImageSet(const QByteArray& contents, const std::map<QString, QByteArray>& files = {})
{
    std::map<QString, QByteArray> entries{{"images/" + kPng + "/Contents.json", contents}};
    for (const auto& [name, bytes] : files)
        entries["images/" + kPng + "/" + name] = bytes;
    return packageWith(entries);
}

TEST(ImageSetFolderUpdateTest, ImageSetFoldersBecomeFlatFilesAndTheVideoMoves)
{
    const auto package = fixturePackage(QStringLiteral("imagesets.zaltro"));
    // An entry the update has no business with (a checkout keeps no empty folders, so it is added here).
    package->addRegularFile("notes", QStringLiteral("notes.txt"));
    // Has to be read before the update, because the image set folder is gone afterwards and the
    // path with it.
    const QByteArray rocket2x = bytesAt(package, "images/" + kPng + "/rocket@2x.png");
    ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*package);

    // A listing entry is the file name followed by its size in bytes, so this also proves that the
    // folders themselves have disappeared.
    EXPECT_EQ(listing(*entryAt(package, QStringLiteral("images"))),
              (QStringList{kPng + ".png " + QString::number(rocket2x.size()), kJpeg + ".jpeg 18"}));
    EXPECT_EQ(bytesAt(package, "images/" + kPng + ".png"), rocket2x) << "the 2x bitmap, bytes unchanged";
    const platform::JsonObject images = jsonAt(package, QStringLiteral("images.json"));
    const platform::JsonObject* png = images.object(kPng + ".png");
    const platform::JsonObject* jpeg = images.object(kJpeg + ".jpeg");
    // Stops the test here if a record is absent, since both pointers are dereferenced below.
    ASSERT_TRUE(png && jpeg);
    // The whole record is compared, so an additional key fails as much as an absent one. The scale
    // of 2 belongs to the rocket@2x bitmap that was kept.
    EXPECT_EQ(*png, (platform::JsonObject{{"name", "Rocket"}, {"identifier", kPng}, {"scale", 2}, {"format", "png"},
                                          {"imageType", platform::JsonObject{{"type", 0}}}}));
    EXPECT_EQ(*jpeg, (platform::JsonObject{{"name", "Star"}, {"identifier", kJpeg}, {"scale", 1}, {"format", "jpeg"},
                                           {"imageType", platform::JsonObject{{"type", 2}, {"value", "circle"}}}}));

    const platform::JsonObject canvas = jsonAt(package, QStringLiteral("canvas.json"));
    EXPECT_FALSE(canvas.contains("video_name"));
    EXPECT_EQ(canvas.string("videoIdentifier"), migrationtest::kVideo);
    EXPECT_EQ(bytesAt(package, "videos/" + migrationtest::kVideo), QByteArray("movie bytes"));
    // The video started at the top level of the package; it must be moved, not left behind as a
    // second copy.
    EXPECT_FALSE(entryAt(package, migrationtest::kVideo));
    EXPECT_FALSE(entryAt(package, QStringLiteral("user.json")));
    EXPECT_EQ(bytesAt(package, QStringLiteral("notes.txt")), QByteArray("notes")) << "other entries are left alone";
}

TEST(ImageSetFolderUpdateTest, TheUpdatedPackageOpens)
{
    BackupsSandbox sandbox;
    // Goes through the updater for the latest version instead of the single step the other tests
    // call, and then loads the result as a real project.
    const auto updated = ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(
        fixturePackage(QStringLiteral("imagesets.zaltro")));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto project = ZLProject::projectWithFileWrapper(updated, document);
    // The project needs the document when it is created, so the document can only be given its
    // project afterwards.
    document->m_project = project;
    EXPECT_TRUE(project->imageSetManager()->imageSetByIdentifier(kPng)) << "the png image set is in the library";
    EXPECT_EQ(project->canvas()->videoIdentifier(), migrationtest::kVideo);
}

// A folder whose name is no UUID cannot name an image file: it gets a fresh identifier, and
// the canvas and animations that named the folder name the new identifier.
TEST(ImageSetFolderUpdateTest, FolderNamesThatAreNoUuidsGetFreshIdentifiers)
{
    const QByteArray contents = R"({"name": "Rocket", "mask": false, "scale_1x_filename": "a.png"})";
    // "Rocket Set" occurs three times in the canvas: as an image_identifier, as another one nested
    // under mask, and as the plain name. Only the first two are references. The kPng folder has
    // the same contents but a valid UUID name, so its identifier and the references to it have to
    // stay.
    const auto package = packageWith({
        {"images/Rocket Set/Contents.json", contents},
        {"images/Rocket Set/a.png", "bitmap"},
        {"images/" + kPng + "/Contents.json", contents},
        {"images/" + kPng + "/a.png", "bitmap"},
        {"canvas.json", R"({"subelements": [{"image_identifier": "Rocket Set", "mask": {"image_identifier": "Rocket Set"}},)"
                        R"( {"image_identifier": ")" + kPng.toUtf8() + R"("}], "name": "Rocket Set"})"},
        {"animations/A.json", R"({"element_timelines": {"E": {"contents": {"keyframes": [{"string_value": "Rocket Set"}]}}}})"},
    });
    ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*package);

    const platform::JsonObject images = jsonAt(package, QStringLiteral("images.json"));
    ASSERT_EQ(images.size(), 2);
    QString fresh;
    for (const auto& member : images) {
        // A record without an identifier yields an empty string here, which then fails the UUID
        // check instead of ending in an empty optional being dereferenced.
        const QString identifier = member.value.object()->string("identifier").value_or(QString());
        EXPECT_TRUE(platform::isCanonicalUuidString(identifier)) << identifier.toStdString();
        EXPECT_EQ(member.key, identifier + QStringLiteral(".png"));
        EXPECT_TRUE(entryAt(package, "images/" + member.key));
        // There are two records, and the one that is not kPng must come from the "Rocket Set"
        // folder.
        if (identifier != kPng)
            fresh = identifier;
    }
    // Every text contains the empty string, so without this stop the animation check at the end
    // could pass with no new identifier at all.
    ASSERT_FALSE(fresh.isEmpty());
    const QByteArray canvas = bytesAt(package, QStringLiteral("canvas.json"));
    // Two hits are the element's own reference and the one in its mask; a third would mean that
    // the name was rewritten too.
    EXPECT_EQ(canvas.count(fresh.toUtf8()), 2) << canvas.constData();
    EXPECT_TRUE(canvas.contains(kPng.toUtf8()));
    EXPECT_EQ(jsonAt(package, QStringLiteral("canvas.json")).string("name"), QStringLiteral("Rocket Set"))
        << "only image references change";
    EXPECT_TRUE(bytesAt(package, QStringLiteral("animations/A.json")).contains(fresh.toUtf8()));
}

TEST(ImageSetFolderUpdateTest, BrokenImageSetsFailWithTheirCode)
{
    const QByteArray bitmap = "bitmap";
    struct Case {
        const char* what;
        // Each row owns its package because the update modifies it. The const of the table covers
        // the pointer only, so the package behind it can still be changed.
        std::shared_ptr<platform::FileWrapper> package;
        const char* code;
    };
    // The codes separate the causes: 2 when images is no folder, 4 for an entry without a usable
    // Contents.json, 7 for the name, 6 for the mask and 5 when no bitmap can be found. The rows
    // for name and mask are valid otherwise, so nothing else can trigger the error. In the last
    // row a.png does exist, but the 3x name points to an absent file and the 1x name is a number:
    // a bitmap that Contents.json does not name is not picked up.
    const Case cases[] = {
        {"images is a file", packageWith({{"images", "x"}}), "Error 2"},
        {"a stray file in images", packageWith({{"images/.DS_Store", "x"}}), "Error 4"},
        {"no Contents.json", packageWith({{"images/" + kPng + "/a.png", bitmap}}), "Error 4"},
        {"Contents.json not an object", oneImageSet("[1]", {{"a.png", bitmap}}), "Error 4"},
        {"no name", oneImageSet(R"({"mask": false, "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 7"},
        // A name that is not text would leave the library without the image and say nothing.
        {"name a number", oneImageSet(R"({"name": 7, "mask": false, "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 7"},
        {"name an object", oneImageSet(R"({"name": {"text": "A"}, "mask": false, "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 7"},
        {"name null", oneImageSet(R"({"name": null, "mask": false, "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 7"},
        {"mask as a string", oneImageSet(R"({"name": "A", "mask": "true", "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 6"},
        {"no mask", oneImageSet(R"({"name": "A", "scale_1x_filename": "a.png"})", {{"a.png", bitmap}}), "Error 6"},
        {"no bitmap named", oneImageSet(R"({"name": "A", "mask": false})", {{"a.png", bitmap}}), "Error 5"},
        {"bitmaps missing", oneImageSet(R"({"name": "A", "mask": false, "scale_3x_filename": "b.png", "scale_1x_filename": 7})", {{"a.png", bitmap}}), "Error 5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorCodeOf(*c.package), QLatin1String(c.code)) << c.what;
    }
}

TEST(ImageSetFolderUpdateTest, ScaleFormatAndTypeOfTheChosenBitmap)
{
    struct Case {
        const char* contents;
        std::map<QString, QByteArray> files;
        // The expected extension including its dot; the test puts kPng in front of it to get the
        // full file name.
        const char* fileName;
        int scale;
        QByteArray bytes;
        platform::JsonObject imageType;
    };
    // The type for sets whose mask is false, whether or not they carry a source_template.
    const platform::JsonObject regular{{"type", 0}};
    // The largest scale whose file exists wins: in the first row the 3x file is absent, so the 2x
    // bitmap is taken although a 1x one exists, giving scale 2 and the bytes "two". Extensions are
    // matched without regard to case, so .Jpg and .JPEG both become .jpeg, while .gif or no
    // extension becomes .png with the bytes unchanged. With mask true the type is 1, or 2 plus a
    // value when source_template is text; the number 5 counts as no template.
    const Case cases[] = {
        {R"({"name": "A", "mask": false, "scale_3x_filename": "gone", "scale_2x_filename": "b.Jpg", "scale_1x_filename": "a.png"})",
         {{"a.png", "one"}, {"b.Jpg", "two"}}, ".jpeg", 2, "two", regular},
        {R"({"name": "A", "mask": false, "scale_3x_filename": "c.JPEG"})", {{"c.JPEG", "three"}}, ".jpeg", 3, "three", regular},
        {R"({"name": "A", "mask": false, "scale_1x_filename": "a.gif"})", {{"a.gif", "gif"}}, ".png", 1, "gif", regular},
        {R"({"name": "A", "mask": false, "scale_1x_filename": "noext"})", {{"noext", "raw"}}, ".png", 1, "raw", regular},
        {R"({"name": "A", "mask": false, "source_template": "circle", "scale_1x_filename": "a.png"})",
         {{"a.png", "one"}}, ".png", 1, "one", regular},
        {R"({"name": "A", "mask": true, "scale_1x_filename": "a.png"})", {{"a.png", "one"}}, ".png", 1, "one",
         platform::JsonObject{{"type", 1}}},
        {R"({"name": "A", "mask": true, "source_template": 5, "scale_1x_filename": "a.png"})", {{"a.png", "one"}}, ".png", 1,
         "one", platform::JsonObject{{"type", 1}}},
        {R"({"name": "A", "mask": true, "source_template": "star blur", "scale_1x_filename": "a.png"})", {{"a.png", "one"}},
         ".png", 1, "one", platform::JsonObject{{"type", 2}, {"value", "star blur"}}},
    };
    for (const Case& c : cases) {
        const auto package = oneImageSet(c.contents, c.files);
        ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*package);
        const QString fileName = kPng + QLatin1String(c.fileName);
        // One file remains even when the set held two bitmaps, as in the first row, where a.png is
        // dropped along with its folder.
        EXPECT_EQ(listing(*entryAt(package, QStringLiteral("images"))).size(), 1) << c.contents;
        EXPECT_EQ(bytesAt(package, "images/" + fileName), c.bytes) << c.contents;
        const platform::JsonObject images = jsonAt(package, QStringLiteral("images.json"));
        const platform::JsonObject* record = images.object(fileName);
        ASSERT_TRUE(record) << c.contents;
        EXPECT_EQ(record->integer("scale"), c.scale) << c.contents;
        EXPECT_EQ(*record->object("imageType"), c.imageType) << c.contents;
    }
}

TEST(ImageSetFolderUpdateTest, EmptyOrMissingLibrariesGiveAnEmptyList)
{
    // The null QByteArray makes images an empty folder. The second package has no images at all
    // and a canvas that is not JSON. Nothing here catches exceptions, so neither may count as an
    // error.
    for (const auto& entries : {std::map<QString, QByteArray>{{"images", QByteArray()}},
                                std::map<QString, QByteArray>{{"canvas.json", "not json"}, {"user.json", "{}"}}}) {
        const auto package = packageWith(entries);
        ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*package);
        EXPECT_TRUE(entryAt(package, QStringLiteral("images"))->isDirectory());
        EXPECT_TRUE(jsonAt(package, QStringLiteral("images.json")).empty());
        EXPECT_TRUE(entryAt(package, QStringLiteral("images.json"))->isRegularFile());
        EXPECT_FALSE(entryAt(package, QStringLiteral("user.json")));
        EXPECT_EQ(bool(entryAt(package, QStringLiteral("videos"))), false) << "no readable canvas, no videos folder";
    }
}

TEST(ImageSetFolderUpdateTest, CanvasVideoCases)
{
    const QString uuidVideo = migrationtest::kVideo;
    struct Case {
        const char* what;
        std::map<QString, QByteArray> entries;
        std::optional<QString> identifier;   // expected "videoIdentifier"; "*" for a fresh UUID name
        QStringList videos;                  // expected listing of "videos"
    };
    // An old videoIdentifier without a video_name is removed. A video_name that is already a UUID
    // is kept as the identifier even if its file is absent, whereas clip.mov needs a new name and
    // gets one only when the file is there. The "* 4" stands for that new name and the 4 bytes of
    // "clip".
    const Case cases[] = {
        {"identifier without video_name", {{"canvas.json", R"({"videoIdentifier": "x.mov"})"}}, std::nullopt, {}},
        {"video file missing", {{"canvas.json", R"({"video_name": ")" + uuidVideo.toUtf8() + R"("})"}}, uuidVideo, {}},
        {"named video", {{"canvas.json", R"({"video_name": "clip.mov"})"}, {"clip.mov", "clip"}}, QStringLiteral("*"),
         {QStringLiteral("* 4")}},
        {"named video missing", {{"canvas.json", R"({"video_name": "clip.mov"})"}}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const auto package = packageWith(c.entries);
        ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*package);
        const platform::JsonObject canvas = jsonAt(package, QStringLiteral("canvas.json"));
        EXPECT_FALSE(canvas.contains("video_name")) << c.what;
        const std::optional<QString> identifier = canvas.string("videoIdentifier");
        // Dereferenced without a check: with a readable canvas the videos folder has to exist in
        // each of these rows, even if it stays empty.
        QStringList videos = listing(*entryAt(package, QStringLiteral("videos")));
        if (c.identifier == QStringLiteral("*")) {
            ASSERT_TRUE(identifier) << c.what;
            // 40 characters are the 36 of a UUID plus the 4 of ".mov", so the extension survives
            // the renaming.
            EXPECT_TRUE(identifier->endsWith(QStringLiteral(".mov")) && identifier->size() == 40) << c.what;
            // The new name differs from run to run, so it is replaced by the placeholder before
            // the listing is compared with the fixed text.
            videos.replaceInStrings(*identifier, QStringLiteral("*"));
            EXPECT_FALSE(entryAt(package, QStringLiteral("clip.mov"))) << c.what;
        } else {
            // Compares two optionals, so a row with nullopt demands that the key is absent, not
            // merely empty.
            EXPECT_EQ(identifier, c.identifier) << c.what;
        }
        EXPECT_EQ(videos, c.videos) << c.what;
    }

    // A package that already has "videos" keeps its canvas file and its top-level video.
    const auto withVideos = packageWith({{"canvas.json", R"({"video_name": "clip.mov"})"}, {"clip.mov", "clip"},
                                         {"videos", QByteArray()}});
    // Canvas and clip equal those of the "named video" row; the empty videos folder alone makes
    // the update leave them as they are.
    ZLProjectModelUpdate::updateProjectFileWrapperFromImageSetFolderFormat(*withVideos);
    EXPECT_EQ(jsonAt(withVideos, QStringLiteral("canvas.json")).string("video_name"), QStringLiteral("clip.mov"));
    EXPECT_TRUE(entryAt(withVideos, QStringLiteral("clip.mov")));
}

} // namespace
