/*
 * Saves file trees through PackageWriter into temporary folders and then checks the disk:
 * contents, inodes and whatever else lies in the parent folder. The usual path is that makeFiles
 * lays down an old package, editedPackage reads it back and changes it in memory, the writer saves
 * it over the old one, and snapshot compares the result with the edited files or, after a failure,
 * with the old ones. Failures are injected through the step hook, which returns an errno value, or
 * provoked for real by removing files and permissions. Order matters: the package must be on disk
 * before its tree is read, and inodes must be noted before the save.
 */
#include "platform/foundation/PackageWriter.h"

#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageSiblings.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::PackageWriteError;
using platform::PackageWriter;

namespace {

// Relative path -> contents ("<dir>" for directories) of everything under `root`.
using Snapshot = std::map<QString, QByteArray>;

// Hidden and system entries are listed too, so a stray file makes a comparison of whole snapshots
// fail. Folders are recorded as well, which is why the expected maps have to name them.
Snapshot snapshot(const QString& root)
{
    Snapshot result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // Paths relative to the root let packages in different folders compare equal. They also
        // limit the exception below to a record directly under the root: with a parent folder as
        // root, the record would appear as "Doc.zaltro/.package-save.json" and be kept.
        const QString relative = QDir(root).relativeFilePath(it.filePath());
        // The record each save writes of itself (which save, which generation) differs by save.
        if (relative == QStringLiteral(".package-save.json"))
            continue;
        if (it.fileInfo().isDir()) {
            result[relative] = "<dir>";
        } else {
            QFile file(it.filePath());
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
            result[relative] = file.readAll();
        }
    }
    return result;
}

// Folders above a file are made on demand, so {"images/a.png", "a"} alone creates both the root
// and "images"; a "<dir>" entry is needed just for a folder that would hold nothing. A failed
// ASSERT leaves this helper but not the test that called it.
void makeFiles(const QString& root, const Snapshot& files)
{
    for (const auto& [relative, contents] : files) {
        const QString path = root + QLatin1Char('/') + relative;
        if (contents == "<dir>") {
            ASSERT_TRUE(QDir().mkpath(path));
            continue;
        }
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is flushed and closed when it goes out of scope at the end of this round,
        // before anything reads it back.
        file.write(contents);
    }
}

// Two paths with the same inode on one file system are the same file, which tells a hard link from
// a copy with equal bytes. lstat looks at the entry itself and does not follow a symbolic link. On
// failure the zeroed struct yields 0, along with a recorded test failure.
ino_t inodeOf(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_ino;
}

// Hidden names are included because the writer builds and sets aside packages under names starting
// with a dot. Comparing this list with the one expected name therefore shows both that the package
// is there and that no sibling is. Sorting by name keeps the comparison stable.
QStringList entriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

const Snapshot oldPackageFiles = {
    {"canvas.json", "{\"old\": true}"},
    {"animations", "<dir>"},
    {"animations/A.json", "animation A"},
    {"animations/B.json", "animation B"},
    {"images", "<dir>"},
    {"images/photo.png", QByteArray(200000, 'p')},
};

// The old package read back lazily, with one entry rewritten, one dropped and one added.
std::shared_ptr<FileWrapper> editedPackage(const QString& packagePath)
{
    // The wrappers refer to files under packagePath, so the package must still be there when the
    // tree is saved.
    auto root = FileWrapper::readFromPath(packagePath);
    // After these edits canvas.json and C.json come from memory, while A.json and photo.png are
    // untouched and can be carried over. The failure cases below rely on this mix: they need two
    // files written, one carried over and a subfolder made.
    root->removeFileWrapper(root->child("canvas.json"));
    root->addRegularFile("{\"new\": true}", "canvas.json");
    auto animations = root->child("animations");
    animations->removeFileWrapper(animations->child("B.json"));
    animations->addRegularFile("animation C", "C.json");
    return root;
}

// This mirrors the edits in editedPackage and has to change with them. Maps are compared whole, so
// a B.json that survived the save would fail the test just as a missing C.json would.
const Snapshot editedPackageFiles = {
    {"canvas.json", "{\"new\": true}"},
    {"animations", "<dir>"},
    {"animations/A.json", "animation A"},
    {"animations/C.json", "animation C"},
    {"images", "<dir>"},
    {"images/photo.png", QByteArray(200000, 'p')},
};

// The method is forced through setSwapMethod, so a test looping over these cases covers both ways
// of replacing a package. The name labels the failing round in the output.
struct SwapCase {
    const char* name;
    PackageWriter::SwapMethod method;
};
const SwapCase swapCases[] = {
    {"exchange", PackageWriter::SwapMethod::Exchange},
    {"rename aside", PackageWriter::SwapMethod::RenameAside},
};

} // namespace

TEST(PackageWriterTest, WritesANewPackage)
{
    QTemporaryDir parent;
    const QString package = parent.filePath("New.zaltro");
    auto root = FileWrapper::makeDirectory();
    root->addRegularFile("meta", "meta.json");
    auto images = FileWrapper::makeDirectory();
    // A folder made in memory has no path to take a name from; this is the name it gets inside the
    // root.
    images->setPreferredFilename("images");
    images->addRegularFile(QByteArray(), "empty.png");
    root->addFileWrapper(images);

    PackageWriter().write(*root, package);

    Snapshot written = snapshot(package);
    EXPECT_EQ(written["meta.json"], "meta");
    EXPECT_EQ(written["images"], "<dir>");
    EXPECT_EQ(written["images/empty.png"], "");
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(entriesOf(parent.path()), QStringList{"New.zaltro"});
}

TEST(PackageWriterTest, ReplacesAPackageKeepingUnchangedEntriesByLink)
{
    for (const SwapCase& c : swapCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString package = parent.filePath("Doc.zaltro");
        makeFiles(package, oldPackageFiles);
        // The number is taken while the old package is in place. The old photo still exists while
        // the new package is being built, so a copy could not be given the same inode.
        const ino_t photoInode = inodeOf(package + "/images/photo.png");
        auto root = editedPackage(package);

        PackageWriter writer;
        writer.setSwapMethod(c.method);
        writer.write(*root, package);

        EXPECT_EQ(snapshot(package), editedPackageFiles);
        EXPECT_EQ(inodeOf(package + "/images/photo.png"), photoInode) << "carried over by hard link";
        EXPECT_EQ(entriesOf(parent.path()), QStringList{"Doc.zaltro"}) << "no sibling left behind";

        // The wrappers read before the save still find their files, and a second save works.
        EXPECT_EQ(root->child("animations")->child("A.json")->regularFileContents(), "animation A");
        // The same writer and tree serve again, now with a trailing slash, which must still stand
        // for the package itself and not for a nameless entry inside it.
        writer.write(*root, package + "/");
        EXPECT_EQ(snapshot(package), editedPackageFiles);
        EXPECT_EQ(entriesOf(parent.path()), QStringList{"Doc.zaltro"});
    }
}

// Linking suits a file of the package being replaced, since its old name goes away with that
// package. Here the source package stays, so with a shared inode a file rewritten in place in one
// document would change in the other.
TEST(PackageWriterTest, FilesFromElsewhereAreCopiedNotLinked)
{
    QTemporaryDir parent;
    const QString other = parent.filePath("Other.zaltro");
    makeFiles(other, oldPackageFiles);
    auto root = FileWrapper::readFromPath(other);

    const QString package = parent.filePath("SavedAs.zaltro");
    PackageWriter().write(*root, package);

    EXPECT_EQ(snapshot(package), oldPackageFiles);
    EXPECT_NE(inodeOf(package + "/images/photo.png"), inodeOf(other + "/images/photo.png"))
        << "a hard link would tie two documents together";
    EXPECT_EQ(snapshot(other), oldPackageFiles);
}

// A quick write leaves out what only a copy can bring in and names it; what it links (the package
// it replaces holds the file) and what it writes from memory are in.
TEST(PackageWriterTest, AQuickWriteLeavesOutTheFilesItWouldCopy)
{
    QTemporaryDir parent;
    const QString other = parent.filePath("Other.zaltro");
    makeFiles(other, oldPackageFiles);
    const QString package = parent.filePath("Doc.zaltro");
    makeFiles(package, oldPackageFiles);
    // Its photo from the other package (a copy), its animation from the package it replaces (a
    // link), its canvas from memory.
    auto root = editedPackage(package);
    auto images = root->child("images");
    images->removeFileWrapper(images->child("photo.png"));
    // This photo has the same name and the same bytes as the one in Doc.zaltro. The path it was
    // read from is the difference, so the test shows that origin, not content, decides between
    // link and copy.
    images->addFileWrapper(FileWrapper::readFromPath(other + "/images/photo.png"));

    QStringList notCopied;
    PackageWriter writer;
    // The path handed over is relative to the package root. Returning true leaves the file out of
    // the package and lets the save go on.
    writer.setLeavesOutFilesToCopy([&notCopied](const QString& path) {
        notCopied.append(path);
        return true;
    });
    writer.write(*root, package);

    EXPECT_EQ(notCopied, QStringList{"images/photo.png"});
    Snapshot expected = editedPackageFiles;
    // Just the photo is missing; its "images" folder is still written, now empty.
    expected.erase("images/photo.png");
    EXPECT_EQ(snapshot(package), expected);
    EXPECT_EQ(snapshot(other), oldPackageFiles);
}

TEST(PackageWriterTest, AFailureAtAnyStepLeavesTheOldPackageAsItWas)
{
    using Step = PackageWriter::Step;
    struct FailureCase {
        const char* name;
        Step step;
        int occurrence;            // fail the n-th time the step comes up
        bool failsWithExchange;    // the step happens during a save of that method
        bool failsWithRenameAside;
    };
    // The occurrence picks one of several equal steps: the first CreateDirectory makes the hidden
    // sibling, the second a folder inside it. The last three steps belong to one swap method each,
    // so under the other method they never come up and the save has to succeed.
    const FailureCase cases[] = {
        {"making the new sibling", Step::CreateDirectory, 1, true, true},
        {"making a subdirectory", Step::CreateDirectory, 2, true, true},
        {"writing a file", Step::WriteFile, 1, true, true},
        {"writing the last file", Step::WriteFile, 2, true, true},
        {"carrying over a file", Step::CarryOverFile, 1, true, true},
        {"syncing the new package", Step::SyncNewPackage, 1, true, true},
        {"marking the new package finished", Step::MarkFinished, 1, true, true},
        {"exchanging", Step::Exchange, 1, true, false},
        {"moving the old package aside", Step::MoveOldAside, 1, false, true},
        {"moving the new package in after the old one went aside", Step::MoveNewIntoPlace, 1, false, true},
    };
    for (const SwapCase& swap : swapCases) {
        for (const FailureCase& c : cases) {
            SCOPED_TRACE(std::string(swap.name) + ": " + c.name);
            QTemporaryDir parent;
            const QString package = parent.filePath("Doc.zaltro");
            makeFiles(package, oldPackageFiles);
            // The inode of the folder itself shows that the old package was left or moved back,
            // not rebuilt from copies with the same contents.
            const ino_t packageInode = inodeOf(package);
            auto root = editedPackage(package);

            PackageWriter writer;
            writer.setSwapMethod(swap.method);
            int seen = 0;
            writer.setStepHook([&](Step step, const QString&) {
                // The count rises just for the chosen step, because && stops at the first false
                // operand. With occurrence 2, the first WriteFile makes seen 1 and passes, the
                // second makes it 2 and returns EIO, and a later one makes it 3 and passes again.
                // One step fails, and the clean-up after it is not disturbed.
                return step == c.step && ++seen == c.occurrence ? EIO : 0;
            });
            const bool expectFailure =
                swap.method == PackageWriter::SwapMethod::Exchange ? c.failsWithExchange : c.failsWithRenameAside;
            if (expectFailure) {
                try {
                    writer.write(*root, package);
                    ADD_FAILURE() << "the save reported success";
                } catch (const PackageWriteError& error) {
                    // The error returned by the hook ends up as the system's text for EIO at the
                    // end of the message.
                    EXPECT_TRUE(error.message().endsWith(": Input/output error")) << error.what();
                    // Named by the package and the folder the user knows, never by this save's
                    // hidden sibling beside it.
                    EXPECT_TRUE(error.message().startsWith(QStringLiteral("Couldn't save \"Doc.zaltro\" in \"%1\": ").arg(parent.path())))
                        << error.what();
                    EXPECT_FALSE(error.message().contains(".Doc.zaltro.")) << error.what();
                }
                EXPECT_EQ(snapshot(package), oldPackageFiles);
                // The hardest case is a failure once the old package has gone aside: it must
                // return under its own name as the same folder.
                EXPECT_EQ(inodeOf(package), packageInode);
            } else {
                EXPECT_NO_THROW(writer.write(*root, package));
                EXPECT_EQ(snapshot(package), editedPackageFiles);
            }
            EXPECT_EQ(entriesOf(parent.path()), QStringList{"Doc.zaltro"});
        }
    }
}

TEST(PackageWriterTest, AFailedFirstSaveLeavesNothing)
{
    // These are an early and a late failure: one while the contents are being written, the other
    // when the new package is complete and lacks just its final name. With no old package to fall
    // back on, the parent folder must end up empty.
    for (PackageWriter::Step step : {PackageWriter::Step::WriteFile, PackageWriter::Step::MoveNewIntoPlace}) {
        QTemporaryDir parent;
        auto root = FileWrapper::makeDirectory();
        root->addRegularFile("x", "x.json");
        PackageWriter writer;
        writer.setStepHook([step](PackageWriter::Step current, const QString&) { return current == step ? ENOSPC : 0; });
        EXPECT_THROW(writer.write(*root, parent.filePath("New.zaltro")), PackageWriteError);
        EXPECT_TRUE(entriesOf(parent.path()).isEmpty());
    }
}

TEST(PackageWriterTest, UnreadableLazyContentsFailTheSave)
{
    QTemporaryDir parent;
    const QString package = parent.filePath("Doc.zaltro");
    makeFiles(package, oldPackageFiles);
    // An entry read lazily from elsewhere whose file vanished before the save.
    const QString elsewhere = parent.filePath("elsewhere");
    makeFiles(elsewhere, {{"clip.mov", "movie"}});
    auto root = FileWrapper::readFromPath(package);
    // A wrapper read from a single file takes its name from the path, here "clip.mov". The file's
    // contents have not been asked for yet, so removing it next leaves the wrapper with nothing to
    // read.
    root->addFileWrapper(FileWrapper::readFromPath(elsewhere + "/clip.mov"));
    ASSERT_TRUE(QFile::remove(elsewhere + "/clip.mov"));

    try {
        PackageWriter().write(*root, package);
        ADD_FAILURE() << "the save reported success";
    } catch (const PackageWriteError& error) {
        EXPECT_TRUE(error.message().contains("clip.mov")) << error.what();
    }
    EXPECT_EQ(snapshot(package), oldPackageFiles);
    EXPECT_EQ(entriesOf(parent.path()), (QStringList{"Doc.zaltro", "elsewhere"}));
}

// A save that cannot read some files of its tree fails naming how many and which: all of a few,
// the first ten of many and how many more, then why the first cannot be read. Nothing is written.
TEST(PackageWriterTest, ASaveFailingOnUnreadableFilesNamesThemAll)
{
    const struct {
        int gone;
        const char* named;
    } cases[] = {
        {1, R"(the contents of "images/i00.png" can't be read: )"},
        {2, "the contents of 2 files can't be read: images/i00.png, images/i01.png. The first: "},
        {12, "the contents of 12 files can't be read: images/i00.png, images/i01.png, images/i02.png, images/i03.png, "
             "images/i04.png, images/i05.png, images/i06.png, images/i07.png, images/i08.png, images/i09.png and 2 more. "
             "The first: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gone);
        QTemporaryDir parent;
        const QString package = parent.filePath("Doc.zaltro");
        Snapshot files = oldPackageFiles;
        // With 14 images and at most 12 removed, some stay readable, so the number in the message
        // must be that of the unreadable files and not of all. The two-digit names make
        // alphabetical order match numeric order; unpadded, i10 would come before i2 and the list
        // of the first ten would differ.
        for (int i = 0; i < 14; ++i)
            files[QStringLiteral("images/i%1.png").arg(i, 2, 10, QLatin1Char('0'))] = QByteArray(10 + i, 'i');
        makeFiles(package, files);
        // Read lazily, by their paths: a file removed since cannot be read.
        const auto root = FileWrapper::readFromPath(package);
        for (int i = 0; i < c.gone; ++i) {
            const QString name = QStringLiteral("images/i%1.png").arg(i, 2, 10, QLatin1Char('0'));
            ASSERT_TRUE(QFile::remove(package + "/" + name));
            // The expected snapshot loses the file as well, so the comparison at the end checks
            // that the failed save changed nothing further.
            files.erase(name);
        }
        try {
            PackageWriter().write(*root, package);
            ADD_FAILURE() << "the save reported success";
        } catch (const PackageWriteError& error) {
            const QString opening = QStringLiteral("Couldn't save \"Doc.zaltro\" in \"%1\": ").arg(parent.path());
            // The start of the message is compared for exactly the length of the expected text,
            // which is plain ASCII, so strlen counts characters. For 12 files that covers ten
            // names and "2 more". The system-dependent part is left to the check of the ending.
            EXPECT_EQ(error.message().left(opening.size() + qsizetype(strlen(c.named))).toStdString(),
                      (opening + QString::fromUtf8(c.named)).toStdString());
            EXPECT_TRUE(error.message().endsWith(QStringLiteral("The file \"%1/images/i00.png\" no longer exists").arg(package)))
                << error.what();
        }
        EXPECT_EQ(snapshot(package), files);
        EXPECT_EQ(entriesOf(parent.path()), QStringList{"Doc.zaltro"});
    }
}

TEST(PackageWriterTest, ContentsAlreadyReadSurviveTheirFileVanishing)
{
    QTemporaryDir parent;
    const QString elsewhere = parent.filePath("elsewhere");
    makeFiles(elsewhere, {{"clip.mov", "movie"}});
    auto root = FileWrapper::makeDirectory();
    auto clip = FileWrapper::readFromPath(elsewhere + "/clip.mov");
    // Asking for the contents makes the wrapper keep them. Without this read the save would have
    // to go back to the removed file and fail, as in UnreadableLazyContentsFailTheSave.
    ASSERT_EQ(clip->regularFileContents(), "movie");
    root->addFileWrapper(clip);
    ASSERT_TRUE(QFile::remove(elsewhere + "/clip.mov"));

    PackageWriter().write(*root, parent.filePath("Doc.zaltro"));
    EXPECT_EQ(snapshot(parent.filePath("Doc.zaltro")), (Snapshot{{"clip.mov", "movie"}}));
}

TEST(PackageWriterTest, RealFileSystemFailures)
{
    QTemporaryDir parent;
    makeFiles(parent.path(), {{"plain-file", "not a directory"}});
    auto root = FileWrapper::makeDirectory();
    root->addRegularFile("x", "x.json");

    // Three targets that cannot become a package: a parent that is a plain file, a parent that
    // does not exist and is not created by the writer, and a tree whose root is a file instead of
    // a folder.
    EXPECT_THROW(PackageWriter().write(*root, parent.filePath("plain-file/Doc.zaltro")), PackageWriteError);
    EXPECT_THROW(PackageWriter().write(*root, parent.filePath("missing/Doc.zaltro")), PackageWriteError);
    EXPECT_THROW(PackageWriter().write(*FileWrapper::makeRegularFile("x"), parent.filePath("Doc.zaltro")),
                 PackageWriteError);
    EXPECT_EQ(snapshot(parent.path()), (Snapshot{{"plain-file", "not a directory"}}));
}

TEST(PackageWriterTest, ReadOnlyParentDirectory)
{
    // Permission checks go by the effective user, so that is the one asked for.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root";
    }
    QTemporaryDir parent;
    const QString package = parent.filePath("ro/Doc.zaltro");
    makeFiles(package, oldPackageFiles);
    // Mode 0555 still allows reading and entering the folder, so editedPackage works afterwards,
    // but no new name can be created in it and the writer cannot place its sibling. The write
    // permission is given back at the end so the temporary folder can be removed.
    ASSERT_EQ(::chmod(QFile::encodeName(parent.filePath("ro")).constData(), 0555), 0);
    EXPECT_THROW(PackageWriter().write(*editedPackage(package), package), PackageWriteError);
    EXPECT_EQ(snapshot(package), oldPackageFiles);
    ::chmod(QFile::encodeName(parent.filePath("ro")).constData(), 0755);
}

// Removing the replaced package takes as long as writing on a slow disk: whoever waits for the
// save (a signal's watchdog) hears of it entry by entry, as of the files written.
TEST(PackageWriterTest, RemovingTheReplacedPackageIsToldAsProgress)
{
    for (const SwapCase& c : swapCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir parent;
        const QString package = parent.filePath("Doc.zaltro");
        Snapshot many;
        for (int i = 0; i < 40; ++i)
            many[QStringLiteral("images/%1.png").arg(i)] = QByteArray::number(i);
        makeFiles(package, many);
        const std::shared_ptr<FileWrapper> root = FileWrapper::readHeldFromPath(package);
        ASSERT_TRUE(root);

        bool removing = false;
        int toldWhileRemoving = 0;
        PackageWriter writer;
        writer.setSwapMethod(c.method);
        writer.setStepHook([&removing](PackageWriter::Step step, const QString&) {
            // Once set, the flag stays set whatever step follows, so the progress handler counts
            // the notes that come after the removal began and none from the writing before it.
            removing = removing || step == PackageWriter::Step::RemoveReplaced;
            return 0;
        });
        writer.setProgressHandler([&](qint64, qint64) { toldWhileRemoving += removing ? 1 : 0; });
        writer.write(*root, package);

        EXPECT_TRUE(removing);
        // The package has 40 files, so 40 is the least that one note per file gives; notes for the
        // folders may come on top.
        EXPECT_GE(toldWhileRemoving, 40) << "one note per entry removed";
        EXPECT_EQ(entriesOf(parent.path()), QStringList{"Doc.zaltro"});
    }
}

// A package read back holds the record of the save that wrote it, which the next save replaces
// rather than copies: the progress told still ends at every file done.
TEST(PackageWriterTest, ProgressEndsAtEveryFileDoneWhenThePackageReadHoldsASaveRecord)
{
    QTemporaryDir parent;
    const QString package = parent.filePath("Doc.zaltro");
    makeFiles(package, Snapshot{{"canvas.json", "{}"}, {"images/a.png", "a"}, {"images/b.png", "b"}});
    const std::shared_ptr<FileWrapper> first = FileWrapper::readHeldFromPath(package);
    ASSERT_TRUE(first);
    PackageWriter().write(*first, package);
    // The package is read again because the first tree dates from before any save and holds no
    // record.
    const std::shared_ptr<FileWrapper> saved = FileWrapper::readHeldFromPath(package);
    ASSERT_TRUE(saved);
    // Without a record in the tree the test would pass without showing anything, so its presence
    // is made certain first.
    ASSERT_TRUE(saved->fileWrappers().count(platform::packagesiblings::recordFileName()));

    qint64 lastDone = -1;
    qint64 lastTotal = -1;
    PackageWriter writer;
    writer.setProgressHandler([&](qint64 done, qint64 total) {
        lastDone = done;
        lastTotal = total;
    });
    writer.write(*saved, package);
    // The tree holds four files, but the record is not counted, leaving canvas.json, a.png and
    // b.png. Counted in the total and then not copied, it would end the progress at 3 of 4, and a
    // listener waiting for done to equal total would never see the end.
    EXPECT_EQ(lastTotal, 3);
    EXPECT_EQ(lastDone, lastTotal);
}
