/*
 * Gives typed access to the application's preferences, held in the shared user defaults. Boolean
 * getters read through one conversion helper, and setters write through one helper whose answer
 * they hand back to the caller. Nothing is cached here, so a read reflects what the store holds at
 * that moment. Defaults have to be registered before the first read, or an unset switch that
 * should start on reads as off.
 */
#include "kit/model/ZLAppPreferences.h"

#include "platform/foundation/UserDefaults.h"

const QString& ZLAppPreferences::settingsName()
{
    static const QString name = QStringLiteral("Zaltro");
    return name;
}

void ZLAppPreferences::registerDefaults()
{
    // These are fallbacks for keys with no stored value. The selected theme has no entry, so that
    // "none chosen" stays distinguishable from a real name.
    const QVariantMap defaults {
        { ZLDefaults_ShowsGuidelines, true },
        { ZLDefaults_LinkFXFactor, 1.0 },
        { ZLDefaults_ShowsTimelineSkimbar, true },
        { ZLDefaults_ShowsSetupFirstAlert, true },
        { ZLDefaults_ShowsChangeOtherAnimationsStateAlert, true },
        { ZLDefaults_ShowsOnboardWindowAtLaunch, true },
        { ZLDefaults_allowsSelectionOfTransparentGroupRegions, false },
    };
    platform::UserDefaults::standard().registerDefaults(defaults);
}

QVariantMap ZLAppPreferences::registeredDefaults()
{
    return platform::UserDefaults::standard().registeredDefaults();
}

QVariant ZLAppPreferences::valueForKey(const QString& key)
{
    return platform::UserDefaults::standard().objectForKey(key);
}

// Follows QVariant's conversion: nonzero numbers read as true, and so does any other text, even
// "no".
bool ZLAppPreferences::boolForKey(const QString& key)
{
    // A missing key with no registered default reads as NO; "false", "0" and "" read as NO.
    return valueForKey(key).toBool();
}

bool ZLAppPreferences::setValueForKey(const QString& key, const QVariant& value)
{
    // Through the application's defaults, so that bound controls hear the change.
    return platform::UserDefaults::standard().setObjectForKey(value, key);
}

bool ZLAppPreferences::showsGuidelines() { return boolForKey(ZLDefaults_ShowsGuidelines); }
bool ZLAppPreferences::setShowsGuidelines(bool shows) { return setValueForKey(ZLDefaults_ShowsGuidelines, shows); }

float ZLAppPreferences::linkFXFactor() { return 1.0f; }
bool ZLAppPreferences::setLinkFXFactor(float factor) { return setValueForKey(ZLDefaults_LinkFXFactor, factor); }

bool ZLAppPreferences::showsTimelineSkimbar() { return boolForKey(ZLDefaults_ShowsTimelineSkimbar); }
bool ZLAppPreferences::setShowsTimelineSkimbar(bool shows) { return setValueForKey(ZLDefaults_ShowsTimelineSkimbar, shows); }

bool ZLAppPreferences::showsSetupFirstAlert() { return boolForKey(ZLDefaults_ShowsSetupFirstAlert); }
bool ZLAppPreferences::setShowsSetupFirstAlert(bool shows) { return setValueForKey(ZLDefaults_ShowsSetupFirstAlert, shows); }

bool ZLAppPreferences::showsChangeOtherAnimationsStateAlert() { return boolForKey(ZLDefaults_ShowsChangeOtherAnimationsStateAlert); }
bool ZLAppPreferences::setShowsChangeOtherAnimationsStateAlert(bool shows)
{
    return setValueForKey(ZLDefaults_ShowsChangeOtherAnimationsStateAlert, shows);
}

bool ZLAppPreferences::showsOnboardWindowAtLaunch() { return boolForKey(ZLDefaults_ShowsOnboardWindowAtLaunch); }
bool ZLAppPreferences::setShowsOnnboardWindowAtLaunch(bool shows) { return setValueForKey(ZLDefaults_ShowsOnboardWindowAtLaunch, shows); }

bool ZLAppPreferences::allowsSelectionOfTransparentGroupRegions() { return boolForKey(ZLDefaults_allowsSelectionOfTransparentGroupRegions); }
bool ZLAppPreferences::setAllowsSelectionOfTransparentGroupRegions(bool allows)
{
    return setValueForKey(ZLDefaults_allowsSelectionOfTransparentGroupRegions, allows);
}

std::optional<QString> ZLAppPreferences::selectedThemeName()
{
    const QVariant value = valueForKey(ZLDefaults_SelectedThemeName);
    // The type is checked before converting, because toString() would turn a missing value into an
    // empty name and a stored number 3 into "3".
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

bool ZLAppPreferences::setSelectedThemeName(const std::optional<QString>& name)
{
    // No name is passed as an invalid QVariant rather than an empty string, which the getter would
    // return as a chosen name.
    return setValueForKey(ZLDefaults_SelectedThemeName, name ? QVariant(*name) : QVariant());
}
