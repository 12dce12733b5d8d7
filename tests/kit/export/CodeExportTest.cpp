// The code job: the folder's tree (compared with `find`), the asset catalogue's "Contents.json"
// files read back as JSON, the canvas video, and names that cannot be file names.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/codegen/ZLProjectSnapshot.h"
#include "platform/foundation/Cancellation.h"
#include "platform/foundation/Console.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSemaphore>
#include <QThread>
#include <atomic>
#include <mutex>

using codegentest::Project;
using exporttest::PrivateTemporaryFolder;
using exporttest::runExport;
using exporttest::treeOf;
using Option = CodeExportOptions::Image::Option;

namespace {

// Gives each set a fresh identifier, registers it with the project's image manager and adds an
// image element that refers to the set by that identifier. The link never rests on the name, so a
// test can pass an empty or path-like name and still get an element bound to its set.
std::shared_ptr<ImageSet> addImageSet(Project& fixture, const QString& name, ImageSet::Scale scale, ImageSet::Format format)
{
    QImage pixels(4, 4, QImage::Format_ARGB32);
    // A QImage made from a size alone has undefined pixels, so they are filled before the set is
    // built from them.
    pixels.fill(Qt::blue);
    auto set = std::make_shared<ImageSet>(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), pixels, scale, format);
    set->setName(name);
    fixture.project->imageSetManager()->add(set);
    fixture.image(name + QStringLiteral("Element"), set->identifier());
    return set;
}

// A project "Intro" with a 2x PNG "star" and a 1x JPEG "photo", both shown by image elements.
Project starAndPhotoProject()
{
    Project fixture(QStringLiteral("Intro"));
    addImageSet(fixture, QStringLiteral("star"), ImageSet::Scale::scale2X, ImageSet::Format::png);
    addImageSet(fixture, QStringLiteral("photo"), ImageSet::Scale::scale1X, ImageSet::Format::jpeg);
    fixture.animation(QStringLiteral("Spin"));
    return fixture;
}

// Passes no animation and a composition with nothing set on it: the requests in these tests ask
// for source code, a playground or HTML, not for drawn frames.
std::shared_ptr<ZaltroExporter> exporterFor(const Project& fixture)
{
    return ZaltroExporter::create(fixture.canvas(), nullptr, std::make_shared<QFAVComposition>());
}

ExportOptions codeOptions(Option option, CodeExportOptions::Language language = CodeExportOptions::Language::swift)
{
    CodeExportOptions options;
    options.imageExportOption = option;
    options.language = language;
    return ExportOptions::code(options);
}

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value. A file that is absent or malformed therefore yields an empty object, and the caller's
// comparisons fail as well instead of the test stopping here.
QJsonObject readJSON(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << path.toStdString();
    return document.object();
}

// One request of each kind of job that reads the whole project on a job thread.
struct ProjectJobKind {
    const char* name;
    ExportOptions request;
};

std::vector<ProjectJobKind> projectJobKinds()
{
    return {
        {"code", codeOptions(Option::directory)},
        {"playground", ExportOptions::playground()},
        {"HTML", ExportOptions::html(HTMLExportOptions())},
    };
}

} // namespace

TEST(CodeExport, FolderTreeByImageOption)
{
    const struct {
        Option option;
        // Compared with no sorting, so the entries must stand in the order treeOf gives. Here that
        // is by character code: "Intro.xcassets" comes before "IntroView.swift" because '.' is
        // below 'V', and the lower-case "images" comes last.
        QStringList tree;
    } cases[] = {
        {Option::none, {"IntroView.swift"}},
        {Option::assetsCatalog,
         {"Intro.xcassets", "Intro.xcassets/photo.imageset", "Intro.xcassets/photo.imageset/Contents.json",
          "Intro.xcassets/photo.imageset/photo.jpeg", "Intro.xcassets/star.imageset",
          "Intro.xcassets/star.imageset/Contents.json", "Intro.xcassets/star.imageset/star@2x.png", "IntroView.swift"}},
        {Option::directory, {"IntroView.swift", "images", "images/photo.jpeg", "images/star@2x.png"}},
        {Option::cleanedDirectory, {"IntroView.swift", "images", "images/photo.jpeg", "images/star@2x.png"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(int(entry.option));
        PrivateTemporaryFolder temporary;
        Project fixture = starAndPhotoProject();
        const auto reports = runExport(exporterFor(fixture), codeOptions(entry.option));
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        const QString folder = QDir(temporary.exports()).filePath(QStringLiteral("Intro"));
        // The result names the folder called after the project, not the source file inside it.
        EXPECT_EQ(reports.last().result(), QUrl::fromLocalFile(folder));
        EXPECT_EQ(treeOf(folder), entry.tree);
        // The final report must reach the caller on the main thread, although the work is done on
        // a job thread.
        EXPECT_TRUE(reports.all().back().onMain);
    }
}

TEST(CodeExport, CatalogueContentsJSONNamesEachImage)
{
    PrivateTemporaryFolder temporary;
    Project fixture = starAndPhotoProject();
    const auto reports = runExport(exporterFor(fixture), codeOptions(Option::assetsCatalog));
    ASSERT_TRUE(reports.last().isCompleted());
    const QDir catalogue(QDir(temporary.exports()).filePath(QStringLiteral("Intro/Intro.xcassets")));
    const struct {
        const char* folder;
        const char* scale;
        const char* fileName;
    } sets[] = {{"star.imageset", "2x", "star@2x.png"}, {"photo.imageset", "1x", "photo.jpeg"}};
    for (const auto& set : sets) {
        const QJsonObject contents = readJSON(catalogue.filePath(QString::fromLatin1(set.folder) + "/Contents.json"));
        // QJsonObject gives its keys sorted, so this does not depend on the order in the file.
        // Comparing the whole list also rejects an additional key.
        EXPECT_EQ(contents.keys(), (QStringList{"images", "info"}));
        const QJsonArray images = contents.value("images").toArray();
        ASSERT_EQ(images.size(), 1);
        // Whole objects are compared, so an additional, absent or differently typed value fails,
        // not only a wrong file name.
        EXPECT_EQ(images[0].toObject(), (QJsonObject{{"idiom", "universal"}, {"scale", set.scale}, {"filename", set.fileName}}));
        EXPECT_EQ(contents.value("info").toObject(), (QJsonObject{{"version", 1}, {"author", "xcode"}}));
    }
    QImage star;
    // Naming the format makes Qt decode the bytes as PNG, so a file with the right suffix but
    // other contents fails.
    EXPECT_TRUE(star.load(catalogue.filePath("star.imageset/star@2x.png"), "PNG"));
    // The scale does not change the stored pixels: a 4 by 4 image marked 2x is still written as 4
    // by 4.
    EXPECT_EQ(star.size(), QSize(4, 4));
    QImage photo;
    EXPECT_TRUE(photo.load(catalogue.filePath("photo.imageset/photo.jpeg"), "JPEG"));
}

// The project has a canvas video but no image sets. The image folder or catalogue is still made,
// and left empty, when an option asks for one. With no image option neither it nor the video is
// written.
TEST(CodeExport, EmptyImageFoldersAndTheCanvasVideo)
{
    // Holds the video's source for all the cases. It is declared outside the loop because every
    // pass makes a new project that points at the same file.
    QTemporaryDir media;
    // The identifier carries the file extension and serves as the file's name both in the source
    // folder and in the export.
    const QString videoIdentifier = QStringLiteral("3F2504E0-4F89-11D3-9A0C-0305E82C3301.mov");
    const QString managedPath = media.filePath(videoIdentifier);
    {
        // The inner scope closes the file, which flushes the bytes to disk before an export copies
        // them.
        QFile movie(managedPath);
        ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
        movie.write("movie bytes");
    }
    using Language = CodeExportOptions::Language;
    const struct {
        Option option;
        Language language;
        QStringList tree;
    } cases[] = {
        {Option::none, Language::swift, {"IntroView.swift"}},
        {Option::directory, Language::swift, {videoIdentifier, "IntroView.swift", "images"}},
        {Option::assetsCatalog, Language::swift, {videoIdentifier, "Intro.xcassets", "IntroView.swift"}},
        // The window's source export: header, implementation and images, no video.
        {Option::directory, Language::objectiveC, {"IntroView.h", "IntroView.m", "images"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(int(entry.option));
        PrivateTemporaryFolder temporary;
        Project fixture(QStringLiteral("Intro"));
        // The canvas names its video only by identifier, and the asset added here ties that
        // identifier to a path. The two must match for the video to be found.
        fixture.project->videoManager()->addAsset(std::make_shared<Asset>(videoIdentifier, managedPath));
        fixture.canvas()->setVideoIdentifier(videoIdentifier);
        const auto reports = runExport(exporterFor(fixture), codeOptions(entry.option, entry.language));
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        const QString folder = QDir(temporary.exports()).filePath(QStringLiteral("Intro"));
        QStringList expected = entry.tree;
        // Sorting brings the list into treeOf's order, so the table need not depend on which
        // character the video's identifier begins with.
        expected.sort();
        EXPECT_EQ(treeOf(folder), expected);
        // These are just the cases whose tree lists the video. The bytes are compared because the
        // tree alone would also accept an empty or cut-off copy.
        if (entry.option != Option::none && entry.language == Language::swift) {
            QFile copy(QDir(folder).filePath(videoIdentifier));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), "movie bytes");
        }
    }
}

// Tries path separators, parent references and an empty string, first as the image set's name
// under a good project name, then as the project's name with a good image set. The two groups are
// expected to end differently.
TEST(CodeExport, NamesThatCannotBeFileNamesFailTheExport)
{
    const struct {
        const char* projectName;
        const char* imageSetName;
    } cases[] = {
        {"Intro", "../escape"}, {"Intro", "a/b"}, {"Intro", ".."}, {"Intro", ""},
        {"../Intro", "star"},   {"..", "star"},    {"a/b", "star"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(std::string(entry.projectName) + " | " + entry.imageSetName);
        PrivateTemporaryFolder temporary;
        Project fixture(QString::fromUtf8(entry.projectName));
        addImageSet(fixture, QString::fromUtf8(entry.imageSetName), ImageSet::Scale::scale1X, ImageSet::Format::png);
        // Both options run on one project and one temporary folder, so the first result has to be
        // removed before the second export is started and the folder is listed again.
        for (const Option option : {Option::assetsCatalog, Option::directory}) {
            const auto reports = runExport(exporterFor(fixture), codeOptions(option));
            // Image-set names are made safe where they are set; only a project name that is no
            // file name can still reach the export, and it fails it.
            if (QString::fromUtf8(entry.projectName) != QStringLiteral("Intro")) {
                EXPECT_TRUE(reports.last().isFailed());
                EXPECT_FALSE(reports.last().failureReason().isEmpty());
            } else {
                EXPECT_TRUE(reports.last().isCompleted());
            }
            // Nothing was written beside the export's own folder (and the asset manager's working folder).
            ZaltroExporter::removeResult(reports.last().result());
            // Lists the root of the private temporary folder rather than the exports folder, since
            // a name such as "../escape" would land a level higher. Hidden entries are included so
            // that a name beginning with a dot is noticed too.
            QStringList outside = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            outside.removeAll(AssetManager::temporaryFolderName());
            EXPECT_TRUE(outside.isEmpty()) << outside.join(' ').toStdString();
        }
    }
}

// The edits are made right after exportWith returns, before the test handles any event. The
// project is small enough to be read within the request itself, so neither the rename nor the new
// group may show in the generated source.
TEST(CodeExport, TheJobReadsTheProjectAsItWasWhenRequested)
{
    PrivateTemporaryFolder temporary;
    Project fixture(QStringLiteral("Intro"));
    auto element = fixture.group(QStringLiteral("Sun"));
    auto exporter = exporterFor(fixture);
    exporttest::Reports reports;
    exporter->exportWith(codeOptions(Option::none), reports.block());
    element->setName(QStringLiteral("Moon"));
    fixture.group(QStringLiteral("Cloud"));
    ASSERT_TRUE(reports.waitForFinal());
    ASSERT_TRUE(reports.last().isCompleted());
    QFile source(QDir(temporary.exports()).filePath(QStringLiteral("Intro/IntroView.swift")));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(source.readAll());
    // Case is ignored because the generator may change the capitals of an element's name when it
    // makes an identifier of it.
    EXPECT_TRUE(text.contains(QStringLiteral("sun"), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("moon"), Qt::CaseInsensitive));
    EXPECT_FALSE(text.contains(QStringLiteral("cloud"), Qt::CaseInsensitive));
}

// A project larger than the part the request reads at once: the rest is read while the main thread
// goes on, an edit made meanwhile is in the export whole, and a cancel before the reading ends
// ends the request cancelled with nothing left behind.
TEST(CodeExport, ALargeProjectIsReadInPartsAndCanBeCancelledMeanwhile)
{
    PrivateTemporaryFolder temporary;
    Project fixture(QStringLiteral("Intro"));
    constexpr int64_t kElementsPerPart = 8;
    // The loop includes its upper bound, so it makes 4 * 8 + 1 = 33 groups. At 8 elements a part
    // that is more than four parts, which leaves reading to do after the first.
    for (int64_t i = 0; i <= 4 * kElementsPerPart; ++i)
        fixture.group(QStringLiteral("Group %1").arg(i));
    const platform::console::Capture quiet;
    {
        SCOPED_TRACE("edited after the request");
        auto exporter = exporterFor(fixture);
        // Must be set before exportWith, which begins the reading.
        exporter->setElementsPerSnapshotPart(kElementsPerPart);
        exporttest::Reports reports;
        exporter->exportWith(codeOptions(Option::none), reports.block());
        // One edit changes an element that was there at the request and the other adds a new one.
        // Both must appear in the source, the opposite of what is expected of a small project.
        fixture.canvas()->subelementAt(0)->setName(QStringLiteral("Moon"));
        fixture.group(QStringLiteral("Cloud"));
        ASSERT_TRUE(reports.waitForFinal(120000));
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        EXPECT_TRUE(reports.all().front().state.isProgress());
        QFile source(QDir(reports.last().result().toLocalFile()).filePath(QStringLiteral("IntroView.swift")));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(source.readAll());
        EXPECT_TRUE(text.contains(QStringLiteral("moon"), Qt::CaseInsensitive));
        EXPECT_TRUE(text.contains(QStringLiteral("cloud"), Qt::CaseInsensitive));
        // Removed here so that the check for leftover folders at the end of the test sees only
        // what the cancelled export may have left.
        ZaltroExporter::removeResult(reports.last().result());
    }
    {
        SCOPED_TRACE("cancelled while being read");
        auto exporter = exporterFor(fixture);
        exporter->setElementsPerSnapshotPart(kElementsPerPart);
        exporttest::Reports reports;
        exporter->exportWith(codeOptions(Option::none), reports.block());
        // No event is handled between the request and the cancel, so the cancel comes while parts
        // are still to be read.
        exporter->cancelExport();
        ASSERT_TRUE(reports.waitForFinal(120000));
        // Exactly one final report is allowed: a cancel must not be followed by a completion, nor
        // be reported twice.
        EXPECT_EQ(reports.finals(), 1);
        EXPECT_TRUE(reports.last().isCancelled());
    }
    EXPECT_EQ(temporary.exportFolders(), QStringList());
}

// A cancel at any stage of a job that works on a copy of the project (reading the project,
// copying it, the images, generating, writing) ends the request cancelled: the caller gets no
// result and the temporary folder holds nothing of it. The cancel is asked from the job's thread
// as the stage begins, the main thread taking what is queued meanwhile.
TEST(CodeExport, ACancelAtEveryStageDeliversNothingAndLeavesNothing)
{
    using Stage = ZaltroExporter::JobStage;
    PrivateTemporaryFolder temporary;
    Project fixture = starAndPhotoProject();
    // The groups alone fill five parts at the 4 elements a part set below, so the reading stage
    // takes several steps and a cancel can fall within it.
    for (int i = 0; i < 20; ++i)
        fixture.group(QStringLiteral("Group %1").arg(i));
    CodeExportOptions objectiveC;
    objectiveC.language = CodeExportOptions::Language::objectiveC;
    objectiveC.imageExportOption = Option::directory;
    // The stages stand in the order in which they must be passed. HTML has no images stage; the
    // other three kinds pass all five.
    const struct {
        const char* name;
        ExportOptions request;
        std::vector<Stage> stages;
    } kinds[] = {
        {"Objective-C", ExportOptions::code(objectiveC),
         {Stage::readingProject, Stage::copying, Stage::images, Stage::generating, Stage::writingFiles}},
        {"Swift", codeOptions(Option::assetsCatalog),
         {Stage::readingProject, Stage::copying, Stage::images, Stage::generating, Stage::writingFiles}},
        {"playground", ExportOptions::playground(),
         {Stage::readingProject, Stage::copying, Stage::images, Stage::generating, Stage::writingFiles}},
        {"HTML", ExportOptions::html(HTMLExportOptions()),
         {Stage::readingProject, Stage::copying, Stage::generating, Stage::writingFiles}},
    };
    const platform::console::Capture quiet;
    for (const auto& kind : kinds) {
        // Unless cancelled, each passes every stage.
        std::vector<Stage> passed;
        {
            auto exporter = exporterFor(fixture);
            exporter->setElementsPerSnapshotPart(4);
            // Repeats in a row are folded into one, since a stage may be announced more than once:
            // reading, reading, copying is kept as reading, copying. A stage that came back after
            // another had begun would be listed again and fail the comparison.
            exporter->setStageObserver([&passed](Stage stage) {
                if (passed.empty() || passed.back() != stage)
                    passed.push_back(stage);
            });
            exporttest::Reports reports;
            exporter->exportWith(kind.request, reports.block());
            ASSERT_TRUE(reports.waitForFinal(120000)) << kind.name;
            ASSERT_TRUE(reports.last().isCompleted()) << kind.name << ": " << reports.last().failureReason().toStdString();
            ZaltroExporter::removeResult(reports.last().result());
        }
        EXPECT_EQ(passed, kind.stages) << kind.name;
        for (const Stage at : kind.stages) {
            SCOPED_TRACE(testing::Message() << kind.name << ", cancelled at stage " << int(at));
            auto exporter = exporterFor(fixture);
            exporter->setElementsPerSnapshotPart(4);
            std::atomic<int> reached = 0;
            // The exporter keeps this observer, so capturing a shared pointer to it would form a
            // cycle and the exporter would never be freed. The weak pointer avoids that.
            exporter->setStageObserver([&reached, at, weak = std::weak_ptr<ZaltroExporter>(exporter)](Stage stage) {
                // Other stages return before the counter is touched. The first arrival at the
                // chosen stage sees 0, leaves 1 and cancels. A further arrival would not cancel
                // again but would raise the count to 2, so the later check for 1 also shows that
                // the stage was not announced anew after the cancel.
                if (stage != at || reached++ > 0)
                    return;
                if (const auto self = weak.lock())
                    self->cancelExport();
            });
            exporttest::Reports reports;
            exporter->exportWith(kind.request, reports.block());
            ASSERT_TRUE(reports.waitForFinal(120000));
            EXPECT_EQ(reached.load(), 1);
            EXPECT_EQ(reports.finals(), 1);
            EXPECT_TRUE(reports.last().isCancelled());
            // The folder is shared by all kinds and stages, so this holds only because the
            // completed run above removed its result.
            EXPECT_EQ(temporary.exportFolders(), QStringList());
        }
    }
}

// A job that finds itself cancelled tells its caller before it lets go of what it built (the copy
// of a large project, its generated text: a second and more at 100,000 elements on a busy
// machine). Here the computation that finds the cancel holds, while the job's stack unwinds,
// something that lets go only once the caller has the final report.
TEST(CodeExport, ACancelIsReportedBeforeTheJobLetsGoOfWhatItBuilt)
{
    using Stage = ZaltroExporter::JobStage;
    PrivateTemporaryFolder temporary;
    Project fixture = starAndPhotoProject();
    const platform::console::Capture quiet;
    for (const ProjectJobKind& kind : projectJobKinds()) {
        SCOPED_TRACE(kind.name);
        auto exporter = exporterFor(fixture);
        exporttest::Reports reports;
        // Unscoped, so that its values convert to the int held by the atomic below.
        enum Unwound { notYet, afterTheReport, withoutIt };
        std::atomic<int> unwound = notYet;
        // Runs on the job's thread. As generating begins it cancels the export, sets up a guard
        // and throws; the guard then holds up the unwinding until the final report has arrived or
        // the wait runs out, and notes which of the two it was.
        exporter->setStageObserver([&reports, &unwound, weak = std::weak_ptr<ZaltroExporter>(exporter)](Stage stage) {
            const auto self = weak.lock();
            if (stage != Stage::generating || !self)
                return;
            self->cancelExport();
            // Must be declared before the throwing call below, because only objects already built
            // are destroyed during unwinding. Its wait is 20000 sleeps of at least 1 ms, about 20
            // seconds, well within the 120 seconds the main thread allows, so a late report
            // normally shows as withoutIt and not as a timeout.
            const auto letGoOnceReported = qScopeGuard([&reports, &unwound] {
                // The main thread takes the report meanwhile; the bound only guards against waiting for ever.
                for (int waited = 0; waited < 20000 && reports.finals() == 0; ++waited)
                    QThread::msleep(1);
                unwound = reports.finals() > 0 ? afterTheReport : withoutIt;
            });
            // Throws because the cancel was asked for just above, and so leaves the observer the
            // way a computation that notices a cancel does.
            platform::throwIfCancelled();
        });
        exporter->exportWith(kind.request, reports.block());
        // The main thread has to handle events while it waits, since the report is delivered
        // there. If it simply blocked, the guard would wait for a report that could not arrive.
        ASSERT_TRUE(testsupport::pumpEventsUntil([&unwound] { return unwound.load() != notYet; }, 120000));
        EXPECT_EQ(unwound.load(), afterTheReport);
        ASSERT_TRUE(reports.waitForFinal(60000));
        EXPECT_EQ(reports.finals(), 1);
        EXPECT_TRUE(reports.last().isCancelled());
        // The report comes before the job has finished unwinding, so the leftover check waits
        // until the exporter says that nothing is in progress.
        ASSERT_TRUE(testsupport::pumpEventsUntil([&exporter] { return !exporter->exportInProgress(); }, 60000));
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}

namespace {

// A document that notes the thread it ends on.
class EndWatchedDocument : public codegentest::NamedDocument {
public:
    // The pointer is borrowed: the atomic must outlive the document, which writes to it as it is
    // destroyed.
    explicit EndWatchedDocument(std::atomic<QThread*>* endedOn)
        : m_endedOn(endedOn)
    {
    }
    // Runs on whichever thread destroys the document, and before the base class and its members
    // are torn down. A value here therefore does not yet mean that the project has ended.
    ~EndWatchedDocument() override { *m_endedOn = QThread::currentThread(); }

private:
    std::atomic<QThread*>* m_endedOn;
};

// Qt's warnings, from any thread, while it lives.
class ThreadWarnings {
public:
    ThreadWarnings()
    {
        // The list is static and outlives each object, so warnings from an earlier pass are
        // cleared before the handler is installed.
        lines().clear();
        // Qt takes a plain function pointer here, so the lambda can capture nothing and the text
        // goes to static storage. Messages of other kinds are dropped, not passed to the previous
        // handler.
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtWarningMsg)
                return;
            std::lock_guard lock(mutex());
            lines().append(text);
        });
    }
    // Puts back the handler found at construction, so objects of this class must end in the
    // reverse order of their making.
    ~ThreadWarnings() { qInstallMessageHandler(m_previous); }
    static QStringList taken()
    {
        // The returned copy is made while the lock is held, so a warning from another thread
        // cannot change the list during it.
        std::lock_guard lock(mutex());
        return lines();
    }

private:
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QStringList& lines()
    {
        static QStringList shared;
        return shared;
    }
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The document closes while an export reads its project (its preview timer running): the export's
// last references to the document are let go on the job's threads, yet the document, its project
// and the timer end on the main thread.
TEST(CodeExport, ADocumentClosedDuringAnExportEndsOnTheMainThread)
{
    using Stage = ZaltroExporter::JobStage;
    PrivateTemporaryFolder temporary;
    const platform::console::Capture quiet;
    for (const ProjectJobKind& kind : projectJobKinds()) {
        SCOPED_TRACE(kind.name);
        // Declared before the document and the exporter, so it is still listening when they are
        // destroyed.
        const ThreadWarnings warnings;
        std::atomic<QThread*> documentEndedOn = nullptr;
        auto document = std::make_shared<EndWatchedDocument>(&documentEndedOn);
        auto project = ZLProject::newProjectForDocument(document);
        document->m_project = project;
        project->undoManager()->setGroupsByEvent(false);
        project->canvas()->setSize(QSizeF(64, 48));
        // Qt warns when a timer is stopped from a thread other than its own. A running preview
        // timer thus turns a project ending on a job thread into a recorded warning.
        project->prepareCanvasPreview();
        // Lets the test see when the project ends without keeping it alive.
        const std::weak_ptr<ZLProject> liveProject = project;

        // Built directly rather than through the Project fixture, whose own reference to the
        // project would keep it alive after the test lets go.
        auto exporter = ZaltroExporter::create(project->canvas(), nullptr, std::make_shared<QFAVComposition>());
        // Both start at zero. The job releases "copying" on reaching that stage and then blocks on
        // "closed", which the test releases once it has dropped its own references. That fixes the
        // order: the document is closed while the job is under way.
        QSemaphore copying, closed;
        exporter->setStageObserver([&copying, &closed](Stage stage) {
            if (stage != Stage::copying)
                return;
            copying.release();
            closed.acquire();
        });
        exporttest::Reports reports;
        exporter->exportWith(kind.request, reports.block());
        ASSERT_TRUE(testsupport::pumpEventsUntil([&copying] { return copying.available() > 0; }, 60000));
        // Both references must go before the job is let on, or the test itself might hold the last
        // one and the document would end on the main thread without proving anything.
        project.reset();
        document.reset();
        closed.release();
        ASSERT_TRUE(reports.waitForFinal(120000));
        // How the export ends is left open here, as the test is about where the document ends; a
        // completed result only has to be removed before the folder check.
        if (reports.last().isCompleted())
            ZaltroExporter::removeResult(reports.last().result());
        // Dropped before the wait, so that nothing the exporter refers to is kept alive by this
        // test.
        exporter.reset();

        // Handles events while waiting, so that work handed to the main thread can run. Both
        // conditions are needed because the document notes its thread at the start of its
        // destruction, when the project may still be alive.
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return documentEndedOn.load() && liveProject.expired(); }, 20000));
        EXPECT_EQ(documentEndedOn.load(), QCoreApplication::instance()->thread());
        EXPECT_EQ(ThreadWarnings::taken(), QStringList());
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}
