// Start-up: when the welcome window shows, that there is only ever one, the theme check marks,
// and that documents opened at launch get their windows from the installed factory; at quit, that
// the documents left open stop their display links.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLAppDelegate.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/shell/ZLDOpenProjectLocks.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLDisplaylinkAdapter.h"
#include "kit/timelines/ZLProjectTimeManager.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace shelltest;

namespace {

// An empty project saved as `name`.zaltro in `folder`; its path.
QString writeEmptyPackage(const QTemporaryDir& folder, const QString& name)
{
    const auto project = ZLProject::newProjectForDocument(nullptr);
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString path = QDir(folder.path()).filePath(name + QStringLiteral(".zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), path);
    return path;
}

} // namespace

TEST(ZLAppDelegateLaunch, WelcomeWindowFollowsThePreferenceAndNeverDoubles)
{
    clearSettings();
    {
        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        ASSERT_TRUE(delegate.onboardWindow());
        EXPECT_TRUE(delegate.onboardWindow()->isVisible());
        const QPointer<QWidget> first = delegate.onboardWindow();
        delegate.displayOnboardWindow();
        EXPECT_FALSE(first) << "the first welcome window is gone";
        EXPECT_TRUE(delegate.onboardWindow());
    }
    ZLAppPreferences::setShowsOnnboardWindowAtLaunch(false);
    {
        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        EXPECT_TRUE(delegate.onboardWindow()) << "with no other window to show, the welcome window shows anyway";
        delegate.onboardWindow()->close();
        EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
        EXPECT_TRUE(delegate.onboardWindow() && delegate.onboardWindow()->isVisible())
            << "activating with no visible window shows it";
    }
    {
        // With the preference off, a document opened at launch is the only window.
        ScriptedAlerts alerts;
        QTemporaryDir folder;
        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({writeEmptyPackage(folder, QStringLiteral("Opened"))});
        EXPECT_FALSE(delegate.onboardWindow());
        closeAllDocuments();
    }
    EXPECT_FALSE(ZLAppDelegate(nullptr).applicationShouldOpenUntitledFile());
}

TEST(ZLAppDelegateLaunch, RestoredDocumentGetsAWindowAndNoWelcome)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString path = writeEmptyPackage(folder, QStringLiteral("Restored"));
    platform::UserDefaults::standard().setObjectForKey(QStringList {path}, ZLDocumentController::sessionKey());
    // Choosing the theme restyles the open windows (their panes are built again): it comes
    // once, before the restored document's window is made.
    std::vector<size_t> documentsOpenWhenThemeChosen;
    ZLAppDelegate::setThemeSelector([&documentsOpenWhenThemeChosen](const std::optional<QString>&) {
        documentsOpenWhenThemeChosen.push_back(ZLDocumentController::shared().documents().size());
    });
    const auto defaultSelector = qScopeGuard([] { ZLAppDelegate::setThemeSelector(nullptr); });

    ZLAppDelegate delegate;
    delegate.applicationDidFinishLaunching({});
    ZLDocumentController& documents = ZLDocumentController::shared();
    EXPECT_EQ(documentsOpenWhenThemeChosen, std::vector<size_t> {0});
    ASSERT_EQ(documents.documents().size(), 1u);
    ZLDWindowController* wc = documents.windowControllerOf(documents.documents().front());
    ASSERT_TRUE(wc);
    ASSERT_TRUE(wc->window());
    EXPECT_TRUE(wc->window()->isVisible());
    EXPECT_EQ(wc->window()->windowTitle(), QStringLiteral("Restored[*]"));
    EXPECT_FALSE(delegate.onboardWindow());
    EXPECT_TRUE(alerts.shown.empty());
    closeAllDocuments();
}

// The session is every instance's: a second instance launched while the first has projects open
// leaves those to it (and says so), and reopens the others. A project this instance has open is
// held, so that the next instance leaves it alone too.
TEST(ZLAppDelegateLaunch, ASecondInstanceDoesNotReopenWhatAnotherRunningInstanceHasOpen)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString elsewhere = writeEmptyPackage(folder, QStringLiteral("OpenElsewhere"));
    const QString free = writeEmptyPackage(folder, QStringLiteral("Free"));
    platform::UserDefaults::standard().setObjectForKey(QStringList {elsewhere, free}, ZLDocumentController::sessionKey());
    // The other running instance: its lock on the package it has open.
    QLockFile otherInstance(ZLDOpenProjectLocks::lockPathFor(elsewhere));
    QDir().mkpath(QFileInfo(otherInstance.fileName()).absolutePath());
    otherInstance.setStaleLockTime(0);
    ASSERT_TRUE(otherInstance.tryLock(0));

    platform::console::Capture console;
    ZLAppDelegate delegate;
    delegate.applicationDidFinishLaunching({});
    ZLDocumentController& documents = ZLDocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1u);
    EXPECT_EQ(documents.documents().front()->projectName(), QStringLiteral("Free"));
    EXPECT_TRUE(console.contains(QStringLiteral("Not reopening %1: another running instance of Zaltro has it open").arg(elsewhere)));
    EXPECT_TRUE(alerts.shown.empty());

    // What this instance opened is held while it is open, and let go when it closes.
    QLockFile probe(ZLDOpenProjectLocks::lockPathFor(free));
    probe.setStaleLockTime(0);
    EXPECT_FALSE(probe.tryLock(0));
    closeAllDocuments();
    EXPECT_TRUE(probe.tryLock(0));
}

// Help opens the help in the browser; when no browser starts, an alert says where the help is.
TEST(ZLAppDelegateHelp, SaysWhereTheHelpIsWhenNoBrowserStarts)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir noPrograms;
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(noPrograms.path()));
    const auto restorePath = qScopeGuard([&path] { qputenv("PATH", path); });
    ZLAppDelegate delegate;
    delegate.openHelp();
    EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return !alerts.shown.empty(); }));
    ASSERT_EQ(alerts.shown.size(), 1u);
    EXPECT_EQ(alerts.shown.front().messageText, QStringLiteral("The Help Cannot Be Opened"));
    EXPECT_TRUE(alerts.shown.front().informativeText.contains(ZLAppDelegate::supportAddress()));
}

TEST(ZLAppDelegateLaunch, ThemeItemsCheckTheStoredTheme)
{
    clearSettings();
    ZLAppDelegate delegate;
    std::optional<QString> selected;
    ZLAppDelegate::setThemeSelector([&selected](const std::optional<QString>& name) { selected = name; });
    // Before any choice the theme in use, the default one, is ticked, as the preferences show it.
    ASSERT_EQ(ZLDThemeManager::sharedManager().currentThemeName(), QStringLiteral("Light"));
    delegate.validateMenuItem(delegate.lightThemeMenuItem());
    delegate.validateMenuItem(delegate.darkThemeMenuItem());
    EXPECT_TRUE(delegate.lightThemeMenuItem()->isChecked());
    EXPECT_FALSE(delegate.darkThemeMenuItem()->isChecked());

    delegate.selectDarkTheme();
    EXPECT_EQ(selected, QStringLiteral("Dark"));
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), QStringLiteral("Dark"));
    EXPECT_TRUE(delegate.validateMenuItem(delegate.lightThemeMenuItem()));
    delegate.validateMenuItem(delegate.darkThemeMenuItem());
    EXPECT_FALSE(delegate.lightThemeMenuItem()->isChecked());
    EXPECT_TRUE(delegate.darkThemeMenuItem()->isChecked());
    ZLAppDelegate::setThemeSelector(nullptr);
}

// Paths on the command line are read from the folder the application was started in. A project
// there opens; a path that leads nowhere is told as such, named in full, and a file that is no
// package is told as before. Each failure is one alert and stops no other path.
TEST(ZLAppDelegateLaunch, CommandLinePathsAreReadFromTheStartingFolder)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("projects")));
    const QString package = writeEmptyPackage(folder, QStringLiteral("projects/Present"));
    testsupport::writeFile(QDir(folder.path()).filePath(QStringLiteral("notes.zaltro")), "notes");
    const QString startingFolder = QDir::currentPath();
    const auto backToStartingFolder = qScopeGuard([&startingFolder] { QDir::setCurrent(startingFolder); });
    ASSERT_TRUE(QDir::setCurrent(folder.path()));
    const QString here = QDir::currentPath();

    const struct {
        QString argument;
        QString failure; // the alert's text; none when it opens
    } cases[] = {
        {QStringLiteral("projects/Present.zaltro"), QString()},
        {QStringLiteral("Missing.zaltro"), QStringLiteral("“%1/Missing.zaltro” does not exist.").arg(here)},
        {QStringLiteral("projects/../Gone/Missing.zaltro"), QStringLiteral("“%1/Gone/Missing.zaltro” does not exist.").arg(here)},
        {QStringLiteral("notes.zaltro"), QStringLiteral("It is not a project package.")},
    };
    QStringList arguments;
    QStringList expectedAlerts;
    for (const auto& c : cases) {
        arguments.append(c.argument);
        if (!c.failure.isEmpty())
            expectedAlerts.append(QStringLiteral("The document “%1” could not be opened. %2").arg(QFileInfo(c.argument).fileName(), c.failure));
    }
    ZLAppDelegate delegate;
    delegate.applicationDidFinishLaunching(arguments);
    ZLDocumentController& documents = ZLDocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1u);
    EXPECT_EQ(documents.documents().front()->fileURL().value_or(QString()), QFileInfo(package).canonicalFilePath());
    QStringList shown;
    for (const auto& alert : alerts.shown)
        shown.append(alert.messageText + u' ' + alert.informativeText);
    EXPECT_EQ(shown.join(u'\n').toStdString(), expectedAlerts.join(u'\n').toStdString());
    closeAllDocuments();
}

// Documents are left open at quit; their display links tick on threads of their own and post each
// tick to the application, so they must stop before the application is torn down.
TEST(ZLAppDelegateLaunch, QuittingStopsTheDisplayLinksOfTheDocumentsLeftOpen)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const QString path = writeEmptyPackage(folder, QStringLiteral("Open"));

    ZLAppDelegate delegate;
    delegate.applicationDidFinishLaunching({path});
    ZLDocumentController& documents = ZLDocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1u);
    const std::shared_ptr<ZLDocument> document = documents.documents().front();
    const auto canvasLink = document->layerController()->displayLink();
    ZLDisplaylinkAdapter& playbackLink = document->timeManager()->playbackProgressDisplayLink();
    playbackLink.setPaused(false);
    ASSERT_FALSE(canvasLink->isPaused()) << "the canvas's link runs while the document is open";

    delegate.applicationWillTerminate();
    EXPECT_TRUE(canvasLink->isPaused());
    EXPECT_TRUE(playbackLink.isPaused());
    closeAllDocuments();
}

// New, Open and Quit are the application's keys: they work from the welcome and preferences
// windows, and from a document window while another document window is open too.
TEST(ZLAppDelegateShortcuts, ApplicationKeysWorkFromEveryWindow)
{
    clearSettings();
    QPointer<QLineEdit> preferencesField;
    ZLAppDelegate::setPreferencesWindowMaker([&preferencesField] {
        auto* window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        preferencesField = new QLineEdit(window);
        layout->addWidget(preferencesField);
        return window;
    });
    const auto standardMaker = qScopeGuard([] { ZLAppDelegate::setPreferencesWindowMaker(nullptr); });
    ZLAppDelegate delegate;
    int quits = 0;
    delegate.setQuitHandler([&quits] { ++quits; });
    ZLDocumentController& documents = ZLDocumentController::shared();

    const auto typeIn = [](QWidget* window, QWidget* target, QKeyCombination keys) {
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
    };

    delegate.openPreferences();
    ASSERT_TRUE(preferencesField);
    typeIn(preferencesField->window(), preferencesField, Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(quits, 1) << "Ctrl+Q in the preferences window";
    preferencesField->window()->hide();

    delegate.displayOnboardWindow();
    ASSERT_TRUE(delegate.onboardWindow());
    typeIn(delegate.onboardWindow(), delegate.onboardWindow(), Qt::CTRL | Qt::Key_N);
    ASSERT_EQ(documents.documents().size(), 1u) << "Ctrl+N in the welcome window";
    delegate.onboardWindow()->hide();

    // Two document windows carry the same keys: one press is one command, not an ambiguous key.
    documents.newDocument();
    ASSERT_EQ(documents.documents().size(), 2u);
    ZLDWindowController* wc = documents.windowControllerOf(documents.documents().back());
    ASSERT_TRUE(wc && wc->window());
    typeIn(wc->window(), wc->window(), Qt::CTRL | Qt::Key_Q);
    EXPECT_EQ(quits, 2) << "Ctrl+Q in a document window";
    documents.setTerminating(false); // the quit handler above quits nothing
    closeAllDocuments();
}
