#include "platform/foundation/FileCopying.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/support/ProcessReads.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using platform::FileWrapper;
using platform::PackageWriter;

namespace {

constexpr qint64 kSparseSize = qint64(2) << 30; // 2 GiB, nearly all of it one hole
constexpr qint64 kMiB = qint64(1) << 20;

// The regions of the sparse file that hold data, and what they hold.
struct DataRegion {
    qint64 offset;
    QByteArray bytes;
};

std::vector<DataRegion> dataRegions()
{
    return {{0, QByteArray("header of a movie")}, {qint64(1) << 30, QByteArray(64 * 1024, 'm')}, {kSparseSize - 5, QByteArray("tail!")}};
}

// Makes a file of kSparseSize bytes by ftruncate: holes except for the data regions.
void makeSparseFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kSparseSize), 0);
    for (const DataRegion& region : dataRegions()) {
        ASSERT_EQ(::pwrite(fd, region.bytes.constData(), size_t(region.bytes.size()), region.offset), region.bytes.size());
    }
    ::close(fd);
}

void expectSameSparseFile(const QString& copy)
{
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), kSparseSize);
    for (const DataRegion& region : dataRegions()) {
        ASSERT_TRUE(file.seek(region.offset));
        EXPECT_EQ(file.read(region.bytes.size()), region.bytes) << "at " << region.offset;
    }
    // A stretch of the hole reads as zeros.
    ASSERT_TRUE(file.seek(kSparseSize / 4));
    EXPECT_EQ(file.read(4096), QByteArray(4096, '\0'));
    // The copy keeps the holes: it takes far less room on disk than its size.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &info), 0);
    EXPECT_LT(qint64(info.st_blocks) * 512, 64 * kMiB);
}

// Every way a file read from a package reaches another place: a working copy written from the
// tree, and a save of the package to a new place (held or not).
TEST(SparseFileCopy, CopiesOnlyTheDataOfASparseFile)
{
    struct Route {
        const char* name;
        std::function<QString(const QString& package, const QString& folder)> copy; // answers the copied file's path
    };
    const Route routes[] = {
        {"working copy from a held tree",
         [](const QString& package, const QString& folder) {
             const QString target = folder + QStringLiteral("/working.mov");
             FileWrapper::readHeldFromPath(package)->child(QStringLiteral("videos"))->child(QStringLiteral("movie.mov"))->writeToPath(target);
             return target;
         }},
        {"save of a held tree to a new package",
         [](const QString& package, const QString& folder) {
             PackageWriter().write(*FileWrapper::readHeldFromPath(package), folder + QStringLiteral("/Copy.zaltro"));
             return folder + QStringLiteral("/Copy.zaltro/videos/movie.mov");
         }},
        {"save of a tree read by path to a new package",
         [](const QString& package, const QString& folder) {
             PackageWriter().write(*FileWrapper::readFromPath(package), folder + QStringLiteral("/Copy.zaltro"));
             return folder + QStringLiteral("/Copy.zaltro/videos/movie.mov");
         }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString package = folder.filePath(QStringLiteral("Movie.zaltro"));
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/videos")));
        makeSparseFile(package + QStringLiteral("/videos/movie.mov"));
        const qint64 readBefore = testsupport::bytesReadByProcess();
        ASSERT_GE(readBefore, 0);
        const QString copy = route.copy(package, folder.path());
        EXPECT_LT(testsupport::bytesReadByProcess() - readBefore, 32 * kMiB);
        expectSameSparseFile(copy);
    }
}

// A file with no holes is copied whole, byte for byte, through the same call.
TEST(SparseFileCopy, CopiesAFileWithoutHolesWhole)
{
    QTemporaryDir folder;
    QByteArray contents;
    for (int i = 0; i < 300000; ++i)
        contents.append(char(i * 7 + i / 256));
    QFile source(folder.filePath(QStringLiteral("source")));
    ASSERT_TRUE(source.open(QIODevice::ReadWrite));
    source.write(contents);
    source.flush();
    QFile target(folder.filePath(QStringLiteral("target")));
    ASSERT_TRUE(target.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    EXPECT_FALSE(platform::copyFileData(source.handle(), target.handle()).has_value());
    target.close();
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), contents);
}

// A file that becomes shorter while it is copied (another program truncates it) is a failed
// copy that says so and names the file, never a copy of the old size ending in zeros: whether it
// was cut inside a stretch of data, before the first one, or inside a hole of a sparse file.
TEST(SparseFileCopy, AFileThatShrinksWhileItIsCopiedFailsTheCopy)
{
    struct Case {
        const char* what;
        std::vector<DataRegion> regions;   // written into a file of `size` bytes
        qint64 size;
        qint64 cutAtStretchFrom;            // the cut comes before the stretch starting at or past this
        qint64 cutTo;
    };
    const QByteArray data(int(40 * kMiB), 'd');
    const Case cases[] = {
        {"cut to half in the middle", {{0, data}}, 40 * kMiB, 1, 20 * kMiB},
        {"emptied before the first stretch", {{0, data}}, 40 * kMiB, 0, 0},
        {"cut inside the hole of a sparse file", {{0, QByteArray(int(kMiB), 'a')}, {30 * kMiB, QByteArray(int(kMiB), 'z')}}, 31 * kMiB, 0,
         2 * kMiB},
    };
    for (const bool throughASave : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (throughASave ? " (a save of its package)" : " (the copy itself)"));
            QTemporaryDir folder;
            ASSERT_TRUE(folder.isValid());
            const QString package = folder.filePath(QStringLiteral("Source.zaltro"));
            ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/videos")));
            const QString source = package + QStringLiteral("/videos/movie.mov");
            {
                QFile file(source);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                ASSERT_TRUE(file.resize(c.size));
                for (const DataRegion& region : c.regions) {
                    ASSERT_TRUE(file.seek(region.offset));
                    ASSERT_EQ(file.write(region.bytes), region.bytes.size());
                }
            }
            bool cut = false;
            platform::setBeforeCopyingStretch([&](off_t offset) {
                if (!cut && offset >= c.cutAtStretchFrom) {
                    cut = true;
                    ASSERT_EQ(::truncate(QFile::encodeName(source).constData(), c.cutTo), 0);
                }
            });
            const auto noHook = qScopeGuard([] { platform::setBeforeCopyingStretch({}); });
            if (throughASave) {
                const QString target = folder.filePath(QStringLiteral("Copy.zaltro"));
                try {
                    PackageWriter().write(*FileWrapper::readFromPath(package), target);
                    ADD_FAILURE() << "the save succeeded";
                } catch (const platform::PackageWriteError& error) {
                    EXPECT_TRUE(error.message().contains(QStringLiteral("videos/movie.mov"))) << error.what();
                    EXPECT_TRUE(error.message().contains(QStringLiteral("shorter"))) << error.what();
                }
                EXPECT_FALSE(QFileInfo::exists(target));
                EXPECT_EQ(QDir(folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"Source.zaltro"});
            } else {
                QFile in(source);
                QFile out(folder.filePath(QStringLiteral("target")));
                ASSERT_TRUE(in.open(QIODevice::ReadOnly));
                ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
                const std::optional<platform::FileCopyFailure> failure = platform::copyFileData(in.handle(), out.handle());
                EXPECT_TRUE(failure.has_value()) << "the copy succeeded";
                if (failure) {
                    EXPECT_TRUE(failure->shrank());
                    EXPECT_EQ(failure->expected, c.size);
                    EXPECT_EQ(failure->endedAt, c.cutTo);
                }
            }
            EXPECT_TRUE(cut) << "the file was never cut";
        }
    }
}

} // namespace
