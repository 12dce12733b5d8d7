/*
 * Checks how a package's format version is found, how an older package is brought up to version
 * 22, and how a copy of it is backed up on the way. The update hands back a converted copy, so
 * tests take a listing of the package first and compare it again after the call. Those that update
 * or back up set up a BackupsSandbox beforehand, because they judge the result by what turns up in
 * its backups folder. Failures are expected as a thrown error with a message and a detail, and a
 * refused package must leave no backup behind.
 */
#include "kit/document/ZLProjectModelUpdate.h"
#include "platform/foundation/Console.h"
#include "tests/kit/document/MigrationTestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QUrl>

#include <functional>
#include <gtest/gtest.h>

using namespace migrationtest;

namespace {

// The argument is pasted in as raw JSON, so the caller decides its type: 22 becomes a number,
// while "\"22\"" becomes a string that detection must not accept.
QByteArray meta(const QByteArray& modelVersion)
{
    return "{\"modelVersion\": " + modelVersion + ", \"commitHash\": \"\"}";
}

// A meta.json that is present decides alone, even when it is unusable. The rows with a broken
// meta.json beside a version 16 archive expect 17, not 16, so detection must not fall through to
// the archive.
TEST(ModelVersionDetectionTest, ReadsMetaJsonElseTheVersionArchiveElseSeventeen)
{
    // The archive says 16, which differs from the default of 17, so a row can tell whether the
    // archive was read or the default was taken. An empty read would blur that, hence the
    // assertion.
    const QByteArray version16 = fixtureBytes(QStringLiteral("archive_full.zaltro/version"));
    ASSERT_FALSE(version16.isEmpty());
    struct Case {
        const char* what;
        std::map<QString, QByteArray> entries;
        ModelVersion expected;
        // Whether the package is later than the current format. The version alone cannot show
        // this, since a later format also yields 17.
        bool newer;
    };
    // 14 and 22 are accepted while 13 and 23 fall back to 17. Of those two only 23 counts as
    // newer, so the two ends of the range are told apart by the second query.
    const Case cases[] = {
        {"meta 22", {{"meta.json", meta("22")}}, ModelVersion::v22, false},
        {"meta 19 wins over the archive", {{"meta.json", meta("19")}, {"version", version16}}, ModelVersion::v19, false},
        {"meta 14", {{"meta.json", meta("14")}}, ModelVersion::v14, false},
        {"version archive only", {{"version", version16}}, ModelVersion::v16, false},
        {"meta not JSON", {{"meta.json", "{ nope"}, {"version", version16}}, ModelVersion::v17, false},
        {"meta an array", {{"meta.json", "[22]"}, {"version", version16}}, ModelVersion::v17, false},
        {"meta without the member", {{"meta.json", "{}"}, {"version", version16}}, ModelVersion::v17, false},
        {"22 as a string", {{"meta.json", meta("\"22\"")}, {"version", version16}}, ModelVersion::v17, false},
        {"13", {{"meta.json", meta("13")}, {"version", version16}}, ModelVersion::v17, false},
        {"a later format", {{"meta.json", meta("23")}}, ModelVersion::v17, true},
        {"meta.json a folder", {{"meta.json", QByteArray()}, {"version", version16}}, ModelVersion::v17, false},
        {"version not an archive", {{"version", "plain text"}}, ModelVersion::v17, false},
        {"neither", {{"canvas.json", "{}"}}, ModelVersion::v17, false},
        {"no entries", {}, ModelVersion::v17, false},
    };
    for (const Case& c : cases) {
        const auto package = packageWith(c.entries);
        // Both queries run on each package because the answers must be read together: for 23 the
        // version is 17 and only the second call says that the package must not be converted as an
        // old one.
        EXPECT_EQ(ZLProjectModelUpdate::modelVersionOf(*package), c.expected) << c.what;
        EXPECT_EQ(ZLProjectModelUpdate::isNewerThanCurrentModelVersion(*package), c.newer) << c.what;
    }
    // The contents would give 22 inside a package, but the wrapper is itself a regular file with
    // no entries to look up, so the default applies.
    const auto file = platform::FileWrapper::makeRegularFile(meta("22"), QStringLiteral("meta.json"));
    EXPECT_EQ(ZLProjectModelUpdate::modelVersionOf(*file), ModelVersion::v17) << "not a directory";
}

TEST(ModelUpdateDriverTest, CurrentAndLaterFormatsComeBackUntouched)
{
    BackupsSandbox sandbox;
    // 22 is the current format; 23 and 1000 are later ones, which must pass through rather than be
    // treated as the 17 that detection reports for them.
    for (const char* version : {"22", "23", "1000"}) {
        const auto package = packageWith({{"meta.json", meta(version)}, {"canvas.json", "{}"}});
        const QStringList before = listing(*package);
        platform::console::Capture console;
        // This compares pointers, so an equal copy would not do: the caller gets its own wrapper
        // back.
        EXPECT_EQ(ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package), package) << version;
        EXPECT_TRUE(console.lines().isEmpty()) << version;
        EXPECT_EQ(listing(*package), before) << version;
    }
    // The folder itself must be absent, which is stricter than finding it empty.
    EXPECT_FALSE(QFileInfo::exists(sandbox.backups())) << "nothing is backed up";
}

TEST(ModelUpdateDriverTest, AnImageSetPackageIsBackedUpAndConvertedOnACopy)
{
    BackupsSandbox sandbox;
    const auto package = fixturePackage(QStringLiteral("imagesets.zaltro"));
    // Taken before the update, since the wrapper is shared and a change made in place would
    // otherwise go unnoticed. It also serves as the expected contents of the backup below.
    const QStringList before = listing(*package);

    platform::console::Capture console;
    const auto updated = ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package);
    ASSERT_TRUE(updated);
    EXPECT_NE(updated, package);
    EXPECT_EQ(listing(*package), before) << "the caller's wrapper is not changed";
    // value(0) gives an empty string when nothing was printed, so a silent update fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(console.lines().value(0), QStringLiteral("UPDATING MODEL of imagesets.zaltro from v19 to v22"));

    const QStringList backups = sandbox.backupNames();
    ASSERT_EQ(backups.size(), 1);
    // The name is the local time, an underscore, the package's full name and a further extension.
    // For example, a backup at 09:05:07 on 31 January 2024 is
    // 2024.01.31_09.05.07_imagesets.zaltro.zaltro.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d_imagesets\\.zaltro\\.zaltro$"))
                    .match(backups[0]).hasMatch()) << backups[0].toStdString();
    const QString backupPath = sandbox.backups() + QLatin1Char('/') + backups[0];
    EXPECT_TRUE(console.contains(QStringLiteral("backed up to ") + QUrl::fromLocalFile(backupPath).toString()));
    // The backup is compared with the listing from before the update, so it must hold the old
    // entries and not the converted ones.
    EXPECT_EQ(listing(*platform::FileWrapper::readFromPath(backupPath)), before) << "a complete copy";

    // Only the image set converter ran: the folders are flat files, "canvas" was never made.
    EXPECT_TRUE(entryAt(updated, QStringLiteral("images.json")));
    EXPECT_FALSE(entryAt(updated, QStringLiteral("canvas")));
    EXPECT_FALSE(entryAt(updated, QStringLiteral("user.json")));
    const platform::JsonObject metaJson = jsonAt(updated, QStringLiteral("meta.json"));
    EXPECT_EQ(metaJson.integer("modelVersion"), 22);
    EXPECT_EQ(metaJson.size(), 6);
    EXPECT_EQ(bytesAt(updated, QStringLiteral("version")), bytesAt(package, QStringLiteral("version")))
        << "the legacy version entry is left for the next save";
    // The old version entry is still there, but the new meta.json takes precedence over it, so a
    // second update would find the package current.
    EXPECT_EQ(ZLProjectModelUpdate::modelVersionOf(*updated), ModelVersion::v22);
}

TEST(ModelUpdateDriverTest, AVersionArchivePackageTakesTheArchiveConverterOnly)
{
    BackupsSandbox sandbox;
    const auto package = fixturePackage(QStringLiteral("archive_minimal.zaltro"));
    platform::console::Capture console;
    const auto updated = ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package);
    EXPECT_EQ(console.lines().value(0), QStringLiteral("UPDATING MODEL of archive_minimal.zaltro from v17 to v22"));
    EXPECT_TRUE(entryAt(updated, QStringLiteral("canvas.json")));
    EXPECT_FALSE(entryAt(updated, QStringLiteral("canvas")));
    EXPECT_EQ(jsonAt(updated, QStringLiteral("meta.json")).integer("modelVersion"), 22);
    EXPECT_EQ(sandbox.backupNames().size(), 1);
}

TEST(ModelUpdateDriverTest, AFailedConversionThrowsWritesNoBackupAndChangesNothing)
{
    struct Case {
        const char* fixture;
        // Compared whole, spelling included: "Error 1" and "Erorr 1" are different messages, and a
        // row fails if one appears in place of the other.
        const char* code;
        const char* detail = "";   // what the detail must say
    };
    const Case cases[] = {
        {"archive_no_canvas.zaltro", "Error 1"},
        {"archive_garbage_canvas.zaltro", "Erorr 1"},
        {"archive_images_is_a_file.zaltro", "Error 1"},
        // Refused naming what the old package holds, not a "canvas.json" it never had.
        {"archive_root_not_canvas.zaltro", "Erorr 1",
         "the root record of the canvas archive is the element \"Body\" (a group), not the canvas"},
    };
    for (const Case& c : cases) {
        // A new sandbox for each row, so that a backup left by one fixture cannot be counted
        // against the next.
        BackupsSandbox sandbox;
        const auto package = fixturePackage(QString::fromLatin1(c.fixture));
        const QStringList before = listing(*package);
        try {
            ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package);
            // A call that returns normally skips the catch block and its checks, so without this
            // line a fixture that converts by mistake could pass them by.
            ADD_FAILURE() << c.fixture << " was updated";
        } catch (const ZLProjectModelUpdateError& error) {
            EXPECT_EQ(error.message(), QString::fromLatin1(c.code)) << c.fixture;
            EXPECT_FALSE(error.detail().isEmpty()) << c.fixture;
            EXPECT_TRUE(error.detail().contains(QLatin1String(c.detail))) << error.detail().toStdString();
        }
        EXPECT_EQ(listing(*package), before) << c.fixture;
        // These fixtures start without a meta.json; one appearing here would mean that a
        // half-finished conversion had been written into the caller's wrapper.
        EXPECT_FALSE(entryAt(package, QStringLiteral("meta.json"))) << c.fixture;
        EXPECT_EQ(sandbox.backupNames(), QStringList()) << c.fixture << ": only what will be updated is backed up";
        // Reads the fixture from disk again, because the listing above only covers the wrapper in
        // memory.
        EXPECT_EQ(listing(*fixturePackage(QString::fromLatin1(c.fixture))), before) << "the package on disk";
    }
}

TEST(ModelUpdateDriverTest, APackageHoldingNoProjectIsRefusedBeforeAnyBackup)
{
    BackupsSandbox sandbox;
    // An empty package and one holding only user.json: settings alone do not make a project, so
    // neither is taken for an old format 17 package.
    for (const auto& entries : {std::map<QString, QByteArray>{}, std::map<QString, QByteArray>{{"user.json", "{}"}}}) {
        const auto package = packageWith(entries);
        EXPECT_TRUE(ZLProjectModelUpdate::holdsNoProject(*package));
        platform::console::Capture console;
        try {
            ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package);
            ADD_FAILURE() << "updated";
        } catch (const ZLProjectModelUpdateError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Error 1"));
        }
        EXPECT_TRUE(console.lines().isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(sandbox.backups())) << "nothing is backed up";
    // Any format record or an old element tree archive makes it a package to read or update.
    for (const char* entry : {"meta.json", "version", "canvas"}) {
        // "x" is not valid content for any of these entries, so the answer depends on their
        // presence and not on whether they can be read.
        EXPECT_FALSE(ZLProjectModelUpdate::holdsNoProject(*packageWith({{QString::fromLatin1(entry), "x"}}))) << entry;
    }
}

// A record the update reads is checked first, as the package reader checks it: one that is no
// regular file or is too large (3 GiB, sparse) fails the update, naming it, before anything is
// read whole or backed up. A format record in that state is damaged, not a sign of format 17.
TEST(ModelUpdateDriverTest, DamagedRecordsFailTheUpdateBeforeAnyBackup)
{
    // 3 × 2^30 is 3,221,225,472 bytes, which the messages below give in decimal units as 3.22 GB.
    // The cast comes before the shift because the result does not fit in a 32-bit int.
    constexpr qint64 kThreeGiB = qint64(3) << 30;
    // Growing an empty file with resize sets its length without writing data, so the test needs
    // almost no disk space. The result of remove is ignored, as the entry need not exist yet.
    const auto sparse = [](const QString& path) {
        QFile::remove(path);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(kThreeGiB);
    };
    // The file has to go first, since a folder cannot be made at a path that a file occupies. A
    // row naming an entry that is not in the fixture therefore fails at the damage step.
    const auto folder = [](const QString& path) { return QFile::remove(path) && QDir().mkpath(path); };
    const QString contents = QStringLiteral("images/C0000000-0000-4000-8000-000000000001/Contents.json");
    const QString animation = QStringLiteral("animations/A0000000-0000-4000-8000-000000000001.json");
    // The fixture as format 20 with its videos in place: the update does not read its canvas.
    const auto format20WithVideos = [](const QString& path) {
        testsupport::writeFile(path + QStringLiteral("/meta.json"), meta("20"));
        QDir().mkpath(path + QStringLiteral("/videos"));
    };
    const struct {
        const char* what;
        const char* fixture;
        QString entry;
        std::function<bool(const QString&)> damage;
        // A part of the expected detail, matched with contains, so a row may stop before the size
        // limit or leave out the words that come before it.
        const char* detail;
        std::function<void(const QString&)> prepare;
    } cases[] = {
        {"a 3 GiB canvas.json", "imagesets.zaltro", "canvas.json", sparse,
         "The project file \"canvas.json\" is 3.22 GB; a project file can hold at most 512 MB.", nullptr},
        {"a 3 GiB canvas.json of format 20 with its videos folder", "imagesets.zaltro", "canvas.json", sparse,
         "The project file \"canvas.json\" is 3.22 GB; a project file can hold at most 512 MB.", format20WithVideos},
        {"a 3 GiB animation of format 19", "imagesets.zaltro", animation, sparse,
         "The animation file \"A0000000-0000-4000-8000-000000000001.json\" is 3.22 GB; an animation file can hold at most 512 MB.", nullptr},
        {"a 3 GiB animation of format 20 with its videos folder", "imagesets.zaltro", animation, sparse,
         "The animation file \"A0000000-0000-4000-8000-000000000001.json\" is 3.22 GB", format20WithVideos},
        {"a canvas.json of format 20 that is a folder", "imagesets.zaltro", "canvas.json", folder,
         "\"canvas.json\" is a folder, not a regular file.", format20WithVideos},
        {"a 3 GiB Contents.json", "imagesets.zaltro", contents, sparse,
         "the image set \"C0000000-0000-4000-8000-000000000001\": The project file \"Contents.json\" is 3.22 GB", nullptr},
        {"a 3 GiB version record", "archive_minimal.zaltro", "version", sparse,
         "its format record is unreadable: The project file \"version\" is 3.22 GB", nullptr},
        {"a version record that is a folder", "archive_minimal.zaltro", "version", folder,
         "its format record is unreadable: \"version\" is a folder, not a regular file.", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BackupsSandbox sandbox;
        QTemporaryDir directory;
        const QString path = directory.filePath(QLatin1String(c.fixture));
        // The damage is done to a copy, which keeps the shared fixture intact. The target does not
        // exist yet, so cp creates the package at that path instead of placing it inside a folder
        // there.
        ASSERT_EQ(QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"), fixturePath(QLatin1String(c.fixture)), path}), 0);
        if (c.prepare)
            c.prepare(path);
        ASSERT_TRUE(c.damage(path + u'/' + c.entry));
        // Read only after the damage, so that the wrapper is built from the damaged package.
        const auto package = platform::FileWrapper::readFromPath(path);
        try {
            ZLProjectModelUpdate::updateProjectFileWrapperToLastestModelVersion(package);
            ADD_FAILURE() << "updated";
        } catch (const ZLProjectModelUpdateError& error) {
            EXPECT_TRUE(error.detail().contains(QLatin1String(c.detail))) << error.detail().toStdString();
        }
        EXPECT_EQ(sandbox.backupNames(), QStringList()) << "nothing is backed up";
    }
}

TEST(ModelUpdateBackupTest, NeverReplacesAnEarlierBackup)
{
    BackupsSandbox sandbox;
    ASSERT_TRUE(QDir().mkpath(sandbox.backups()));
    // Backups already made in this second and the next minute (however late the backup below
    // comes on a loaded machine), each with a marker file.
    const QDateTime now = QDateTime::currentDateTime();
    QStringList taken;
    // Both ends are included, which makes 61 folders. Whichever second the backup falls in during
    // the next minute, its plain name is already taken.
    for (int seconds = 0; seconds <= 60; ++seconds) {
        const QString name = now.addSecs(seconds).toString(QStringLiteral("yyyy.MM.dd_HH.mm.ss"))
                             + QStringLiteral("_Rocket.zaltro.zaltro");
        ASSERT_TRUE(QDir(sandbox.backups()).mkpath(name));
        QFile marker(sandbox.backups() + QLatin1Char('/') + name + QStringLiteral("/marker"));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
        marker.write("earlier");
        taken << name;
    }
    const auto package = packageWith({{"meta.json", meta("19")}}, QStringLiteral("Rocket.zaltro"));
    platform::console::Capture console;
    ZLProjectModelUpdate::backup(*package);

    const QStringList names = sandbox.backupNames();
    // 61 earlier folders and one new one make 62. A count of 61 would mean that the backup was
    // skipped or had gone into an existing folder.
    ASSERT_EQ(names.size(), taken.size() + 1) << names.join(QLatin1Char(',')).toStdString();
    for (const QString& name : taken) {
        QFile marker(sandbox.backups() + QLatin1Char('/') + name + QStringLiteral("/marker"));
        ASSERT_TRUE(marker.open(QIODevice::ReadOnly));
        // The count cannot show a folder that was replaced under the same name, but a lost or
        // changed marker does.
        EXPECT_EQ(marker.readAll(), QByteArray("earlier"));
    }
    QStringList added = names;
    for (const QString& name : taken)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1);
    // The number goes before the last extension: when ..._Rocket.zaltro.zaltro is taken, the next
    // name is ..._Rocket.zaltro 2.zaltro, which still ends as a package.
    EXPECT_TRUE(added[0].endsWith(QStringLiteral("_Rocket.zaltro 2.zaltro"))) << added[0].toStdString();
    EXPECT_EQ(listing(*platform::FileWrapper::readFromPath(sandbox.backups() + QLatin1Char('/') + added[0])), listing(*package));
    EXPECT_EQ(console.lines().size(), 1);
}

TEST(ModelUpdateBackupTest, UnnamedPackagesAndUnwritableFoldersLeaveNoBackup)
{
    BackupsSandbox sandbox;
    {
        const auto unnamed = packageWith({{"meta.json", meta("19")}}, QString());
        platform::console::Capture console;
        // Without a name there is nothing to call the backup, so the call returns quietly and does
        // not even create the folder.
        ZLProjectModelUpdate::backup(*unnamed);
        EXPECT_TRUE(console.lines().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(sandbox.backups()));
    }
    // "Backups" is a file: the failure is reported, never announced as a backup.
    QFile blocker(sandbox.backups());
    // Opening for writing creates a file where the folder should be. Making the folder then fails
    // even for a user whom permission bits would not stop.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const auto package = packageWith({{"meta.json", meta("19")}}, QStringLiteral("Rocket.zaltro"));
    platform::console::Capture console;
    ZLProjectModelUpdate::backup(*package);
    ASSERT_EQ(console.lines().size(), 1);
    // A failed backup is a warning and not an exception: the call returns, and this single line is
    // the only sign of it.
    EXPECT_TRUE(console.lines()[0].startsWith(QStringLiteral("WARNING: could not back up Rocket.zaltro")));
    // The file in the way must survive; backup may not delete it to make room for its folder.
    EXPECT_TRUE(QFileInfo(sandbox.backups()).isFile());
}

TEST(ModelUpdateBackupTest, BackupsFolderIsInDocumentsAndCanBeCleared)
{
    BackupsSandbox sandbox;
    EXPECT_EQ(ZLProjectModelUpdate::backupsDirectoryURL(), sandbox.backups());
    // The package has no format record and no canvas, yet it is copied: backup itself does not
    // judge the contents, and the refusals tested above belong to the update.
    ZLProjectModelUpdate::backup(*packageWith({{"a", "b"}}, QStringLiteral("P.zaltro")));
    EXPECT_EQ(sandbox.backupNames().size(), 1);
    ZLProjectModelUpdate::clearProjectBackups();
    // Clearing removes the folder itself along with the backups in it.
    EXPECT_FALSE(QFileInfo::exists(sandbox.backups()));
    // Clearing again with the folder already gone must do nothing; an exception here would fail
    // the test.
    ZLProjectModelUpdate::clearProjectBackups();
}

} // namespace
