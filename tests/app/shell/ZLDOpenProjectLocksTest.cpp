// Where the locks of open projects go when the user has no runtime folder: the user's own checked
// folder in the temporary folder, never a folder that is a link, open to others or relative.
#include "app/shell/ZLDOpenProjectLocks.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PrivateFolder.h"
#include "tests/support/OtherUser.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

// Checks where a project's lock goes when XDG_RUNTIME_DIR is empty or relative. Each case plants
// something at the fixed per-user name in its temporary folder, asks for the lock path, then holds
// the lock for real. A free name must be used as it is; a planted link or open folder must be
// passed over for another private folder, with one console line and the planted thing left
// unchanged.
TEST(ZLDOpenProjectLocks, WithoutARuntimeFolderTheLocksGoToTheUsersCheckedFolderInTheTemporaryFolder)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray temporary = qgetenv("TMPDIR");
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_RUNTIME_DIR", runtime);
        qputenv("TMPDIR", temporary);
    });
    QTemporaryDir users, projects;
    const QString package = QDir(projects.path()).filePath(QStringLiteral("Poster.zaltro"));
    ASSERT_TRUE(QDir().mkpath(package));
    // Must match the name the lock code builds from the effective user id, or the planted things
    // stand in nobody's way.
    const QString name = QStringLiteral("Zaltro-Open-%1").arg(::geteuid());
    const struct {
        const char* what;
        QByteArray runtime;
        std::function<void(const QString& fixed)> plant;
        bool fixedTaken;
    } cases[] = {
        {"no runtime folder, nothing there", QByteArray(), [](const QString&) {}, true},
        {"a relative runtime folder", QByteArray("relative"), [](const QString&) {}, true},
        {"a link at the name",
         QByteArray(),
         [&](const QString& fixed) { ASSERT_EQ(::symlink(QFile::encodeName(users.path()).constData(), QFile::encodeName(fixed).constData()), 0); },
         false},
        {"a folder of ours open to others",
         QByteArray(),
         [](const QString& fixed) {
             ASSERT_TRUE(QDir().mkpath(fixed));
             // The mode is set apart from mkpath, whose result depends on the umask; 0755 lets
             // group and others list and enter the folder.
             ASSERT_EQ(::chmod(QFile::encodeName(fixed).constData(), 0755), 0);
         },
         false},
    };
    // A relative runtime folder names nothing here: nothing is made in the working directory.
    const bool relativeBefore = QFileInfo::exists(QStringLiteral("relative"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir shared;
        qputenv("TMPDIR", shared.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", c.runtime);
        const QString fixed = QDir(shared.path()).filePath(name);
        c.plant(fixed);
        // Listed after planting but before the first lock call, so anything written into the
        // folder or through the link shows as a difference.
        const QStringList planted = testsupport::treeListing(fixed) + testsupport::treeListing(users.path());
        platform::console::Capture console;
        const QString lock = ZLDOpenProjectLocks::lockPathFor(package);
        const QString folder = QFileInfo(lock).absolutePath();
        EXPECT_TRUE(QFileInfo(lock).isAbsolute()) << lock.toStdString();
        EXPECT_EQ(QFileInfo(folder).absolutePath(), shared.path());
        EXPECT_EQ(platform::privateFolderProblem(folder), QString());
        EXPECT_EQ(folder == fixed, c.fixedTaken) << folder.toStdString();
        EXPECT_EQ(console.lines().size(), c.fixedTaken ? 0 : 1) << console.lines().join(u'\n').toStdString();
        {
            // hold() works out its path anew, so finding the file at `lock` shows that both calls
            // settle on the same folder, the substitute one included.
            ZLDOpenProjectLocks mine;
            EXPECT_TRUE(mine.hold(package));
            EXPECT_TRUE(QFileInfo::exists(lock));
        }
        if (!c.fixedTaken)
            EXPECT_EQ(testsupport::treeListing(fixed) + testsupport::treeListing(users.path()), planted);
    }
    // Compared with the earlier state, so a "relative" entry that was already there does not fail
    // the test.
    EXPECT_EQ(QFileInfo::exists(QStringLiteral("relative")), relativeBefore);
}
