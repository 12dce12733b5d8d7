/*
 * Converts packages of the archive layout to the current one and checks the resulting entries, the
 * element tree and the timelines. Most tests load a fixture, run the update on it in place and
 * read the JSON files back; two go on to open a project from the updated package. The tests after
 * them call the conversion of a single image folder directly, with a state made by hand that holds
 * the identifiers by image name and collects the files and their records. Image identifiers are
 * made fresh by the update, so tests of whole packages look them up by name in "images.json".
 */
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "kit/timelines/ZLPropertyKeyframe.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/MigrationTestSupport.h"
#include "tests/kit/document/PackageTestSupport.h"
#include "tests/kit/model/ModelTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace migrationtest;

namespace {

// Identifiers the tests expect to find again after the update: an element or animation that
// already has a UUID keeps it.
const QString kAnimation = QStringLiteral("A0000000-0000-4000-8000-000000000001");
const QString kRocket = QStringLiteral("10000000-0000-4000-8000-000000000002");
const QString kGroup = QStringLiteral("10000000-0000-4000-8000-000000000003");
const QString kMask = QStringLiteral("10000000-0000-4000-8000-000000000004");
const QString kInner = QStringLiteral("10000000-0000-4000-8000-000000000005");

// Reads the tree back through the serializer, so a package has to be converted before this is
// called. The root comes as a plain element; tests cast it where they need the canvas's own
// properties.
std::shared_ptr<ZLElement> canvasOf(const std::shared_ptr<platform::FileWrapper>& package)
{
    return ZLCanvasSerializer::deserialize(jsonAt(package, QStringLiteral("canvas.json")));
}

// The identifier that "images.json" gives the image of that name.
QString imageIdentifierNamed(const std::shared_ptr<platform::FileWrapper>& package, const QString& name)
{
    // The object is keyed by file name, while the image's name and identifier are inside the
    // record, hence the search.
    for (const auto& member : jsonAt(package, QStringLiteral("images.json"))) {
        if (member.value.object()->string("name") == name)
            return member.value.object()->string("identifier").value_or(QString());
    }
    // An empty text means that no record has the name; the test of the unused image relies on it.
    return QString();
}

TEST(ArchiveFormatUpdateTest, AFullPackageConvertsToTheCurrentLayout)
{
    const auto package = fixturePackage(QStringLiteral("archive_full.zaltro"));
    // Taken before the update, which changes this same package and removes the old image folders.
    const QByteArray rocket3x = bytesAt(package, QStringLiteral("images/rocket/Original@3x.png"));
    ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*package);

    for (const char* gone : {"canvas", "masks", "user.json", "B0000000-0000-4000-8000-000000000001.mov"}) {
        EXPECT_FALSE(entryAt(package, QLatin1String(gone))) << gone;
    }
    // The video keeps its name and moves from the top of the package into "videos".
    EXPECT_EQ(bytesAt(package, "videos/" + migrationtest::kVideo), QByteArray("movie bytes"));

    // One identifier per image name, shared by elements, masks and keyframes.
    const QString rocket = imageIdentifierNamed(package, QStringLiteral("rocket"));
    const QString flame = imageIdentifierNamed(package, QStringLiteral("flame"));
    const QString star = imageIdentifierNamed(package, QStringLiteral("star blur"));
    for (const QString& identifier : {rocket, flame, star}) {
        EXPECT_TRUE(platform::isCanonicalUuidString(identifier)) << identifier.toStdString();
    }
    EXPECT_TRUE(imageIdentifierNamed(package, QStringLiteral("unused")).isEmpty()) << "an image nothing uses is dropped";
    const platform::JsonObject images = jsonAt(package, QStringLiteral("images.json"));
    EXPECT_EQ(images.size(), 3);
    // Of the scales in the old folder only the highest stays, so the record says 3 and the bytes
    // are those of the 3x file read above.
    EXPECT_EQ(images.object(rocket + ".png")->integer("scale"), 3);
    EXPECT_EQ(bytesAt(package, "images/" + rocket + ".png"), rocket3x);
    EXPECT_EQ(images.object(flame + ".jpeg")->integer("scale"), 2);
    EXPECT_EQ(bytesAt(package, "images/" + flame + ".jpeg"), QByteArray("jpeg bytes of flame"));
    // A mask called "star blur" is recorded with type 2 and its name as the value; other masks and
    // plain images get types without a value.
    EXPECT_EQ(*images.object(star + ".png")->object("imageType"),
              (platform::JsonObject{{"type", 2}, {"value", "star blur"}}));
    // Counts the files as well as the records, so a file left without a record would show.
    EXPECT_EQ(listing(*entryAt(package, QStringLiteral("images"))).size(), 3);

    const auto canvas = std::dynamic_pointer_cast<ZLCanvasElement>(canvasOf(package));
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->videoIdentifier(), migrationtest::kVideo);
    EXPECT_EQ(canvas->size(), QSizeF(640, 480));
    const auto children = canvas->subelements();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(std::static_pointer_cast<ZLImageElement>(children[0])->imageIdentifier(), rocket);
    EXPECT_EQ(children[0]->position(), QPointF(100, 50));
    // The group's mask and the group's child refer to images through the same identifiers as
    // "images.json". The child has the one of the first element too, since both show "rocket".
    EXPECT_EQ(children[1]->mask()->imageIdentifier(), star);
    EXPECT_EQ(std::static_pointer_cast<ZLImageElement>(children[1]->subelements()[0])->imageIdentifier(), rocket);
    EXPECT_TRUE(std::dynamic_pointer_cast<ZLTextElement>(children[2]));

    // Every animation entry is now one JSON file; the named directory keeps its identifier.
    const auto animations = entryAt(package, QStringLiteral("animations"));
    ASSERT_EQ(animations->fileWrappers().size(), 3u);
    for (const auto& [name, entry] : animations->fileWrappers()) {
        EXPECT_TRUE(entry->isRegularFile()) << name.toStdString();
        // Taking off the five characters of ".json" has to leave a bare UUID.
        EXPECT_TRUE(name.endsWith(QStringLiteral(".json")) && platform::isCanonicalUuidString(name.chopped(5)))
            << name.toStdString();
    }
    EXPECT_EQ(jsonAt(package, "animations/" + kAnimation + ".json").string("name"), QStringLiteral("Fly"));
}

TEST(ArchiveFormatUpdateTest, TheUpdatedPackageOpensWithItsAnimation)
{
    BackupsSandbox sandbox;
    // This update answers the package to use, so the project is opened from the answer and not
    // from the fixture.
    const auto updated = ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(
        fixturePackage(QStringLiteral("archive_full.zaltro")));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto project = ZLProject::projectWithFileWrapper(updated, document);
    // Project and document refer to each other: the document is passed in when the project is
    // opened and gets the project afterwards.
    document->m_project = project;

    const QString rocket = imageIdentifierNamed(updated, QStringLiteral("rocket"));
    const QString flame = imageIdentifierNamed(updated, QStringLiteral("flame"));
    EXPECT_TRUE(project->imageSetManager()->imageSetByIdentifier(rocket));
    std::shared_ptr<ZLAnimation> fly;
    QStringList names;
    // Searches by name, so the test does not depend on the order of the animations. The names are
    // gathered to be shown if the count is wrong.
    for (const auto& animation : project->animationsManager()->allAnimations()) {
        names << animation->name();
        if (animation->name() == u"Fly")
            fly = animation;
    }
    EXPECT_EQ(names.size(), 3) << names.join(QLatin1Char(',')).toStdString();
    ASSERT_TRUE(fly);
    EXPECT_EQ(fly->identifier(), kAnimation);
    EXPECT_EQ(fly->masterKeyframesTimeline()->keyframesCount(), 1);

    const auto rocketTimelines = fly->timelinesForElementIdentifier(kRocket);
    ASSERT_TRUE(rocketTimelines);
    // Sorted by time, so the comparison also checks that rocket is shown before flame. The values
    // have to be identifiers from "images.json", not the image names the archive used.
    QStringList contents;
    for (const auto& keyframe : rocketTimelines->contents()->keyframesSortedByTime())
        contents << keyframe->stringPropertyValue();
    EXPECT_EQ(contents, (QStringList{rocket, flame})) << "image keyframes name image sets";
    EXPECT_EQ(rocketTimelines->opacity()->keyframesCount(), 2);

    const auto groupTimelines = fly->timelinesForElementIdentifier(kGroup);
    ASSERT_TRUE(groupTimelines);
    const auto zPositions = groupTimelines->childrenZPositions()->keyframesSortedByTime();
    // Three keyframes stay although one name was dropped from the first: the order is cleaned, its
    // keyframe is not removed.
    ASSERT_EQ(zPositions.size(), 3u);
    // The order named the group's mask, which is no child: the open drops it.
    EXPECT_EQ(zPositions[0]->arrayPropertyValue(), (QStringList{kInner}));
    EXPECT_TRUE(groupTimelines->yPosition()->isEmpty()) << "an unreadable archive leaves its slot empty";
}

// Element identifiers that are no UUIDs ("rocket" twice, "group 1") get fresh ones in the update;
// the animation follows them (the first "rocket" keeps its timelines), and the project opens.
TEST(ArchiveFormatUpdateTest, IdentifiersThatAreNoUuidsAreReplacedAndTheProjectOpens)
{
    BackupsSandbox sandbox;
    const auto updated = ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(
        fixturePackage(QStringLiteral("archive_identifiers.zaltro")));
    auto document = std::make_shared<modeltest::TestDocument>();
    const auto project = ZLProject::projectWithFileWrapper(updated, document);
    document->m_project = project;

    const auto canvas = project->canvas();
    // The fixture has "rocket" and "group 1" on the canvas, and in the group an element with a
    // proper UUID followed by the second "rocket".
    ASSERT_EQ(canvas->subelements().size(), 2u);
    const auto rocket = canvas->subelements()[0];
    const auto group = canvas->subelements()[1];
    ASSERT_EQ(group->subelements().size(), 2u);
    const auto twin = group->subelements()[1];
    // A valid identifier is left alone even when those around it are replaced.
    EXPECT_EQ(group->subelements()[0]->identifier(), kInner);
    for (const auto& element : {rocket, group, twin}) {
        EXPECT_TRUE(platform::isCanonicalUuidString(element->identifier())) << element->name().toStdString();
    }
    // Both were called "rocket", so a plain mapping from old to new identifier would give them the
    // same one again.
    EXPECT_NE(rocket->identifier(), twin->identifier());
    // The quotes limit the search to a whole JSON string; "rocket" as part of a longer text would
    // not count.
    EXPECT_FALSE(QString::fromUtf8(bytesAt(updated, QStringLiteral("canvas.json"))).contains(QStringLiteral("\"rocket\"")));

    const auto animations = project->animationsManager()->allAnimations();
    ASSERT_EQ(animations.size(), 1u);
    const auto rocketTimelines = animations[0]->timelinesForElementIdentifier(rocket->identifier());
    ASSERT_TRUE(rocketTimelines);
    EXPECT_EQ(rocketTimelines->opacity()->keyframesCount(), 2);
    const auto twinTimelines = animations[0]->timelinesForElementIdentifier(twin->identifier());
    // The second "rocket" may have no timelines at all or an empty one; what matters is that the
    // keyframes of the first were not copied to it.
    EXPECT_TRUE(!twinTimelines || twinTimelines->opacity()->isEmpty());
    const auto canvasTimelines = animations[0]->timelinesForElementIdentifier(canvas->identifier());
    ASSERT_TRUE(canvasTimelines);
    const auto order = canvasTimelines->childrenZPositions()->keyframesSortedByTime();
    ASSERT_EQ(order.size(), 1u);
    // The z order lists children by identifier, so it must be rewritten with the same replacements
    // as the elements, "rocket" standing for the first of the two.
    EXPECT_EQ(order[0]->arrayPropertyValue(), (QStringList{rocket->identifier(), group->identifier()}));
}

TEST(ArchiveFormatUpdateTest, AMinimalPackageGetsEveryCurrentEntry)
{
    const auto package = fixturePackage(QStringLiteral("archive_minimal.zaltro"));
    ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*package);
    QStringList names;
    for (const auto& [name, entry] : package->fileWrappers())
        names << name + (entry->isDirectory() ? QStringLiteral("/") : QString());
    // No "animations" entry appears here, while "images" and "videos" are made even with nothing
    // to put in them.
    EXPECT_EQ(names, (QStringList{"canvas.json", "images/", "images.json", "version", "videos/"}));
    EXPECT_TRUE(jsonAt(package, QStringLiteral("images.json")).empty());
    EXPECT_TRUE(entryAt(package, QStringLiteral("images"))->fileWrappers().empty());
    EXPECT_TRUE(entryAt(package, QStringLiteral("videos"))->fileWrappers().empty());
    // With no video in the archive the identifier is absent, not an empty text.
    EXPECT_FALSE(std::static_pointer_cast<ZLCanvasElement>(canvasOf(package))->videoIdentifier());
}

TEST(ArchiveFormatUpdateTest, AChildNamedCanvasStaysAnOrdinaryElement)
{
    const auto package = fixturePackage(QStringLiteral("archive_canvas_child.zaltro"));
    ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*package);
    const auto root = std::dynamic_pointer_cast<ZLCanvasElement>(canvasOf(package));
    // The root has to be the canvas by type, and the child below must not be, although it bears
    // the name "Canvas".
    ASSERT_TRUE(root);
    EXPECT_FALSE(root->videoIdentifier());
    // The two sizes differ, 640 by 480 here and 320 by 240 for the child, so mixing up the two
    // elements would show.
    EXPECT_EQ(root->size(), QSizeF(640, 480));
    ASSERT_EQ(root->subelements().size(), 1u);
    const auto child = root->subelements().front();
    EXPECT_TRUE(child->isGroup());
    EXPECT_FALSE(std::dynamic_pointer_cast<ZLCanvasElement>(child));
    EXPECT_EQ(child->identifier(), kGroup);
    EXPECT_EQ(child->name(), QStringLiteral("Canvas"));
    EXPECT_EQ(child->size(), QSizeF(320, 240));
    ASSERT_EQ(child->subelements().size(), 1u);
    EXPECT_EQ(child->subelements().front()->identifier(), kInner);
}

TEST(ArchiveFormatUpdateTest, CanvasVideoNames)
{
    // A video whose name is no asset identifier gets a fresh one, file and canvas alike.
    const auto named = fixturePackage(QStringLiteral("archive_named_video.zaltro"));
    ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*named);
    const std::optional<QString> identifier = std::static_pointer_cast<ZLCanvasElement>(canvasOf(named))->videoIdentifier();
    ASSERT_TRUE(identifier);
    // The identifier of a video is a UUID with the file's ending, so it serves as the file name in
    // "videos" as it stands.
    EXPECT_TRUE(platform::isUuidFileName(*identifier)) << identifier->toStdString();
    EXPECT_TRUE(identifier->endsWith(QStringLiteral(".mov")));
    EXPECT_EQ(bytesAt(named, "videos/" + *identifier), QByteArray("named movie"));
    EXPECT_FALSE(entryAt(named, QStringLiteral("holiday clip.mov")));

    // A video file that is missing: nothing moves, the canvas keeps the identifier.
    const auto missing = packageWith({{"canvas", fixtureBytes(QStringLiteral("archive_full.zaltro/canvas"))}});
    ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*missing);
    EXPECT_EQ(std::static_pointer_cast<ZLCanvasElement>(canvasOf(missing))->videoIdentifier(), migrationtest::kVideo);
    // The folder is made all the same and stays empty.
    EXPECT_TRUE(entryAt(missing, QStringLiteral("videos"))->fileWrappers().empty());
}

TEST(ArchiveFormatUpdateTest, AFailureLeavesWhatWasConvertedBeforeIt)
{
    const auto package = fixturePackage(QStringLiteral("archive_images_is_a_file.zaltro"));
    // In this fixture "images" is a file where a folder is expected, so the conversion of the
    // images throws.
    EXPECT_THROW(ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*package), ZLProjectModelUpdateError);
    // Canvas and animations are converted before the images, and the update does not roll them
    // back. "images.json" is absent because the failure came before it was added.
    EXPECT_TRUE(entryAt(package, QStringLiteral("canvas.json")));
    EXPECT_TRUE(entryAt(package, "animations/" + kAnimation + ".json"));
    EXPECT_FALSE(entryAt(package, QStringLiteral("images.json")));
}

// The canvas archive is checked before it is read: each hostile entry in its place fails the
// update saying what it is, without reading it.
TEST(ArchiveFormatUpdateTest, AHostileCanvasArchiveFailsSayingWhatItIs)
{
    for (const packagetest::HostileCase& c : packagetest::kHostileCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("archive_minimal.zaltro"));
        // Works on a copy, as the next line replaces the canvas archive on disk and the fixture
        // has to stay as it is for other tests.
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), fixturePath(QStringLiteral("archive_minimal.zaltro")), path});
        packagetest::putHostileEntry(path + QStringLiteral("/canvas"), c.kind);
        const auto package = platform::FileWrapper::readHeldFromPath(path);
        try {
            ZLProjectModelUpdate::updateProjectFileWrapperFromArchiveFormat(*package);
            ADD_FAILURE() << "updated";
        } catch (const ZLProjectModelUpdateError& error) {
            // A lambda called on the spot, so that the switch can give the expected text as one
            // constant.
            const QString expected = [&] {
                switch (c.kind) {
                case packagetest::Hostile::Fifo:
                    return QStringLiteral("\"canvas\" is a named pipe (FIFO), not a regular file.");
                case packagetest::Hostile::LinkToDevZero:
                    return QStringLiteral("\"canvas\" is a symbolic link, not a regular file.");
                case packagetest::Hostile::Folder:
                    return QStringLiteral("\"canvas\" is a folder, not a regular file.");
                // The file is of the right kind and is refused for its size alone: 2.00 GB is over
                // the limit of 512 MB.
                case packagetest::Hostile::HugeSparseFile:
                    return QStringLiteral("The project file \"canvas\" is 2.00 GB; a project file can hold at most 512 MB.");
                // An empty file passes the checks of kind and size and fails only when it is
                // decoded, hence the different message after the switch.
                case packagetest::Hostile::EmptyFile:
                    break;
                }
                return QStringLiteral("the canvas archive cannot be decoded");
            }();
            EXPECT_TRUE(error.detail().contains(expected)) << error.detail().toStdString();
        }
        // The failed update must leave the entry on disk as it found it. This runs after the
        // catch, so it is checked for every case.
        EXPECT_TRUE(packagetest::entryExists(path + QStringLiteral("/canvas")));
    }
}

// ---------------------------------------------------------------------------------------------
// One legacy image folder

struct FolderCase {
    const char* what;
    std::map<QString, QByteArray> files;   // below the entry; a null value makes a folder
    bool isMask;
    QString name;
    // Expected: the error code, or the file extension, scale and bytes.
    const char* error;
    const char* extension;
    int scale;
    QByteArray bytes;
};

TEST(LegacyImageFolderTest, TheHighestReadableScaleIsKept)
{
    const QString identifier = QStringLiteral("D0000000-0000-4000-8000-000000000001");
    const FolderCase cases[] = {
        {"three scales", {{"Original.png", "1x"}, {"Original@2x.png", "2x"}, {"Original@3x.png", "3x"}}, false,
         "rocket", nullptr, ".png", 3, "3x"},
        {"a 2x jpg", {{"Original@2x.jpg", "2x"}}, false, "rocket", nullptr, ".jpeg", 2, "2x"},
        {"unreadable 3x", {{"Original@3x.png", QByteArray()}, {"Original@2x.PNG", "2x"}}, false, "rocket", nullptr,
         ".png", 2, "2x"},
        {"no Original", {{"Image.png", "x"}}, false, "rocket", "Error 1", nullptr, 0, {}},
        {"empty folder", {}, false, "rocket", "Error 1", nullptr, 0, {}},
    };
    for (const FolderCase& c : cases) {
        auto entry = packageWith(c.files, c.name);
        ZLProjectModelUpdate::LegacyImageState state;
        // The name has to be registered, or the conversion would skip the folder without an error
        // and the failing cases would not throw.
        state.identifiersByImageName.insert(c.name, identifier);
        // The conversion adds files to this directory, so the caller has to supply it.
        state.imagesDirectory = platform::FileWrapper::makeDirectory();
        try {
            ZLProjectModelUpdate::convertLegacyImageFolder(c.name, *entry, c.isMask, state);
            // Reached only if nothing was thrown, so a case that expects an error fails here.
            ASSERT_FALSE(c.error) << c.what;
        } catch (const ZLProjectModelUpdateError& error) {
            // For a case that should succeed the expected text is empty, so an error that was not
            // expected fails with its message instead of a null pointer being read.
            EXPECT_EQ(error.message(), QLatin1String(c.error ? c.error : "")) << c.what;
            // A folder that fails leaves nothing behind, neither a record nor a file.
            EXPECT_TRUE(state.metadataByFileName.empty()) << c.what;
            EXPECT_TRUE(state.imagesDirectory->fileWrappers().empty()) << c.what;
            continue;
        }
        // The file is named by the identifier, and the same name is the key of its record, which
        // ties the two together.
        const QString fileName = identifier + QLatin1String(c.extension);
        EXPECT_EQ(state.imagesDirectory->child(fileName)->regularFileContents(), c.bytes) << c.what;
        const platform::JsonObject* record = state.metadataByFileName.object(fileName);
        ASSERT_TRUE(record) << c.what;
        EXPECT_EQ(record->integer("scale"), c.scale) << c.what;
        EXPECT_EQ(record->string("name"), c.name) << c.what;
        EXPECT_EQ(record->string("identifier"), identifier) << c.what;
    }
}

TEST(LegacyImageFolderTest, MaskTemplatesUnusedNamesAndClashes)
{
    const QString identifier = QStringLiteral("D0000000-0000-4000-8000-000000000001");
    // Makes a state with one known name. Each case gets its own, since all of them use the same
    // identifier and would otherwise write to the same file name.
    auto stateFor = [&](const QString& name) {
        ZLProjectModelUpdate::LegacyImageState state;
        state.identifiersByImageName.insert(name, identifier);
        state.imagesDirectory = platform::FileWrapper::makeDirectory();
        return state;
    };
    const auto folder = packageWith({{"Original.png", "bytes"}});
    struct Case {
        const char* name;
        bool isMask;
        platform::JsonObject imageType;
    };
    // The name of a mask is compared with case: "star blur" gets type 2 and a value, "Star Blur"
    // only type 1. An image that is no mask gets type 0.
    const Case cases[] = {
        {"star blur", true, {{"type", 2}, {"value", "star blur"}}},
        {"Star Blur", true, {{"type", 1}}},
        {"circle", false, {{"type", 0}}},
    };
    for (const Case& c : cases) {
        auto state = stateFor(QLatin1String(c.name));
        ZLProjectModelUpdate::convertLegacyImageFolder(QLatin1String(c.name), *folder, c.isMask, state);
        EXPECT_EQ(*state.metadataByFileName.object(identifier + ".png")->object("imageType"), c.imageType) << c.name;
    }

    // Names without an identifier are skipped, whatever the entry is.
    const auto file = platform::FileWrapper::makeRegularFile("x", QStringLiteral("loose"));
    auto state = stateFor(QStringLiteral("rocket"));
    ZLProjectModelUpdate::convertLegacyImageFolder(QStringLiteral("other"), *file, false, state);
    EXPECT_TRUE(state.imagesDirectory->fileWrappers().empty());
    EXPECT_THROW(ZLProjectModelUpdate::convertLegacyImageFolder(QStringLiteral("rocket"), *file, false, state),
                 ZLProjectModelUpdateError);
    // The reverse of the case above: the folder is a good one, but the state knows no names, so
    // nothing is converted.
    ZLProjectModelUpdate::LegacyImageState empty;
    empty.imagesDirectory = platform::FileWrapper::makeDirectory();
    ZLProjectModelUpdate::convertLegacyImageFolder(QStringLiteral("rocket"), *folder, false, empty);
    EXPECT_TRUE(empty.imagesDirectory->fileWrappers().empty());

    // An image and a mask of one name: one file and one record, both the mask's.
    ZLProjectModelUpdate::convertLegacyImageFolder(QStringLiteral("rocket"), *folder, false, state);
    ZLProjectModelUpdate::convertLegacyImageFolder(QStringLiteral("rocket"),
                                                   *packageWith({{"Original.png", "mask bytes"}}), true, state);
    // Both calls arrive at the same file name, as the identifier depends on the name alone. The
    // second call replaces the first one's bytes and record, so the type goes from 0 to 1.
    ASSERT_EQ(state.imagesDirectory->fileWrappers().size(), 1u);
    EXPECT_EQ(state.imagesDirectory->child(identifier + ".png")->regularFileContents(), QByteArray("mask bytes"));
    EXPECT_EQ(state.metadataByFileName.object(identifier + ".png")->object("imageType")->integer("type"), 1);
}

} // namespace
