// A package read held keeps its files readable wherever they go, a save reads from where it
// wrote, and what a save killed mid-way leaves beside the package is swept once its process is
// gone, and only then.
#include "platform/foundation/Alert.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Document.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/LowOpenFileLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::PackageWriter;
using testsupport::LowOpenFileLimit;
using testsupport::MemoryForUnheldFiles;

namespace {

// A document that keeps the tree it read and writes it back with "edited.txt" replaced: every
// other entry is carried from wherever it was read, as a project's package is.
class HeldTreeDocument : public platform::Document {
public:
    QByteArray edited = "first";
    std::shared_ptr<FileWrapper> tree;

protected:
    void readFromFileWrapper(const std::shared_ptr<FileWrapper>& wrapper, const QString&) override { tree = wrapper; }
    std::shared_ptr<FileWrapper> fileWrapperOfType(const QString&) override
    {
        if (const auto old = tree->child(QStringLiteral("edited.txt")))
            tree->removeFileWrapper(old);
        tree->addRegularFile(edited, QStringLiteral("edited.txt"));
        return tree;
    }
};

QString writeHeldPackage(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/images")));
    testsupport::writeFile(path + QStringLiteral("/edited.txt"), "first");
    testsupport::writeFile(path + QStringLiteral("/images/big.bin"), QByteArray(300000, 'b'));
    return path;
}

} // namespace

TEST(PackageWhereabouts, ADocumentReadsItsFilesWhereverThePackageWent)
{
    enum class Fate { Deleted, Renamed, Moved };
    for (const Fate fate : {Fate::Deleted, Fate::Renamed, Fate::Moved}) {
        SCOPED_TRACE(int(fate));
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        const QString package = writeHeldPackage(root + QStringLiteral("/P.zaltro"));
        HeldTreeDocument document;
        document.readFromURL(package, QStringLiteral("t"));
        document.setFileURL(package);
        QString now;
        if (fate == Fate::Deleted) {
            ASSERT_TRUE(QDir(package).removeRecursively());
        } else {
            now = fate == Fate::Renamed ? root + QStringLiteral("/Q.zaltro") : root + QStringLiteral("/sub/P.zaltro");
            QDir().mkpath(root + QStringLiteral("/sub"));
            ASSERT_TRUE(QDir().rename(package, now));
        }
        EXPECT_EQ(document.movedPackagePath(), now);
        EXPECT_EQ(document.followMovedPackage(), !now.isEmpty());
        EXPECT_EQ(document.tree->child(QStringLiteral("images"))->child(QStringLiteral("big.bin"))->regularFileContents(),
                  QByteArray(300000, 'b'));
        document.edited = "second";
        const QString target = *document.fileURL();
        ASSERT_NO_THROW(document.saveToURL(target, QStringLiteral("t")));
        EXPECT_EQ(testsupport::readFile(target + QStringLiteral("/images/big.bin")), QByteArray(300000, 'b'));
        EXPECT_EQ(testsupport::readFile(target + QStringLiteral("/edited.txt")), "second");
        // From now on the files are those of the package just written.
        EXPECT_EQ(*document.tree->child(QStringLiteral("images"))->child(QStringLiteral("big.bin"))->sourcePath(),
                  target + QStringLiteral("/images/big.bin"));
        EXPECT_FALSE(document.packageChangedOnDisk());
    }
}

TEST(PackageWhereabouts, AfterSaveAsTheNewPackageIsReadAndTheOldOneNoLongerLinked)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString first = writeHeldPackage(root + QStringLiteral("/First.zaltro"));
    HeldTreeDocument document;
    document.readFromURL(first, QStringLiteral("t"));
    const QString second = root + QStringLiteral("/Second.zaltro");
    document.saveToURL(second, QStringLiteral("t"));
    struct stat inFirst {}, inSecond {};
    ASSERT_EQ(::stat(QFile::encodeName(first + "/images/big.bin").constData(), &inFirst), 0);
    ASSERT_EQ(::stat(QFile::encodeName(second + "/images/big.bin").constData(), &inSecond), 0);
    EXPECT_NE(inFirst.st_ino, inSecond.st_ino) << "two packages never share a file";
    ASSERT_TRUE(QDir(first).removeRecursively());
    document.edited = "third";
    document.saveToURL(second, QStringLiteral("t"));
    struct stat again {};
    ASSERT_EQ(::stat(QFile::encodeName(second + "/images/big.bin").constData(), &again), 0);
    EXPECT_EQ(again.st_ino, inSecond.st_ino) << "a file of the package saved over is linked, not copied";
}

// The regular files this process has open inside the hidden siblings of the package at `package`
// (where a save keeps the package it replaces until it is removed).
int filesOpenBeside(const QString& package)
{
    const QString siblings = QFileInfo(package).absolutePath() + QStringLiteral("/.") + QFileInfo(package).fileName() + u'.';
    int open = 0;
    for (const QString& descriptor : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        const QString link = QStringLiteral("/proc/self/fd/") + descriptor;
        struct stat info {};
        if (QFileInfo(link).symLinkTarget().startsWith(siblings) && ::stat(QFile::encodeName(link).constData(), &info) == 0
            && S_ISREG(info.st_mode))
            ++open;
    }
    return open;
}

// A save lets go of the files of the package it replaces before it removes it: a disk that
// keeps a deleted open file under a stand-in name (a network disk) could not remove its folders,
// and its space would come back only later.
TEST(PackageWhereabouts, TheReplacedPackageIsRemovedWithNoneOfItsFilesOpen)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = writeHeldPackage(root + QStringLiteral("/P.zaltro"));
    HeldTreeDocument document;
    document.readFromURL(package, QStringLiteral("t"));
    int mostOpenWhileRemoving = 0;
    int notesWhileRemoving = 0;
    platform::Document::setWriteRunner([&](const auto& write) {
        write([&](qint64 done, qint64 total) {
            // Every file is written: what is still to come is the swap and the removal.
            if (done != total)
                return;
            ++notesWhileRemoving;
            mostOpenWhileRemoving = std::max(mostOpenWhileRemoving, filesOpenBeside(package));
        });
    });
    const auto noRunner = qScopeGuard([] { platform::Document::setWriteRunner({}); });
    for (const QByteArray& edit : {QByteArray("second"), QByteArray("third")}) {
        document.edited = edit;
        document.saveToURL(package, QStringLiteral("t"));
    }
    EXPECT_GT(notesWhileRemoving, 0);
    EXPECT_EQ(mostOpenWhileRemoving, 0) << "files of the replaced package were open while it was removed";
    EXPECT_EQ(QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"P.zaltro"});
}

TEST(PackageWhereabouts, OnlyLeftoversOfGoneProcessesAreSwept)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = writeHeldPackage(root + QStringLiteral("/T.zaltro"));
    const QString gone = QString::number(testsupport::goneProcess());
    const QString alive = QString::number(::getppid());
    struct Case {
        QString name;
        bool swept;
    };
    const Case cases[] = {
        {".T.zaltro.saving-" + gone + "-0a1b2c3d", true},
        {".T.zaltro.replaced-" + gone + "-0a1b2c3d", true},
        {".T.zaltro.saving-" + alive + "-0a1b2c3d", false},
        {".T.zaltro.saving-" + QString::number(::getpid()) + "-0a1b2c3d", false},
        {".T.zaltro.saving-0a1b2c3d", false},           // names no process
        {".U.zaltro.saving-" + gone + "-0a1b2c3d", false},   // another package's
        {".T.zaltro.saving-" + gone + "-locked", false},    // held by a process elsewhere
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(QDir(root).mkpath(c.name + QStringLiteral("/images")));
        testsupport::writeFile(root + u'/' + c.name + QStringLiteral("/images/part.bin"), "partial");
    }
    const int locked = ::open(QFile::encodeName(root + "/.T.zaltro.saving-" + gone + "-locked").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(locked, 0);
    // Another open file description, as another process's would be.
    ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
    HeldTreeDocument document;
    document.readFromURL(package, QStringLiteral("t"));
    for (const Case& c : cases) {
        EXPECT_EQ(QFileInfo::exists(root + u'/' + c.name), !c.swept) << c.name.toStdString();
    }
    ::close(locked);
    EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), "first");
}

namespace {

// A sibling of `package` left by a save of the gone process `pid`, holding a package whose
// "edited.txt" says `contents`.
void leaveSibling(const QString& package, const QString& role, const QString& pid, const QString& suffix, const QByteArray& contents)
{
    const QString path = QFileInfo(package).path() + "/." + QFileInfo(package).fileName() + u'.' + role + u'-' + pid + u'-' + suffix;
    writeHeldPackage(path);
    testsupport::writeFile(path + QStringLiteral("/edited.txt"), contents);
}

// Every alert shown while alive; each is answered with its first button.
struct RecordedAlerts {
    std::vector<platform::Alert> shown;
    platform::alerts::Presenter previous = platform::alerts::setPresenter([this](const platform::Alert& alert) {
        shown.push_back(alert);
        return platform::AlertResponse{};
    });
    ~RecordedAlerts() { platform::alerts::setPresenter(previous); }
};

} // namespace

// A save (of an earlier version: no records) killed between its renames, on a file system
// without an atomic exchange, leaves the package missing: the old package aside and the new one
// beside it. Opening or saving the package never deletes the last copy: a copy is put back and
// the user is told; the rest is kept beside the package, visibly.
TEST(PackageWhereabouts, AMissingPackageIsPutBackFromWhatAnInterruptedSaveLeft)
{
    struct Leave {
        const char* role;
        const char* contents;
    };
    struct Case {
        const char* what;
        std::vector<Leave> left;
        const char* expected;   // "edited.txt" of the package afterwards; nullptr: no package
        const char* told;       // what the user is told of the package put back
        QStringList keptBeside;
    };
    const QString unfinished = QStringLiteral("T (unfinished save).zaltro");
    const Case cases[] = {
        {"the new package finished, the old one aside", {{"saved", "new"}, {"replaced", "old"}}, "new", "is not known",
         {QStringLiteral("T (older copy).zaltro")}},
        {"the new package still being written, the old one aside", {{"saving", "partial"}, {"replaced", "old"}}, "old",
         "before it had finished", {unfinished}},
        {"only the old package aside", {{"replaced", "old"}}, "old", "before it had finished", {}},
        {"only a finished new package (a first save)", {{"saved", "new"}}, "new", "had finished writing", {}},
        {"only an unfinished write (no package yet)", {{"saving", "partial"}}, nullptr, nullptr, {unfinished}},
    };
    for (const bool bySave : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (bySave ? " (save)" : " (open)"));
            QTemporaryDir folder;
            const QString root = QFileInfo(folder.path()).canonicalFilePath();
            const QString package = root + QStringLiteral("/T.zaltro");
            const QString gone = QString::number(testsupport::goneProcess());
            int suffix = 0;
            for (const Leave& leave : c.left)
                leaveSibling(package, QString::fromLatin1(leave.role), gone, QStringLiteral("0000000%1").arg(++suffix), leave.contents);
            RecordedAlerts alerts;
            const platform::console::Capture console;
            HeldTreeDocument document;
            if (bySave) {
                // A document of the package that was deleted saves it again where it was.
                document.tree = FileWrapper::makeDirectory();
                document.edited = "saved now";
                ASSERT_NO_THROW(document.saveToURL(package, QStringLiteral("t")));
                EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), "saved now");
            } else if (c.expected) {
                ASSERT_NO_THROW(document.readFromURL(package, QStringLiteral("t")));
                EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), c.expected);
            } else {
                EXPECT_ANY_THROW(document.readFromURL(package, QStringLiteral("t")));
            }
            QStringList entries = c.keptBeside;
            if (bySave || c.expected)
                entries.append(QStringLiteral("T.zaltro"));
            entries.sort();
            EXPECT_EQ(testsupport::entriesOf(root), entries) << "the rest is kept beside the package";
            ASSERT_EQ(alerts.shown.size(), 1u);
            const QString told = alerts.shown.front().informativeText;
            if (c.expected) {
                EXPECT_TRUE(told.contains(package)) << told.toStdString();
                EXPECT_TRUE(told.contains(QString::fromLatin1(c.told))) << told.toStdString();
            }
            for (const QString& kept : c.keptBeside)
                EXPECT_TRUE(told.contains(root + u'/' + kept)) << told.toStdString();
            EXPECT_EQ(console.lines().size(), (c.expected ? 1 : 0) + c.keptBeside.size()) << console.lines().join(u'\n').toStdString();
        }
    }
}

// Nothing is put back or removed while a leftover is locked (its save may go on elsewhere), nor
// is the old package removed when nothing could be put back.
TEST(PackageWhereabouts, AMissingPackageIsLeftAloneWhileItsSaveMayBeAlive)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = root + QStringLiteral("/T.zaltro");
    const QString gone = QString::number(testsupport::goneProcess());
    leaveSibling(package, QStringLiteral("saved"), gone, QStringLiteral("00000001"), "new");
    leaveSibling(package, QStringLiteral("replaced"), gone, QStringLiteral("00000002"), "old");
    const QStringList before = testsupport::entriesOf(root);
    const int locked = ::open(QFile::encodeName(root + "/.T.zaltro.saved-" + gone + "-00000001").constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(locked, 0);
    ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
    const PackageWriter::SweepReport report = PackageWriter::sweepLeftovers(package);
    ::close(locked);
    EXPECT_TRUE(report.restored.empty());
    EXPECT_EQ(report.removed, 0);
    EXPECT_EQ(testsupport::entriesOf(root), before);
}

TEST(PackageWhereabouts, ASaveNamesItsProcessBesideThePackage)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    auto tree = FileWrapper::makeDirectory();
    tree->addRegularFile("x", QStringLiteral("x.txt"));
    QStringList seen;
    PackageWriter writer;
    writer.setStepHook([&](PackageWriter::Step step, const QString& path) {
        if (step == PackageWriter::Step::CreateDirectory && QFileInfo(path).fileName().startsWith(u'.'))
            seen.append(QFileInfo(path).fileName());
        return 0;
    });
    writer.write(*tree, root + QStringLiteral("/N.zaltro"));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen.front().startsWith(".N.zaltro.saving-" + QString::number(::getpid()) + "-")) << seen.front().toStdString();
}

namespace {

constexpr int kManyImages = 60;

// A package of many images (each of its own size and bytes) and "edited.txt".
QString writeManyFilesPackage(const QString& path)
{
    EXPECT_TRUE(QDir().mkpath(path + QStringLiteral("/images")));
    testsupport::writeFile(path + QStringLiteral("/edited.txt"), "first");
    for (int i = 0; i < kManyImages; ++i)
        testsupport::writeFile(path + QStringLiteral("/images/%1.png").arg(i), QByteArray(1000 + 37 * i, char('a' + i % 26)));
    return path;
}

// The document reads a package of many images at root/P.zaltro.
void openManyFilesPackage(HeldTreeDocument& document, const QString& root)
{
    const QString package = writeManyFilesPackage(root + QStringLiteral("/P.zaltro"));
    document.readFromURL(package, QStringLiteral("t"));
    document.setFileURL(package);
}

// Every image of the package is there with its own bytes.
void expectEveryImage(const QString& package)
{
    SCOPED_TRACE(package.toStdString());
    int wrong = 0;
    for (int i = 0; i < kManyImages; ++i)
        wrong += testsupport::readFile(package + QStringLiteral("/images/%1.png").arg(i)) != QByteArray(1000 + 37 * i, char('a' + i % 26));
    EXPECT_EQ(wrong, 0);
}

int heldImages(const FileWrapper& tree)
{
    int held = 0;
    for (const auto& [name, image] : tree.child(QStringLiteral("images"))->fileWrappers())
        held += image->heldDescriptor() >= 0;
    return held;
}

enum class PackageFate { Renamed, Moved, Deleted, SaveAsThenOriginalDeleted };

// Done to the package of `document` (at root/P.zaltro); answers where a Save writes next.
QString befall(PackageFate fate, HeldTreeDocument& document, const QString& root)
{
    const QString package = *document.fileURL();
    switch (fate) {
    case PackageFate::Renamed:
        EXPECT_TRUE(QDir().rename(package, root + QStringLiteral("/Q.zaltro")));
        return root + QStringLiteral("/Q.zaltro");
    case PackageFate::Moved:
        EXPECT_TRUE(QDir().mkpath(root + QStringLiteral("/sub")));
        EXPECT_TRUE(QDir().rename(package, root + QStringLiteral("/sub/P.zaltro")));
        return root + QStringLiteral("/sub/P.zaltro");
    case PackageFate::Deleted:
        EXPECT_TRUE(QDir(package).removeRecursively());
        return package;
    case PackageFate::SaveAsThenOriginalDeleted:
        document.saveToURL(root + QStringLiteral("/P2.zaltro"), QStringLiteral("t"));
        EXPECT_TRUE(QDir(package).removeRecursively());
        return root + QStringLiteral("/P2.zaltro");
    }
    return {};
}

} // namespace

// At the limit of open files the package folder is held first, files that cannot be held are kept
// in memory, and a save rebinds every file to the package it wrote: whatever happens to the
// package, Save and Save As elsewhere write every file.
TEST(PackageWhereaboutsAtTheLimit, EveryFileIsSavedWhateverHappensToThePackage)
{
    for (const PackageFate fate :
         {PackageFate::Renamed, PackageFate::Moved, PackageFate::Deleted, PackageFate::SaveAsThenOriginalDeleted}) {
        SCOPED_TRACE(int(fate));
        QTemporaryDir folder;
        const QString root = QFileInfo(folder.path()).canonicalFilePath();
        HeldTreeDocument document;
        {
            const LowOpenFileLimit limit(10);
            openManyFilesPackage(document, root);
            const int held = heldImages(*document.tree);
            ASSERT_GT(held, 0);
            ASSERT_LT(held, kManyImages / 2) << "the limit leaves most files unheld";
            EXPECT_EQ(document.filesAtRisk().count, 0) << "what is not held is kept";

            const QString next = befall(fate, document, root);
            EXPECT_EQ(document.movedPackagePath(), fate == PackageFate::Renamed || fate == PackageFate::Moved ? next : QString())
                << "the folder is held";
            document.followMovedPackage();
            EXPECT_EQ(*document.fileURL(), next);
            document.edited = "second";
            ASSERT_NO_THROW(document.saveToURL(next, QStringLiteral("t")));
            expectEveryImage(next);
            EXPECT_EQ(testsupport::readFile(next + QStringLiteral("/edited.txt")), "second");
            EXPECT_GE(heldImages(*document.tree), held) << "a save holds as many files as before";
            for (const auto& [name, image] : document.tree->child(QStringLiteral("images"))->fileWrappers()) {
                ASSERT_EQ(image->sourcePath(), next + QStringLiteral("/images/") + name);
            }
            EXPECT_EQ(document.movedPackagePath(), QString());

            // Save As elsewhere, once the package just saved is gone too.
            ASSERT_TRUE(QDir(next).removeRecursively());
            ASSERT_NO_THROW(document.writeCopyToURL(root + QStringLiteral("/Copy.zaltro"), QStringLiteral("t")));
            expectEveryImage(root + QStringLiteral("/Copy.zaltro"));
        }
    }
}

// Beyond the memory allowed for them, unheld files are read through the held folder: a rename is
// survived, a delete is told at open and at once when a copy is written, which then leaves only
// those files out.
TEST(PackageWhereaboutsAtTheLimit, FilesNeitherHeldNorKeptAreToldAndFollowTheFolder)
{
    const MemoryForUnheldFiles none(0);
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    HeldTreeDocument document;
    const LowOpenFileLimit limit(10);
    openManyFilesPackage(document, root);
    const platform::FileWrapper::FilesAtRisk risk = document.filesAtRisk();
    EXPECT_EQ(risk.count, kManyImages - heldImages(*document.tree));
    EXPECT_GT(risk.bytes, 0);
    EXPECT_TRUE(risk.followMoves);

    const QString renamed = befall(PackageFate::Renamed, document, root);
    EXPECT_TRUE(document.followMovedPackage());
    ASSERT_NO_THROW(document.writeCopyToURL(root + QStringLiteral("/AfterRename.zaltro"), QStringLiteral("t")));
    expectEveryImage(root + QStringLiteral("/AfterRename.zaltro"));
    EXPECT_TRUE(document.lostPackageFiles().isEmpty());

    ASSERT_TRUE(QDir(renamed).removeRecursively());
    EXPECT_EQ(document.lostPackageFiles().size(), risk.count);
    EXPECT_THROW(document.writeCopyToURL(root + QStringLiteral("/Whole.zaltro"), QStringLiteral("t")), std::runtime_error);
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/Whole.zaltro")));
    QStringList leftOut;
    ASSERT_NO_THROW(document.writeCopyToURL(root + QStringLiteral("/Partial.zaltro"), QStringLiteral("t"), &leftOut));
    EXPECT_EQ(leftOut.size(), risk.count);
    EXPECT_EQ(testsupport::entriesOf(root + QStringLiteral("/Partial.zaltro/images")).size(), kManyImages - risk.count);
}

// A held file's size is its own, read through its descriptor, whatever the path names meanwhile.
TEST(PackageWhereaboutsAtTheLimit, AHeldFilesSizeIsReadThroughItsDescriptor)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = writeHeldPackage(root + QStringLiteral("/S.zaltro"));
    const auto tree = FileWrapper::readHeldFromPath(package);
    const auto big = tree->child(QStringLiteral("images"))->child(QStringLiteral("big.bin"));
    ASSERT_GE(big->heldDescriptor(), 0);
    // Another file put in its place, as a move in progress or another program's save does.
    testsupport::writeFile(root + QStringLiteral("/other.bin"), QByteArray());
    ASSERT_TRUE(QFile::remove(package + QStringLiteral("/images/big.bin")));
    ASSERT_TRUE(QFile::rename(root + QStringLiteral("/other.bin"), package + QStringLiteral("/images/big.bin")));
    EXPECT_EQ(big->regularFileSize(), 300000);
    EXPECT_EQ(big->regularFileContents().size(), 300000);
}
// Another program's change anywhere in the package is noticed, at any depth, also a file
// rewritten in place (same inode, same size) whose modification time alone tells.
TEST(PackageWhereabouts, AChangeAtAnyDepthOfThePackageIsNoticed)
{
    struct Case {
        const char* what;
        std::function<void(const QString& package)> change;
        bool noticed;
    };
    const auto rewriteInPlace = [](const QString& file, const QByteArray& contents) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));   // no truncation, no new inode
        out.write(contents);
    };
    const auto setModificationTime = [](const QString& file, time_t seconds) {
        const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const Case cases[] = {
        {"nothing", [](const QString&) {}, false},
        {"an image rewritten in place, another size",
         [&](const QString& p) { rewriteInPlace(p + "/images/big.bin", QByteArray(300001, 'c')); }, true},
        {"an animation rewritten in place, same size, another time",
         [&](const QString& p) {
             rewriteInPlace(p + "/animations/A.json", "animation Z");
             setModificationTime(p + "/animations/A.json", 1000000);
         },
         true},
        {"a file added two levels down", [](const QString& p) { testsupport::writeFile(p + "/QuickLook/deep/new.jpg", "n"); }, true},
        {"a folder's file renamed", [](const QString& p) { QFile::rename(p + "/QuickLook/deep/Preview.jpg", p + "/QuickLook/deep/P.jpg"); }, true},
        {"a file replaced by a link to itself",
         [](const QString& p) {
             QFile::remove(p + "/QuickLook/deep/Preview.jpg");
             ASSERT_EQ(::symlink("Preview.jpg", QFile::encodeName(p + "/QuickLook/deep/Preview.jpg").constData()), 0);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir folder;
        const QString package = writeHeldPackage(QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/P.zaltro"));
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/animations")));
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/QuickLook/deep")));
        testsupport::writeFile(package + QStringLiteral("/animations/A.json"), "animation A");
        testsupport::writeFile(package + QStringLiteral("/QuickLook/deep/Preview.jpg"), "preview");
        setModificationTime(package + "/animations/A.json", 2000000);
        HeldTreeDocument document;
        document.readFromURL(package, QStringLiteral("t"));
        document.setFileURL(package);
        EXPECT_FALSE(document.packageChangedOnDisk());
        c.change(package);
        EXPECT_EQ(document.packageChangedOnDisk(), c.noticed);
    }
}

namespace {

class FingerprintDocument : public HeldTreeDocument {
public:
    using Document::packageFingerprint;
};

} // namespace

// The change check of a package of hundreds of top-level folders runs in a process that may
// start only a few threads (a user's process limit): it still ends, and a file rewritten in
// place in any of the folders changes the fingerprint. Run as another user in a child process,
// since the limit binds every process of that user and not the superuser.
TEST(PackageWhereaboutsAtTheLimit, AChangeInAnyOfHundredsOfTopLevelFoldersIsNoticedWithFewThreads)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs to run the check as another user";
    }
    constexpr int kFolders = 600;
    QTemporaryDir folder;
    // The other user passes through the folders above (the tests' own temporary folder is private).
    std::vector<std::pair<QByteArray, mode_t>> opened;
    for (QString above = QFileInfo(folder.path()).absoluteFilePath(); above != QStringLiteral("/"); above = QFileInfo(above).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(above).constData(), &info) == 0 && !(info.st_mode & S_IXOTH)) {
            opened.emplace_back(QFile::encodeName(above), info.st_mode & 07777);
            ASSERT_EQ(::chmod(opened.back().first.constData(), opened.back().second | S_IXOTH), 0);
        }
    }
    const auto restore = qScopeGuard([&] {
        for (const auto& [above, mode] : opened)
            ::chmod(above.constData(), mode);
    });
    const QString package = QFileInfo(folder.path()).canonicalFilePath() + QStringLiteral("/P.zaltro");
    for (int i = 0; i < kFolders; ++i) {
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/f%1").arg(i)));
        testsupport::writeFile(package + QStringLiteral("/f%1/x.bin").arg(i), "aaaa");
    }
    for (const int changed : {0, kFolders / 2, kFolders - 1}) {
        ASSERT_EQ(::chmod(QFile::encodeName(package + QStringLiteral("/f%1/x.bin").arg(changed)).constData(), 0666), 0);
    }
    const QByteArray path = QFile::encodeName(package);
    const pid_t child = ::fork();
    if (child == 0) {
        // A few threads more than this process has, for the user "nobody" (who runs nothing else here).
        const struct rlimit few = {12, 12};
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &few) != 0)
            ::_exit(90);
        const QString packagePath = QFile::decodeName(path);
        const QByteArray before = FingerprintDocument::packageFingerprint(packagePath);
        if (before.isEmpty())
            ::_exit(94);
        if (FingerprintDocument::packageFingerprint(packagePath) != before)
            ::_exit(91);
        int noticed = 0;
        for (const int changed : {0, kFolders / 2, kFolders - 1}) {
            const int fd = ::open(QFile::encodeName(packagePath + QStringLiteral("/f%1/x.bin").arg(changed)).constData(), O_WRONLY);
            // No truncation, no new inode, the folder's time kept.
            if (fd < 0 || ::write(fd, "bbbbb", 5) != 5)
                ::_exit(92);
            ::close(fd);
            noticed += FingerprintDocument::packageFingerprint(packagePath) != before;
        }
        ::_exit(noticed == 3 ? 0 : 93);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << "90: no other user, 91: unsteady, 92: no rewrite, 93: not noticed";
}
