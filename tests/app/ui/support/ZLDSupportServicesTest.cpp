// The shared services of app/ui/support that keep state in the user's settings: event reporting
// and the folder file dialogs start in.
#include "tests/app/ui/UiTestSupport.h"

#include "app/ui/support/ZLDFileDialogFolder.h"
#include "app/ui/support/ZLDReportingClient.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using uitest::clearSettings;

TEST(ZLDReportingClient, WritesNothingUnlessTurnedOnAndNeverAFileName)
{
    clearSettings();
    ZLDReportingClient& client = ZLDReportingClient::shared();
    // The log outlives a test run, so an old one has to go before its absence can prove anything.
    QFile::remove(client.logPath());
    client.setCustomValue(QStringLiteral("ProjectName"), QStringLiteral("Secret Plans"));
    EXPECT_FALSE(QFile::exists(client.logPath()));

    // The client already exists at this point, so the switch must be read on each call, not once
    // at creation.
    platform::UserDefaults::standard().setObjectForKey(true, ZLDReportingClient::enabledDefaultsKey());
    client.setCustomValue(QStringLiteral("ProjectName"), QStringLiteral("Secret Plans"));
    client.logEvent(QStringLiteral("export video\nforged line"));
    QFile log(client.logPath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_FALSE(text.contains("Secret Plans"));
    // One line for each of the two calls: the line break inside the event name must not reach the
    // log, or the count would be 3.
    EXPECT_EQ(text.count('\n'), 2);
    // Windows refuses to delete a file that is still open.
    log.close();
    QFile::remove(client.logPath());
    clearSettings();
}

// Without a saved project, a dialog starts in the folder chosen last, else in Documents; a
// project in the application's own data folder (a sample's copy) does not count.
TEST(ZLDFileDialogFolderTest, StartsInTheProjectsFolderTheLastChoiceOrTheDocumentsFolder)
{
    clearSettings();
    platform::UserDefaults::standard().removeObjectForKey(ZLDFileDialogFolder::lastFolderKey());
    QTemporaryDir folder;
    const QString documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Documents may be missing on a test machine, in which case the home folder is expected.
    const QString fallback = QFileInfo(documentsFolder).isDir() ? QFileInfo(documentsFolder).absoluteFilePath() : QDir::homePath();
    EXPECT_EQ(ZLDFileDialogFolder::startFolderForDocument(QString()), fallback);
    EXPECT_EQ(ZLDFileDialogFolder::startFolder(nullptr), fallback);

    // The picked file is never created; a path that is not a folder stands for its parent.
    ZLDFileDialogFolder::noteChosenPath(folder.filePath(QStringLiteral("Picked.zaltro")));
    EXPECT_EQ(ZLDFileDialogFolder::startFolderForDocument(QString()), QFileInfo(folder.path()).absoluteFilePath());
    // The folder must exist before it is noted, since an existing folder is remembered as itself
    // and not as its parent.
    QDir(folder.path()).mkpath(QStringLiteral("Exports"));
    ZLDFileDialogFolder::noteChosenPath(folder.filePath(QStringLiteral("Exports")));
    EXPECT_EQ(ZLDFileDialogFolder::startFolderForDocument(QString()), QFileInfo(folder.filePath(QStringLiteral("Exports"))).absoluteFilePath());

    const QString copies = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Samples/Ball-1");
    // Exports, noted above, still wins over the sample's folder.
    EXPECT_EQ(ZLDFileDialogFolder::startFolderForDocument(copies + QStringLiteral("/Ball.zaltro")),
              QFileInfo(folder.filePath(QStringLiteral("Exports"))).absoluteFilePath());
    // A project saved elsewhere takes precedence over the last choice: the result is the temporary
    // folder, not Exports inside it.
    EXPECT_EQ(ZLDFileDialogFolder::startFolderForDocument(folder.filePath(QStringLiteral("Mine.zaltro"))),
              QFileInfo(folder.path()).absoluteFilePath());
    // The temporary folder is deleted when the test ends, so the remembered path would otherwise
    // point nowhere.
    platform::UserDefaults::standard().removeObjectForKey(ZLDFileDialogFolder::lastFolderKey());
}
