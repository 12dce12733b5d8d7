#include "app/ui/theme/ZLDThemeManager.h"

#include "app/ui/theme/ZLDThemeDark.h"
#include "app/ui/theme/ZLDThemeLight.h"
#include "app/ui/theme/ZLDThemeWatcher.h"
#include "kit/utilities/ZLNotificationExtensions.h"

ZLDThemeManager::ZLDThemeManager()
{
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

void ZLDThemeManager::selectThemeWithName(const std::optional<QString>& name)
{
    if (name && m_currentThemeName && *name == *m_currentThemeName)
        return;
    const auto themes = availableThemes();
    const QString chosen = name && themes.count(*name) ? *name : defaultThemeName();
    m_currentTheme = themes.at(chosen)();
    m_currentThemeName = chosen;
    // The manager lives for the whole process: the notification points at it without owning it.
    const std::shared_ptr<const void> sender(std::shared_ptr<const void>(), this);
    zld_postNotificationNameOnMainThread(platform::NotificationCenter::defaultCenter(),
                                         ZLDThemeManagerDidChangeThemeNotification, sender);
}

void ZLDThemeManager::registerThemeChangeWatcher(ZLDThemeWatcher* watcher)
{
    if (!watcher)
        return;
    watcher->m_themeObservations.push_back(platform::NotificationCenter::defaultCenter()->addObserver(
        ZLDThemeManagerDidChangeThemeNotification,
        [watcher](const platform::Notification& notification) { watcher->receiveThemeChangeNotification(notification); },
        this));
}
