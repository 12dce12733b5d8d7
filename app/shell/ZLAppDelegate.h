#pragma once
// The application's delegate: it fixes the order in which the application comes up (defaults,
// document controller, window factory, session, welcome window), answers the application's
// menu commands and cleans up at termination.
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

class QAction;
class QMenuBar;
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

    // Restores the session, opens `paths` (the application's open-document requests) and runs
    // the launch steps.
    void applicationDidFinishLaunching(const QStringList& paths);
    void applicationWillTerminate();
    // No window visible: shows the welcome window. Answers false either way.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    bool applicationShouldOpenUntitledFile() const { return false; }

    void displayOnboardWindow();
    QWidget* onboardWindow() const { return m_onboardWindow; }
    void openPreferences();
    void openHelp();
    void selectLightTheme();
    void selectDarkTheme();
    void logVersions();
    bool validateMenuItem(QAction* item);

    QAction* showGuidelinesMenuItem() const { return m_showGuidelinesMenuItem; }
    QAction* lightThemeMenuItem() const { return m_lightThemeMenuItem; }
    QAction* darkThemeMenuItem() const { return m_darkThemeMenuItem; }

    // Asks each document window to close (saving on request); false when one stays open.
    bool closeAllDocumentWindows();

private:
    void addApplicationMenus(ZLDWindowController& wc, QMenuBar* bar);
    void selectTheme(const QString& name);

    QAction* m_showGuidelinesMenuItem = nullptr;
    QAction* m_lightThemeMenuItem = nullptr;
    QAction* m_darkThemeMenuItem = nullptr;
    QPointer<QWidget> m_onboardWindow;
    QPointer<QWidget> m_preferencesWindow;
};
