#pragma once
// An object that re-reads the current theme when it changes. Registering it with the theme
// manager subscribes receiveThemeChangeNotification to ZLDThemeManagerDidChangeThemeNotification
// in the default notification centre; the subscription ends when the watcher is destroyed.
#include "platform/foundation/NotificationCenter.h"

#include <memory>
#include <vector>

class ZLDThemeWatcher {
public:
    ZLDThemeWatcher() = default;
    virtual ~ZLDThemeWatcher() = default;
    ZLDThemeWatcher(const ZLDThemeWatcher&) = delete;
    ZLDThemeWatcher& operator=(const ZLDThemeWatcher&) = delete;

    // Called on the main thread after every theme change; the notification carries no theme.
    virtual void receiveThemeChangeNotification(const platform::Notification& notification) = 0;

private:
    friend class ZLDThemeManager;
    std::vector<std::unique_ptr<platform::NotificationCenter::ObserverHandle>> m_themeObservations;
};
