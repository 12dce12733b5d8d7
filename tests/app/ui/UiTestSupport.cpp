/*
 * Clears and syncs the user's stored settings before registering the defaults, so that tests start
 * from the same preferences.
 */
#include "tests/app/ui/UiTestSupport.h"

#include "kit/model/ZLAppPreferences.h"

#include <QSettings>

namespace uitest {

void clearSettings()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Zaltro"), QStringLiteral("Zaltro"));
    settings.clear();
    settings.sync();
    ZLAppPreferences::registerDefaults();
}

} // namespace uitest
