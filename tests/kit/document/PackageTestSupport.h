#pragma once
// Helpers of the package tests: saving a project to a package on disk and reading it back the
// way the document does, and naming what a save rewrote.
#include "kit/model/ZLProject.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/PackageWriter.h"
#include "tests/kit/model/ModelTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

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

} // namespace packagetest
