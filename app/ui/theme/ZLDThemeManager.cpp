/*
 * Keeps the process's current theme and carries out a selection in a fixed order: theme and name
 * are stored, the application's palette is set, then the notification is posted. Watchers called
 * by it therefore find the new theme already in place. The first use of the shared manager runs
 * the same path from its constructor, for the default theme. Style and palette are touched only
 * when a widget application exists.
 */
#include "app/ui/theme/ZLDThemeManager.h"

#include "app/ui/theme/ZLDThemeDark.h"
#include "app/ui/theme/ZLDThemeLight.h"
#include "app/ui/theme/ZLDThemedStyle.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include "kit/utilities/ZLNotificationExtensions.h"

#include <QApplication>

namespace {

// The dark window palette, completed for what the window palette leaves out: frame shades,
// greyed text, tooltips and placeholders.
QPalette darkApplicationPalette()
{
    const QPalette themed = ZLDTheme::paletteForAppearance(ZLDWindowAppearance::VibrantDark);
    // This constructor derives the frame shades from the button and window colours; the loop below
    // then puts the themed roles over what it derived.
    QPalette palette(themed.color(QPalette::Button), themed.color(QPalette::Window));
    for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::AlternateBase, QPalette::Button,
                                           QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                                           QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(role, themed.color(role));
    const QColor greyed = QColor::fromRgbF(0.5f, 0.5f, 0.5f);
    // Has to follow the loop above, which writes the disabled group too and would overwrite the
    // grey.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, greyed);
    palette.setColor(QPalette::PlaceholderText, QColor::fromRgbF(0.55f, 0.55f, 0.55f));
    palette.setColor(QPalette::ToolTipBase, QColor::fromRgbF(0.22f, 0.22f, 0.22f));
    palette.setColor(QPalette::ToolTipText, themed.color(QPalette::WindowText));
    palette.setColor(QPalette::Link, QColor(64, 170, 255));
    return palette;
}

// Every window follows the theme: the welcome and preferences windows, menus, dialogs and
// tooltips take the application's palette. The light theme keeps the style's own palette.
void applyApplicationPalette(const ZLDTheme& theme)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Set before the palette is read: setting a style resets the palette to the style's own.
    if (!qobject_cast<ZLDThemedStyle*>(QApplication::style()))
        QApplication::setStyle(new ZLDThemedStyle);
    // Captured once, on the first call that gets here, before this function has set any palette.
    // Later calls must not read it afresh, since the application's palette may by then be the dark
    // one.
    static const QPalette standardPalette = QApplication::palette();
    const bool dark = theme.windowAppearance() == ZLDWindowAppearance::VibrantDark;
    QApplication::setPalette(dark ? darkApplicationPalette() : standardPalette);
}

} // namespace

ZLDThemeManager::ZLDThemeManager()
{
    // Runs while the shared instance is still being initialised, so nothing on this path may call
    // sharedManager(); the palette function is handed the theme for that reason.
    selectThemeWithName(defaultThemeName());
}

ZLDThemeManager& ZLDThemeManager::sharedManager()
{
    static ZLDThemeManager manager;
    return manager;
}

std::shared_ptr<ZLDTheme> ZLDThemeManager::currentTheme()
{
    return sharedManager().m_currentTheme;
}

std::map<QString, ZLDThemeManager::ThemeFactory> ZLDThemeManager::availableThemes()
{
    return {
        {QStringLiteral("Dark"), [] { return std::make_shared<ZLDThemeDark>(); }},
        {QStringLiteral("Light"), [] { return std::make_shared<ZLDThemeLight>(); }},
    };
}

QStringList ZLDThemeManager::availableThemeNames()
{
    QStringList names;
    for (const auto& [name, factory] : availableThemes())
        names.append(name);
    return names;
}

QString ZLDThemeManager::shownThemeName(const std::optional<QString>& storedName)
{
    if (storedName && availableThemes().count(*storedName))
        return *storedName;
    return sharedManager().currentThemeName().value_or(defaultThemeName());
}

void ZLDThemeManager::selectThemeWithName(const std::optional<QString>& name)
{
    // Compares with the name asked for, not the one it resolves to: with "Light" current, an
    // unknown name or none still makes a new light theme and notifies.
    if (name && m_currentThemeName && *name == *m_currentThemeName)
        return;
    const auto themes = availableThemes();
    const QString chosen = name && themes.count(*name) ? *name : defaultThemeName();
    // The lookup cannot throw as long as defaultThemeName() is a key of availableThemes().
    m_currentTheme = themes.at(chosen)();
    m_currentThemeName = chosen;
    applyApplicationPalette(*m_currentTheme);
    // The manager lives for the whole process: the notification points at it without owning it.
    const std::shared_ptr<const void> sender(std::shared_ptr<const void>(), this);
    zld_postNotificationNameOnMainThread(platform::NotificationCenter::defaultCenter(),
                                         ZLDThemeManagerDidChangeThemeNotification, sender);
}

void ZLDThemeManager::registerThemeChangeWatcher(ZLDThemeWatcher* watcher)
{
    if (!watcher)
        return;
    // The lambda holds a bare pointer, so the handle is kept in the watcher and goes with it.
    // Registering delivers nothing by itself: a watcher reads the current theme on its own at the
    // start.
    watcher->m_themeObservations.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
        ZLDThemeManagerDidChangeThemeNotification,
        [watcher](const platform::Notification& notification) { watcher->receiveThemeChangeNotification(notification); },
        this));
}
