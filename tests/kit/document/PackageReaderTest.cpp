// Opening packages that other versions and damage left behind (fixtures made by
// tests/fixtures/packages/make_fixtures.py): refused formats and canvases, image files that
// cannot be read, identifiers that collide or would name files outside the package.
#include "kit/assets/ImageSet.h"
#include "kit/document/ZLProjectPreferences.h"
#include "kit/document/ZLProjectModelUpdate.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/document/ZaltroDocumentError.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLAnimationFile.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/JsonWriter.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/Uuid.h"
#include "tests/kit/document/PackageTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using packagetest::FixtureCopy;
using packagetest::Hostile;
using packagetest::kHostileCases;
using packagetest::HostileCase;
using packagetest::putHostileEntry;
using packagetest::entryExists;
using Case = ZaltroDocumentError::Case;

// Every path below `root` with the contents of its files.
QStringList diskSnapshot(const QString& root)
{
    // Builds one string per entry, the path, a colon and the contents in hex, so that two
    // snapshots compare with a plain list comparison. Added, removed, renamed and changed files
    // all show up as a difference. Hidden entries are included, so a leftover dot file is noticed
    // as well.
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        // Hex keeps binary contents such as images exact inside a QString. A folder cannot be
        // opened as a file and adds its path and the colon alone, so a folder that appears or
        // vanishes still changes the snapshot.
        entries << path + QLatin1Char(':') + (file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().toHex()) : QString());
    }
    // QDirIterator promises no order, so without sorting two snapshots of an unchanged tree could
    // differ.
    entries.sort();
    return entries;
}

// The error that refuses the package; none, after a test failure, when it opens.
std::optional<ZaltroDocumentError> refusalOfOpening(const std::shared_ptr<platform::FileWrapper>& package)
{
    // Declared before the attempt so that the capture covers the whole opening, including the
    // unwinding when it throws.
    const platform::console::Capture console;
    try {
        // The returned project is dropped because the exception alone matters here. An exception
        // of another type is not caught and fails the calling test.
        ZLProject::projectWithFileWrapper(package, std::make_shared<modeltest::TestDocument>());
    } catch (const ZaltroDocumentError& error) {
        return error;
    }
    // ADD_FAILURE records the failure and lets the function go on to return a value; the ASSERT
    // macros cannot be used in a function that returns something. Callers therefore test the
    // optional and skip their checks on the message when it is empty.
    ADD_FAILURE() << "opened";
    return std::nullopt;
}

// Checks a refusal at two levels: the wrapper tree in memory, compared before and after the failed
// attempt, and the files on disk. The error case must also tell a package from a newer version
// apart from one that is damaged.
TEST(PackageReaderTest, PackagesThatCannotBeOpenedAreRefusedAndLeftAsTheyWere)
{
    // A package that is too new has its own error case, while a canvas that is garbage, of another
    // kind or absent falls under the general one.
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
        // The wrapper is held in a variable instead of being passed as a temporary, because its
        // tree is examined again after the refusal.
        const auto wrapper = platform::FileWrapper::readFromPath(copy.path);
        // The list of paths covers regular files. The number of top-level children is taken beside
        // it, so that a folder added to or dropped from the top level is noticed even if it holds
        // no file.
        const QStringList entriesBefore = packagetest::regularFilePaths(*wrapper);
        const auto childrenBefore = wrapper->fileWrappers().size();
        try {
            ZLProject::projectWithFileWrapper(wrapper, std::make_shared<modeltest::TestDocument>());
            ADD_FAILURE() << "opened";
        } catch (const ZaltroDocumentError& error) {
            EXPECT_EQ(error.errorCase(), c.expected);
            // The beginning of the message is compared and not its end, which differs from fixture
            // to fixture.
            EXPECT_TRUE(error.message().startsWith(QStringLiteral("Zaltro Cannot Open This Project"))) << error.what();
        }
        EXPECT_EQ(packagetest::regularFilePaths(*wrapper), entriesBefore);
        EXPECT_EQ(wrapper->fileWrappers().size(), childrenBefore);
        EXPECT_EQ(diskSnapshot(copy.path), before);
    }
}

// Opening an old package updates the model that was read, not the files it came from. The test
// compares the disk before and after and looks for the backup that the update makes.
TEST(PackageReaderTest, OlderPackagesAreUpdatedInMemoryAndLeftAsTheyWereOnDisk)
{
    // Backups are made below the documents directory, so it is pointed at a temporary folder
    // before the first package is opened. QTemporaryDir deletes that folder when the test ends.
    QTemporaryDir documents;
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(documents.path());
    for (const char* fixture : {"older.zaltro", "legacy_version_only.zaltro"}) {
        SCOPED_TRACE(fixture);
        FixtureCopy copy(QString::fromLatin1(fixture));
        // Taken before the opening, so a conversion written back into the package would show up in
        // the comparison below.
        const QStringList before = diskSnapshot(copy.path);
        platform::console::Capture console;
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        ASSERT_TRUE(project);
        EXPECT_TRUE(project->canvas());
        EXPECT_EQ(diskSnapshot(copy.path), before);
        // One opening makes exactly one backup folder, which is counted in the redirected
        // documents directory.
        EXPECT_EQ(QDir(ZLProjectModelUpdate::backupsDirectoryURL()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  1);
        // The backups are cleared in each round because both fixtures share the directory. Without
        // this the second round would count 2 folders instead of 1.
        ZLProjectModelUpdate::clearProjectBackups();
    }
    // The directory is set through a static function and so is not tied to this test's objects. It
    // is set back here, before the temporary folder goes away.
    ZLProjectModelUpdate::setDocumentsDirectoryForTesting(QString());
}

// Follows one package through opening and saving: the readable image becomes an image set, the
// unreadable one leaves a console line, and the save must not take the absence of an image set as
// a reason to delete files.
TEST(PackageReaderTest, ImageFilesThatCannotBeReadAreSkippedAndKept)
{
    FixtureCopy copy(QStringLiteral("images.zaltro"));
    platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const auto& sets = project->imageSetManager()->imageSetsByIdentifier();
    ASSERT_EQ(sets.size(), 1);
    // Image sets are keyed by the bare identifier, while the files and the records in the image
    // list carry the extension ".png" as well.
    const auto good = sets.value(QStringLiteral("1A000000-0000-4000-8000-000000000001"));
    ASSERT_TRUE(good);
    EXPECT_EQ(good->cgImage().size(), QSize(4, 2));
    EXPECT_EQ(good->scale(), ImageSet::Scale::x2);
    EXPECT_TRUE(console.contains(
        QStringLiteral("error: Cannot find 1A000000-0000-4000-8000-000000000002.png in images directory of project")));

    // Saving keeps every file of "images", read or not, and the list as it was.
    const QStringList imagesBefore = packagetest::regularFilePaths(*project->fileWrapper()->child("images"));
    // No error object is asked for, so the returned bool is what tells whether the save worked.
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    EXPECT_EQ(packagetest::regularFilePaths(*project->fileWrapper()->child("images")), imagesBefore);
    // Neither "images.json" nor "canvas.json" is in the expected list: with no edit between
    // opening and saving, both are carried over and not written again. A new entry here means that
    // a plain save has begun to rewrite more of the package.
    EXPECT_EQ(packagetest::rewrittenFiles(*project->fileWrapper()),
              (QStringList{"QuickLook/Preview.jpg", "QuickLook/Thumbnail.jpg", "QuickLook/Thumbnail@2x.jpg", "meta.json",
                           "user.json", "version"}));
}

// A record of "images.json" whose file name would leave the folder is left out with a warning;
// the package opens, nothing outside it is touched, and a save keeps the record as it was.
TEST(PackageReaderTest, AnImageRecordThatCannotBeReadIsLeftOutAndKept)
{
    // The fixture pairs a usable record with one named "../escape.png", so the test can tell
    // leaving out one record from giving up the whole list.
    FixtureCopy copy(QStringLiteral("images_escape.zaltro"));
    platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const auto& sets = project->imageSetManager()->imageSetsByIdentifier();
    // Fatal on purpose, because the next line dereferences begin() and needs the map to hold an
    // entry.
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets.begin().value()->name(), QStringLiteral("good"));
    // The filter keeps lines that contain the text, so a size of 1 means that the warning came
    // once, neither missing nor repeated. On failure the whole console output is printed.
    EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the record \"../escape.png\"")).size(), 1)
        << console.lines().join('\n').toStdString();

    // A new image makes the next save write the list anew: the left-out record stays in it.
    project->imageSetManager()->addImageSet(std::make_shared<ImageSet>(QImage(2, 2, QImage::Format_ARGB32), ImageSet::Scale::x1,
                                                                       ImageSet::Format::png));
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    // Updating the wrapper changes the tree in memory; this step is what brings it to disk. It
    // writes over the copy the project was opened from, which is then read back.
    platform::PackageWriter().write(*project->fileWrapper(), copy.path);
    QFile list(copy.path + QStringLiteral("/images.json"));
    ASSERT_TRUE(list.open(QIODevice::ReadOnly));
    const platform::JsonValue json = platform::JsonReader::parse(list.readAll());
    ASSERT_TRUE(json.object());
    // The 3 records are the good one, the one that was left out and the image just added. A list
    // rebuilt from the loaded image sets alone would hold 2.
    EXPECT_EQ(json.object()->size(), 3);
    EXPECT_TRUE(json.object()->contains(QStringLiteral("../escape.png")));
    // Looks outside the package, in the temporary directory of the fixture copy, where a file name
    // starting with "../" could have led the writer.
    EXPECT_FALSE(QFile::exists(copy.directory.filePath(QStringLiteral("escape.png"))));
}

// Covers the repairs made while a package is read. Identifiers must end up unique without breaking
// the links that animations hold to elements, and stray entries among the animations must neither
// stop the opening nor be written outside the folder.
TEST(PackageReaderTest, CollidingIdentifiersAreReplacedAndStrayAnimationEntriesHandled)
{
    FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    // Giving elements fresh identifiers changes the model during the opening, but it must not
    // leave an undo step: the user has done nothing yet, and undoing it would bring the collision
    // back.
    EXPECT_FALSE(project->undoManager()->canUndo());
    // Pre-order: the first of two elements keeps the identifier; the later one and the mask
    // that reused the group's identifier get fresh ones.
    const auto group = project->canvas()->subelements().at(0);
    const auto first = group->subelements().at(0);
    const auto second = group->subelements().at(1);
    EXPECT_EQ(group->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(first->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000003"));
    // The fresh identifier is compared by difference, since its value cannot be known beforehand.
    // The identifiers that are kept can be compared exactly.
    EXPECT_NE(second->identifier(), first->identifier());
    ASSERT_TRUE(second->mask());
    EXPECT_NE(second->mask()->identifier(), group->identifier());
    // The lookup must know the identifiers as they stand after the replacement, and it must find
    // masks as well as subelements.
    EXPECT_EQ(project->elementForIdentifier(first->identifier()), first);
    EXPECT_EQ(project->elementForIdentifier(second->mask()->identifier()), second->mask());
    // The map holds one entry per identifier. If two elements still shared one, they would fall
    // into a single entry and the count would come out below 9.
    EXPECT_EQ(project->elementsByIdentifier().size(), 9);

    // One animation reads; the directory is dropped; the file that is no animation and the one
    // whose identifier cannot name a file are skipped and kept.
    const auto animations = project->animationsManager()->allAnimations();
    // Fatal because the lines below index into the vector.
    ASSERT_EQ(animations.size(), 1u);
    EXPECT_EQ(animations[0]->name(), QStringLiteral("Fade"));
    // Timelines are found by element identifier. The first element kept the identifier ending in
    // 3, so the animation stays attached to it; had the later element kept it instead, the
    // keyframe would have moved to the wrong element.
    EXPECT_EQ(animations[0]->timelinesForElementIdentifier(first->identifier())->opacity()->keyframesCount(), 1);
    EXPECT_EQ(packagetest::regularFilePaths(*project->fileWrapper()->child("animations")),
              (QStringList{"A0000000-0000-4000-8000-0000000000A1.json", "escape.json", "notes.json"}));
    // "user.json" that does not read gives the defaults.
    EXPECT_EQ(project->preferences()->canvasZoomLevel(), 1.0);

    // Saved and written out so that the skipped entries are also checked on disk. Being kept in
    // the wrapper does not yet show where the writer puts them.
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    platform::PackageWriter().write(*project->fileWrapper(), copy.path);
    // The animation whose identifier cannot name a file must not have produced one outside the
    // package. Its own file, "escape.json", stays where it was found, as checked below.
    EXPECT_FALSE(QFile::exists(copy.directory.filePath(QStringLiteral("escape"))));
    EXPECT_FALSE(QFile::exists(copy.path + QStringLiteral("/animations/nested")));
    EXPECT_TRUE(QFile::exists(copy.path + QStringLiteral("/animations/escape.json")));
}

// Entries that another program or damage can leave in a package: each either refuses the whole
// package with an error naming the entry, or opens it with what reads; the disk stays as it was.
TEST(PackageReaderTest, HostileEntriesRefuseThePackageOrAreReadAroundLeavingItAsItWas)
{
    // The path inside the package serves both as the entry to damage and, reduced to its file
    // name, as the child looked up after the save.
    const char* const animation = "animations/A0000000-0000-4000-8000-0000000000A1.json";
    // Reads the canvas from the source tree, so that the damaged variants can be derived before
    // any copy exists. The lambda returns a value and cannot use ASSERT, so a failed open gives an
    // empty array, which the next check catches.
    const QByteArray canvas = [] {
        QFile file(testsupport::sourcePath(QStringLiteral("tests/fixtures/packages/identifiers.zaltro/canvas.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(canvas.isEmpty());
    // Swaps the value of the first member with this key by plain text search. With "opacity" and
    // 1e999, the text between the colon and the next comma is replaced, including a space after
    // the colon. The key must therefore occur in the canvas, and its value must hold no comma and
    // be followed by one.
    const auto replacingFirst = [&canvas](const char* key, const char* value) {
        QByteArray text = canvas;
        const qsizetype at = text.indexOf(QByteArray("\"") + key + "\"");
        const qsizetype colon = text.indexOf(':', at);
        const qsizetype end = text.indexOf(',', colon);
        return text.replace(colon + 1, end - colon - 1, value);
    };
    // Inside this test the name Case means this struct and hides the alias for the error cases
    // declared at the top of the namespace.
    struct Case {
        const char* name;
        const char* entry;
        QByteArray contents;
        const char* refusal;   // none: the package opens
    };
    // Damage to the canvas or the image list refuses the package, while damage to the preferences
    // or an animation is read around. The numbers probe the edge of double, whose largest value is
    // about 1.8e308: 1e999 lies beyond it and is refused in the canvas, whereas -1.7e308 still
    // fits and opens even as a width. 5e-324 is the smallest positive double, and
    // -9223372036854775808 the lowest signed 64-bit integer.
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
        // A fresh copy for each case, so that the damage of one does not carry over to the next.
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        {
            // The block closes the file before the snapshot and the opening; otherwise the new
            // contents could still sit in QFile's buffer. Truncating also makes the empty cases
            // real files of zero bytes.
            QFile file(copy.path + u'/' + QString::fromLatin1(c.entry));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.contents);
        }
        // Taken after the damage is done, and of the directory around the package, so that a file
        // written beside the package would be noticed too.
        const QStringList before = diskSnapshot(copy.directory.path());
        const platform::console::Capture console;
        try {
            const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                                   std::make_shared<modeltest::TestDocument>());
            // A null refusal means that the package is expected to open. For the other cases,
            // getting as far as this line is the failure.
            EXPECT_FALSE(c.refusal) << "opened";
            // What could not be read stays for the next save.
            EXPECT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
            // Holds for the unreadable animations too: their file must still be in the wrapper
            // after the save has updated it.
            EXPECT_TRUE(project->fileWrapper()->child(QStringLiteral("animations"))->child(QFileInfo(QString::fromLatin1(animation)).fileName()));
        } catch (const ZaltroDocumentError& error) {
            // The null test comes first, so a refusal of a package that should open fails here
            // instead of searching for a null string.
            EXPECT_TRUE(c.refusal && error.message().contains(QLatin1String(c.refusal))) << error.what();
        }
        // Also checked after the successful cases. The save above updates the wrapper in memory,
        // and without a PackageWriter nothing may reach the disk.
        EXPECT_EQ(diskSnapshot(copy.directory.path()), before);
    }
}

// The limit is checked against the file's size, so a huge animation file costs neither time nor
// memory. Unlike an animation that is merely damaged, one that is too large refuses the whole
// package.
TEST(PackageReaderTest, AnAnimationFileTooLargeIsRefusedBeforeItIsRead)
{
    // Sparse files: their size is all that is looked at.
    // Sizes that round to the limit are given in bytes, so that the two differ.
    const struct {
        // Units are decimal: 1,770,000,000 bytes read as 1.77 GB, and the limit of 512,000,000 as
        // 512 MB. One byte more would also round to 512 MB, and the message would claim that 512
        // MB exceeds 512 MB, so that case expects both sizes in full.
        qint64 bytes;
        const char* size;
        const char* maximum;
    } cases[] = {
        {1'770'000'000, "1.77 GB", "512 MB"},
        {ZLAnimationFile::maximumFileBytes + 1, "512,000,001 bytes", "512,000,000 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        // A second animation beside the fixture's own, which ends in A1, so the refusal is due to
        // the added file.
        const QString path = copy.path + QStringLiteral("/animations/A0000000-0000-4000-8000-0000000000A2.json");
        {
            QFile file(path);
            // Growing the file with resize sets its length without writing the contents, which
            // keeps a test with a file of nearly 2 GB fast.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(c.bytes));
        }
        // When the package opens, refusalOfOpening has already recorded the failure and there is
        // no message to check.
        if (const std::optional<ZaltroDocumentError> error = refusalOfOpening(platform::FileWrapper::readFromPath(copy.path))) {
            EXPECT_EQ(error->errorCase(), Case::CantOpenDocument);
            EXPECT_EQ(error->message(), QStringLiteral("Zaltro Cannot Open This Project: The animation file "
                                                      "\"A0000000-0000-4000-8000-0000000000A2.json\" is %1; an "
                                                      "animation file can hold at most %2.")
                                           .arg(QLatin1String(c.size), QLatin1String(c.maximum)));
        }
        // The refused file must not have been cut short or replaced.
        EXPECT_EQ(QFileInfo(path).size(), c.bytes);
    }
    // The limit itself is allowed: 512,000,000 bytes give no problem, while the 512,000,001 in the
    // table above are refused.
    EXPECT_EQ(ZLAnimationFile::fileSizeProblem(QStringLiteral("a.json"), ZLAnimationFile::maximumFileBytes), std::nullopt);
}

// The package's own records, in place of which the hostile entries go: each refuses the package
// with a message saying what the entry is (or how large), and nothing of it is read.
TEST(PackageReaderTest, HostileRecordFilesRefuseThePackageSayingWhatTheyAre)
{
    // Both records go through all the hostile kinds. The trace names the pair, because the checks
    // inside are the same for each.
    for (const char* entry : {"canvas.json", "images.json"}) {
        for (const HostileCase& c : kHostileCases) {
            SCOPED_TRACE(std::string(entry) + " as " + c.name);
            FixtureCopy copy(QStringLiteral("images.zaltro"));
            const QString path = copy.path + u'/' + QLatin1String(entry);
            putHostileEntry(path, c.kind);
            const QString refusal = QStringLiteral("Zaltro Cannot Open This Project: %1 is unreadable: ").arg(QLatin1String(entry));
            // Builds the whole message for each kind. The switch has no default, so that a
            // compiler can warn when a kind is added without a text. An empty file leaves the
            // switch and expects the common beginning alone.
            const QString expected = [&]() -> QString {
                switch (c.kind) {
                case Hostile::Fifo:
                    return refusal + QStringLiteral("\"%1\" is a named pipe (FIFO), not a regular file.").arg(QLatin1String(entry));
                case Hostile::LinkToDevZero:
                    return refusal + QStringLiteral("\"%1\" is a symbolic link, not a regular file.").arg(QLatin1String(entry));
                case Hostile::Folder:
                    return refusal + QStringLiteral("\"%1\" is a folder, not a regular file.").arg(QLatin1String(entry));
                case Hostile::HugeSparseFile:
                    return refusal + QStringLiteral("The project file \"%1\" is 2.00 GB; a project file can hold at most 512 MB.")
                                         .arg(QLatin1String(entry));
                case Hostile::EmptyFile:
                    break;
                }
                return refusal;
            }();
            if (const std::optional<ZaltroDocumentError> error = refusalOfOpening(platform::FileWrapper::readHeldFromPath(copy.path))) {
                EXPECT_EQ(error->errorCase(), Case::CantOpenDocument);
                // For an empty file the reason after the colon is not pinned down, so the
                // beginning is compared. The other kinds must match to the last character.
                if (c.kind == Hostile::EmptyFile)
                    EXPECT_TRUE(error->message().startsWith(expected)) << error->what();
                else
                    EXPECT_EQ(error->message(), expected);
            }
            // The refusal must leave the entry in place, even though it is nothing the project
            // could use.
            EXPECT_TRUE(entryExists(path));
        }
    }
}

// The same entries in place of a listed image: the package opens without the image, the image is
// named with its reason, and a save keeps the entry and its record together or drops both (a
// pipe or a link is nothing a save can keep).
TEST(PackageReaderTest, HostileImageFilesAreLeftOutNamedAndNeverDroppedWhileTheirRecordStays)
{
    // This image has a record in the fixture's "images.json". What is tested is therefore a listed
    // file that turns out to be unusable, not a stray one.
    const QString fileName = QStringLiteral("1A000000-0000-4000-8000-000000000002.png");
    for (const HostileCase& c : kHostileCases) {
        SCOPED_TRACE(c.name);
        FixtureCopy copy(QStringLiteral("images.zaltro"));
        const QString path = copy.path + QStringLiteral("/images/") + fileName;
        putHostileEntry(path, c.kind);
        const platform::console::Capture console;
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readHeldFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        // The image that is left is the fixture's good one; a bad neighbour must not take it
        // along.
        EXPECT_EQ(project->imageSetManager()->imageSetsByIdentifier().size(), 1);
        // The expected texts are beginnings, compared with startsWith below, so the one for an
        // empty file can stop before the end of the sentence. The size limit here is 268 MB, lower
        // than the 512 MB for the project's own records.
        const QString reason = [&] {
            switch (c.kind) {
            case Hostile::Fifo:
                return QStringLiteral("it is a named pipe (FIFO), not a regular file.");
            case Hostile::LinkToDevZero:
                return QStringLiteral("it is a symbolic link, not a regular file.");
            case Hostile::Folder:
                return QStringLiteral("it is a folder, not a regular file.");
            case Hostile::HugeSparseFile:
                return QStringLiteral("it is 2.00 GB; an image file can hold at most 268 MB.");
            case Hostile::EmptyFile:
                break;
            }
            return QStringLiteral("it holds no image that can be read");
        }();
        // The project's list of what was left out is checked apart from the console: both must
        // report the image, and each of them once.
        const QStringList named = project->leftOutAtOpen().lines().filter(QStringLiteral("The image file \"%1\": ").arg(fileName));
        ASSERT_EQ(named.size(), 1) << project->leftOutAtOpen().lines().join('\n').toStdString();
        EXPECT_TRUE(named.front().startsWith(QStringLiteral("The image file \"%1\": ").arg(fileName) + reason)) << named.front().toStdString();
        // The line opens with the file name and the reason goes on with "it". A reason that
        // repeated the name would raise the count to 2.
        EXPECT_EQ(named.front().count(fileName), 1) << "the file is named once: " << named.front().toStdString();
        // The filters are chained, so a line counts if it holds both the phrase and the file name.
        // Lines about other images do not disturb the count.
        EXPECT_EQ(console.lines().filter(QStringLiteral("images directory of project")).filter(fileName).size(), 1)
            << console.lines().join('\n').toStdString();

        ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
        platform::PackageWriter().write(*project->fileWrapper(), copy.path);
        QFile list(copy.path + QStringLiteral("/images.json"));
        ASSERT_TRUE(list.open(QIODevice::ReadOnly));
        const platform::JsonValue json = platform::JsonReader::parse(list.readAll());
        ASSERT_TRUE(json.object());
        // A folder, an oversized file and an empty file can be carried over by a save, but a pipe
        // and a link cannot.
        const bool keepable = c.kind != Hostile::Fifo && c.kind != Hostile::LinkToDevZero;
        // The record and the entry are held against the same flag, which expresses the rule that
        // neither outlives the other: a record without its file, or a file without its record,
        // fails one of the two checks.
        EXPECT_EQ(json.object()->contains(fileName), keepable);
        EXPECT_EQ(entryExists(path), keepable);
        // Whatever happens to the bad image, the record of the good one must survive the rewriting
        // of the list.
        EXPECT_TRUE(json.object()->contains(QStringLiteral("1A000000-0000-4000-8000-000000000001.png")));
    }
}

// An animation file that does not read is left out with a console line and named with its
// reason; the file stays for the next save.
TEST(PackageReaderTest, AnimationsThatCannotBeReadAreNamedWithTheirReason)
{
    const QString fileName = QStringLiteral("A0000000-0000-4000-8000-0000000000A1.json");
    // An empty result stands for a file that could not be opened and is caught by the check after
    // the lambda.
    const QByteArray original = [] {
        QFile file(testsupport::sourcePath(
            QStringLiteral("tests/fixtures/packages/identifiers.zaltro/animations/A0000000-0000-4000-8000-0000000000A1.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    ASSERT_FALSE(original.isEmpty());
    // Each case after the first changes one kind of value in an otherwise valid animation, so the
    // reason can be traced to it. 3000000000 is a whole number but exceeds 2147483647, the largest
    // signed 32-bit value; 2.5 is in range but not whole; 1e300 fits a double and is still out of
    // range for "float_value". The replacement works in place, hence the copy of the original for
    // each.
    const struct {
        const char* name;
        QByteArray contents;
        const char* reason;
    } cases[] = {
        {"broken JSON", original.left(original.size() / 2), "it holds no JSON object"},
        {"a keyframe time of 1e308", QByteArray(original).replace("\"time_in_ms\": 0", "\"time_in_ms\": 1e308"),
         "the number 1e+308 of the key \"time_in_ms\" is out of range."},
        {"a keyframe time beyond 32 bits", QByteArray(original).replace("\"time_in_ms\": 0", "\"time_in_ms\": 3000000000"),
         "the number 3000000000 of the key \"time_in_ms\" is out of range."},
        {"a fractional keyframe time", QByteArray(original).replace("\"time_in_ms\": 0", "\"time_in_ms\": 2.5"),
         "the number 2.5 of the key \"time_in_ms\" is not a whole number."},
        {"a keyframe time that is a string", QByteArray(original).replace("\"time_in_ms\": 0", "\"time_in_ms\": \"0\""),
         "the key \"time_in_ms\" is missing or has the wrong type."},
        {"a value of 1e300", QByteArray(original).replace("\"float_value\": 0.5", "\"float_value\": 1e300"),
         "the number 1e+300 of the key \"float_value\" is out of range."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The replacements depend on the exact spelling in the fixture, including the space after
        // the colon. If that changes, nothing is replaced, and this check stops the case instead
        // of letting it test an intact file.
        ASSERT_NE(c.contents, original);
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        testsupport::writeFile(copy.path + QStringLiteral("/animations/") + fileName, c.contents);
        const platform::console::Capture console;
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        // The damaged file is the one animation of this fixture that reads, so none is left.
        EXPECT_TRUE(project->animationsManager()->allAnimations().empty());
        const QStringList named = project->leftOutAtOpen().lines().filter(QStringLiteral("The animation file \"%1\": ").arg(fileName));
        ASSERT_EQ(named.size(), 1) << project->leftOutAtOpen().lines().join('\n').toStdString();
        // The reason is searched for anywhere in the line, because other words may stand around
        // it.
        EXPECT_TRUE(named.front().contains(QLatin1String(c.reason))) << named.front().toStdString();
        EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the animation file \"%1\"").arg(fileName)).size(), 1)
            << console.lines().join('\n').toStdString();
        ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
        // The file must still be in the wrapper, or the next write to disk would lose an animation
        // that could perhaps be repaired by hand.
        EXPECT_TRUE(project->fileWrapper()->child(QStringLiteral("animations"))->child(fileName));
    }
}

// An images folder that is a link (here a link loop) is never followed: the open says so once,
// instead of naming every image as missing, and the records stay for the next save.
TEST(PackageReaderTest, AnImagesFolderThatIsALinkIsNamedOnceForAllItsImages)
{
    FixtureCopy copy(QStringLiteral("images.zaltro"));
    const QString images = copy.path + QStringLiteral("/images");
    // The real folder has to go first, since a link cannot be created under a name that is taken.
    ASSERT_TRUE(QDir(images).removeRecursively());
    // The first argument is the target and the second the link. A relative target is resolved from
    // the folder that holds the link, so "images" leads back to the link itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("images"), images)) << "a link to itself";
    const platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    EXPECT_TRUE(project->imageSetManager()->imageSetsByIdentifier().isEmpty());
    // (The fixture's canvas video is missing too, and said apart.)
    EXPECT_EQ(project->leftOutAtOpen().lines().filter(QStringLiteral("image")),
              QStringList{QStringLiteral("The images folder \"images\" is a symbolic link, which is never followed: its images are left out.")});
    // The console must not list the images one by one either, since they all fail for the same
    // reason.
    EXPECT_TRUE(console.lines().filter(QStringLiteral("images directory")).isEmpty()) << console.lines().join('\n').toStdString();
    ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
    // Read from the wrapper and not from disk, as nothing is written in this test. All 3 records
    // must remain although not one image was loaded; otherwise a save would forget the images for
    // good.
    const platform::JsonValue list = platform::JsonReader::parse(project->fileWrapper()->child(QStringLiteral("images.json"))->regularFileContents());
    ASSERT_TRUE(list.object());
    EXPECT_EQ(list.object()->size(), 3) << "the records are kept";
}

// Another program's entry among the animations that is no regular file is named with what it is,
// and that the next save leaves it out.
TEST(PackageReaderTest, EntriesAmongTheAnimationsThatAreNoFilesAreNamed)
{
    // The name has the form of a proper animation file and differs from those in the fixture, so
    // the kind of the entry is what gets it left out.
    const QString name = QStringLiteral("B0000000-0000-4000-8000-0000000000B1.json");
    // The kinds that are regular files, empty or huge, are absent here: they can be kept by a
    // save, and the expected reason would be false for them.
    const struct {
        Hostile kind;
        const char* reason;
    } cases[] = {
        {Hostile::Fifo, "it is a named pipe (FIFO), not a regular file, and no save keeps it"},
        {Hostile::LinkToDevZero, "it is a symbolic link, not a regular file, and no save keeps it"},
        {Hostile::Folder, "it is a folder, not a regular file, and no save keeps it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
        const QString path = copy.path + QStringLiteral("/animations/") + name;
        putHostileEntry(path, c.kind);
        const platform::console::Capture console;
        const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readHeldFromPath(copy.path),
                                                               std::make_shared<modeltest::TestDocument>());
        EXPECT_EQ(project->animationsManager()->allAnimations().size(), 1u) << "the other animations open";
        const QStringList named = project->leftOutAtOpen().lines().filter(QStringLiteral("The animation file \"%1\": ").arg(name));
        ASSERT_EQ(named.size(), 1) << project->leftOutAtOpen().lines().join('\n').toStdString();
        EXPECT_TRUE(named.front().contains(QLatin1String(c.reason))) << named.front().toStdString();
        EXPECT_EQ(console.lines().filter(QStringLiteral("WARNING: the animation file \"%1\"").arg(name)).size(), 1);

        // The saved tree is written back over the same copy, which is how the entry disappears
        // from disk. Opening the package alone does not remove it.
        ASSERT_TRUE(project->updateDocFileWrapperAndReturnError(nullptr));
        platform::PackageWriter().write(*project->fileWrapper(), copy.path);
        EXPECT_FALSE(entryExists(path)) << "as the user was told";
    }
}

// Every element, mask, mask of a mask and their children: identifiers are unique across all of
// them (the later of two gets a fresh one) and each is found by its identifier.
TEST(PackageReaderTest, IdentifiersAreUniqueAcrossMasksOfMasksAndTheirChildren)
{
    // Sets the identifier and hands the same pointer back with its own type, so that each element
    // can be created and named in one expression.
    const auto withIdentifier = [](auto element, const char* identifier) {
        element->setIdentifier(QString::fromLatin1(identifier));
        return element;
    };
    // Three pairs collide, each across a different relation: 1 is shared by the canvas and the
    // mask of the mask's child, 2 by the group and the mask of its mask, and 3 by the mask and its
    // own child. A check that compared siblings alone, or did not descend into masks, would miss
    // them.
    const auto canvas = withIdentifier(ZLCanvasElement::create(), "00000000-0000-4000-8000-000000000001");
    const auto group = withIdentifier(ZLGroupElement::create(), "00000000-0000-4000-8000-000000000002");
    const auto mask = withIdentifier(ZLImageElement::create(), "00000000-0000-4000-8000-000000000003");
    const auto maskOfMask = withIdentifier(ZLImageElement::create(), "00000000-0000-4000-8000-000000000002");
    const auto childOfMask = withIdentifier(ZLGroupElement::create(), "00000000-0000-4000-8000-000000000003");
    const auto maskOfChild = withIdentifier(ZLImageElement::create(), "00000000-0000-4000-8000-000000000001");
    childOfMask->setMask(maskOfChild);
    mask->setMask(maskOfMask);
    // The mask gets a subelement as well as a mask of its own, so both ways down have to be
    // followed from it.
    mask->insertSubelement(childOfMask, 0);
    group->setMask(mask);
    canvas->insertSubelement(group, 0);

    FixtureCopy copy(QStringLiteral("identifiers.zaltro"));
    // Replaces the canvas alone; the rest of the package stays that of the fixture, so the opening
    // takes the same path as for any other project.
    testsupport::writeFile(copy.path + QStringLiteral("/canvas.json"),
                           platform::JsonWriter::write(platform::JsonValue(ZLCanvasSerializer::serialize(*canvas))));
    const platform::console::Capture console;
    const auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(copy.path),
                                                           std::make_shared<modeltest::TestDocument>());
    const auto readGroup = project->canvas()->subelements().at(0);
    const auto readMask = readGroup->mask();
    // Confirms the shape before the pointers are followed below. It also shows that the nested
    // masks and the child came through writing and reading.
    ASSERT_TRUE(readMask && readMask->mask() && readMask->subelementCount() == 1);
    const auto readChild = readMask->subelements().at(0);
    ASSERT_TRUE(readChild->mask());
    // Lists the 6 elements from the canvas down, with the first holder of each identifier ahead of
    // the one that must get a fresh one.
    const std::vector<std::shared_ptr<ZLElement>> all{project->canvas(), readGroup, readMask, readMask->mask(), readChild,
                                                      readChild->mask()};
    // The first of each pair keeps its identifier.
    EXPECT_EQ(project->canvas()->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000001"));
    EXPECT_EQ(readGroup->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000002"));
    EXPECT_EQ(readMask->identifier(), QStringLiteral("00000000-0000-4000-8000-000000000003"));
    QSet<QString> identifiers;
    for (const auto& element : all) {
        // Fresh identifiers must have the same canonical UUID form as those that were read.
        EXPECT_TRUE(platform::isCanonicalUuidString(element->identifier()));
        identifiers.insert(element->identifier());
        // Comparing shared pointers asks for the very same object, so a lookup that returned the
        // other element of a former pair would fail.
        EXPECT_EQ(project->elementForIdentifier(element->identifier()), element);
    }
    // A set drops duplicates, so it reaches 6 entries if all identifiers differ; one collision
    // left over would give 5.
    EXPECT_EQ(identifiers.size(), qsizetype(all.size()));
}

} // namespace
