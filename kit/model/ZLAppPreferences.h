#pragma once
// Typed access to the application-wide settings and the registration of their defaults. The
// values live in the user's settings under the organisation and application name "Zaltro";
// registered defaults are held in memory and answer for keys that hold no stored value.
// Every getter reads the settings at the time of the call; every setter writes and syncs at
// once and answers whether the write reached the settings storage.
#include <QString>
#include <QVariantMap>
#include <optional>

inline const QString ZLDefaults_ShowsGuidelines = QStringLiteral("showsguidelines");
inline const QString ZLDefaults_LinkFXFactor = QStringLiteral("linkfxfactor");
inline const QString ZLDefaults_ShowsTimelineSkimbar = QStringLiteral("showstimelineskimbar");
inline const QString ZLDefaults_ShowsSetupFirstAlert = QStringLiteral("showssetupfirstalert");
inline const QString ZLDefaults_ShowsChangeOtherAnimationsStateAlert = QStringLiteral("showschangeotheranimationsstatealert");
inline const QString ZLDefaults_ShowsOnboardWindowAtLaunch = QStringLiteral("showsOnboardWindowAtLaunch");
inline const QString ZLDefaults_allowsSelectionOfTransparentGroupRegions = QStringLiteral("allowsSelectionOfTransparentGroupRegions");
inline const QString ZLDefaults_SelectedThemeName = QStringLiteral("selectedThemeName");

class ZLAppPreferences {
public:
    ZLAppPreferences() = delete;

    // The organisation and application name the settings are stored under.
    static const QString& settingsName();

    // Registers the seven defaults (all but the theme name) as one dictionary; stores nothing.
    // Runs before the first read.
    static void registerDefaults();
    // The defaults registered so far.
    static QVariantMap registeredDefaults();

    static bool showsGuidelines();
    static bool setShowsGuidelines(bool shows);
    // Always 1.0, whatever is stored.
    static float linkFXFactor();
    static bool setLinkFXFactor(float factor);
    static bool showsTimelineSkimbar();
    static bool setShowsTimelineSkimbar(bool shows);
    static bool showsSetupFirstAlert();
    static bool setShowsSetupFirstAlert(bool shows);
    static bool showsChangeOtherAnimationsStateAlert();
    static bool setShowsChangeOtherAnimationsStateAlert(bool shows);
    static bool showsOnboardWindowAtLaunch();
    static bool setShowsOnnboardWindowAtLaunch(bool shows);
    static bool allowsSelectionOfTransparentGroupRegions();
    static bool setAllowsSelectionOfTransparentGroupRegions(bool allows);
    // None when absent or not a string; setting none removes the stored value.
    static std::optional<QString> selectedThemeName();
    static bool setSelectedThemeName(const std::optional<QString>& name);

private:
    static QVariant valueForKey(const QString& key);
    static bool boolForKey(const QString& key);
    static bool setValueForKey(const QString& key, const QVariant& value);
};
