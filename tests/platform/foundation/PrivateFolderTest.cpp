// Folders of the user's own in folders other users share: what is taken as private, what is made
// instead, and removals that never reach through a link or into what others made.
#include "platform/foundation/PrivateFolder.h"
#include "platform/foundation/Console.h"
#include "tests/support/OtherUser.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testsupport::OtherUserStep;

// Looks at the entry itself and follows no link, so a dangling link counts as found, where a check
// such as QFile::exists would say it is missing. A failure of lstat for whatever reason reads as
// not found.
bool lstatFinds(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The mask drops the bits for the kind of entry and keeps the permission, setuid, setgid and
// sticky bits: a folder's 040700 becomes 0700. An entry that cannot be read gives 0, the same as
// one whose mode is 0000.
mode_t lstatMode(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A folder of the user's that a removal must never reach: a project and notes.
class UsersFiles {
public:
    UsersFiles()
    {
        QDir().mkpath(m_dir.filePath(QStringLiteral("Poster.zaltro")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("notes")));
        testsupport::writeFile(m_dir.filePath(QStringLiteral("Poster.zaltro/canvas.json")), "{}");
        testsupport::writeFile(m_dir.filePath(QStringLiteral("notes/today.txt")), "keep me");
        testsupport::writeFile(m_dir.filePath(QStringLiteral("single.txt")), "one file");
        // Taken last, once everything is in place: untouched() compares a new listing with this
        // one, so anything made here after it would count as a change.
        m_before = testsupport::treeListing(m_dir.path());
    }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }
    bool untouched() const { return testsupport::treeListing(m_dir.path()) == m_before; }

private:
    QTemporaryDir m_dir;
    QStringList m_before;
};

// The target is stored as text and need not exist, which is how the dangling link is made. A
// failed ASSERT leaves only this helper, so the calling test goes on.
void plantLink(const QString& target, const QString& at)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(at).constData()), 0) << at.toStdString();
}

void makeFolderWithMode(const QString& path, mode_t mode)
{
    ASSERT_TRUE(QDir().mkpath(path));
    // The mode is set by chmod so that the umask has no say in it. It applies to the last folder
    // alone: for "a/b/c", the parents a and b that mkpath makes keep their default modes.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

} // namespace

// Each case builds its tree at the same path and has it removed. The links lead to a folder
// outside the tree, so a removal that went through one would show as a change in that folder's
// listing.
TEST(PrivateFolder, RemovingATreeTakesLinksAwayAndNeverWhatTheyName)
{
    const UsersFiles outside;
    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("tree"));
    const struct {
        const char* name;
        std::function<void()> make;
        QString removed;
    } cases[] = {
        {"a link to a folder inside", [&] { makeFolderWithMode(tree, 0700); plantLink(outside.path(), tree + QStringLiteral("/project")); }, tree},
        {"a link to a file, deep inside",
         [&] {
             // This makes a, a/b and a/b/c at once, so that the links and the file below can lie
             // at different depths.
             makeFolderWithMode(tree + QStringLiteral("/a/b/c"), 0700);
             plantLink(outside.filePath(QStringLiteral("single.txt")), tree + QStringLiteral("/a/b/c/file"));
             plantLink(outside.filePath(QStringLiteral("notes")), tree + QStringLiteral("/a/notes"));
             testsupport::writeFile(tree + QStringLiteral("/a/b/movie.mov"), "frames");
         },
         tree},
        {"the path itself a link to a folder", [&] { plantLink(outside.path(), tree); }, tree},
        {"a dangling link and a fifo inside",
         [&] {
             makeFolderWithMode(tree, 0700);
             plantLink(work.filePath(QStringLiteral("gone")), tree + QStringLiteral("/dangling"));
             // Opening a fifo to read blocks until somebody writes to it, so a removal that opened
             // its entries instead of unlinking them could hang here.
             ASSERT_EQ(::mkfifo(QFile::encodeName(tree + QStringLiteral("/pipe")).constData(), 0600), 0);
         },
         tree},
        {"a path through a trailing slash", [&] { makeFolderWithMode(tree, 0700); plantLink(outside.path(), tree + QStringLiteral("/x")); }, tree + QStringLiteral("/")},
    };
    for (const auto& removal : cases) {
        SCOPED_TRACE(removal.name);
        removal.make();
        EXPECT_TRUE(platform::removeTreeWithoutFollowingLinks(removal.removed));
        // Asks for the tree without the slash that one case passes to the removal, and by lstat,
        // so that a link left at that path would be noticed even if its target were gone.
        EXPECT_FALSE(lstatFinds(tree));
        EXPECT_TRUE(outside.untouched()) << testsupport::treeListing(outside.path()).join(u'\n').toStdString();
        EXPECT_TRUE(QFileInfo(work.path()).isDir());
    }
    // A path where nothing lies counts as removed. The test below relies on this when it removes
    // the same path twice.
    EXPECT_TRUE(platform::removeTreeWithoutFollowingLinks(work.filePath(QStringLiteral("never-there"))));
    EXPECT_FALSE(platform::removeTreeWithoutFollowingLinks(QStringLiteral("/")));
}

// What ownPrivateFolder takes, and what it makes instead, for what may lie at the fixed name.
TEST(PrivateFolder, OnlyARealFolderOfOursClosedToOthersIsTakenElseAFreshOneIsMade)
{
    const UsersFiles outside;
    QTemporaryDir parent;
    const QString fixed = parent.filePath(QStringLiteral("Place"));
    // The path is escaped because it is to be matched as plain text. With process id 4242, a name
    // that fits ends in "Place-4242-k3ZbQ9": the fixed path, the process id, then exactly six
    // letters or digits.
    const QString pattern = QStringLiteral("^%1-%2-[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(fixed)).arg(QCoreApplication::applicationPid());
    const struct {
        const char* name;
        std::function<void()> make;
        QString reason;   // empty when the fixed folder is taken
    } cases[] = {
        {"nothing there", [] {}, QString()},
        {"a folder of ours, 0700", [&] { makeFolderWithMode(fixed, 0700); }, QString()},
        {"a folder of ours open to others", [&] { makeFolderWithMode(fixed, 0755); }, QStringLiteral("other users have access to it (mode 0755)")},
        {"a folder of ours the group may enter", [&] { makeFolderWithMode(fixed, 0710); }, QStringLiteral("other users have access to it (mode 0710)")},
        {"a link to a private folder of ours", [&] { plantLink(outside.path(), fixed); }, QStringLiteral("it is a symbolic link")},
        {"a file", [&] { testsupport::writeFile(fixed, "x"); }, QStringLiteral("it is not a folder")},
    };
    for (const auto& place : cases) {
        SCOPED_TRACE(place.name);
        place.make();
        // Listed after the case is set up and before the call, so that the refused branch can show
        // that the call changed nothing at the fixed path.
        const QStringList before = testsupport::treeListing(fixed);
        const platform::PrivateFolder made = platform::ownPrivateFolder(parent.path(), QStringLiteral("Place"));
        if (place.reason.isEmpty()) {
            EXPECT_EQ(made.path, fixed);
            EXPECT_TRUE(made.reason.isEmpty()) << made.reason.toStdString();
            // This also covers the case where nothing was there: the folder the call makes must
            // have exactly 0700, whatever the umask.
            EXPECT_EQ(lstatMode(fixed), mode_t(0700));
        } else {
            EXPECT_TRUE(QRegularExpression(pattern).match(made.path).hasMatch()) << made.path.toStdString();
            // The reason is compared as a whole: the fixed path, " is not used: ", then the case's
            // own text, which for an open folder includes its mode in octal.
            EXPECT_EQ(made.reason, fixed + QStringLiteral(" is not used: ") + place.reason);
            EXPECT_EQ(testsupport::treeListing(fixed), before);   // what was there stays as it was
        }
        // Holds in both branches: whether the folder was taken or made afresh, the check for
        // privacy must find no problem, which it reports as an empty string.
        EXPECT_EQ(platform::privateFolderProblem(made.path), QString());
        EXPECT_TRUE(outside.untouched());
        ASSERT_TRUE(platform::removeTreeWithoutFollowingLinks(made.path));
        // Where the fixed folder was taken, the line above has already removed it and this one
        // finds nothing, which still succeeds. Both are ASSERTs because anything left at the fixed
        // path would become part of the next case.
        ASSERT_TRUE(platform::removeTreeWithoutFollowingLinks(fixed));
    }
    // The parent must exist already: without it no path is returned, and making the folder
    // directly fails too.
    EXPECT_EQ(platform::ownPrivateFolder(parent.filePath(QStringLiteral("missing")), QStringLiteral("Place")).path, QString());
    EXPECT_FALSE(platform::makePrivateFolder(parent.filePath(QStringLiteral("missing/Place"))));
}

TEST(PrivateFolder, TheRuntimeFolderCountsOnlyWhenItIsPrivate)
{
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    // qgetenv gives an empty array both for an unset variable and for one set to nothing, so
    // whether it was set is kept apart for the restore.
    const bool wasSet = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    // The environment belongs to the whole process, so the guard puts the old value back however
    // the test ends, and later tests find it as it was.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_RUNTIME_DIR", saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    });
    QTemporaryDir parent;
    const QString runtime = parent.filePath(QStringLiteral("run"));
    const QString open = parent.filePath(QStringLiteral("open"));
    const QString linked = parent.filePath(QStringLiteral("linked"));
    makeFolderWithMode(runtime, 0700);
    makeFolderWithMode(open, 0755);
    // The link leads to a folder that is accepted under its own path, so its refusal can only come
    // from its being a link.
    plantLink(runtime, linked);
    const struct {
        // No value means the variable is unset, while an empty string means it is set to nothing.
        // Both must give an empty result, as must a relative path, while a trailing slash on a
        // good path is dropped from the answer.
        std::optional<QString> value;
        QString expected;
    } cases[] = {
        {std::nullopt, QString()},
        {QString(), QString()},
        {runtime, runtime},
        {runtime + QStringLiteral("/"), runtime},
        {open, QString()},
        {linked, QString()},
        {QStringLiteral("run"), QString()},
        {parent.filePath(QStringLiteral("missing")), QString()},
    };
    for (const auto& setting : cases) {
        if (setting.value)
            qputenv("XDG_RUNTIME_DIR", setting.value->toUtf8());
        else
            qunsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(platform::userRuntimeFolder(), setting.expected) << setting.value.value_or(QStringLiteral("(unset)")).toStdString();
    }
}

// Sweeping a folder other users share: only the user's own entries whose names were picked go,
// links among them as links; what another user made there stays, links of theirs included.
TEST(PrivateFolder, RemovingOwnEntriesLeavesOtherUsersEntriesAndLinkTargets)
{
    testsupport::SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    const UsersFiles outside;
    const QByteArray theirs = QFile::encodeName(shared.filePath(QStringLiteral("pick-theirs")));
    const QByteArray theirLink = QFile::encodeName(shared.filePath(QStringLiteral("pick-their-link")));
    const QByteArray theirInner = QFile::encodeName(shared.filePath(QStringLiteral("pick-theirs/project")));
    const QByteArray target = QFile::encodeName(outside.path());
    const OtherUserStep step = testsupport::runAsOtherUser([&] {
        // The umask may cut the mode given to mkdir, say from 0777 to 0755, so chmod sets it
        // again. With the folder open to everybody, permissions alone would not keep a sweep from
        // removing the link inside it.
        return ::mkdir(theirs.constData(), 0777) == 0 && ::chmod(theirs.constData(), 0777) == 0
            && ::symlink(target.constData(), theirInner.constData()) == 0 && ::symlink(target.constData(), theirLink.constData()) == 0;
    });
    // Without another user to act as, the test is skipped. Any other outcome but Done fails it at
    // the next check.
    if (step == OtherUserStep::NoOtherUser)
        GTEST_SKIP() << "needs to act as another user (run as root)";
    ASSERT_EQ(step, OtherUserStep::Done);
    makeFolderWithMode(shared.filePath(QStringLiteral("pick-ours/inner")), 0700);
    plantLink(outside.path(), shared.filePath(QStringLiteral("pick-ours/inner/project")));
    plantLink(outside.path(), shared.filePath(QStringLiteral("pick-our-link")));
    // Owned by this user but not picked by name, so it shows that ownership alone is not enough
    // for removal.
    makeFolderWithMode(shared.filePath(QStringLiteral("keep-ours")), 0700);
    const QStringList theirsBefore = testsupport::treeListing(shared.filePath(QStringLiteral("pick-theirs")));

    const int removed = platform::removeOwnEntries(shared.path(), [](const QString& name) { return name.startsWith(QStringLiteral("pick-")); });
    // Four entries start with "pick-", and two of them are this user's: pick-ours and
    // pick-our-link. What lies within pick-ours goes with it and is not counted.
    EXPECT_EQ(removed, 2);
    EXPECT_FALSE(lstatFinds(shared.filePath(QStringLiteral("pick-ours"))));
    EXPECT_FALSE(lstatFinds(shared.filePath(QStringLiteral("pick-our-link"))));
    EXPECT_TRUE(lstatFinds(shared.filePath(QStringLiteral("keep-ours"))));
    EXPECT_EQ(testsupport::treeListing(shared.filePath(QStringLiteral("pick-theirs"))), theirsBefore);
    EXPECT_TRUE(QFileInfo(shared.filePath(QStringLiteral("pick-their-link"))).isSymLink());
    EXPECT_TRUE(outside.untouched());
}

// A fresh folder made in place of a fixed one serves one process alone: the process removes its
// own as it ends (a later call makes a new one), and a later process removes those of processes
// that have ended; those of running processes, other names, links (taken away themselves, never
// what they name) and other users' folders are left as they are.
TEST(PrivateFolder, FreshFoldersGoWithTheirProcessOrWithALaterOne)
{
    testsupport::SharedFolder shared;
    ASSERT_TRUE(shared.isValid());
    const UsersFiles outside;
    // The name carries the user's id, so for user 1000 the fixed folder is "Place-1000" and a
    // fresh one starts with "Place-1000-", then the process id and another dash.
    const QString name = QStringLiteral("Place-%1").arg(::geteuid());
    makeFolderWithMode(shared.filePath(name), 0755);   // the fixed one cannot be used
    const platform::console::Capture quiet;

    // This process's own.
    const QString own = platform::processPrivateFolder(shared.path(), name, QStringLiteral("test files"));
    ASSERT_TRUE(own.startsWith(shared.filePath(name + QStringLiteral("-%1-").arg(QCoreApplication::applicationPid())))) << own.toStdString();
    testsupport::writeFile(own + QStringLiteral("/inner.lock"), "held");
    plantLink(outside.path(), own + QStringLiteral("/project"));
    // The folder's name fits the sweep's pattern, but its process id is that of the running test,
    // so nothing is removed.
    EXPECT_EQ(platform::removeFreshFoldersOfEndedProcesses(shared.path(), name), 0) << "this process runs";
    platform::removeFreshFoldersOfThisProcess();
    EXPECT_FALSE(lstatFinds(own));
    EXPECT_TRUE(lstatFinds(shared.filePath(name)));
    EXPECT_TRUE(outside.untouched());
    const QString again = platform::processPrivateFolder(shared.path(), name, QStringLiteral("test files"));
    // The removal must also forget the path it had handed out, or this second call would return a
    // folder that no longer exists.
    EXPECT_NE(again, own);
    EXPECT_EQ(platform::privateFolderProblem(again), QString());
    platform::removeFreshFoldersOfThisProcess();

    // Those of other processes.
    QProcess running;
    running.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    // The process id is needed for an entry name below, and QProcess has one only once the process
    // has started.
    ASSERT_TRUE(running.waitForStarted());
    // The ids around 999999999 lie above the largest that Linux gives out, 4194304, so no running
    // process has them. The entries that stay each miss one condition: a live process, seven
    // characters at the end instead of six, or another name in front.
    const struct {
        QString entry;
        bool removed;
    } entries[] = {
        {name + QStringLiteral("-999999999-aB3dE9"), true},
        {name + QStringLiteral("-%1-aB3dE9").arg(running.processId()), false},
        {name + QStringLiteral("-999999999-aB3dE9x"), false},
        {QStringLiteral("Other-999999999-aB3dE9"), false},
        {name + QStringLiteral("-999999998-linkXX"), true},   // a link: removed itself
    };
    for (const auto& e : entries) {
        if (e.entry.endsWith(QStringLiteral("linkXX")))
            plantLink(outside.path(), shared.filePath(e.entry));
        else
            makeFolderWithMode(shared.filePath(e.entry + QStringLiteral("/inner")), 0700);
    }
    // Has the right name, an ended process and six characters at the end, so only its owner keeps
    // it from being removed.
    const QByteArray theirs = QFile::encodeName(shared.filePath(name + QStringLiteral("-999999997-theirs")));
    const OtherUserStep step = testsupport::runAsOtherUser([&] { return ::mkdir(theirs.constData(), 0700) == 0; });
    // The first entry and the link make two. The count is the same whether or not the other user's
    // folder could be made, which is why its own check depends on the step.
    EXPECT_EQ(platform::removeFreshFoldersOfEndedProcesses(shared.path(), name), 2);
    for (const auto& e : entries)
        EXPECT_EQ(lstatFinds(shared.filePath(e.entry)), !e.removed) << e.entry.toStdString();
    if (step == OtherUserStep::Done)
        EXPECT_TRUE(lstatFinds(QFile::decodeName(theirs)));
    EXPECT_TRUE(outside.untouched());
    // The process has to run until the sweep is over, since its entry stays only while it lives.
    // Waiting for its end keeps QProcess from being destroyed with the process still running.
    running.kill();
    running.waitForFinished();
}
