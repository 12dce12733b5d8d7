// The real executable under a virtual display: it opens a package named on its command line
// into a window and quits with status 0 when asked to terminate.
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ZaltroExecutable, OpensAPackageIntoAWindowAndQuitsCleanly)
{
    const QString executable = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../app/zaltro"));
    ASSERT_TRUE(QFileInfo(executable).isExecutable()) << executable.toStdString();
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";

    QTemporaryDir folder;
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->canvas()->setSize(QSizeF(640, 480));
    {
        const platform::console::Capture quiet;
        project->updateDocFileWrapper();
    }
    const QString package = QDir(folder.path()).filePath(QStringLiteral("EndToEnd.zaltro"));
    platform::PackageWriter().write(*project->fileWrapper(), package);

    // Waits for a top-level window titled by the project, then asks the program to terminate.
    const QString script = QStringLiteral(
        "\"$1\" \"$2\" & pid=$!\n"
        "for i in $(seq 1 600); do\n"
        "  if xwininfo -root -tree 2>/dev/null | grep -q '\"EndToEnd\"'; then echo WINDOW-SHOWN; break; fi\n"
        "  sleep 0.05\n"
        "done\n"
        "kill -TERM $pid\n"
        "wait $pid\n");
    // The display's D-Bus client library keeps one buffer to the end, and the font configuration
    // library keeps patterns it made while the window's text fields were laid out; neither is
    // ours to report.
    const QString suppressions = QDir(folder.path()).filePath(QStringLiteral("lsan.supp"));
    {
        QFile file(suppressions);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("leak:libdbus-1.so\nleak:libfontconfig.so\n");
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), QDir(folder.path()).filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), QDir(folder.path()).filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QDir(folder.path()).filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("LSAN_OPTIONS"), QStringLiteral("suppressions=") + suppressions);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xvfb-run"),
                  {QStringLiteral("-a"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                   QFileInfo(executable).absoluteFilePath(), package});
    ASSERT_TRUE(process.waitForFinished(60000)) << "the program did not finish";
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    EXPECT_TRUE(output.contains(QStringLiteral("WINDOW-SHOWN"))) << output.toStdString() << errors.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("ERROR: AddressSanitizer"))) << errors.toStdString();
    EXPECT_FALSE(errors.contains(QStringLiteral("LeakSanitizer"))) << errors.toStdString();
}
