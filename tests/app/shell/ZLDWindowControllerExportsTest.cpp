// The window's folder exports: the source export writes images and source all together or not
// at all, and the HTML export merges its page into the chosen folder when the job completes.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/ui/support/ZLDOpenPanel.h"
#include "platform/foundation/Console.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

struct PanelAnswers {
    explicit PanelAnswers(QStringList answer)
    {
        ZLDOpenPanel::setChooser([answer](const ZLDOpenPanel::Options& options) {
            EXPECT_FALSE(options.canChooseFiles);
            EXPECT_TRUE(options.canChooseDirectories);
            return answer;
        });
    }
    ~PanelAnswers() { ZLDOpenPanel::setChooser(nullptr); }
};

} // namespace

TEST(ZLDWindowControllerExports, SourceExportReplacesItsFilesAndKeepsTheRest)
{
    DocumentFixture fixture;
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    writeFile(folder.filePath("keep.txt"), "mine");

    ASSERT_TRUE(fixture.wc->exportObjCToFolder(folder.path()));
    const QStringList first = entriesOf(folder.path());
    EXPECT_TRUE(first.contains("images")) << "an empty images folder for a project without images";
    EXPECT_TRUE(first.contains("keep.txt"));
    QStringList sources;
    for (const QString& name : first)
        if (name.endsWith(".h") || name.endsWith(".m"))
            sources << name;
    ASSERT_EQ(sources.size(), 2) << first.join(", ").toStdString();
    for (const QString& name : first)
        EXPECT_FALSE(name.startsWith('.')) << "no staging folder is left: " << name.toStdString();

    // A second export replaces the sources and leaves everything else.
    writeFile(folder.filePath(sources[0]), "stale");
    ASSERT_TRUE(fixture.wc->exportObjCToFolder(folder.path()));
    EXPECT_NE(readFile(folder.filePath(sources[0])), QByteArray("stale"));
    EXPECT_EQ(readFile(folder.filePath("keep.txt")), QByteArray("mine"));
    EXPECT_EQ(entriesOf(folder.path()), first);
    EXPECT_TRUE(alerts.shown.empty());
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
        EXPECT_FALSE(fixture.wc->exportObjCToFolder(c.folder)) << c.what;
        EXPECT_EQ(entriesOf(c.folder), before) << c.what;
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
    const PanelAnswers cancel({});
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
    const PanelAnswers choose({folder.path()});
    const platform::console::Capture console;
    fixture.wc->exportHTML();

    QDeadlineTimer deadline(20000);
    while (readFile(folder.filePath("index.html")) == "old page" && alerts.shown.empty() && !deadline.hasExpired())
        QEventLoop().processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_TRUE(readFile(folder.filePath("index.html")).contains("<html"));
    EXPECT_TRUE(QFileInfo(folder.filePath("animations.js")).isFile());
    EXPECT_TRUE(QFileInfo(folder.filePath("images")).isDir());
    EXPECT_EQ(readFile(folder.filePath("keep.txt")), QByteArray("mine"));
    EXPECT_TRUE(console.lines().contains("progress: 0"));
}
