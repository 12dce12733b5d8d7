// Start-up: when the welcome window shows, that there is only ever one, the theme check marks,
// and that documents opened at launch get their windows from the installed factory.
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "kit/model/ZLAppPreferences.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QDir>
#include <QPointer>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace shelltest;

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
        EXPECT_FALSE(delegate.onboardWindow());
        EXPECT_FALSE(delegate.applicationShouldHandleReopen(false));
        EXPECT_TRUE(delegate.onboardWindow()) << "activating with no visible window shows it";
    }
    EXPECT_FALSE(ZLAppDelegate(nullptr).applicationShouldOpenUntitledFile());
}

TEST(ZLAppDelegateLaunch, RestoredDocumentGetsAWindowAndNoWelcome)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir folder;
    const auto project = ZLProject::newProjectForDocument(nullptr);
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString path = QDir(folder.path()).filePath(QStringLiteral("Restored.zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), path);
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
    EXPECT_EQ(wc->window()->windowTitle(), QStringLiteral("Restored"));
    EXPECT_FALSE(delegate.onboardWindow());
    EXPECT_TRUE(alerts.shown.empty());
    closeAllDocuments();
}

TEST(ZLAppDelegateLaunch, ThemeItemsCheckTheStoredTheme)
{
    clearSettings();
    ZLAppDelegate delegate;
    std::optional<QString> selected;
    ZLAppDelegate::setThemeSelector([&selected](const std::optional<QString>& name) { selected = name; });
    delegate.validateMenuItem(delegate.lightThemeMenuItem());
    delegate.validateMenuItem(delegate.darkThemeMenuItem());
    EXPECT_FALSE(delegate.lightThemeMenuItem()->isChecked());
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
