// A package read held keeps its files readable wherever they go, a save reads from where it
// wrote, and what a save killed mid-way leaves beside the package is swept once its process is
// gone, and only then.
#include "platform/foundation/Document.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::PackageWriter;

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

// A process id that no process has: a child that has ended and been waited for.
pid_t goneProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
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

TEST(PackageWhereabouts, OnlyLeftoversOfGoneProcessesAreSwept)
{
    QTemporaryDir folder;
    const QString root = QFileInfo(folder.path()).canonicalFilePath();
    const QString package = writeHeldPackage(root + QStringLiteral("/T.zaltro"));
    const QString gone = QString::number(goneProcess());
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
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(root + u'/' + c.name), !c.swept) << c.name.toStdString();
    ::close(locked);
    EXPECT_EQ(testsupport::readFile(package + QStringLiteral("/edited.txt")), "first");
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
