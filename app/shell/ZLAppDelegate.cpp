#include "app/shell/ZLAppDelegate.h"

#include "app/shell/OnboardWindowController.h"
#include "app/shell/PreferencesWindowController.h"
#include "app/shell/ZLDWelcomeDocumentActions.h"
#include "app/ui/support/ZLDWindowPlacement.h"
#include "app/ui/theme/ZLDThemeManager.h"

#include "app/shell/ZLDApplicationKeys.h"
#include "app/shell/ZLDCommandRouter.h"
#include "app/shell/ZLDDefaultsBinding.h"
#include "app/shell/ZLDDesktopOpener.h"
#include "app/shell/ZLDOpenProjectLocks.h"
#include "app/shell/ZLDRecoveryCopies.h"
#include "app/shell/ZLDRecoveryKeeper.h"
#include "app/shell/ZLDWindow.h"
#include "app/shell/ZLDWindowController.h"
#include "app/shell/ZLDocumentController.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "kit/assets/AssetManager.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/ExportLeftovers.h"
#include "kit/model/ZLAppPreferences.h"
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/UserDefaults.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

QWidget* makeOnboardWindow()
{
    auto* window = new OnboardWindowController(ZLDWelcomeDocumentActions::make());
    window->setWindowTitle(QStringLiteral("Welcome to Zaltro"));
    return window;
}

QWidget* makePreferencesWindow()
{
    return new PreferencesWindowController({new ZLGeneralPreferencesViewController()});
}

void selectThemeOfManager(const std::optional<QString>& name)
{
    ZLDThemeManager::sharedManager().selectThemeWithName(name);
}

ZLAppDelegate::WindowMaker& onboardWindowMaker()
{
    static ZLAppDelegate::WindowMaker maker = makeOnboardWindow;
    return maker;
}

ZLAppDelegate::WindowMaker& preferencesWindowMaker()
{
    static ZLAppDelegate::WindowMaker maker = makePreferencesWindow;
    return maker;
}

ZLAppDelegate::ThemeSelector& themeSelector()
{
    static ZLAppDelegate::ThemeSelector selector = selectThemeOfManager;
    return selector;
}

QMenu* menuNamed(QMenuBar* bar, const QString& name, const QString& title)
{
    if (auto* menu = bar->findChild<QMenu*>(name))
        return menu;
    QMenu* menu = bar->addMenu(title);
    menu->setObjectName(name);
    return menu;
}

// The first five names, and "…" when there are more.
QString fileNamesInShort(const QStringList& names)
{
    return names.mid(0, 5).join(QStringLiteral(", ")) + (names.size() > 5 ? QStringLiteral(", …") : QString());
}

} // namespace

const QString& ZLAppDelegate::supportAddress()
{
    static const QString address = QStringLiteral("https://zaltro.app/support");
    return address;
}

void ZLAppDelegate::setOnboardWindowMaker(WindowMaker maker)
{
    onboardWindowMaker() = maker ? std::move(maker) : WindowMaker(makeOnboardWindow);
}

void ZLAppDelegate::setPreferencesWindowMaker(WindowMaker maker)
{
    preferencesWindowMaker() = maker ? std::move(maker) : WindowMaker(makePreferencesWindow);
}

void ZLAppDelegate::setThemeSelector(ThemeSelector selector)
{
    themeSelector() = selector ? std::move(selector) : ThemeSelector(selectThemeOfManager);
}

ZLAppDelegate::ZLAppDelegate(QObject* parent)
    : QObject(parent)
{
    ZLAppPreferences::registerDefaults();
    ZLDocumentController::shared();
    ZLDocument::setCreateNewWindowControllerBlock(
        [] { return ZLDocumentController::shared().makeWindowControllerForDocumentBeingOpened(); });

    m_showGuidelinesMenuItem = new QAction(QStringLiteral("Show Guidelines"), this);
    m_showGuidelinesMenuItem->setObjectName(QStringLiteral("showGuidelinesMenuItem"));
    m_lightThemeMenuItem = new QAction(QStringLiteral("Light Theme"), this);
    m_lightThemeMenuItem->setCheckable(true);
    connect(m_lightThemeMenuItem, &QAction::triggered, this, &ZLAppDelegate::selectLightTheme);
    m_darkThemeMenuItem = new QAction(QStringLiteral("Dark Theme"), this);
    m_darkThemeMenuItem->setCheckable(true);
    connect(m_darkThemeMenuItem, &QAction::triggered, this, &ZLAppDelegate::selectDarkTheme);
    // New, Open and Quit are one action each for the whole application: every window carries
    // them, so their keys work in the welcome and preferences windows too, and no two windows'
    // copies of a key compete.
    m_newMenuItem = applicationShortcutAction(QStringLiteral("New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    connect(m_newMenuItem, &QAction::triggered, this, [] { ZLDocumentController::shared().newDocument(); });
    m_openMenuItem = applicationShortcutAction(QStringLiteral("Open…"), QKeySequence(Qt::CTRL | Qt::Key_O));
    m_openMenuItem->setObjectName(QStringLiteral("openDocumentOverride:"));
    connect(m_openMenuItem, &QAction::triggered, this, [] { ZLDocumentController::shared().openDocumentOverride(); });
    m_quitMenuItem = applicationShortcutAction(QStringLiteral("Quit Zaltro"), QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(m_quitMenuItem, &QAction::triggered, this, [this] { terminate(); });
    ZLDApplicationKeys::setActions(applicationShortcutActions());
    ZLDWindowController::setApplicationMenuBuilder(
        [this](ZLDWindowController& wc, QMenuBar* bar) { addApplicationMenus(wc, bar); });
    m_quitHandler = [] { QCoreApplication::exit(0); };
    m_recoveryKeeper = new ZLDRecoveryKeeper(this);
    connect(&ZLDocumentController::shared(), &ZLDocumentController::documentClosed, this, &ZLAppDelegate::documentDidClose);
    connect(&ZLDocumentController::shared(), &ZLDocumentController::longWorkWillStart, m_recoveryKeeper,
            &ZLDRecoveryKeeper::copyEditedDocumentsNow);
    // A saved document's copy goes as the save ends, not at the keeper's next look: a kill in
    // between would leave it to be offered at the next launch for edits that are saved. It is
    // moved aside as soon as the saved package is in place, before the package it replaced is
    // removed (on a slow disk that takes as long as the writing).
    connect(&ZLDocumentController::shared(), &ZLDocumentController::documentWillBeSaved, m_recoveryKeeper,
            [this](const std::shared_ptr<ZLDocument>& document) {
                document->setWhenNextSavedInPlace(m_recoveryKeeper->copyMoverFor(document));
            });
    connect(&ZLDocumentController::shared(), &ZLDocumentController::documentSaved, m_recoveryKeeper,
            [this](const std::shared_ptr<ZLDocument>& document) {
                if (!document->isDocumentEdited())
                    m_recoveryKeeper->discardCopyOf(document);
            });
    // Told later, on the event loop: a settings write can fail in the middle of any command.
    connect(&platform::UserDefaults::standard(), &platform::UserDefaults::writeFailed, this,
            &ZLAppDelegate::tellSettingsCannotBeKept, Qt::QueuedConnection);
}

ZLAppDelegate::~ZLAppDelegate()
{
    ZLDWindowController::setApplicationMenuBuilder(nullptr);
    delete m_onboardWindow.data();
    delete m_preferencesWindow.data();
}

void ZLAppDelegate::applicationDidFinishLaunching(const QStringList& paths)
{
    // The stored theme is chosen before any window is made: choosing it posts the theme change,
    // and every open window would build its panes again for it.
    if (themeSelector())
        themeSelector()(ZLAppPreferences::selectedThemeName());
    ZLDocumentController& documents = ZLDocumentController::shared();
    documents.setTerminating(false);
    // Before anything the launch may wait on (a question, a long open): the working copies of
    // processes that ended go even when this launch goes no further.
    AssetManager::cleanAllTempFiles();
    ZLDOpenProjectLocks::removeFoldersOfEndedInstances();
    platform::PackageWriter::setJournalFolder(ZLDocumentController::savesJournalFolder());
    documents.sweepLeftoversBesideRecentProjects();
    ExportLeftovers::removeLeftoversOfEndedProcesses();
    // This launch's restore, so that the answer never depends on an earlier one in the process.
    const bool reopened = documents.restoreSession() > 0;
    for (const QString& path : paths) {
        if (m_terminatedBySignal)
            break;
        documents.openDocumentWithContentsOfURL(path, true);
    }
    if (!m_terminatedBySignal)
        offerRecoveryCopies();
    // A signal while a launch question was up: the application ends without showing more.
    if (m_terminatedBySignal)
        return;
    m_recoveryKeeper->start();

    const bool welcomeAsked = !reopened && documents.documents().empty() && ZLAppPreferences::showsOnboardWindowAtLaunch();
    if (welcomeAsked || !hasVisibleWindows())
        displayOnboardWindow();
    platform::UserDefaults::standard().registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});
    ZLDReportingClient::shared().start();
    ZLDDefaultsBinding::bindChecked(m_showGuidelinesMenuItem, ZLDefaults_ShowsGuidelines);
    logVersions();
    // The window factory was installed when the delegate was made.
}

void ZLAppDelegate::applicationWillTerminate()
{
    // Documents still open are not closed at quit; their display links are stopped here, while
    // the application still exists, instead of ticking on through its teardown.
    ZLDocumentController& documents = ZLDocumentController::shared();
    for (const std::shared_ptr<ZLDocument>& document : documents.documents()) {
        document->prepareToClose();
        // A document opened from a recovery copy no longer needs it once the user has decided
        // about it (Quit asked) or it holds no unsaved change; otherwise it is offered again.
        if (!m_terminatedBySignal && (m_quitting || !document->isDocumentEdited()))
            documents.discardRecoveryCopyOf(document);
    }
    // Quit asked about every edited document: the copies kept meanwhile are not needed.
    if (!m_terminatedBySignal)
        m_recoveryKeeper->discardAllCopies();
    // The documents left open are never destroyed, so their working copies (videos) are removed
    // here, once no recovery copy is being written from them.
    m_recoveryKeeper->waitForWrites();
    AssetManager::removeFoldersOfThisProcess();
    // Folders made fresh for this instance alone (where the user's own could not be used) go
    // with it: their locks and copies serve no other.
    platform::removeFreshFoldersOfThisProcess();
}

bool ZLAppDelegate::terminate()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    // Pressed during a save that failed: nothing quits, as the user is told next.
    if (documents.refuseEndingWhileASaveFailureIsTold())
        return false;
    documents.saveSession();
    documents.setTerminating(true);
    m_quitting = true;
    if (!closeAllDocumentWindows()) {
        // A signal that ended a question on the way is quitting the application all the same.
        if (!m_terminatedBySignal) {
            m_quitting = false;
            documents.setTerminating(false);
        }
        return false;
    }
    if (m_quitHandler)
        m_quitHandler();
    return true;
}

void ZLAppDelegate::applicationWillTerminateOnSignal(int signalNumber)
{
    if (m_terminatedBySignal) {
        // The copies are written already; a later signal only asks again to quit.
        if (m_quitHandler)
            m_quitHandler();
        return;
    }
    platform::console::print(QStringLiteral("Signal %1: keeping the unsaved changes and quitting").arg(signalNumber));
    ZLDocumentController& documents = ZLDocumentController::shared();
    m_terminatedBySignal = true;
    // A value typed into a field and left open is one of the unsaved changes.
    for (const std::shared_ptr<ZLDocument>& document : documents.documents())
        documents.endEditsInProgress(document);
    for (const std::shared_ptr<ZLDocument>& document : documents.documents()) {
        // A document opened from a recovery copy keeps only its newest state: the copy it came
        // from goes once a new one is written, or when it has been saved since. A document whose
        // edits are all in its package keeps no copy.
        if (!document->isDocumentEdited())
            m_recoveryKeeper->discardCopyOf(document);
        if (!document->isDocumentEdited() || m_recoveryKeeper->writeFinalCopy(document))
            documents.discardRecoveryCopyOf(document);
    }
    m_recoveryKeeper->keepCopiesForNextLaunch();
    documents.saveSession();
    documents.setTerminating(true);
    m_quitting = true;
    if (m_quitHandler)
        m_quitHandler();
}

void ZLAppDelegate::applicationWillEndWithMainThreadStuck() const
{
    // A write on a slow disk may take long; one that never ends must not keep the process alive.
    m_recoveryKeeper->waitForQueuedWritesOffMainThread(kStuckEndWriteWait);
}

int ZLAppDelegate::offerRecoveryCopies()
{
    const std::vector<ZLDRecoveryCopies::Copy> copies = ZLDRecoveryCopies::pendingCopies();
    if (copies.empty())
        return 0;
    QStringList names;
    QStringList elsewhere;
    QStringList incomplete;
    for (const ZLDRecoveryCopies::Copy& copy : copies) {
        names.append(QStringLiteral("“%1”").arg(copy.name()));
        if (!ZLDRecoveryCopies::isInStandardFolder(copy))
            elsewhere.append(QStringLiteral("The copy of “%1” is in “%2”.").arg(copy.name(), copy.folder));
        if (!copy.recordProblem.isEmpty())
            incomplete.append(QStringLiteral("The record of the copy of “%1” cannot be read: %2. Where its project was edited from and "
                                             "which files the copy lacks are not known; the copy is in “%3”.")
                                  .arg(copy.name(), copy.recordProblem, copy.folder));
        if (!copy.leftOutFiles.isEmpty())
            incomplete.append(QStringLiteral("The copy of “%1” lacks %2 files that were gone with its project when it was written: %3.")
                                  .arg(copy.name(), QString::number(copy.leftOutFiles.size()),
                                       fileNamesInShort(copy.leftOutFiles)));
        if (!copy.notCopiedFiles.isEmpty())
            incomplete.append(QStringLiteral("The copy of “%1” lacks %2 files that had not been copied into it yet when Zaltro was "
                                             "stopped%3: %4.")
                                  .arg(copy.name(), QString::number(copy.notCopiedFiles.size()),
                                       copy.originalPath ? QStringLiteral(" (they were in “%1”)").arg(*copy.originalPath) : QString(),
                                       fileNamesInShort(copy.notCopiedFiles)));
    }
    platform::Alert alert;
    alert.messageText = QStringLiteral("Zaltro Kept Unsaved Changes");
    alert.informativeText = copies.size() == 1
        ? QStringLiteral("Zaltro was stopped while %1 had unsaved changes. Open the recovered copy to look at it "
                         "and save it, or discard it.")
              .arg(names.front())
        : QStringLiteral("Zaltro was stopped while %1 had unsaved changes. Open the recovered copies to look at "
                         "them and save them, or discard them.")
              .arg(names.join(QStringLiteral(", ")));
    if (!elsewhere.isEmpty())
        alert.informativeText += QStringLiteral("\n\nThe data folder “%1” could not be written then, so the copies went "
                                                "elsewhere, where they may not outlive a restart of the computer. %2")
                                     .arg(ZLDRecoveryCopies::folder(), elsewhere.join(QLatin1Char(' ')));
    if (!incomplete.isEmpty())
        alert.informativeText += QStringLiteral("\n\n") + incomplete.join(QLatin1Char(' '));
    alert.buttons = {QStringLiteral("Open"), QStringLiteral("Discard")};
    const platform::AlertResponse response = platform::alerts::runModal(alert);
    // No answer (a signal quit the application meanwhile): the copies stay for the next launch.
    if (!response.answered() || m_terminatedBySignal) {
        for (const ZLDRecoveryCopies::Copy& copy : copies)
            ZLDRecoveryCopies::release(copy.folder);
        return 0;
    }
    if (response.button == 1) {
        for (const ZLDRecoveryCopies::Copy& copy : copies)
            ZLDRecoveryCopies::discard(copy);
        return 0;
    }
    int opened = 0;
    for (const ZLDRecoveryCopies::Copy& copy : copies) {
        if (ZLDocumentController::shared().openRecoveryCopy(copy))
            ++opened;
        else
            ZLDRecoveryCopies::release(copy.folder);
    }
    return opened;
}

bool ZLAppDelegate::hasVisibleWindows()
{
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet))
            return true;
    }
    return false;
}

void ZLAppDelegate::applicationLastWindowClosed()
{
    if (!m_quitting && !hasVisibleWindows())
        terminate();
}

void ZLAppDelegate::documentDidClose()
{
    // The closed document's copy goes (its questions were asked).
    if (!m_terminatedBySignal)
        m_recoveryKeeper->lookAtDocuments();
    if (!m_quitting && !hasVisibleWindows())
        displayOnboardWindow();
}

void ZLAppDelegate::tellSettingsCannotBeKept()
{
    if (m_toldSettingsCannotBeKept)
        return;
    m_toldSettingsCannotBeKept = true;
    // Its name only: opening the file to ask would block on a FIFO there.
    const QString settingsFile = platform::UserDefaults::standard().settingsFilePath();
    platform::Alert alert;
    alert.messageText = QStringLiteral("Zaltro Cannot Keep Its Settings");
    alert.informativeText = QStringLiteral("The settings file “%1” cannot be written. Until it can, the open documents, "
                                           "the recent documents, the theme and the other preferences are not kept for "
                                           "the next launch.")
                                .arg(settingsFile);
    alert.buttons = {QStringLiteral("OK")};
    platform::alerts::runModal(alert);
}

bool ZLAppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    if (!hasVisibleWindows)
        displayOnboardWindow();
    return false;
}

void ZLAppDelegate::displayOnboardWindow()
{
    if (m_onboardWindow)
        m_onboardWindow->close();
    delete m_onboardWindow.data();
    m_onboardWindow = onboardWindowMaker() ? onboardWindowMaker()() : nullptr;
    if (m_onboardWindow) {
        ZLDApplicationKeys::giveTo(m_onboardWindow);
        ZLDWindowPlacement::place(m_onboardWindow, m_onboardWindow->size());
        m_onboardWindow->show();
    }
}

void ZLAppDelegate::openPreferences()
{
    if (!m_preferencesWindow && preferencesWindowMaker()) {
        m_preferencesWindow = preferencesWindowMaker()();
        if (m_preferencesWindow) {
            ZLDApplicationKeys::giveTo(m_preferencesWindow);
            // Room for the settings and their labels, over the window it was opened from.
            ZLDWindowPlacement::place(m_preferencesWindow, m_preferencesWindow->sizeHint().expandedTo(QSize(480, 300)),
                                      QApplication::activeWindow());
        }
    }
    if (m_preferencesWindow) {
        m_preferencesWindow->show();
        m_preferencesWindow->raise();
    }
}

QAction* ZLAppDelegate::applicationShortcutAction(const QString& title, const QKeySequence& keys)
{
    auto* action = new QAction(title, this);
    action->setShortcut(keys);
    action->setShortcutContext(Qt::ApplicationShortcut);
    return action;
}

QList<QAction*> ZLAppDelegate::applicationShortcutActions() const
{
    return {m_newMenuItem, m_openMenuItem, m_quitMenuItem};
}

void ZLAppDelegate::openHelp()
{
    ZLDDesktopOpener::open(QUrl(supportAddress()), [] {
        platform::Alert alert;
        alert.messageText = QStringLiteral("The Help Cannot Be Opened");
        alert.informativeText =
            QStringLiteral("No web browser on this desktop could open the help. It is at:\n%1").arg(supportAddress());
        alert.buttons = {QStringLiteral("OK")};
        platform::alerts::runModal(alert);
    });
}

void ZLAppDelegate::selectTheme(const QString& name)
{
    ZLAppPreferences::setSelectedThemeName(name);
    if (themeSelector())
        themeSelector()(name);
}

void ZLAppDelegate::selectLightTheme() { selectTheme(QStringLiteral("Light")); }
void ZLAppDelegate::selectDarkTheme() { selectTheme(QStringLiteral("Dark")); }

void ZLAppDelegate::logVersions()
{
#ifdef ZALTRO_GIT_COMMIT
    ZLDReportingClient::shared().setCustomValue(QStringLiteral("Git_Commit"), QStringLiteral(ZALTRO_GIT_COMMIT));
#endif
}

bool ZLAppDelegate::validateMenuItem(QAction* item)
{
    const QString name = ZLDThemeManager::shownThemeName(ZLAppPreferences::selectedThemeName());
    if (item == m_lightThemeMenuItem)
        item->setChecked(name == QStringLiteral("Light"));
    if (item == m_darkThemeMenuItem)
        item->setChecked(name == QStringLiteral("Dark"));
    return true;
}

bool ZLAppDelegate::closeAllDocumentWindows()
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    const auto open = documents.documents();
    for (const auto& document : open) {
        ZLDWindowController* wc = documents.windowControllerOf(document);
        if (wc && wc->window() && !wc->window()->close())
            return false;
    }
    return true;
}

void ZLAppDelegate::addApplicationMenus(ZLDWindowController&, QMenuBar* bar)
{
    ZLDocumentController& documents = ZLDocumentController::shared();
    QMenu* file = menuNamed(bar, QStringLiteral("fileMenu"), QStringLiteral("&File"));
    QAction* first = file->actions().value(0);
    auto* recent = new QMenu(QStringLiteral("Open Recent"), file);
    connect(recent, &QMenu::aboutToShow, recent, [recent, &documents] {
        recent->clear();
        for (const QString& path : documents.recentDocumentURLs()) {
            recent->addAction(QFileInfo(path).fileName(), recent, [path] {
                ZLDocumentController::shared().openDocumentWithContentsOfURL(path, true);
            });
        }
        recent->addSeparator();
        recent->addAction(QStringLiteral("Clear Menu"), recent, [] { ZLDocumentController::shared().clearRecentDocuments(); });
    });
    file->insertAction(first, m_newMenuItem);
    file->insertAction(first, m_openMenuItem);
    file->insertMenu(first, recent);
    file->insertSeparator(first);
    file->addSeparator();
    file->addAction(m_quitMenuItem);

    QMenu* view = menuNamed(bar, QStringLiteral("viewMenu"), QStringLiteral("&View"));
    view->addSeparator();
    view->addAction(m_showGuidelinesMenuItem);
    view->addAction(m_lightThemeMenuItem);
    view->addAction(m_darkThemeMenuItem);
    connect(view, &QMenu::aboutToShow, this, [this] {
        validateMenuItem(m_lightThemeMenuItem);
        validateMenuItem(m_darkThemeMenuItem);
    });

    QMenu* window = menuNamed(bar, QStringLiteral("windowMenu"), QStringLiteral("&Window"));
    window->addAction(QStringLiteral("Welcome to Zaltro"), this, &ZLAppDelegate::displayOnboardWindow);
    window->addAction(QStringLiteral("Preferences…"), this, &ZLAppDelegate::openPreferences)
        ->setEnabled(bool(preferencesWindowMaker()));
    QMenu* help = menuNamed(bar, QStringLiteral("helpMenu"), QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Zaltro Help"), this, &ZLAppDelegate::openHelp);
}
