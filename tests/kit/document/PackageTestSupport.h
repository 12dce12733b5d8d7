#pragma once
// Helpers of the package tests: saving a project to a package on disk and reading it back the
// way the document does, and naming what a save rewrote.
#include "kit/model/ZLProject.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace packagetest {

// Paths of every regular file below `wrapper` ("animations/X.json"), sorted.
inline QStringList regularFilePaths(const platform::FileWrapper& wrapper, const QString& prefix = {})
{
    QStringList paths;
    for (const auto& [name, child] : wrapper.fileWrappers()) {
        if (child->isDirectory())
            paths += regularFilePaths(*child, prefix + name + QLatin1Char('/'));
        else
            paths << prefix + name;
    }
    paths.sort();
    return paths;
}

// Regular files made in memory since the package was read from disk: the entries a save rewrote.
inline QStringList rewrittenFiles(const platform::FileWrapper& wrapper, const QString& prefix = {})
{
    QStringList paths;
    for (const auto& [name, child] : wrapper.fileWrappers()) {
        if (child->isDirectory())
            paths += rewrittenFiles(*child, prefix + name + QLatin1Char('/'));
        else if (!child->sourcePath())
            paths << prefix + name;
    }
    paths.sort();
    return paths;
}

// A document that opens packages: it reads and saves its project as ZLDocument does.
struct DiskDocument {
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("Project.zaltro"));

    // The document's save: update the wrapper, then write it atomically.
    bool save(ZLProject& project, QString* error = nullptr)
    {
        if (!project.updateDocFileWrapperAndReturnError(error))
            return false;
        platform::PackageWriter().write(*project.fileWrapper(), path);
        return true;
    }

    std::shared_ptr<ZLProject> open(const std::shared_ptr<modeltest::TestDocument>& document)
    {
        auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(path), document);
        document->m_project = project;
        return project;
    }
};

// A copy of a fixture package in a temporary directory, so tests can check that it stays as it was.
struct FixtureCopy {
    QTemporaryDir directory;
    QString path;

    explicit FixtureCopy(const QString& name)
    {
        path = directory.filePath(name);
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-R"),
                                                 testsupport::sourcePath(QStringLiteral("tests/fixtures/packages/") + name), path});
        QDir().mkpath(path + QStringLiteral("/animations"));
    }
};

// What a damaged or hostile package can hold in place of one of its files.
enum class Hostile { Fifo, LinkToDevZero, Folder, HugeSparseFile, EmptyFile };

struct HostileCase {
    const char* name;
    Hostile kind;
};

inline const HostileCase kHostileCases[] = {
    {"a FIFO", Hostile::Fifo},
    {"a link to /dev/zero", Hostile::LinkToDevZero},
    {"a folder", Hostile::Folder},
    {"a 2 GB sparse file", Hostile::HugeSparseFile},
    {"an empty file", Hostile::EmptyFile},
};

inline constexpr qint64 kHugeBytes = 2'000'000'000;

inline void putHostileEntry(const QString& path, Hostile kind)
{
    QFile::remove(path);
    QDir(path).removeRecursively();
    switch (kind) {
    case Hostile::Fifo:
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        return;
    case Hostile::LinkToDevZero:
        ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), path));
        return;
    case Hostile::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        return;
    case Hostile::HugeSparseFile:
    case Hostile::EmptyFile: {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(kind == Hostile::HugeSparseFile ? kHugeBytes : 0));
        return;
    }
    }
}

// Whether something is at `path`, a link included.
inline bool entryExists(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace packagetest
