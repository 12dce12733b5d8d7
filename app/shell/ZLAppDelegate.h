#pragma once
// The application's delegate: it fixes the order in which the application comes up (defaults,
// document controller, window factory, session, welcome window), answers the application's
// menu commands and cleans up at termination.
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class QAction;
class QMenuBar;
class ZLDRecoveryKeeper;
class ZLDWindowController;

class ZLAppDelegate : public QObject {
    Q_OBJECT
public:
    static const QString& supportAddress();

    // Registers the defaults, makes the shared document controller and installs the window
    // factory, so that no document can open before its windows can be made.
    explicit ZLAppDelegate(QObject* parent = nullptr);
    ~ZLAppDelegate() override;

    // The makers of the welcome and preferences windows (each returns a new top-level widget)
    // and the theme selector. The standard ones make the application's windows and select
    // through the theme manager; none puts the standard one back.
    using WindowMaker = std::function<QWidget*()>;
    static void setOnboardWindowMaker(WindowMaker maker);
    static void setPreferencesWindowMaker(WindowMaker maker);
    // Selects a theme by name (none: the default theme); the theme manager installs it.
    using ThemeSelector = std::function<void(const std::optional<QString>& name)>;
    static void setThemeSelector(ThemeSelector selector);

    // Restores the session, opens `paths` (the application's open-document requests), offers
    // the recovery copies of an earlier run and runs the launch steps. The welcome window shows
    // when the preference asks for it and nothing was opened, and whenever no window would be
    // visible otherwise.
    void applicationDidFinishLaunching(const QStringList& paths);
    void applicationWillTerminate();
    // Quit: every document window is asked to close (its document saved on request); the
    // application quits once all have closed. The documents open before are the next session.
    // False when a window stayed open (cancelled, or its save failed).
    bool terminate();
    // A termination signal (SIGTERM, SIGINT, SIGHUP): no question can be asked, so each edited
    // document is written to a recovery copy (ZLDRecoveryCopies), never over its package, and
    // the application quits. The copies kept current in the background since launch
    // (recoveryKeeper) are made current; a document with no unsaved change keeps none.
    // A later signal only asks to quit again.
    void applicationWillTerminateOnSignal(int signalNumber);
    bool terminatedBySignal() const { return m_terminatedBySignal; }
    // Any thread, while the main thread is stuck past a termination signal that is about to end
    // the process: the recovery copies being written from the last snapshots taken are finished.
    void applicationWillEndWithMainThreadStuck() const;
    // Keeps the edited documents' recovery copies current from the end of the launch on.
    ZLDRecoveryKeeper& recoveryKeeper() const { return *m_recoveryKeeper; }
    // Offers the recovery copies of earlier runs: all opened, or all discarded. Answers how many
    // documents opened.
    int offerRecoveryCopies();
    // What quitting does once the documents are dealt with; the standard one leaves the event
    // loop. Tests install one.
    void setQuitHandler(std::function<void()> handler) { m_quitHandler = std::move(handler); }
    // Whether a window of the application is on screen.
    static bool hasVisibleWindows();
    // The last window on screen closed (the welcome or preferences window; a closed document
    // window brings the welcome window up first): quits when still none is visible.
    void applicationLastWindowClosed();
    // No window visible: shows the welcome window. Answers false either way.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationShouldOpenUntitledFile() const { return false; }

    void displayOnboardWindow();
    QWidget* onboardWindow() const { return m_onboardWindow; }
    void openPreferences();
    // Opens the help in the desktop's browser; when none starts, an alert says where the help is.
    void openHelp();
    void selectLightTheme();
    void selectDarkTheme();
    void logVersions();
    bool validateMenuItem(QAction* item);

    QAction* showGuidelinesMenuItem() const { return m_showGuidelinesMenuItem; }
    QAction* lightThemeMenuItem() const { return m_lightThemeMenuItem; }
    QAction* darkThemeMenuItem() const { return m_darkThemeMenuItem; }
    // New, Open and Quit: carried by every window of the application (ZLDApplicationKeys), their
    // keys work from each.
    QList<QAction*> applicationShortcutActions() const;

    // Asks each document window to close (saving on request); false when one stays open.
    bool closeAllDocumentWindows();

private:
    // The longest wait for a recovery copy being written when the main thread is stuck.
    static constexpr std::chrono::seconds kStuckEndWriteWait {60};

    void addApplicationMenus(ZLDWindowController& wc, QMenuBar* bar);
    QAction* applicationShortcutAction(const QString& title, const QKeySequence& keys);
    void selectTheme(const QString& name);
    // A document closed: with no window left on screen the welcome window shows, so the
    // application never runs on with nothing to click.
    void documentDidClose();
    void tellSettingsCannotBeKept();

    QAction* m_showGuidelinesMenuItem = nullptr;
    QAction* m_lightThemeMenuItem = nullptr;
    QAction* m_darkThemeMenuItem = nullptr;
    QAction* m_newMenuItem = nullptr;
    QAction* m_openMenuItem = nullptr;
    QAction* m_quitMenuItem = nullptr;
    QPointer<QWidget> m_onboardWindow;
    QPointer<QWidget> m_preferencesWindow;
    ZLDRecoveryKeeper* m_recoveryKeeper = nullptr;
    std::function<void()> m_quitHandler;
    bool m_quitting = false;
    bool m_terminatedBySignal = false;
    bool m_toldSettingsCannotBeKept = false;
};
