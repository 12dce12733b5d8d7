// Opening packages that other versions and damage left behind (fixtures made by
// tests/fixtures/packages/make_fixtures.py): refused formats and canvases, image files that
// cannot be read, identifiers that collide or would name files outside the package.
#include "kit/assets/ImageSet.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "tests/kit/document/PackageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using packagetest::FixtureCopy;
using Case = ZaltroDocumentError::Case;

// Every path below `root` with the contents of its files.
QStringList diskSnapshot(const QString& root)
{
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        entries << path + QLatin1Char(':') + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString());
    }
    entries.sort();
    return entries;
}

TEST(PackageReaderTest, PackagesThatCannotBeOpenedAreRefusedAndLeftAsTheyWere)
{
    const struct {
        const char* fixture;
        Case expected;
    } cases[] = {
        {"newer.zaltro", Case::NewerThanAppVersion},
        {"canvas_garbage.zaltro", Case::CantOpenDocument},
        {"canvas_not_a_canvas.zaltro", Case::CantOpenDocument},
        {"canvas_missing.zaltro", Case::CantOpenDocument},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        FixtureCopy copy(QString::fromLatin1(c.fixture));
        const QStringList before = diskSnapshot(copy.path);
        const auto wrapper = platform::FileWrapper::readFromPath(copy.path);
        const QStringList entriesBefore = packagetest::regularFilePaths(*wrapper);
        const auto childrenBefore = wrapper->fileWrappers().size();
        try {
            ZLProject::projectWithFileWrapper(wrapper, std::make_shared<modeltest::TestDocument>());
            ADD_FAILURE() << "opened";
        } catch (const ZaltroDocumentError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Zaltro Cannot Open This Project"))) << error.what();
        }
        EXPECT_EQ(packagetest::regularFilePaths(*wrapper), entriesBefore);
        EXPECT_EQ(wrapper->fileWrappers().size(), childrenBefore);
        EXPECT_EQ(diskSnapshot(copy.path), before);
    }
}

TEST(PackageReaderTest, OlderPackagesAreUpdatedInMemoryAndLeftAsTheyWereOnDisk)
{
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    for (const char* fixture : {"older.zaltro", "legacy_version_only.zaltro"}) {
        SCOPED_TRACE(fixture);
        FixtureCopy copy(QString::fromLatin1(fixture));
        const QStringList before = diskSnapshot(copy.path);
        platform::console::Capture console;
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        ASSERT_TRUE(project);
        EXPECT_TRUE(project->canvas());
        EXPECT_EQ(diskSnapshot(copy.path), before);
        EXPECT_EQ(QDir(ZLProjectModelUpdate::backupsDirectoryURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  1);
        ZLProjectModelUpdate::clearProjectBackups();
    }
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

TEST(PackageReaderTest, ImageFilesThatCannotBeReadAreSkippedAndKept)
{
    FixtureCopy copy(QStringLiteral("images.zaltro"));
    platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const auto& sets = project->imageSetManager()->imageSetsByIdentifier();
    ASSERT_EQ(sets.size(), 1);
    const auto good = sets.value(QStringLiteral("1A000000-0000-4000-8000-000000000001"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->cgImage().size(), QSize(4, 2));
    EXPECT_EQ(good->scale(), ImageSet::Scale::x2);
    EXPECT_TRUE(console.contains(
        QStringLiteral("error: Cannot find 1A000000-0000-4000-8000-000000000002.png in images directory of project")));

    // Saving keeps every file of "images", read or not, and the list as it was.
    const QStringList imagesBefore = packagetest::regularFilePaths(*project->fileWrapper()->child("images"));
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    EXPECT_EQ(packagetest::regularFilePaths(*project->fileWrapper()->child("images")), imagesBefore);
    EXPECT_EQ(packagetest::rewrittenFiles(*project->fileWrapper()),
              (QStringList{"QuickLook/Preview.jpg", "QuickLook/Thumbnail.jpg", "QuickLook/Thumbnail@2x.jpg", "meta.json",
                           "user.json", "version"}));
}

// A record of "images.json" whose file name would leave the folder is left out with a warning;
// the package opens, nothing outside it is touched, and a save keeps the record as it was.
TEST(PackageReaderTest, AnImageRecordThatCannotBeReadIsLeftOutAndKept)
{
    FixtureCopy copy(QStringLiteral("images_escape.zaltro"));
    platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const auto& sets = project->imageSetManager()->imageSetsByIdentifier();
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.begin().value()->name(), QStringLiteral("good"));
    EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the record \"../escape.png\"")).size(), 1)
        << console.lines().join('\n').toStdString();

    // A new image makes the next save write the list anew: the left-out record stays in it.
    project->imageSetManager()->addImageSet(std::make_shared<ImageSet>(QImage(2, 2, QImage::Format_ARGB32), ImageSet::Scale::x1,
                                                                       ImageSet::Format::png));
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    platform::PackageWriter().write(*project->fileWrapper(), copy.path);
    QFile list(copy.path + QStringLiteral("/images.json"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const platform::JsonValue json = platform::JsonReader::parse(list.readAll());
    ASSERT_TRUE(json.object());
    EXPECT_EQ(json.object()->size(), 3);
    EXPECT_TRUE(json.object()->contains(QStringLiteral("../escape.png")));
    EXPECT_FALSE(QFile::exists(copy.directory.filePath(QStringLiteral("escape.png"))));
}

TEST(PackageReaderTest, CollidingIdentifiersAreReplacedAndStrayAnimationEntriesHandled)
{
    FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    EXPECT_FALSE(project->undoManager()->canUndo());
    // Pre-order: the first of two elements keeps the identifier; the later one and the mask
    // that reused the group's identifier get fresh ones.
    const auto group = project->canvas()->subelements().at(0);
    const auto first = group->subelements().at(0);
    const auto second = group->subelements().at(1);
    EXPECT_EQ(group->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(first->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000003"));
    EXPECT_NE(second->identifier(), first->identifier());
    ASSERT_TRUE(second->mask());
    EXPECT_NE(second->mask()->identifier(), group->identifier());
    EXPECT_EQ(project->elementForIdentifier(first->identifier()), first);
    EXPECT_EQ(project->elementForIdentifier(second->mask()->identifier()), second->mask());
    EXPECT_EQ(project->elementsByIdentifier().size(), 9);

    // One animation reads; the directory is dropped; the file that is no animation and the one
    // whose identifier cannot name a file are skipped and kept.
    const auto animations = project->animationsManager()->allAnimations();
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0]->name(), QStringLiteral("Fade"));
    EXPECT_EQ(animations[0]->timelinesForElementIdentifier(first->identifier())->opacity()->keyframesCount(), 1);
    EXPECT_EQ(packagetest::regularFilePaths(*project->fileWrapper()->child("animations")),
              (QStringList{"A0000000-0000-4000-8000-0000000000A1.json", "escape.json", "notes.json"}));
    // "user.json" that does not read gives the defaults.
    EXPECT_EQ(project->preferences()->canvasZoomLevel(), 1.0);

    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    platform::PackageWriter().write(*project->fileWrapper(), copy.path);
    EXPECT_FALSE(QFile::exists(copy.directory.filePath(QStringLiteral("escape"))));
    EXPECT_FALSE(QFile::exists(copy.path + QStringLiteral("/animations/nested")));
    EXPECT_TRUE(QFile::exists(copy.path + QStringLiteral("/animations/escape.json")));
}

// Entries that another program or damage can leave in a package: each either refuses the whole
// package with an error naming the entry, or opens it with what reads; the disk stays as it was.
TEST(PackageReaderTest, HostileEntriesRefuseThePackageOrAreReadAroundLeavingItAsItWas)
{
    const char* const animation = "animations/A0000000-0000-4000-8000-0000000000A1.json";
    const QByteArray canvas = [] {
        QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/packages/identifiers.zaltro/canvas.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(canvas.isEmpty());
    const auto replacingFirst = [&canvas](const char* key, const char* value) {
        QByteArray text = canvas;
        const qsizetype at = text.indexOf(QByteArray("\"") + key + "\"");
        const qsizetype colon = text.indexOf(':', at);
        const qsizetype end = text.indexOf(',', colon);
        return text.replace(colon + 1, end - colon - 1, value);
    };
    struct Case {
        const char* name;
        const char* entry;
        QByteArray contents;
        const char* refusal;   // none: the package opens
    };
    const Case cases[] = {
        {"an empty canvas", "canvas.json", QByteArray(), "canvas.json"},
        {"a truncated canvas", "canvas.json", canvas.left(canvas.size() / 2), "canvas.json"},
        {"a canvas nested without end", "canvas.json", QByteArray(100000, '[') + QByteArray(100000, ']'), "canvas.json"},
        {"a number beyond any double", "canvas.json", replacingFirst("opacity", "1e999"), "canvas.json"},
        {"a negative size", "canvas.json", replacingFirst("width", "-1.7e308"), nullptr},
        {"a string for a number", "canvas.json", replacingFirst("opacity", "\"1\""), "canvas.json"},
        {"an empty image list", "images.json", QByteArray(), "images.json"},
        {"an image list of the wrong type", "images.json", QByteArray("[]"), "images.json"},
        {"empty preferences", "user.json", QByteArray(), nullptr},
        {"preferences at the ends of the number range", "user.json",
         QByteArray(R"({"canvasScrollOffset":[1.7e308,-1.7e308],"canvasZoomLevel":-1.7e308,"isNewProject":true,)"
                    R"("navigatorPaneVisible":true,"navigatorPaneWidth":1.7e308,"timelinePaneHeight":-1.7e308,)"
                    R"("timelinePlayheadPosition":-9223372036854775808,"timelineScrollOffset":[5e-324,0],)"
                    R"("timelineZoomLevel":0,"utilitiesPaneVisible":true})"),
         nullptr},
        {"an empty animation", animation, QByteArray(), nullptr},
        {"an animation with a number beyond any double", animation,
         QByteArray(R"({"identifier":"A0000000-0000-4000-8000-0000000000A1","name":"x","keyall_timeline":null,)"
                    R"("element_timelines":{},"time":1e999})"),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        {
            QFile file(copy.path + u'/' + QString::fromLatin1(c.entry));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        const QStringList before = diskSnapshot(copy.directory.path());
        const platform::console::Capture console;
        try {
            const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                                   std::make_shared<modeltest::TestDocument>());
            EXPECT_FALSE(c.refusal) << "opened";
            // What could not be read stays for the next save.
            EXPECT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
            EXPECT_TRUE(project->fileWrapper()->child(QStringLiteral("animations"))->child(QFileInfo(QString::fromLatin1(animation)).fileName()));
        } catch (const ZaltroDocumentError& error) {
            EXPECT_TRUE(c.refusal && error.message().contains(QLatin1String(c.refusal))) << error.what();
        }
        EXPECT_EQ(diskSnapshot(copy.directory.path()), before);
    }
}

TEST(PackageReaderTest, AnAnimationFileTooLargeIsRefusedBeforeItIsRead)
{
    // Sparse files: their size is all that is looked at.
    const struct {
        qint64 bytes;
        const char* size;   // none: the package opens
    } cases[] = {
        {1'770'000'000, "1.77 GB"},
        {ZLAnimationFile::maximumFileBytes + 1, "512.00 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        const QString path = copy.path + QStringLiteral("/animations/A0000000-0000-4000-8000-0000000000A2.json");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.bytes));
        }
        const platform::console::Capture console;
        try {
            ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                              std::make_shared<modeltest::TestDocument>());
            ADD_FAILURE() << "opened";
        } catch (const ZaltroDocumentError& error) {
            EXPECT_EQ(error.errorCase(), Case::CantOpenDocument);
            EXPECT_EQ(error.message(), QStringLiteral("Zaltro Cannot Open This Project: The animation file "
                                                      "\"A0000000-0000-4000-8000-0000000000A2.json\" is %1; an "
                                                      "animation file can hold at most 512 MB.")
                                           .arg(QLatin1String(c.size)));
        }
        EXPECT_EQ(QFileInfo(path).size(), c.bytes);
    }
    EXPECT_EQ(ZLAnimationFile::fileSizeProblem(QStringLiteral("a.json"), ZLAnimationFile::maximumFileBytes), std::nullopt);
}

} // namespace
