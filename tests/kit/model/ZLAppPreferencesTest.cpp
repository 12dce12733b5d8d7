// The application preferences on a temporary settings location: the registered defaults, and
// writes that reach the settings file under their exact keys at once.
#include "kit/model/ZLAppPreferences.h"
#include "platform/foundation/UserDefaults.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

// One temporary settings location for the whole test program, so no test ever touches the
// user's settings; each test starts from an empty settings file.
class ZLAppPreferencesTest : public ::testing::Test {
protected:
    // Built on the first call and reused by each later one. The folder and its contents are
    // deleted when the static is destroyed at program exit.
    static QTemporaryDir& settingsDirectory()
    {
        static QTemporaryDir directory;
        return directory;
    }

    void SetUp() override
    {
        // The order matters: the settings folder is redirected first, so that the QSettings opened
        // next resolves to a file inside the temporary directory.
        ASSERT_TRUE(settingsDirectory().isValid());
        platform::UserDefaults::setSettingsFolder(settingsDirectory().path());
        QSettings settings = userSettings();
        // Checked before clear(), which empties whatever file the settings resolve to. A failed
        // ASSERT_TRUE returns from SetUp(), so the clearing is not reached for a file elsewhere.
        ASSERT_TRUE(settings.fileName().startsWith(settingsDirectory().path())) << settings.fileName().toStdString();
        settings.clear();
        // Writes the clearing to disk now instead of when the object is destroyed, so
        // registerDefaults() and the test begin with an empty file.
        settings.sync();
        ZLAppPreferences::registerDefaults();
    }

    static QSettings userSettings()
    {
        // QSettings cannot be copied or moved. Returning the temporary directly lets C++17 build
        // it in the caller's place; a named local would not compile here.
        return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro"));
    }

    // Reads the raw bytes, so a test sees the exact spelling of a key and what is really on disk,
    // not what a QSettings object has cached. A file that cannot be opened gives an empty array.
    static QByteArray settingsFileText()
    {
        QFile file(userSettings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

struct BoolSetting {
    const char* key;
    bool registered;
    std::function<bool()> get;
    std::function<bool(bool)> set;
};

// Each key must match the stored spelling letter for letter; some are all lower case and some are
// not.
const BoolSetting boolSettings[] = {
    { "showsguidelines", true, &ZLAppPreferences::showsGuidelines, &ZLAppPreferences::setShowsGuidelines },
    { "showstimelineskimbar", true, &ZLAppPreferences::showsTimelineSkimbar, &ZLAppPreferences::setShowsTimelineSkimbar },
    { "showssetupfirstalert", true, &ZLAppPreferences::showsSetupFirstAlert, &ZLAppPreferences::setShowsSetupFirstAlert },
    { "showschangeotheranimationsstatealert", true, &ZLAppPreferences::showsChangeOtherAnimationsStateAlert,
      &ZLAppPreferences::setShowsChangeOtherAnimationsStateAlert },
    { "showsOnboardWindowAtLaunch", true, &ZLAppPreferences::showsOnboardWindowAtLaunch, &ZLAppPreferences::setShowsOnnboardWindowAtLaunch },
    { "allowsSelectionOfTransparentGroupRegions", false, &ZLAppPreferences::allowsSelectionOfTransparentGroupRegions,
      &ZLAppPreferences::setAllowsSelectionOfTransparentGroupRegions },
};

TEST_F(ZLAppPreferencesTest, AFreshInstallationReadsTheRegisteredDefaults)
{
    for (const BoolSetting& setting : boolSettings) {
        EXPECT_EQ(setting.get(), setting.registered) << setting.key;
    }
    EXPECT_EQ(ZLAppPreferences::linkFXFactor(), 1.0f);
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), std::nullopt);

    const QVariantMap registered = ZLAppPreferences::registeredDefaults();
    // Six switches from the table plus linkfxfactor. The theme name has no default, which is why
    // it reads as nullopt above. A new default has to raise this number.
    EXPECT_EQ(registered.size(), 7);
    EXPECT_EQ(registered.value(QStringLiteral("linkfxfactor")), QVariant(1.0));
    EXPECT_FALSE(registered.contains(QStringLiteral("selectedThemeName")));
    EXPECT_TRUE(userSettings().allKeys().isEmpty()) << "registering stores nothing";
}

TEST_F(ZLAppPreferencesTest, WritesAreReadAtOnceAndReachTheFileUnderTheirExactKeys)
{
    for (const BoolSetting& setting : boolSettings) {
        SCOPED_TRACE(setting.key);
        // Writes the opposite of the default, so the value read back cannot come from the default.
        // For showsguidelines this stores false and expects "showsguidelines=false" in the file.
        ASSERT_TRUE(setting.set(!setting.registered));
        EXPECT_EQ(setting.get(), !setting.registered);
        const QByteArray line = QByteArray(setting.key) + (setting.registered ? "=false" : "=true");
        EXPECT_TRUE(settingsFileText().contains(line)) << settingsFileText().toStdString();

        // Going back to the default also prepares the last check of this test, which needs
        // showsOnboardWindowAtLaunch to be true again.
        ASSERT_TRUE(setting.set(setting.registered));
        EXPECT_EQ(setting.get(), setting.registered);
    }
    // The keys are case-sensitive: a differently cased key is another setting.
    QSettings settings = userSettings();
    // Stores false under the all-lower-case spelling. A lookup that ignored case would pick it up
    // and return false below.
    settings.setValue(QStringLiteral("showsonboardwindowatlaunch"), false);
    settings.sync();
    EXPECT_TRUE(ZLAppPreferences::showsOnboardWindowAtLaunch());
}

TEST_F(ZLAppPreferencesTest, RegisteringAgainKeepsStoredValues)
{
    ASSERT_TRUE(ZLAppPreferences::setShowsGuidelines(false));
    ZLAppPreferences::registerDefaults();
    // The registered default is true, so false can only come from the stored value.
    EXPECT_FALSE(ZLAppPreferences::showsGuidelines());
    EXPECT_EQ(userSettings().value(QStringLiteral("showsguidelines")).toBool(), false);
}

TEST_F(ZLAppPreferencesTest, LinkFactorIsStoredButAlwaysReadsOne)
{
    // 2.5 is exact in both float and double, so the stored number can be compared without a
    // tolerance.
    ASSERT_TRUE(ZLAppPreferences::setLinkFXFactor(2.5f));
    EXPECT_EQ(ZLAppPreferences::linkFXFactor(), 1.0f);
    EXPECT_EQ(userSettings().value(QStringLiteral("linkfxfactor")).toDouble(), 2.5);
}

TEST_F(ZLAppPreferencesTest, ThemeName)
{
    ASSERT_TRUE(ZLAppPreferences::setSelectedThemeName(QStringLiteral("Midnight")));
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), QStringLiteral("Midnight"));
    EXPECT_TRUE(settingsFileText().contains("selectedThemeName=Midnight"));

    // Assigning nullopt removes the key itself; no empty name is left in the file.
    ASSERT_TRUE(ZLAppPreferences::setSelectedThemeName(std::nullopt));
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), std::nullopt);
    EXPECT_FALSE(userSettings().contains(QStringLiteral("selectedThemeName")));

    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("selectedThemeName"), QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    settings.sync();
    EXPECT_EQ(ZLAppPreferences::selectedThemeName(), std::nullopt) << "a list is not a name";
}

} // namespace
