/*
 * Checks the light and dark themes against tables of expected colours and artwork names, then how
 * the manager switches between them. The tables read through the common theme type, so one row
 * tests the same accessor on both themes. Those tests build their own theme objects and leave the
 * manager alone. The manager tests work on the one shared manager, so they select Light first,
 * whatever an earlier test left there, and end on Light again.
 */
#include "app/ui/support/ZLDColor.h"
#include "app/ui/support/ZLDImage.h"
#include "app/ui/theme/ZLDThemeDark.h"
#include "app/ui/theme/ZLDThemeLight.h"
#include "app/ui/theme/ZLDThemeManager.h"
#include "app/ui/theme/ZLDThemeWatcher.h"

#include <gtest/gtest.h>
#include <functional>

namespace {

struct ColorCase {
    const char* accessor;
    std::function<QColor(const ZLDTheme&)> read;
    QColor light;
    QColor dark;
};

QColor grey(double g) { return ZLDColor::grey(g); }
// The casts keep the narrowing to float explicit. QColor equality compares the stored colour model
// and components, not how the colour looks, so an expected value has to be built in the same model
// as the theme's own.
QColor rgba(double r, double g, double b, double a) { return QColor::fromRgbF(float(r), float(g), float(b), float(a)); }

// Turns an accessor's name into both the label for messages and the call. For example, loopColor
// gives the string "loopColor" and a lambda returning t.loopColor(). The lambda captures nothing,
// so a row stays valid apart from the theme it is given.
#define COLOR_CASE(name, light, dark) ColorCase{#name, [](const ZLDTheme& t) { return t.name(); }, light, dark}

TEST(ZLDThemeTest, ColoursOfBothThemes)
{
    const ZLDThemeLight light;
    const ZLDThemeDark dark;
    const QColor blue = ZLDColor::rgb(0, 154.0 / 255.0, 244.0 / 255.0);
    const QColor red = ZLDColor::rgb(0.84, 0.08, 0.08);
    const std::vector<ColorCase> cases = {
        COLOR_CASE(editorColor, grey(0.302), grey(0.302)),
        COLOR_CASE(headerColor, grey(0.63), grey(0.198)),
        COLOR_CASE(elementsPaneBackgroundColor, grey(0.118), grey(0.118)),
        COLOR_CASE(animationsPaneBackgroundColor, grey(0.118), grey(0.118)),
        COLOR_CASE(propertiesPaneBackgroundColor, grey(0.118), grey(0.118)),
        COLOR_CASE(propertyIconButtonBackgroundColor, grey(1), grey(0.198)),
        COLOR_CASE(timelineSmallStampKFBackgroundColor, grey(178.0 / 255.0), grey(178.0 / 255.0)),
        COLOR_CASE(propertyPaneDividerColor, rgba(0, 0, 0, 0.3), grey(0.009)),
        COLOR_CASE(zPositionTableCellBackgroundColor, grey(0.8), rgba(0.4, 0.4, 0.4, 0.4)),
        COLOR_CASE(unselectedColor, grey(0.93), grey(0.13)),
        COLOR_CASE(controlUnselectedColor, grey(1), grey(0.24)),
        COLOR_CASE(setupSelectedColor, blue, blue),
        COLOR_CASE(animateSelectedColor, red, red),
        COLOR_CASE(controlTextColor, ZLDColor::controlTextColor(), ZLDColor::controlTextColor()),
        COLOR_CASE(highlightedControlTextColor, grey(1), grey(1)),
        COLOR_CASE(elementNameCellTextColor, grey(0), grey(1)),
        COLOR_CASE(elementNameHighlightCellTextColor, grey(1), grey(1)),
        COLOR_CASE(timelineRowColor, rgba(0, 0, 0, 0), rgba(0, 0, 0, 0)),
        COLOR_CASE(timelineAltRowColor, grey(1), rgba(0.3, 0.3, 0.3, 0.3)),
        COLOR_CASE(keyAllTimebarColor, grey(0), grey(1)),
        COLOR_CASE(easingButtonBackgroundColor, grey(0), grey(1)),
        COLOR_CASE(rotateControlBackground, ZLDColor::controlBackgroundColor(), grey(0.198)),
        COLOR_CASE(rotateControlHandle, ZLDColor::keyboardFocusIndicatorColor(), ZLDColor::keyboardFocusIndicatorColor()),
        COLOR_CASE(loopColor, grey(2.0 / 3.0), grey(2.0 / 3.0)),
        COLOR_CASE(autoreverseColor, grey(0), grey(1)),
    };
    // Each accessor of the dark theme is also read twice in a row, as the value must not depend on
    // an earlier call.
    for (const ColorCase& c : cases) {
        EXPECT_EQ(c.read(light), c.light) << c.accessor << " (Light)";
        EXPECT_EQ(c.read(dark), c.dark) << c.accessor << " (Dark)";
        EXPECT_EQ(c.read(dark), c.read(dark)) << c.accessor << " repeats";
    }
    // In the dark theme both are grey 0.198. The light theme has no such tie: there one is the
    // control background and the other is white.
    EXPECT_EQ(dark.rotateControlBackground(), dark.propertyIconButtonBackgroundColor());
}

// The expected values are artwork names, not pixels, so redrawing a picture does not break the
// table, while picking the wrong one does.
struct ImageCase {
    const char* accessor;
    std::function<QImage(const ZLDTheme&)> read;
    const char* light;
    const char* dark;
};

#define IMAGE_CASE(name, light, dark) ImageCase{#name, [](const ZLDTheme& t) { return t.name(); }, light, dark}

TEST(ZLDThemeTest, ImagesOfBothThemesHaveArtwork)
{
    const ZLDThemeLight light;
    const ZLDThemeDark dark;
    // The rows whose names do not simply end in "_dark" (Light) and "_light" (Dark).
    const std::vector<ImageCase> cases = {
        IMAGE_CASE(folderSelectedIMG, "folder_dark", "folder_light"),
        IMAGE_CASE(lockONSelected, "lockON_dark", "lockON_light"),
        IMAGE_CASE(tbSelectIMG, "toolbar_select", "toolbar_select"),
        IMAGE_CASE(tbDirectIMG, "toolbar_direct", "toolbar_direct"),
        IMAGE_CASE(propRotationIMG, "property_rotate_dark", "property_rotate_light"),
        IMAGE_CASE(propAPIMG, "property_anchorPoint_dark", "property_anchorPoint_light"),
        IMAGE_CASE(propTypeImageIMG, "property_imagesource_dark", "property_imagesource_light"),
        IMAGE_CASE(propTrashIMG, "trash_dark", "trash_light"),
        IMAGE_CASE(propBackgroundColorIMG, "backgroundColor", "backgroundColor"),
        IMAGE_CASE(loopONBoxIMG, "loop_on_box", "loop_on_box"),
        IMAGE_CASE(loopOFFBoxIMG, "loop_off_box", "loop_off_box"),
        IMAGE_CASE(loopReverseBoxIMG, "loop_reverse_box_light", "loop_reverse_box_dark"),
        IMAGE_CASE(loopReverseIMG, "loop_icon_reverse_light", "loop_icon_reverse_dark"),
        IMAGE_CASE(loopIconIMG, "loop_icon", "loop_icon"),
        IMAGE_CASE(maskButtonHiddenIMG, "mask_button_hidden_dark", "mask_button_hidden_light"),
    };
    for (const ImageCase& c : cases) {
        // nameOfImage gets the name back from the image itself, so accessors must return images
        // that still carry it.
        EXPECT_EQ(ZLDImage::nameOfImage(c.read(light)), QString::fromLatin1(c.light)) << c.accessor;
        EXPECT_EQ(ZLDImage::nameOfImage(c.read(dark)), QString::fromLatin1(c.dark)) << c.accessor;
    }

    // Every image accessor of both themes finds its artwork in the bundle.
#define EXPECT_THEMED(name, lightName, darkName)                                                     \
    {                                                                                                \
        const QImage lightImage = light.name();                                                      \
        const QImage darkImage = dark.name();                                                        \
        EXPECT_FALSE(lightImage.isNull()) << #name " (Light) has no artwork";                       \
        EXPECT_FALSE(darkImage.isNull()) << #name " (Dark) has no artwork";                         \
        EXPECT_EQ(ZLDImage::nameOfImage(lightImage), QStringLiteral(lightName)) << #name;           \
        EXPECT_EQ(ZLDImage::nameOfImage(darkImage), QStringLiteral(darkName)) << #name;             \
    }
// Expands to nothing, so the colour rows of the theme table drop out and only its image rows
// produce checks.
#define IGNORE_COLOR(name, light, dark)
    // Expands EXPECT_THEMED once for each image row, with the artwork names from that row. An
    // image added to the table is therefore checked without touching this test. The macro uses the
    // local variables light and dark, so it works only where both are in scope under those names.
    ZLD_THEME_TABLE(IGNORE_COLOR, EXPECT_THEMED)
#undef EXPECT_THEMED
#undef IGNORE_COLOR
    EXPECT_EQ(ZLDImage::nameOfImage(light.folderImage()), QStringLiteral("folder_dark"));
    EXPECT_EQ(ZLDImage::nameOfImage(dark.folderImageSelected()), QStringLiteral("folder_light"));
}

// The light theme takes the "_light" pictures here, whereas its folder and lock images above are
// the "_dark" ones.
TEST(ZLDThemeTest, EaseImagesByModeRunOppositeToThePanes)
{
    const ZLDThemeLight light;
    const ZLDThemeDark dark;
    // Modes -1 to 6 have a picture. The rows for 7 and -2 lie just outside either end and expect a
    // null image with an empty name, so an unknown mode must be harmless to ask for.
    const std::vector<std::tuple<int64_t, QString, QString>> modes = {
        {-1, "easeINSTANT_light", "easeINSTANT_dark"}, {0, "easeLINEAR_light", "easeLINEAR_dark"},
        {1, "easeIN_light", "easeIN_dark"},           {2, "easeOUT_light", "easeOUT_dark"},
        {3, "easeINOUT_light", "easeINOUT_dark"},     {4, "easeANT_light", "easeANT_dark"},
        {5, "easeOVER_light", "easeOVER_dark"},       {6, "easeANTOVER_light", "easeANTOVER_dark"},
        {7, "", ""},                                  {-2, "", ""},
    };
    for (const auto& [mode, lightName, darkName] : modes) {
        EXPECT_EQ(ZLDImage::nameOfImage(light.easeIMGForMode(mode)), lightName) << mode;
        EXPECT_EQ(ZLDImage::nameOfImage(dark.easeIMGForMode(mode)), darkName) << mode;
        EXPECT_EQ(light.easeIMGForMode(mode).isNull(), lightName.isEmpty()) << mode;
    }
}

TEST(ZLDThemeTest, AppearanceDividerAndFont)
{
    EXPECT_EQ(ZLDThemeLight().windowAppearance(), ZLDWindowAppearance::VibrantLight);
    EXPECT_EQ(ZLDThemeDark().windowAppearance(), ZLDWindowAppearance::VibrantDark);
    EXPECT_EQ(ZLDThemeDark().propertyPaneDividerHeight(), 1.0);
    EXPECT_EQ(ZLDThemeLight().propertyPaneLabelFont().pointSizeF(), 15.0);
    // QFont::family() gives the family that was asked for, not the one that font matching settles
    // on, so this holds on machines without that font.
    EXPECT_EQ(ZLDThemeLight().propertyPaneLabelFont().family(), QStringLiteral("Helvetica-Neue"));
}

// Counts the notifications it receives. Constructing one does not subscribe it: that takes
// registerThemeChangeWatcher.
class CountingWatcher : public ZLDThemeWatcher {
public:
    void receiveThemeChangeNotification(const platform::Notification&) override { ++received; }
    int received = 0;
};

TEST(ZLDThemeManagerTest, SelectingNotifiesWatchersOncePerChange)
{
    ZLDThemeManager& manager = ZLDThemeManager::sharedManager();
    // Done before the watcher is registered, so a change made here is not counted and the first
    // step below really starts from Light.
    manager.selectThemeWithName(QStringLiteral("Light"));
    CountingWatcher watcher;
    // Never registered, so its count must still be 0 after all the steps.
    CountingWatcher bystander;
    manager.registerThemeChangeWatcher(&watcher);

    // An empty name stands for asking without one. notificationsSoFar is a running total, not the
    // number for the step, and newTheme says whether the theme object itself is replaced.
    struct Step {
        std::optional<QString> name;
        QString currentName;
        bool dark;
        int notificationsSoFar;
        bool newTheme;
    };
    // A request equal to the current name does nothing. An unknown name falls back to Light, and
    // the name kept is "Light", not "Blue". So the second "Blue" differs from the current name
    // again and counts as a change, taking the total from 2 to 3, and so does a missing name. The
    // last request matches "Light" and the total stays at 4.
    const std::vector<Step> steps = {
        {QStringLiteral("Light"), "Light", false, 0, false},
        {QStringLiteral("Dark"), "Dark", true, 1, true},
        {QStringLiteral("Dark"), "Dark", true, 1, false},
        {QStringLiteral("Blue"), "Light", false, 2, true},
        {QStringLiteral("Blue"), "Light", false, 3, true},
        {std::nullopt, "Light", false, 4, true},
        {QStringLiteral("Light"), "Light", false, 4, false},
    };
    for (const Step& step : steps) {
        // Read before the selection, as the last check of the loop compares it with the theme in
        // place afterwards. For the second "Blue" both are light themes, yet they must be
        // different objects.
        const auto before = ZLDThemeManager::currentTheme();
        manager.selectThemeWithName(step.name);
        EXPECT_EQ(manager.currentThemeName(), step.currentName) << step.name.value_or("nil").toStdString();
        EXPECT_EQ(ZLDThemeManager::currentTheme()->windowAppearance() == ZLDWindowAppearance::VibrantDark, step.dark);
        EXPECT_EQ(watcher.received, step.notificationsSoFar) << step.name.value_or("nil").toStdString();
        EXPECT_EQ(ZLDThemeManager::currentTheme() != before, step.newTheme);
    }
    EXPECT_EQ(bystander.received, 0);
    // List equality includes the order, so Dark must come first. It also shows that asking for
    // "Blue" did not add it.
    EXPECT_EQ(ZLDThemeManager::availableThemeNames(), QStringList({"Dark", "Light"}));
}

TEST(ZLDThemeManagerTest, DestroyedWatcherIsNotCalled)
{
    ZLDThemeManager& manager = ZLDThemeManager::sharedManager();
    // Starting from Light makes the later choice of Dark a real change. Selecting the current
    // theme notifies nobody, and the test would then pass without trying anything.
    manager.selectThemeWithName(QStringLiteral("Light"));
    {
        // The inner scope destroys the watcher before the next selection. No call here unregisters
        // it, so its destruction has to be enough.
        CountingWatcher shortLived;
        manager.registerThemeChangeWatcher(&shortLived);
    }
    manager.selectThemeWithName(QStringLiteral("Dark")); // would use the freed watcher if still registered
    // Sends a second notification with the watcher gone, and puts the default theme back for later
    // tests.
    manager.selectThemeWithName(QStringLiteral("Light"));
    EXPECT_EQ(manager.currentThemeName(), QStringLiteral("Light"));
}

} // namespace
