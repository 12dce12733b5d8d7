// The application's own windows behind the shell's seams: the welcome window opens a copy of a
// sample (never the bundled package), the theme reaches the toolbar and the window, and the
// preferences window and the canvas scaling sheet come up from their commands.
#include "tests/app/ui/UiTestEvents.h"
#include "tests/app/shell/ShellTestSupport.h"

#include "app/shell/OnboardWindowController.h"
#include "app/shell/PreferencesWindowController.h"
#include "app/shell/ScaleCanvasWindowController.h"
#include "app/shell/ZLAppDelegate.h"
#include "app/shell/ZLDWelcomeDocumentActions.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/assets/ZaltroBundle.h"
#include "kit/document/ZLDocument.h"
#include "platform/foundation/UserDefaults.h"

#include <QApplication>
#include <QPointer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QToolButton>
#include <algorithm>
#include <gtest/gtest.h>

using namespace shelltest;
using namespace uitest;

namespace {

// Closes every document when the test ends, however it ends.
struct DocumentsClosedAtEnd {
    ~DocumentsClosedAtEnd() { closeAllDocuments(); }
};

// Puts the default theme back when the test ends.
struct DefaultThemeAtEnd {
    ~DefaultThemeAtEnd() { ZLDThemeManager::sharedManager().selectThemeWithName(std::nullopt); }
};

QImage iconImage(const QToolButton* button)
{
    return button->icon().pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(ZLDApplicationWiring, WelcomeWindowOpensACopyOfTheSampleAndSavesIntoTheCopy)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir copies;
    ZLAppDelegate delegate;
    const DocumentsClosedAtEnd closeDocuments;
    OnboardWindowController welcome(ZLDWelcomeDocumentActions::make(copies.path()));
    welcome.resize(900, 720);
    welcome.show();
    ASSERT_GE(welcome.samplesPlist().size(), 2);
    const QString bundled = QDir(ZaltroBundle::mainBundle().resourceDirectory())
                                .filePath(welcome.samplesPlist()[1].value("Project").toString());
    const QByteArray bundledBefore = folderDigest(bundled);

    ExtendedTableView* samples = welcome.samplesTableView();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());

    ZLDocumentController& documents = ZLDocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1u);
    const auto document = documents.documents().front();
    ASSERT_TRUE(document->fileURL());
    const QString opened = *document->fileURL();
    EXPECT_TRUE(ZLDWelcomeDocumentActions::isInsideFolder(opened, copies.path())) << opened.toStdString();
    EXPECT_FALSE(ZLDWelcomeDocumentActions::isInsideFolder(opened, ZaltroBundle::mainBundle().resourceDirectory()));
    EXPECT_EQ(QFileInfo(opened).fileName(), QFileInfo(bundled).fileName());
    EXPECT_EQ(folderDigest(opened), bundledBefore) << "the copy holds the whole package";
    ZLDWindowController* wc = documents.windowControllerOf(document);
    ASSERT_TRUE(wc && wc->window());
    EXPECT_TRUE(wc->window()->isVisible());
    EXPECT_FALSE(welcome.isVisible());
    // A fresh copy is no recent project of the user's.
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty()) << documents.recentDocumentURLs().join(", ").toStdString();

    // Saving writes the copy, which then is a recent project; the bundled package stays as it was.
    document->updateChangeCount(platform::Document::ChangeType::Done);
    EXPECT_TRUE(documents.saveDocument(document));
    EXPECT_EQ(folderDigest(bundled), bundledBefore);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(documents.recentDocumentURLs(), QStringList{QFileInfo(opened).canonicalFilePath()});

    // A second open makes a second, separate copy, and adds nothing to the recent projects.
    welcome.show();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());
    ASSERT_EQ(documents.documents().size(), 2u);
    EXPECT_NE(*documents.documents().back()->fileURL(), opened);
    EXPECT_EQ(documents.recentDocumentURLs().size(), 1);
}

// A sample copy never saved is not one of the user's projects: quitting leaves it out of the
// session, so the next launch shows the welcome window instead of reopening it, and it is never
// a recent project. Once saved, it is both, under the path it was saved at.
TEST(ZLDApplicationWiring, AnUnsavedSampleCopyIsNeitherReopenedNorListed)
{
    clearSettings();
    ScriptedAlerts alerts;
    QTemporaryDir copies;
    const DocumentsClosedAtEnd closeDocuments;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const OnboardDocumentActions actions = ZLDWelcomeDocumentActions::make(copies.path());
    QString bundled;
    {
        const OnboardWindowController welcome(actions);
        ASSERT_FALSE(welcome.samplesPlist().isEmpty());
        bundled = QDir(ZaltroBundle::mainBundle().resourceDirectory()).filePath(welcome.samplesPlist()[0].value("Project").toString());
    }
    const auto session = [] { return platform::UserDefaults::standard().stringListForKey(ZLDocumentController::sessionKey()); };
    // Quitting as the application does: the session is stored, then the windows go.
    const auto quit = [&documents] {
        documents.saveSession();
        documents.setTerminating(true);
        closeAllDocuments();
        documents.setTerminating(false);
    };

    EXPECT_FALSE(actions.openDocument(bundled));
    ASSERT_EQ(documents.documents().size(), 1u);
    const QString copy = *documents.documents().front()->fileURL();
    EXPECT_TRUE(session().isEmpty()) << session().join(", ").toStdString();
    quit();
    EXPECT_TRUE(session().isEmpty()) << "the copy is not reopened: " << session().join(", ").toStdString();
    {
        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        EXPECT_TRUE(documents.documents().empty());
        ASSERT_TRUE(delegate.onboardWindow());
        EXPECT_TRUE(delegate.onboardWindow()->isVisible()) << "the next launch shows the welcome window";
    }
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty()) << documents.recentDocumentURLs().join(", ").toStdString();

    // Saved, the copy is the user's project.
    EXPECT_FALSE(actions.openDocument(bundled));
    ASSERT_EQ(documents.documents().size(), 1u);
    const auto saved = documents.documents().front();
    EXPECT_NE(*saved->fileURL(), copy) << "a new copy";
    saved->updateChangeCount(platform::Document::ChangeType::Done);
    ASSERT_TRUE(documents.saveDocument(saved));
    EXPECT_EQ(documents.recentDocumentURLs(), QStringList{*saved->fileURL()});
    EXPECT_EQ(session(), QStringList{*saved->fileURL()});
    quit();
    EXPECT_EQ(session(), QStringList{*saved->fileURL()}) << "reopened at the next launch";
    EXPECT_TRUE(alerts.shown.empty());
}

TEST(ZLDApplicationWiring, PackageCopiesRefuseBadSourcesAndLeaveNothingBehind)
{
    QTemporaryDir work;
    const QString package = work.filePath("Sample.zaltro");
    QDir().mkpath(package + "/images");
    QFile canvas(package + "/canvas.json");
    ASSERT_TRUE(canvas.open(QIODevice::WriteOnly));
    canvas.write("{}");
    canvas.close();
    QFile secret(work.filePath("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("outside");
    secret.close();
    ASSERT_TRUE(QFile::link(secret.fileName(), package + "/images/link.png"));
    QFile blocker(work.filePath("blocker"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    struct Case {
        const char* what;
        QString source;
        QString root;
        bool copies;
    };
    const Case cases[] = {
        {"a package", package, work.filePath("copies"), true},
        {"a missing package", work.filePath("missing.zaltro"), work.filePath("copies2"), false},
        {"a file, not a package", secret.fileName(), work.filePath("copies3"), false},
        {"a root that is a file", package, blocker.fileName(), false},
        {"a root under a file", package, blocker.fileName() + "/sub", false},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<QString> copy = ZLDWelcomeDocumentActions::copyPackage(c.source, c.root, &error);
        EXPECT_EQ(bool(copy), c.copies) << c.what;
        if (!copy) {
            EXPECT_FALSE(error.isEmpty()) << c.what;
            EXPECT_TRUE(!QFileInfo(c.root).isDir() || QDir(c.root).isEmpty()) << c.what << ": nothing is left behind";
            continue;
        }
        EXPECT_TRUE(QFileInfo(*copy + "/canvas.json").isFile());
        EXPECT_TRUE(QFileInfo(*copy + "/images").isDir());
        EXPECT_FALSE(QFileInfo::exists(*copy + "/images/link.png")) << "links are not followed out of the package";
    }
}

TEST(ZLDApplicationWiring, ThemeSwitchReachesToolbarAndWindow)
{
    DocumentFixture fixture;
    ZLAppDelegate delegate;
    const DefaultThemeAtEnd defaultTheme;
    ZLDWindow* window = fixture.wc->makeWindow();
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    QToolButton* importButton = fixture.wc->toolbar()->button(QStringLiteral("kImportIdentifier"));
    ASSERT_TRUE(importButton);
    const QImage light = iconImage(importButton);
    ASSERT_FALSE(importButton->icon().isNull()) << "the toolbar shows the theme's images";

    delegate.selectDarkTheme();
    EXPECT_EQ(ZLDThemeManager::sharedManager().currentThemeName(), QStringLiteral("Dark"));
    const QImage dark = iconImage(importButton);
    EXPECT_NE(dark, light);
    const QImage expected = QIcon(QPixmap::fromImage(ZLDThemeManager::currentTheme()->tbImportIMG()))
                                .pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(dark, expected);
    EXPECT_EQ(window->palette().color(QPalette::Window),
              ZLDTheme::paletteForAppearance(ZLDWindowAppearance::VibrantDark).color(QPalette::Window));

    delegate.selectLightTheme();
    EXPECT_EQ(iconImage(importButton), light);
    EXPECT_EQ(window->palette().color(QPalette::Window),
              ZLDTheme::paletteForAppearance(ZLDWindowAppearance::VibrantLight).color(QPalette::Window));
}

TEST(ZLDApplicationWiring, PreferencesAndScaleCanvasSheetComeUpFromTheirCommands)
{
    DocumentFixture fixture;
    ZLAppDelegate delegate;
    delegate.openPreferences();
    auto windows = QApplication::topLevelWidgets();
    const auto preferences = std::find_if(windows.begin(), windows.end(), [](QWidget* w) {
        return qobject_cast<PreferencesWindowController*>(w) && w->isVisible();
    });
    EXPECT_NE(preferences, windows.end());

    ZLDWindow* window = fixture.wc->makeWindow();
    window->show();
    fixture.wc->presentScaleCanvasUI();
    auto* sheet = window->findChild<ScaleCanvasWindowController*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(fixture.wc->overlayWindow()->isVisible());
    const QPointer<ScaleCanvasWindowController> guard(sheet);
    sheet->actionCancel();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(fixture.wc->overlayWindow()->isVisible());
    EXPECT_FALSE(guard) << "a finished sheet is deleted";
}
