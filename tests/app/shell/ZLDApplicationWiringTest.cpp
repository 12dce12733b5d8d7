// The application's own windows behind the shell's seams: the welcome window opens a sample as an
// untitled project (never writing the bundled package), the theme reaches the toolbar and the window, and the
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
#include <QStandardPaths>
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

namespace {

// Every file under the application's data folder, with its contents' digest.
QByteArray dataFolderDigest()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return QFileInfo(data).isDir() ? folderDigest(data) : QByteArray();
}

// The relative paths of every file of the package but the record each save writes of itself.
QStringList filesIn(const QString& package)
{
    QStringList files;
    QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = QDir(package).relativeFilePath(it.next());
        if (relative != QStringLiteral(".package-save.json"))
            files.append(relative);
    }
    files.sort();
    return files;
}

// Answers every Save dialog with a package in a folder of its own, noting the name proposed.
struct ChosenSaves {
    QTemporaryDir folder;
    QStringList proposed;
    ChosenSaves()
    {
        ZLDocumentController::setSaveChooser([this](const QString& suggested) {
            proposed.append(suggested);
            return folder.filePath(QStringLiteral("Chosen %1.zaltro").arg(proposed.size()));
        });
    }
    ~ChosenSaves() { ZLDocumentController::setSaveChooser(nullptr); }
};

} // namespace

// A sample chosen in the welcome window opens as a new, untitled project read from the bundled
// package: nothing is copied anywhere, the first Save asks where (proposing the sample's name),
// and the bundled package stays as it is.
TEST(ZLDApplicationWiring, WelcomeWindowOpensASampleAsAnUntitledProject)
{
    clearSettings();
    ScriptedAlerts alerts;
    const ChosenSaves saves;
    ZLAppDelegate delegate;
    const DocumentsClosedAtEnd closeDocuments;
    OnboardWindowController welcome(ZLDWelcomeDocumentActions::make());
    welcome.resize(900, 720);
    welcome.show();
    ASSERT_GE(welcome.samplesPlist().size(), 2);
    const QString bundled = QDir(ZaltroBundle::mainBundle().resourceDirectory())
                                .filePath(welcome.samplesPlist()[1].value("Project").toString());
    const QByteArray bundledBefore = folderDigest(bundled);
    const QByteArray dataBefore = dataFolderDigest();

    ExtendedTableView* samples = welcome.samplesTableView();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());

    ZLDocumentController& documents = ZLDocumentController::shared();
    ASSERT_EQ(documents.documents().size(), 1u);
    const auto document = documents.documents().front();
    EXPECT_FALSE(document->fileURL()) << "untitled: " << document->fileURL().value_or(QString()).toStdString();
    EXPECT_FALSE(document->isDocumentEdited());
    EXPECT_EQ(dataFolderDigest(), dataBefore) << "nothing of the sample is written into the application's folders";
    ZLDWindowController* wc = documents.windowControllerOf(document);
    ASSERT_TRUE(wc && wc->window());
    EXPECT_TRUE(wc->window()->isVisible());
    EXPECT_FALSE(welcome.isVisible());
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty()) << documents.recentDocumentURLs().join(", ").toStdString();

    // The first Save asks where, proposing the sample's name; the project then lives there.
    EXPECT_TRUE(documents.saveDocument(document));
    EXPECT_EQ(saves.proposed, QStringList{QFileInfo(bundled).fileName()});
    ASSERT_TRUE(document->fileURL());
    const QString saved = *document->fileURL();
    EXPECT_EQ(QFileInfo(saved).absolutePath(), QFileInfo(saves.folder.path()).absoluteFilePath());
    EXPECT_EQ(filesIn(saved), filesIn(bundled)) << "the saved project holds the whole sample";
    EXPECT_EQ(folderDigest(bundled), bundledBefore);
    EXPECT_EQ(dataFolderDigest(), dataBefore);
    EXPECT_TRUE(alerts.shown.empty());
    EXPECT_EQ(documents.recentDocumentURLs(), QStringList{QFileInfo(saved).canonicalFilePath()});
    // A second Save writes there without asking.
    document->updateChangeCount(platform::Document::ChangeType::Done);
    EXPECT_TRUE(documents.saveDocument(document));
    EXPECT_EQ(saves.proposed.size(), 1);

    // Another open is another untitled project, and adds nothing to the recent projects.
    closeAllDocuments();
    welcome.show();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());
    ASSERT_EQ(documents.documents().size(), 1u);
    EXPECT_FALSE(documents.documents().back()->fileURL());
    EXPECT_EQ(documents.recentDocumentURLs().size(), 1);
}

// A sample never saved is not one of the user's projects: quitting leaves it out of the session,
// so the next launch shows the welcome window instead of reopening it, it is never a recent
// project and nothing of it stays on disk. Once saved, it is both, under the path it was saved at.
TEST(ZLDApplicationWiring, AnUnsavedSampleIsNeitherReopenedNorListedNorKept)
{
    clearSettings();
    ScriptedAlerts alerts;
    const ChosenSaves saves;
    const DocumentsClosedAtEnd closeDocuments;
    ZLDocumentController& documents = ZLDocumentController::shared();
    const OnboardDocumentActions actions = ZLDWelcomeDocumentActions::make();
    QString bundled;
    {
        const OnboardWindowController welcome(actions);
        ASSERT_FALSE(welcome.samplesPlist().isEmpty());
        bundled = QDir(ZaltroBundle::mainBundle().resourceDirectory()).filePath(welcome.samplesPlist()[0].value("Project").toString());
    }
    const QByteArray dataBefore = dataFolderDigest();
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
    EXPECT_TRUE(session().isEmpty()) << session().join(", ").toStdString();
    quit();
    EXPECT_TRUE(session().isEmpty()) << "the sample is not reopened: " << session().join(", ").toStdString();
    EXPECT_EQ(dataFolderDigest(), dataBefore) << "nothing of the closed sample stays";
    {
        ZLAppDelegate delegate;
        delegate.applicationDidFinishLaunching({});
        EXPECT_TRUE(documents.documents().empty());
        ASSERT_TRUE(delegate.onboardWindow());
        EXPECT_TRUE(delegate.onboardWindow()->isVisible()) << "the next launch shows the welcome window";
    }
    EXPECT_TRUE(documents.recentDocumentURLs().isEmpty()) << documents.recentDocumentURLs().join(", ").toStdString();

    // Saved, the sample is the user's project.
    EXPECT_FALSE(actions.openDocument(bundled));
    ASSERT_EQ(documents.documents().size(), 1u);
    const auto saved = documents.documents().front();
    ASSERT_TRUE(documents.saveDocument(saved));
    ASSERT_TRUE(saved->fileURL());
    EXPECT_EQ(documents.recentDocumentURLs(), QStringList{*saved->fileURL()});
    EXPECT_EQ(session(), QStringList{*saved->fileURL()});
    quit();
    EXPECT_EQ(session(), QStringList{*saved->fileURL()}) << "reopened at the next launch";
    EXPECT_TRUE(alerts.shown.empty());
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

// Closing the documents one after the other as the controller lists them (the list's own
// elements handed to closeDocument, which takes each out of that list) closes each one's own
// window: a saved sample beside an untitled one left the saved one's window on screen, its
// document closed, and closed the untitled one's twice.
TEST(ZLDApplicationWiring, ClosingEveryDocumentFromTheListClosesEveryWindow)
{
    clearSettings();
    ScriptedAlerts alerts;
    const ChosenSaves saves;
    ZLAppDelegate delegate;
    const DocumentsClosedAtEnd closeDocuments;
    OnboardWindowController welcome(ZLDWelcomeDocumentActions::make());
    welcome.resize(900, 720);
    welcome.show();
    ExtendedTableView* samples = welcome.samplesTableView();
    ZLDocumentController& documents = ZLDocumentController::shared();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());
    ASSERT_EQ(documents.documents().size(), 1u);
    ASSERT_TRUE(documents.saveDocument(documents.documents().front()));
    welcome.show();
    mouseClick(samples->viewport(), samples->visualRect(samples->model()->index(1, 1)).center());
    ASSERT_EQ(documents.documents().size(), 2u);
    std::vector<QPointer<QWidget>> windows;
    for (const auto& document : documents.documents())
        windows.emplace_back(documents.windowControllerOf(document)->window());

    while (!documents.documents().empty())
        documents.closeDocument(documents.documents().front());
    testsupport::pumpEvents();

    for (const QPointer<QWidget>& window : windows) {
        EXPECT_FALSE(window && window->isVisible()) << "still on screen: " << window->windowTitle().toStdString();
    }
    EXPECT_TRUE(delegate.onboardWindow() && delegate.onboardWindow()->isVisible()) << "the welcome window comes back";
}
