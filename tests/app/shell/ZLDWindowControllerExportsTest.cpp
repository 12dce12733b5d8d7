// The window's folder exports: both run as jobs under the progress panel (progress, Cancel, one
// ending); the source export writes images and source all together or not at all, and the HTML
// export merges its page into the chosen folder when the job completes; neither leaves anything
// in the temporary folder, and a cancelled one delivers nothing.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/export/BackgroundExport.h"
#include "app/shell/export/ExportProgressViewController.h"
#include "app/shell/export/ObjectiveCSourceExport.h"
#include "app/ui/support/ZLDOpenPanel.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

struct FolderChooserAnswer {
    explicit FolderChooserAnswer(QStringList answer)
    {
        ZLDOpenPanel::setChooser([answer](const ZLDOpenPanel::Options& options) {
            EXPECT_FALSE(options.canChooseFiles);
            EXPECT_TRUE(options.canChooseDirectories);
            return answer;
        });
    }
    ~FolderChooserAnswer() { ZLDOpenPanel::setChooser(nullptr); }
};

bool waitForSourceExport(const DocumentFixture& fixture)
{
    return testsupport::pumpEventsUntil([&] { return !fixture.wc->sourceExport()->isRunning(); }, 120000);
}

// Starts the source export into `folder` and waits for its end; false when none started.
bool runSourceExport(const DocumentFixture& fixture, const QString& folder)
{
    return fixture.wc->exportObjCToFolder(folder) && waitForSourceExport(fixture);
}

// Gives the document `count` boxes, each moved by one animation: a source export that takes a while.
void addMovingBoxes(const DocumentFixture& fixture, int count)
{
    const auto project = fixture.document->project();
    const auto animation = project->animationsManager()->addNewEmptyAnimation();
    for (int i = 0; i < count; ++i) {
        auto box = ZLImageElement::create();
        box->setName(QStringLiteral("box %1").arg(i));
        box->setSize(QSizeF(10, 10));
        project->canvas()->insertSubelement(box, i);
        auto timelines = ZLElementTimelines::create();
        timelines->applyToElement(box);
        animation->addTimelineGroup(timelines, box->identifier());
        timelines->xPosition()->_setFloatPropertyValueAtTimeInMS(i % 300, 500);
        timelines->yPosition()->_setFloatPropertyValueAtTimeInMS(i % 200, 900);
    }
}

} // namespace

TEST(ZLDWindowControllerExports, SourceExportReplacesItsFilesAndKeepsTheRest)
{
    DocumentFixture fixture;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    writeFile(folder.filePath("keep.txt"), "mine");

    ASSERT_TRUE(runSourceExport(fixture, folder.path()));
    const QStringList first = entriesOf(folder.path());
    EXPECT_TRUE(first.contains("images")) << "an empty images folder for a project without images";
    EXPECT_TRUE(first.contains("keep.txt"));
    QStringList sources;
    for (const QString& name : first)
        if (name.endsWith(".h") || name.endsWith(".m"))
            sources << name;
    ASSERT_EQ(sources.size(), 2) << first.join(", ").toStdString();
    for (const QString& name : first) {
        EXPECT_FALSE(name.startsWith('.')) << "no staging folder is left: " << name.toStdString();
    }

    // A second export replaces the sources and leaves everything else.
    writeFile(folder.filePath(sources[0]), "stale");
    ASSERT_TRUE(runSourceExport(fixture, folder.path()));
    EXPECT_NE(readFile(folder.filePath(sources[0])), QByteArray("stale"));
    EXPECT_EQ(readFile(folder.filePath("keep.txt")), QByteArray("mine"));
    EXPECT_EQ(entriesOf(folder.path()), first);
    EXPECT_TRUE(alerts.shown.empty());
    expectNothingLeftInTheTemporaryFolder("after two source exports");
}

TEST(ZLDWindowControllerExports, FailedSourceExportsChangeNothingAndAreTold)
{
    QTemporaryDir work;
    writeFile(work.filePath("blocker"), "a file");
    const QString imagesIsAFile = work.filePath("imagesIsAFile");
    QDir().mkpath(imagesIsAFile);
    writeFile(imagesIsAFile + "/images", "not a folder");

    struct Case {
        const char* what;
        QString folder;
    };
    const Case cases[] = {
        {"a folder under a file", work.filePath("blocker/sub")},
        {"a file where the images folder goes", imagesIsAFile},
    };
    for (const Case& c : cases) {
        DocumentFixture fixture;
        ScriptedAlerts alerts;
        const QStringList before = entriesOf(c.folder);
        const platform::console::Capture console;
        ASSERT_TRUE(runSourceExport(fixture, c.folder)) << c.what;
        EXPECT_EQ(entriesOf(c.folder), before) << c.what;
        expectNothingLeftInTheTemporaryFolder(c.what);
        ASSERT_EQ(alerts.shown.size(), 1u) << c.what;
        EXPECT_EQ(alerts.shown[0].messageText, QStringLiteral("The export failed.")) << c.what;
        EXPECT_FALSE(alerts.shown[0].informativeText.isEmpty()) << c.what;
        EXPECT_EQ(console.lines().size(), 1) << c.what;
        EXPECT_TRUE(console.lines().value(0).startsWith("error: ")) << c.what;
    }
    EXPECT_EQ(readFile(imagesIsAFile + "/images"), QByteArray("not a folder"));
}

TEST(ZLDWindowControllerExports, CancelledPanelWritesNothing)
{
    DocumentFixture fixture;
    fixture.wc->makeWindow();
    const FolderChooserAnswer cancel({});
    const platform::console::Capture console;
    fixture.wc->exportObjC();
    fixture.wc->exportHTML();
    EXPECT_EQ(console.lines(), QStringList {"exportObjC"});
}

TEST(ZLDWindowControllerExports, HTMLExportMergesThePageIntoTheChosenFolder)
{
    DocumentFixture fixture;
    ScriptedAlerts alerts;
    fixture.wc->makeWindow();
    QTemporaryDir folder;
    writeFile(folder.filePath("index.html"), "old page");
    writeFile(folder.filePath("keep.txt"), "mine");
    const FolderChooserAnswer choose({folder.path()});
    const platform::console::Capture console;
    fixture.wc->exportHTML();

    // The page is delivered off the main thread; the delivery ends by clearing the temporary folder.
    const auto exportFolders = [] { return QDir(QDir::tempPath()).entryList({QStringLiteral("zaltro-export-*")}, QDir::Dirs | QDir::Hidden); };
    QDeadlineTimer deadline(20000);
    while ((readFile(folder.filePath("index.html")) == "old page" || !exportFolders().isEmpty()) && alerts.shown.empty()
           && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(readFile(folder.filePath("index.html")).contains("<html"));
    EXPECT_TRUE(QFileInfo(folder.filePath("animations.js")).isFile());
    EXPECT_TRUE(QFileInfo(folder.filePath("images")).isDir());
    EXPECT_EQ(readFile(folder.filePath("keep.txt")), QByteArray("mine"));
    EXPECT_TRUE(console.lines().contains("progress: 0"));
    expectNothingLeftInTheTemporaryFolder("after the page");
}

// The source export of a large project runs off the main thread, which goes on serving events,
// under the progress overlay; it ends exactly once, and the overlay's Cancel stops it with nothing
// written into the folder or left in the temporary folder.
TEST(ZLDWindowControllerExports, SourceExportIsAJobWithProgressAndCancel)
{
    DocumentFixture fixture;
    ScriptedAlerts alerts;
    fixture.wc->makeWindow();
    addMovingBoxes(fixture, 400);

    for (const bool cancelled : {false, true}) {
        const char* what = cancelled ? "cancelled" : "completed";
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        const platform::console::Capture console;
        int ticksWhileRunning = 0;
        float progress = 0.0f;
        QTimer ticker;
        ticker.setInterval(5);
        ASSERT_TRUE(fixture.wc->exportObjCToFolder(folder.path())) << what;
        ObjectiveCSourceExport* run = fixture.wc->sourceExport();
        int endings = 0;
        const auto connection = QObject::connect(run, &ObjectiveCSourceExport::finished, [&] { ++endings; });
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (!run->isRunning())
                return;
            ++ticksWhileRunning;
            progress = std::max(progress, run->progressView()->progress());
        });
        ticker.start();
        ASSERT_TRUE(run->isRunning()) << "the command returns while the job works";
        EXPECT_FALSE(run->progressView()->isHidden()) << what;
        EXPECT_FALSE(fixture.wc->exportObjCToFolder(folder.path())) << "one source export at a time";
        if (cancelled) {
            ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return progress > 0.0f || !run->isRunning(); }, 60000));
            ASSERT_TRUE(run->isRunning()) << "ended before it could be cancelled";
            run->progressView()->cancelButton()->click();
        }
        ASSERT_TRUE(waitForSourceExport(fixture)) << what;
        testsupport::pumpEventsUntil([] { return false; }, 100);
        QObject::disconnect(connection);

        // A cancelled run may end a few milliseconds after its first progress: one turn shows it.
        EXPECT_GT(ticksWhileRunning, cancelled ? 0 : 3) << what << ": the main thread served events while the job ran";
        EXPECT_GT(progress, 0.0f) << what;
        EXPECT_EQ(endings, 1) << what;
        EXPECT_TRUE(run->progressView()->isHidden()) << what;
        EXPECT_TRUE(alerts.shown.empty()) << what;
        expectNothingLeftInTheTemporaryFolder(what);
        const QStringList entries = entriesOf(folder.path());
        if (cancelled) {
            EXPECT_EQ(entries, QStringList {"keep.txt"});
            EXPECT_TRUE(console.lines().contains("CANCELLED")) << console.lines().join("\n").toStdString();
        } else {
            EXPECT_TRUE(entries.contains("images")) << entries.join(", ").toStdString();
            EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const QString& name) { return name.endsWith(".m"); }))
                << entries.join(", ").toStdString();
        }
    }
}

namespace {

QStringList ownExportFolders()
{
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral("zaltro-export-%1-*").arg(QCoreApplication::applicationPid())}, QDir::Dirs | QDir::Hidden);
}

// Starts the source export of 400 moving boxes into `folder` and waits until it is under way.
ObjectiveCSourceExport* startLongSourceExport(const DocumentFixture& fixture, const QString& folder)
{
    addMovingBoxes(fixture, 400);
    if (!fixture.wc->exportObjCToFolder(folder))
        return nullptr;
    ObjectiveCSourceExport* run = fixture.wc->sourceExport();
    testsupport::pumpEventsUntil([run] { return run->progressView()->progress() > 0.0f || !run->isRunning(); }, 60000);
    return run->isRunning() ? run : nullptr;
}

// Exit statuses of the quit below.
enum QuitOutcome { quitCleanly = 0, endedAgainstTheWindow = 1, leftInTheTemporaryFolder = 2, deliveredAfterAll = 3, neverRan = 4 };

// The application quits (its event loop ends) while the window's source export runs, and what the
// event loop had left to run is dropped, as the application's end drops it; the window stays, as
// it does when a signal ends the application.
[[noreturn]] void quitDuringTheSourceExport()
{
    auto* fixture = new DocumentFixture;   // never destroyed: the process ends with the application
    fixture->wc->makeWindow();
    QTemporaryDir folder;
    writeFile(folder.filePath("keep.txt"), "mine");
    ObjectiveCSourceExport* run = startLongSourceExport(*fixture, folder.path());
    if (!run)
        std::_Exit(neverRan);
    bool quitting = false;
    int endsAfterQuit = 0;
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [&quitting] { quitting = true; });
    QObject::connect(run, &ObjectiveCSourceExport::finished, [&] { endsAfterQuit += quitting ? 1 : 0; });
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    QCoreApplication::removePostedEvents(nullptr);
    if (endsAfterQuit > 0)
        std::_Exit(endedAgainstTheWindow);
    if (!ownExportFolders().isEmpty())
        std::_Exit(leftInTheTemporaryFolder);
    if (entriesOf(folder.path()) != QStringList {"keep.txt"})
        std::_Exit(deliveredAfterAll);
    std::_Exit(quitCleanly);
}

} // namespace

// The window goes, or its document closes, while the source export runs: the export ends
// cancelled, delivers nothing and leaves nothing in the temporary folder.
TEST(ZLDWindowControllerExports, ClosingTheWindowOrTheDocumentCancelsTheSourceExport)
{
    const struct {
        const char* what;
        std::function<void(DocumentFixture&)> close;
    } cases[] = {
        {"the window goes", [](DocumentFixture& fixture) { fixture.wc.reset(); }},
        {"the document closes", [](DocumentFixture& fixture) { fixture.document->close(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DocumentFixture fixture;
        ScriptedAlerts alerts;
        fixture.wc->makeWindow();
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        const platform::console::Capture console;
        ObjectiveCSourceExport* run = startLongSourceExport(fixture, folder.path());
        ASSERT_TRUE(run) << "ended before it could be closed";
        c.close(fixture);
        ASSERT_TRUE(testsupport::pumpEventsUntil(
            [&] { return console.lines().contains("CANCELLED") && ownExportFolders().isEmpty() && platform::dispatch::waitForJobs(0); },
            60000)) << console.lines().join("\n").toStdString();
        testsupport::pumpEventsUntil([] { return false; }, 100);
        EXPECT_EQ(entriesOf(folder.path()), QStringList {"keep.txt"});
        EXPECT_TRUE(alerts.shown.empty());
        if (fixture.wc) {
            EXPECT_FALSE(fixture.wc->sourceExport()->isRunning());
        }
    }
}

// Quitting while the source export runs cancels it: nothing is delivered or left behind, and its
// end never reaches the window after the quit.
TEST(ZLDWindowControllerExportsDeathTest, QuittingDuringTheSourceExportEndsItCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(quitDuringTheSourceExport(), ::testing::ExitedWithCode(quitCleanly), "");
}

// "Export HTML…" runs in the background under the progress panel over the window with Cancel:
// the command returns while the job works, the export ends exactly once and takes the panel away,
// and its Cancel delivers nothing and leaves nothing in the temporary folder.
TEST(ZLDWindowControllerExports, HTMLExportShowsProgressAndCancelStopsIt)
{
    DocumentFixture fixture;
    ScriptedAlerts alerts;
    fixture.wc->makeWindow();
    addMovingBoxes(fixture, 40);

    enum class Cancel { never, atOnce };
    struct Case {
        const char* what;
        Cancel cancel;
    };
    const Case cases[] = {
        {"completed", Cancel::never},
        {"cancelled", Cancel::atOnce},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        writeFile(folder.filePath("keep.txt"), "mine");
        const platform::console::Capture console;
        ASSERT_TRUE(fixture.wc->exportHTMLToFolder(folder.path())) << c.what;
        BackgroundExport* run = fixture.wc->htmlExport();
        ASSERT_NE(run, nullptr) << c.what;
        int endings = 0;
        const auto connection = QObject::connect(run, &BackgroundExport::finished, [&] { ++endings; });
        ASSERT_TRUE(run->isRunning()) << c.what << ": the command returns while the job works";
        ExportProgressViewController* panel = run->progressView();
        ASSERT_NE(panel, nullptr) << c.what;
        EXPECT_FALSE(panel->isHidden()) << c.what;
        EXPECT_TRUE(panel->cancelButton()->isEnabled()) << c.what;
        EXPECT_EQ(panel->parentWidget(), fixture.wc->window()) << c.what;
        EXPECT_FALSE(fixture.wc->exportHTMLToFolder(folder.path())) << c.what << ": one HTML export at a time";
        if (c.cancel != Cancel::never) {
            ASSERT_TRUE(run->isRunning()) << c.what << ": ended before it could be cancelled";
            panel->cancelButton()->click();
        }
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return !run->isRunning(); }, 120000)) << c.what;
        testsupport::pumpEventsUntil([] { return false; }, 100);
        QObject::disconnect(connection);

        EXPECT_EQ(endings, 1) << c.what;
        EXPECT_TRUE(panel->isHidden()) << c.what;
        EXPECT_TRUE(alerts.shown.empty()) << c.what;
        expectNothingLeftInTheTemporaryFolder(c.what);
        const QStringList entries = entriesOf(folder.path());
        if (c.cancel == Cancel::never) {
            EXPECT_TRUE(entries.contains("index.html")) << entries.join(", ").toStdString();
            EXPECT_TRUE(console.lines().contains("progress: 0")) << c.what;
        } else {
            EXPECT_EQ(entries, QStringList {"keep.txt"}) << c.what;
            EXPECT_TRUE(console.lines().contains("CANCELLED")) << console.lines().join("\n").toStdString();
        }
    }
}
