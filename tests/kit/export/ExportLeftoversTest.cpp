// What a killed export leaves (its own temporary folder, a partial movie, a delivery's staging
// folder beside the destination) is removed at the next launch; nothing of a process that still
// runs, and nothing that is not ours, is touched.
#include "kit/export/ExportLeftovers.h"
#include "platform/foundation/PrivateFolder.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/support/OtherUser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QUuid>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace exporttest;

namespace {

// Points the user's data folder (and so the records of deliveries) at a fresh folder while it lives.
class PrivateDataFolder {
public:
    PrivateDataFolder()
        : m_old(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
    }
    ~PrivateDataFolder() { qputenv("XDG_DATA_HOME", m_old); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

void writeFile(const QString& path, const QByteArray& contents = "x")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(contents);
}

// A process id that names no process: above the largest id the system hands out.
QString deadProcess()
{
    QFile limit(QStringLiteral("/proc/sys/kernel/pid_max"));
    const qint64 max = limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed().toLongLong() : 0;
    return QString::number(std::max<qint64>(max, 4194304) + 1);
}

QString liveProcess()
{
    return QString::number(QCoreApplication::applicationPid() == 1 ? 2 : 1);
}

QString ownProcess()
{
    return QString::number(QCoreApplication::applicationPid());
}

QString partialMovie(const QString& name, const QString& pid)
{
    return QStringLiteral(".%1.%2.%3.partial").arg(name, pid, QUuid::createUuid().toString(QUuid::WithoutBraces));
}

void writeRecord(const QString& pid, const QString& destination)
{
    writeFile(QDir(ExportLeftovers::recordsFolder())
                  .filePath(pid + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::WithoutBraces) + ".destination"),
              destination.toUtf8());
}

} // namespace

TEST(ExportLeftovers, ALaunchRemovesWhatKilledExportsLeftAndNothingElse)
{
    PrivateTemporaryFolder temporary;
    PrivateDataFolder data;
    QTemporaryDir deadDestination, liveDestination;
    const QString dead = deadProcess(), live = liveProcess();
    struct Item {
        QString path;
        bool stays;
    };
    const QDir tmp(temporary.path());
    const QDir killed(deadDestination.path());
    const QDir running(liveDestination.path());
    const Item items[] = {
        // The temporary folder: export folders by their writer, movies under their partial names.
        {tmp.filePath("zaltro-export-" + dead + "-a1B2c3/Spin/Spin 1.png"), false},
        {tmp.filePath("zaltro-export-" + live + "-d4E5f6/Spin/Spin 1.png"), true},
        {tmp.filePath("zaltro-export-" + ownProcess() + "-g7H8i9/Intro/IntroView.swift"), true},
        {tmp.filePath(partialMovie("Spin.mov", dead)), false},
        {tmp.filePath(partialMovie("Spin.mov", live)), true},
        {tmp.filePath("Exports/Spin/Spin 1.png"), true},   // an older version's shared folder
        {tmp.filePath("zaltro-export-notes.txt"), true},
        // Beside a destination recorded by a killed delivery: its staging folder and partial movie.
        {killed.filePath(".zaltro-export-" + dead + "-h1J2k3/Intro/Intro.xcassets/star.imageset/star.png"), false},
        {killed.filePath(".zaltro-export-" + dead + "-m4N5p6/Spin/Spin 2.png"), false},
        {killed.filePath(partialMovie("Show.mov", dead)), false},
        {killed.filePath("Intro/IntroView.swift"), true},   // what earlier exports delivered
        {killed.filePath(".zaltro-exports/kept"), true},
        // Beside a destination a running process delivers into.
        {running.filePath(".zaltro-export-" + live + "-q7R8s9/Spin/Spin 1.png"), true},
    };
    for (const Item& item : items)
        writeFile(item.path);
    writeRecord(dead, deadDestination.path());
    writeRecord(live, liveDestination.path());
    writeRecord(dead, QDir(deadDestination.path()).filePath("gone"));   // a destination since removed
    writeRecord(dead, QStringLiteral("relative/path"));

    ExportLeftovers::removeLeftoversOfEndedProcesses();

    for (const Item& item : items) {
        EXPECT_EQ(QFileInfo::exists(item.path), item.stays) << item.path.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath("zaltro-export-" + dead + "-a1B2c3")));
    EXPECT_FALSE(QFileInfo::exists(killed.filePath(".zaltro-export-" + dead + "-h1J2k3")));
    // Only the running process's record stays.
    const QStringList records = QDir(ExportLeftovers::recordsFolder()).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(records.size(), 1) << records.join(u' ').toStdString();
    EXPECT_TRUE(records.front().startsWith(live + QLatin1Char('-')));
}

TEST(ExportLeftovers, EachExportFolderIsNewAndKnownAsOne)
{
    PrivateTemporaryFolder temporary;
    QString error;
    const QString first = ExportLeftovers::makeTemporaryFolder(&error);
    const QString second = ExportLeftovers::makeTemporaryFolder(&error);
    ASSERT_FALSE(first.isEmpty()) << error.toStdString();
    ASSERT_FALSE(second.isEmpty()) << error.toStdString();
    EXPECT_NE(first, second);
    EXPECT_TRUE(QFileInfo(first).fileName().startsWith("zaltro-export-" + ownProcess() + "-"));
    EXPECT_EQ(platform::privateFolderProblem(first), QString());   // nobody else may enter it
    const struct {
        QString path;
        QString holder;
    } cases[] = {
        {first, first},
        {QDir(first).filePath("Spin/Spin 1.png"), first},
        {QDir(second).filePath("Spin.mov"), second},
        {QDir(temporary.path()).filePath("Spin.mov"), QString()},
        {QDir(temporary.path()).filePath("Exports/Spin.mov"), QString()},
        {QDir(temporary.path()).filePath("zaltro-export-x/Spin.mov"), QString()},
        {QStringLiteral("/elsewhere/zaltro-export-1-a1B2c3/Spin.mov"), QString()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExportLeftovers::temporaryFolderHolding(c.path), c.holder) << c.path.toStdString();
    }
}

// Leftovers other users' exports left in the temporary folder, or beside a destination they share,
// are theirs: a launch removes only the user's own, and never reaches through a link.
TEST(ExportLeftovers, ALaunchLeavesOtherUsersLeftoversAndWhatLinksName)
{
    testsupport::SharedFolder shared, destination;
    ASSERT_TRUE(shared.isValid() && destination.isValid());
    const QByteArray oldTemporary = qgetenv("TMPDIR");
    qputenv("TMPDIR", shared.path().toUtf8());
    const auto restore = qScopeGuard([&] { qputenv("TMPDIR", oldTemporary); });
    PrivateDataFolder data;
    QTemporaryDir users;
    writeFile(QDir(users.path()).filePath("Poster.zaltro/canvas.json"), "{}");
    writeFile(QDir(users.path()).filePath("notes/today.txt"), "keep me");
    const QString dead = deadProcess();
    const QString theirs = shared.filePath("zaltro-export-" + dead + "-a1B2c3");
    const QString theirStaging = destination.filePath(".zaltro-export-" + dead + "-h1J2k3");
    const QByteArray theirFolders[] = {QFile::encodeName(theirs), QFile::encodeName(theirStaging)};
    const QByteArray theirLinks[] = {QFile::encodeName(theirs + "/project"), QFile::encodeName(theirStaging + "/notes")};
    const QByteArray target = QFile::encodeName(users.path());
    const testsupport::OtherUserStep step = testsupport::runAsOtherUser([&] {
        for (int i = 0; i < 2; ++i) {
            if (::mkdir(theirFolders[i].constData(), 0777) != 0 || ::chmod(theirFolders[i].constData(), 0777) != 0
                || ::symlink(target.constData(), theirLinks[i].constData()) != 0)
                return false;
        }
        return true;
    });
    if (step == testsupport::OtherUserStep::NoOtherUser)
        GTEST_SKIP() << "needs to act as another user (run as root)";
    ASSERT_EQ(step, testsupport::OtherUserStep::Done);
    // The user's own leftovers, each with a link to the user's folder inside.
    const QString ours = shared.filePath("zaltro-export-" + dead + "-d4E5f6");
    const QString ourStaging = destination.filePath(".zaltro-export-" + dead + "-m4N5p6");
    for (const QString& folder : {ours, ourStaging}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::symlink(target.constData(), QFile::encodeName(folder + "/project").constData()), 0);
    }
    writeRecord(dead, destination.path());
    const QStringList theirsBefore = testsupport::treeListing(theirs) + testsupport::treeListing(theirStaging);
    const QStringList usersBefore = testsupport::treeListing(users.path());

    ExportLeftovers::removeLeftoversOfEndedProcesses();

    EXPECT_FALSE(QFileInfo::exists(ours));
    EXPECT_FALSE(QFileInfo::exists(ourStaging));
    EXPECT_EQ(testsupport::treeListing(theirs) + testsupport::treeListing(theirStaging), theirsBefore);
    EXPECT_EQ(testsupport::treeListing(users.path()), usersBefore);
}
