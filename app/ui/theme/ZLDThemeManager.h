#pragma once
// The process-wide theme manager: it holds the current theme, switches it by name and tells
// every registered watcher through ZLDThemeManagerDidChangeThemeNotification. It does not write
// the user's theme setting; its callers do.
#include "app/ui/theme/ZLDTheme.h"

#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class ZLDThemeWatcher;

inline const QString ZLDThemeManagerDidChangeThemeNotification = QStringLiteral("ZLDThemeManagerDidChangeThemeNotification");

class ZLDThemeManager {
public:
    using ThemeFactory = std::function<std::shared_ptr<ZLDTheme>()>;

    // Made on first use, selecting the default theme.
    static ZLDThemeManager& sharedManager();
    // The shared manager's current theme.
    static std::shared_ptr<ZLDTheme> currentTheme();
    static QString defaultThemeName() { return QStringLiteral("Light"); }
    // Name to theme maker: "Dark" and "Light".
    static std::map<QString, ThemeFactory> availableThemes();
    // "Dark", "Light".
    static QStringList availableThemeNames();
    // The theme to show as chosen (a menu's tick, a pop-up's item): the stored choice when it
    // names a theme, otherwise the theme in use, so that before any choice the default shows.
    static QString shownThemeName(const std::optional<QString>& storedName);

    // Does nothing when `name` is the current name; otherwise makes a new theme of that name (the
    // default one for an unknown name or none) and posts the change notification on the main
    // thread (at once when called there).
    void selectThemeWithName(const std::optional<QString>& name);
    void registerThemeChangeWatcher(ZLDThemeWatcher* watcher);

    std::shared_ptr<ZLDTheme> theme() const { return m_currentTheme; }
    void setCurrentTheme(std::shared_ptr<ZLDTheme> theme) { m_currentTheme = std::move(theme); }
    std::optional<QString> currentThemeName() const { return m_currentThemeName; }
    void setCurrentThemeName(std::optional<QString> name) { m_currentThemeName = std::move(name); }

private:
    ZLDThemeManager();

    std::shared_ptr<ZLDTheme> m_currentTheme;
    std::optional<QString> m_currentThemeName;
};
