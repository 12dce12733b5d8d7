// Entry point of the application's test program: a widgets application on the offscreen
// platform, with settings and a temporary folder of this process's own, so that tests running
// side by side in other processes never share export folders, settings files or recovery copies (in
// the data, runtime or temporary folder).
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir temporaryFolder;
    if (temporaryFolder.isValid())
        qputenv("TMPDIR", temporaryFolder.path().toUtf8());
    // And its runtime folder, where recovery copies go when the data folder cannot be written.
    const QTemporaryDir runtimeDirectory;
    if (runtimeDirectory.isValid())
        qputenv("XDG_RUNTIME_DIR", runtimeDirectory.path().toUtf8());
    QApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    const QTemporaryDir settingsDirectory;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDirectory.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDirectory.path());
    // The application's data folder (recovery copies) is the process's own too.
    const QTemporaryDir dataDirectory;
    qputenv("XDG_DATA_HOME", dataDirectory.path().toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
