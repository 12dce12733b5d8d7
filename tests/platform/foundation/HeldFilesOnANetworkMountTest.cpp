// A held package on a disk that, as network and FUSE mounts do, lets a removed file be read only
// through the descriptors already open on it: opening it again (also through /proc/self/fd) and
// fstat on it fail. Such a disk is a slowfs mount with --forget-removed.
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/SlowfsMount.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using platform::FileWrapper;

namespace {

// The package's files by path: small and empty ones, and one of several copy stretches whose
// size is no multiple of them.
std::map<QString, QByteArray> packageFiles()
{
    QByteArray large(3 * (1 << 20) + 17, '\0');
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char(i * 7 % 251);
    return {
        {"canvas.json", "{\"elements\":[]}"},
        {"empty", {}},
        {"images/00000000-0000-4000-8000-000000000001.png", QByteArray("\x89PNG one", 8)},
        {"images/00000000-0000-4000-8000-000000000002.png", large},
    };
}

void expectFiles(const QString& package, const std::map<QString, QByteArray>& files)
{
    for (const auto& [path, contents] : files)
        EXPECT_EQ(testsupport::readFile(package + u'/' + path), contents) << path.toStdString();
}

// Every way the tree gives its files: read whole, read into a reused buffer, written by the tree,
// and written by the package writer as a save and as a copy that leaves out what it cannot read.
TEST(HeldFilesOnANetworkMount, ARemovedPackageIsReadAndWrittenWholeThroughTheDescriptorsHoldingIt)
{
    testsupport::SlowfsMount mount({"--forget-removed", "--write-ms=0"});
    if (!mount.notMounted().isEmpty()) {
        GTEST_SKIP() << mount.notMounted().toStdString();
    }
    const std::map<QString, QByteArray> files = packageFiles();
    const QString package = mount.mountPoint() + "/Project.zaltro";
    for (const auto& [path, contents] : files) {
        QDir().mkpath(QFileInfo(package + u'/' + path).path());
        testsupport::writeFile(package + u'/' + path, contents);
    }
    const std::shared_ptr<FileWrapper> tree = FileWrapper::readHeldFromPath(package);
    ASSERT_TRUE(QDir(mount.source() + "/Project.zaltro").removeRecursively());
    ASSERT_FALSE(QFileInfo::exists(package));

    QByteArray buffer;
    for (const auto& [path, contents] : files) {
        SCOPED_TRACE(path.toStdString());
        std::shared_ptr<FileWrapper> file = tree;
        for (const QString& name : path.split(u'/'))
            file = file->child(name);
        ASSERT_TRUE(file);
        EXPECT_GE(file->heldDescriptor(), 0);
        EXPECT_EQ(file->regularFileContents(buffer).toByteArray(), contents);
        EXPECT_EQ(FileWrapper::unreadCopyOf(*file)->regularFileContents(), contents);
    }

    QTemporaryDir local;
    tree->writeToPath(local.filePath("Written.zaltro"));
    expectFiles(local.filePath("Written.zaltro"), files);
    platform::PackageWriter().write(*FileWrapper::unreadCopyOfTree(*tree), local.filePath("Saved.zaltro"));
    expectFiles(local.filePath("Saved.zaltro"), files);
    platform::PackageWriter copy;
    copy.setLinksHeldFiles(true);
    QStringList leftOut;
    copy.setLeavesOutUnreadableFiles([&](const QString& path, const QString&) { leftOut.append(path); });
    copy.write(*FileWrapper::unreadCopyOfTree(*tree), local.filePath("Copy.zaltro"));
    EXPECT_EQ(leftOut.join(", ").toStdString(), "");
    expectFiles(local.filePath("Copy.zaltro"), files);
}

} // namespace
