// Entry point of every test program: a GUI application on the offscreen platform, so
// that fonts, images and the main-thread event loop behave as in the application. Settings and
// the temporary folder are this process's own, never the user's, so parallel test processes
// cannot see each other's values or files.
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Qt's font engines of a thread other than the main one keep the fallback fonts fontconfig matched
// for them (CJK, emoji) until that thread ends; the band-drawing threads last the whole process,
// and the leak checker does not find those through the threads' storage at exit. Its quick stack
// walk stops inside fontconfig, so the library names them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const QTemporaryDir temporaryFolder;
    if (temporaryFolder.isValid())
        qputenv("TMPDIR", temporaryFolder.path().toUtf8());
    QGuiApplication app(argc, argv);
    const QTemporaryDir settingsDirectory;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsDirectory.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDirectory.path());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
