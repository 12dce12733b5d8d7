/*
 * Drives the general preferences page through its own controls and checks that the controls, the
 * stored preferences and the theme manager agree. Preferences and the theme manager are shared by
 * the whole process, so each test sets its starting values first and sets them again at the end.
 */
#include "app/shell/PreferencesWindowController.h"
#include "app/shell/ZLGeneralPreferencesViewController.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "kit/model/ZLAppPreferences.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace {

TEST(ZLGeneralPreferencesViewControllerTest, ThemePopUpStoresAndSelects)
{
    ZLAppPreferences::setSelectedThemeName(std::nullopt);
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    auto* general = new ZLGeneralPreferencesViewController;
    PreferencesWindowController window({general});
    EXPECT_EQ(window.tabs()->tabText(0), QStringLiteral("General"));
    EXPECT_EQ(general->identifier(), QStringLiteral("GeneralPreferences"));
    window.show();
    QStringList items;
    for (int i = 0; i < general->themeButton()->count(); ++i)
        items << general->themeButton()->itemText(i);
    EXPECT_EQ(items, QStringList({"Dark", "Light"}));
    EXPECT_EQ(general->themeButton()->currentText(), QStringLiteral("Light")); // nothing stored: the theme in use

    general->themeButton()->setCurrentIndex(0);
    // Called directly, so the check does not depend on which combo box signal leads here.
    general->themeChanged();
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), QStringLiteral("Dark"));
    EXPECT_EQ(ZLDThemeManager::sharedManager().currentThemeName(), QStringLiteral("Dark"));
    const auto theme = ZLDThemeManager::currentTheme();
    general->themeChanged(); // the same theme again: stored, nothing changes
    EXPECT_EQ(ZLDThemeManager::currentTheme(), theme);

    // Showing the page again must select the stored name, now that there is one.
    window.hide();
    window.show();
    EXPECT_EQ(general->themeButton()->currentText(), QStringLiteral("Dark"));
    ZLDThemeManager::sharedManager().selectThemeWithName(QStringLiteral("Light"));
    ZLAppPreferences::setSelectedThemeName(std::nullopt);
}

TEST(ZLGeneralPreferencesViewControllerTest, GuidelinesBoxFollowsTheSetting)
{
    ZLAppPreferences::setShowsGuidelines(true);
    ZLGeneralPreferencesViewController general;
    general.show();
    EXPECT_TRUE(general.showGuidelinesButton()->isChecked());
    // A click toggles the box and emits clicked as a user's would, which setChecked does not.
    general.showGuidelinesButton()->click();
    EXPECT_FALSE(ZLAppPreferences::showsGuidelines());
    ZLAppPreferences::setShowsGuidelines(true); // the menu item, elsewhere
    general.hide();
    general.show();
    EXPECT_TRUE(general.showGuidelinesButton()->isChecked());
    ZLAppPreferences::setShowsGuidelines(false);
    // Covers a setting changed while the page stays visible, when no show event comes. sendEvent
    // delivers at once and does not take ownership, so the event can live on the stack.
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(&general, &activate);
    EXPECT_FALSE(general.showGuidelinesButton()->isChecked());
    ZLAppPreferences::setShowsGuidelines(true);
}

} // namespace
