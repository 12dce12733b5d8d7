#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Console.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <atomic>
#include <cstring>
#include <ctime>
#include <functional>
#include <iostream>
#include <optional>
#include <gtest/gtest.h>
#include <cstdio>
#include <grp.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

// While set, the lstat calls made in this process on a path that starts with it are counted: the
// defaults judge the settings file and the locks beside it with lstat before opening any of them.
std::atomic<const char*> countedLstatPrefix { nullptr };
std::atomic<int> countedLstats { 0 };

class LstatCount {
public:
    explicit LstatCount(const QString& prefix)
        : m_prefix(QFile::encodeName(prefix))
    {
        countedLstats = 0;
        countedLstatPrefix = m_prefix.constData();
    }
    ~LstatCount() { countedLstatPrefix = nullptr; }
    int count() const { return countedLstats; }

private:
    QByteArray m_prefix;
};

} // namespace

extern "C" int lstat(const char* path, struct stat* entry) noexcept
{
    if (const char* prefix = countedLstatPrefix.load(); prefix && std::strncmp(path, prefix, std::strlen(prefix)) == 0)
        ++countedLstats;
    return ::fstatat(AT_FDCWD, path, entry, AT_SYMLINK_NOFOLLOW);
}

namespace {

// A read opens and looks at no file: the settings file and Qt's lock beside it are looked at on
// the first read, and again only on a write or when the settings folder changes. Between those,
// reads answer from the settings as read, whatever their number.
TEST(UserDefaultsReads, LookAtTheFilesOnlyOnTheFirstReadAWriteOrANewFolder)
{
    constexpr int kReads = 1000;
    const QString theme = QStringLiteral("theme");
    platform::UserDefaults defaults(QStringLiteral("ZaltroReadsLookOnce"));
    const QString file = defaults.settingsFilePath();
    const QString folder = QFileInfo(QFileInfo(file).absolutePath()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    testsupport::writeFile(file, "[General]\ntheme=stored\n");
    const auto readsOf = [&](const char* expected) {
        int matching = 0;
        for (int read = 0; read < kReads; ++read)
            matching += defaults.objectForKey(theme).toString() == QLatin1String(expected) ? 1 : 0;
        return matching;
    };
    const LstatCount looks(file);

    EXPECT_EQ(readsOf("stored"), kReads);
    EXPECT_EQ(looks.count(), 2) << "the settings file and Qt's lock, once each";
    EXPECT_TRUE(defaults.setObjectForKey(QStringLiteral("typed"), theme));
    const int looksByTheWrite = looks.count();
    EXPECT_GT(looksByTheWrite, 2) << "a write looks at the files again";
    EXPECT_EQ(readsOf("typed"), kReads);
    EXPECT_EQ(looks.count(), looksByTheWrite);

    // Another process writes the file (a new file renamed over it, as Qt writes): the next read
    // sees its value.
    testsupport::writeFile(file + QStringLiteral(".other"), "[General]\ntheme=other process\n");
    ASSERT_EQ(std::rename(QFile::encodeName(file + QStringLiteral(".other")).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(readsOf("other process"), kReads);
    EXPECT_TRUE(defaults.setObjectForKey(QStringLiteral("typed"), theme));

    // Another settings folder: the next read finds the suite's file there.
    QTemporaryDir elsewhere;
    const QString moved = QDir(elsewhere.path()).filePath(QFileInfo(file).dir().dirName() + u'/' + QFileInfo(file).fileName());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(moved).absolutePath()));
    testsupport::writeFile(moved, "[General]\ntheme=elsewhere\n");
    platform::UserDefaults::setSettingsFolder(elsewhere.path());
    EXPECT_EQ(defaults.settingsFilePath(), moved);
    EXPECT_EQ(readsOf("elsewhere"), kReads);
    platform::UserDefaults::setSettingsFolder(folder);
    EXPECT_EQ(readsOf("typed"), kReads);
}

struct StoredListCase {
    const char* name;
    QByteArray storedLine;
    QStringList expected;
};

// The text the settings file holds at launch decides what is read: a list stored in an earlier
// run must come back whole, whatever its length.
class UserDefaultsStoredLists : public ::testing::TestWithParam<StoredListCase> {};

TEST_P(UserDefaultsStoredLists, ReadsWhatAnEarlierRunWrote)
{
    platform::UserDefaults defaults(QStringLiteral("ZaltroListsTest%1").arg(GetParam().name));
    const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, defaults.suiteName(),
                             defaults.suiteName())
                             .fileName();
    QDir().mkpath(QFileInfo(file).absolutePath());
    testsupport::writeFile(file, "[General]\n" + GetParam().storedLine + "\n");
    EXPECT_EQ(defaults.stringListForKey(QStringLiteral("paths")), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Files, UserDefaultsStoredLists,
    ::testing::Values(
        StoredListCase{ "One", "paths=/home/u/T.zaltro", { QStringLiteral("/home/u/T.zaltro") } },
        StoredListCase{ "OneWithComma", "paths=\"/home/u/A, B.zaltro\"",
            { QStringLiteral("/home/u/A, B.zaltro") } },
        StoredListCase{ "Two", "paths=/a/T.zaltro, /b/U.zaltro",
            { QStringLiteral("/a/T.zaltro"), QStringLiteral("/b/U.zaltro") } },
        StoredListCase{ "Empty", "paths=@Invalid()", {} },
        StoredListCase{ "EmptyString", "paths=", {} },
        StoredListCase{ "Number", "paths=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x5)", {} }),
    [](const ::testing::TestParamInfo<StoredListCase>& info) { return std::string(info.param.name); });

// What one run writes, the next reads: the file written for each list length is read again by a
// settings object that never saw the write.
TEST(UserDefaultsLists, EveryLengthSurvivesTheSettingsFile)
{
    for (const QStringList& list : { QStringList {}, QStringList { QStringLiteral("/p/One.zaltro") },
             QStringList { QStringLiteral("/p/One.zaltro"), QStringLiteral("/p/Two.zaltro") } }) {
        platform::UserDefaults writer(QStringLiteral("ZaltroListsRoundTrip%1").arg(list.size()));
        writer.setObjectForKey(list, QStringLiteral("paths"));
        const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, writer.suiteName(),
                                 writer.suiteName())
                                 .fileName();
        const QByteArray written = testsupport::readFile(file);
        platform::UserDefaults reader(QStringLiteral("ZaltroListsRoundTripCopy%1").arg(list.size()));
        const QString copy = QSettings(QSettings::NativeFormat, QSettings::UserScope, reader.suiteName(),
                                 reader.suiteName())
                                 .fileName();
        QDir().mkpath(QFileInfo(copy).absolutePath());
        testsupport::writeFile(copy, written);
        EXPECT_EQ(reader.stringListForKey(QStringLiteral("paths")), list) << written.constData();
    }
}

} // namespace

namespace {

bool makeFifo(const QString& path, bool) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }
// A lock file that is a link to an endless device. QSettings writes a settings file through its
// link, replacing what it leads to (a device too, for root): the settings file's link leads to a
// FIFO of the test's own.
bool makeLink(const QString& path, bool settingsFile)
{
    if (!settingsFile)
        return QFile::link(QStringLiteral("/dev/zero"), path);
    const QString fifo = path + QStringLiteral(".fifo");
    return makeFifo(fifo, true) && QFile::link(fifo, path);
}
bool makeFolder(const QString& path, bool) { return QDir().mkdir(path); }

// What the defaults answer to a read of "theme", `times` writes of it and `times` updates of the
// list "session" (how many reached the storage), what they read after, and the console lines
// printed meanwhile.
QVariantMap readWriteAndUpdate(platform::UserDefaults& defaults, int times)
{
    const QString theme = QStringLiteral("theme");
    const QString session = QStringLiteral("session");
    const platform::console::Capture console;
    QVariantMap results;
    results[QStringLiteral("read")] = defaults.objectForKey(theme);
    int set = 0;
    for (int write = 0; write < times; ++write)
        set += defaults.setObjectForKey(QStringLiteral("typed"), theme) ? 1 : 0;
    results[QStringLiteral("set")] = set;
    results[QStringLiteral("readAfterSet")] = defaults.objectForKey(theme);
    int updated = 0;
    for (int update = 0; update < times; ++update) {
        updated += defaults.updateStringListForKey(session, [](const QStringList& stored) {
            return stored + QStringList {QStringLiteral("/p/A.zaltro")};
        }) ? 1 : 0;
    }
    results[QStringLiteral("updated")] = updated;
    results[QStringLiteral("session")] = defaults.stringListForKey(session);
    results[QStringLiteral("console")] = console.lines();
    return results;
}

mode_t kindAt(const QString& path)
{
    struct stat entry {};
    return ::lstat(QFile::encodeName(path).constData(), &entry) == 0 ? (entry.st_mode & S_IFMT) : 0;
}

} // namespace

// A FIFO, a link (to a FIFO, or to an endless device) or a folder where the settings file, QSettings' lock or the
// update lock belongs never blocks the defaults nor fills memory: the settings file is then not
// read (the registered values answer), either lock keeps what it guards from waiting on it (a
// write without Qt's lock is refused; an update goes on without its own lock), each said once on
// the console, and the special file is left as it is. Each case runs in a child process, so that
// a blocked one fails instead of hanging the test.
TEST(UserDefaultsSpecialFiles, NeverBlockAndAreToldOnce)
{
    // What the defaults answer with the special file there, and the line they print.
    const struct {
        const char* name;
        const char* suffix;
        const char* read;
        bool written;
        const char* readAfterWrite;
        const char* line;
    } targets[] = {
        {"SettingsFile", "", "registered", false, "registered",
         "WARNING: the settings file \"%1\" is %2, not a regular file: the default settings are used, and no setting is "
         "kept until it is replaced"},
        {"QtLock", ".lock", "stored", false, "stored",
         "WARNING: \"%1\" is %2, not a lock file: the settings are read, and no setting is kept until it is removed"},
        {"UpdateLock", ".update.lock", "stored", true, "typed",
         "WARNING: \"%1\" is %2, not a lock file: the settings are updated without it"},
    };
    const struct {
        const char* name;
        std::function<bool(const QString& path, bool settingsFile)> make;
        const char* asSettingsFile;
        const char* asLockFile;
    } kinds[] = {
        {"Fifo", makeFifo, "a FIFO", "a FIFO"},
        {"Link", makeLink, "a symbolic link to a FIFO", "a symbolic link"},
        {"Folder", makeFolder, "a folder", "a folder"},
    };
    for (const auto& target : targets) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(target.name) + " " + kind.name);
            [&] { // a case ends at its first failed assertion, the next cases still run
                platform::UserDefaults defaults(QStringLiteral("ZaltroSpecial%1%2").arg(target.name, kind.name));
                const QString file = QSettings(QSettings::NativeFormat, QSettings::UserScope, defaults.suiteName(),
                                         defaults.suiteName())
                                         .fileName();
                EXPECT_EQ(defaults.settingsFilePath(), file);
                ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
                const bool settingsFile = QByteArray(target.suffix).isEmpty();
                if (!settingsFile)
                    testsupport::writeFile(file, "[General]\ntheme=stored\n");
                const QString special = file + QString::fromLatin1(target.suffix);
                ASSERT_TRUE(kind.make(special, settingsFile));
                const mode_t madeKind = kindAt(special);

                QString why;
                const std::optional<QVariantMap> seen = testsupport::runInChild(
                    [&] {
                        defaults.registerDefaults({{QStringLiteral("theme"), QStringLiteral("registered")}});
                        return readWriteAndUpdate(defaults, 1);
                    },
                    &why);
                ASSERT_TRUE(seen) << "the child did not end: " << why.toStdString();
                const QVariantMap& r = *seen;
                EXPECT_EQ(r["read"].toString().toStdString(), target.read);
                EXPECT_EQ(r["set"].toInt(), target.written ? 1 : 0);
                EXPECT_EQ(r["readAfterSet"].toString().toStdString(), target.readAfterWrite);
                EXPECT_EQ(r["updated"].toInt(), target.written ? 1 : 0);
                EXPECT_EQ(r["session"].toStringList(),
                          target.written ? QStringList {QStringLiteral("/p/A.zaltro")} : QStringList {});
                const QString line = QString::fromUtf8(target.line)
                                         .arg(special, QString::fromLatin1(settingsFile ? kind.asSettingsFile : kind.asLockFile));
                EXPECT_EQ(r["console"].toStringList().join(u'\n').toStdString(), line.toStdString());
                EXPECT_EQ(kindAt(special), madeKind) << "the special file is left as it is";
            }();
        }
    }
}

namespace {

// The user a child runs as when this test runs as root, where every file is readable: "nobody".
constexpr uid_t kUnprivilegedUser = 65534;

// What QLockFile writes in a lock it takes, naming the process `pid` of this program.
QByteArray lockFileNaming(qint64 pid)
{
    return QByteArray::number(pid) + '\n' + QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8() + '\n'
           + QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// Gives `path` to `user` (and to the group of the same number, as root only can).
bool ownedBy(const QString& path, uid_t user)
{
    return ::lchown(QFile::encodeName(path).constData(), user, ::geteuid() == 0 ? gid_t(user) : gid_t(-1)) == 0;
}

void setAge(const QString& path, int seconds)
{
    const timespec then[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), then, AT_SYMLINK_NOFOLLOW);
}

// What lstat tells of a file: kind, permissions, owner and size.
QString entryOf(const QString& path)
{
    struct stat entry {};
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return QStringLiteral("nothing");
    return QStringLiteral("mode %1 uid %2 size %3").arg(entry.st_mode, 0, 8).arg(entry.st_uid).arg(entry.st_size);
}

// Runs as `user` from here on (this process only, a child); answers whether it could.
bool becomeUser(uid_t user)
{
    return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

} // namespace

// A lock file beside the settings that QLockFile could wait on for good (one it can neither read
// nor replace, or one whose first line names no process), or one that is no lock file, never
// holds a write or an update: each is said once on the console, the settings are still read, and
// QSettings' lock keeps every write from the file while the update lock is gone without. A lock
// of this user left by a process that ended is replaced as QLockFile does, with no line. Each
// case runs in a child process (as "nobody" when the test runs as root, where mode 000 reads as
// any other), so that a write that waits for good fails instead of hanging the test.
TEST(UserDefaultsHostileLocks, NeverHoldAWriteOrAnUpdateAndAreToldOnce)
{
    const bool root = ::geteuid() == 0;
    const uid_t childUser = root ? kUnprivilegedUser : ::geteuid();
    const struct {
        const char* name;
        const char* suffix;
        bool written;
        const char* tail;
    } targets[] = {
        {"QtLock", ".lock", false, "the settings are read, and no setting is kept until it is removed"},
        {"UpdateLock", ".update.lock", true, "the settings are updated without it"},
    };
    const struct {
        const char* name;
        // Makes the lock at `path`; answers false when this user cannot make it.
        std::function<bool(const QString& path)> make;
        // The reason the console gives after the quoted path; none for a lock that is taken.
        QString reason;
    } locks[] = {
        {"ModeZero",
         [&](const QString& path) {
             testsupport::writeFile(path, lockFileNaming(testsupport::goneProcess()));
             return ownedBy(path, childUser) && ::chmod(QFile::encodeName(path).constData(), 0) == 0;
         },
         QStringLiteral("cannot be read and written by this user")},
        {"OtherUser",
         [&](const QString& path) {
             testsupport::writeFile(path, lockFileNaming(testsupport::goneProcess()));
             return root; // made by root, for a child that is "nobody"
         },
         QStringLiteral("belongs to another user (uid 0)")},
        {"Damaged",
         [&](const QString& path) {
             testsupport::writeFile(path, QByteArray("\x7f" "ELF\x02\x01\x01\n\0\0\0", 12));
             return ownedBy(path, childUser);
         },
         QStringLiteral("is damaged (its first line is no process id)")},
        {"EmptyLeftBehind",
         [&](const QString& path) {
             testsupport::writeFile(path, QByteArray());
             setAge(path, 10);
             return ownedBy(path, childUser);
         },
         QStringLiteral("is damaged (its first line is no process id)")},
        {"LinkToALock",
         [&](const QString& path) {
             testsupport::writeFile(path + QStringLiteral(".target"), lockFileNaming(testsupport::goneProcess()));
             return ownedBy(path + QStringLiteral(".target"), childUser) && QFile::link(path + QStringLiteral(".target"), path)
                    && ownedBy(path, childUser);
         },
         QStringLiteral("is a symbolic link, not a lock file")},
        {"Huge",
         [&](const QString& path) {
             testsupport::writeFile(path, QByteArray(1 << 20, '\n'));
             return ownedBy(path, childUser);
         },
         QStringLiteral("is a file of 1048576 bytes, not a lock file")},
        {"LeftByAnEndedProcess",
         [&](const QString& path) {
             testsupport::writeFile(path, lockFileNaming(testsupport::goneProcess()));
             return ownedBy(path, childUser);
         },
         QString()},
    };
    for (const auto& target : targets) {
        for (const auto& lock : locks) {
            SCOPED_TRACE(std::string(target.name) + " " + lock.name);
            [&] { // a case ends at its first failed assertion, the next cases still run
                // In the shared temporary folder: "nobody" cannot pass through the test's own.
                QTemporaryDir settingsFolder(QStringLiteral("/tmp/zaltro-hostile-locks-XXXXXX"));
                ASSERT_TRUE(settingsFolder.isValid());
                platform::UserDefaults defaults(QStringLiteral("ZaltroHostile%1%2").arg(target.name, lock.name));
                const QString suiteFolder = QDir(settingsFolder.path()).filePath(defaults.suiteName());
                const QString file = QDir(suiteFolder).filePath(defaults.suiteName() + QStringLiteral(".conf"));
                ASSERT_TRUE(QDir().mkpath(suiteFolder));
                testsupport::writeFile(file, "[General]\ntheme=stored\n");
                for (const QString& path : {settingsFolder.path(), suiteFolder, file})
                    ASSERT_TRUE(ownedBy(path, childUser));
                const QString lockFile = file + QString::fromLatin1(target.suffix);
                if (!lock.make(lockFile)) {
                    std::cout << "[ SKIPPED  ] " << target.name << " " << lock.name << ": needs root to make it\n";
                    return;
                }
                const QString before = entryOf(lockFile);

                QString why;
                const std::optional<QVariantMap> seen = testsupport::runInChild(
                    [&] {
                        platform::UserDefaults::setSettingsFolder(settingsFolder.path());
                        if (root && !becomeUser(childUser))
                            return QVariantMap {{QStringLiteral("user"), false}};
                        QVariantMap results = readWriteAndUpdate(defaults, 2);
                        results[QStringLiteral("user")] = true;
                        return results;
                    },
                    &why);
                ASSERT_TRUE(seen) << "the child did not end: " << why.toStdString();
                const QVariantMap& r = *seen;
                ASSERT_TRUE(r["user"].toBool()) << "the child could not become user " << childUser;
                const bool taken = lock.reason.isEmpty();
                const bool written = taken || target.written;
                EXPECT_EQ(r["read"].toString().toStdString(), "stored");
                EXPECT_EQ(r["set"].toInt(), written ? 2 : 0);
                EXPECT_EQ(r["readAfterSet"].toString().toStdString(), written ? "typed" : "stored");
                EXPECT_EQ(r["updated"].toInt(), written ? 2 : 0);
                const QStringList sessionWritten {QStringLiteral("/p/A.zaltro"), QStringLiteral("/p/A.zaltro")};
                EXPECT_EQ(r["session"].toStringList(), written ? sessionWritten : QStringList {});
                const QString line = taken ? QString()
                                           : QStringLiteral("WARNING: \"%1\" %2: %3").arg(lockFile, lock.reason, QString::fromLatin1(target.tail));
                EXPECT_EQ(r["console"].toStringList().join(u'\n').toStdString(), line.toStdString());
                if (!taken) {
                    EXPECT_EQ(entryOf(lockFile).toStdString(), before.toStdString()) << "the lock is left as it is";
                }
            }();
        }
    }
}

// A write waits for QSettings' lock while another process holds it, but for a few seconds only:
// QSettings itself would wait for as long as the holder lives (one stopped in the middle of a
// write holds it for good). The value is then not kept, and the console says why once.
TEST(UserDefaultsHostileLocks, AWriteGivesUpOnALockHeldByAnotherProcess)
{
    platform::UserDefaults defaults(QStringLiteral("ZaltroHeldQtLock"));
    const QString file = defaults.settingsFilePath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    testsupport::writeFile(file, "[General]\ntheme=stored\n");
    // Held by this process, which outlives the child that writes.
    QLockFile held(file + QStringLiteral(".lock"));
    ASSERT_TRUE(held.tryLock(0));

    QString why;
    const std::optional<QVariantMap> seen = testsupport::runInChild(
        [&] {
            const platform::console::Capture console;
            QVariantMap results;
            results[QStringLiteral("set")] = defaults.setObjectForKey(QStringLiteral("typed"), QStringLiteral("theme"));
            results[QStringLiteral("read")] = defaults.objectForKey(QStringLiteral("theme"));
            results[QStringLiteral("console")] = console.lines();
            return results;
        },
        &why);
    ASSERT_TRUE(seen) << "the child did not end: " << why.toStdString();
    EXPECT_FALSE((*seen)["set"].toBool());
    EXPECT_EQ((*seen)["read"].toString().toStdString(), "stored");
    EXPECT_EQ((*seen)["console"].toStringList(),
              QStringList {QStringLiteral("WARNING: \"%1.lock\" stayed held by another process for 5 s: the setting \"theme\" is not kept")
                               .arg(file)});
    EXPECT_TRUE(held.isLocked());
}
