#pragma once
// Shared pieces of the exporter tests: a private temporary folder per test, a recorder of an
// export's reports, and the tree of a folder as `find` lists it.
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace exporttest {

// Points the process's temporary folder (and so "Exports") at a fresh folder while it lives.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder()
        : m_old(qgetenv("TMPDIR"))
    {
        m_dir.setAutoRemove(false);
        qputenv("TMPDIR", m_dir.path().toUtf8());
    }
    // A project's asset manager may still be deleting its working folder in here: retry.
    ~PrivateTemporaryFolder()
    {
        qputenv("TMPDIR", m_old);
        testsupport::pumpEventsUntil([this] { return QDir(m_dir.path()).removeRecursively(); }, 5000);
    }
    QString path() const { return m_dir.path(); }
    QString exports() const { return m_dir.filePath(QStringLiteral("Exports")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

struct Reports {
    struct Report {
        QFRenderState<QUrl> state;
        bool onMain;
    };
    std::shared_ptr<std::vector<Report>> reports = std::make_shared<std::vector<Report>>();

    ZaltroExporter::RenderBlock block() const
    {
        return [list = reports](const QFRenderState<QUrl>& state) {
            list->push_back(Report{state, platform::dispatch::isMainThread()});
        };
    }
    int finals() const
    {
        int count = 0;
        for (const Report& report : *reports)
            count += report.state.isFinal() ? 1 : 0;
        return count;
    }
    // Waits for the final report, then a little longer so that a second one would show.
    bool waitForFinal(int timeoutMs = 30000) const
    {
        const bool ended = testsupport::pumpEventsUntil([this] { return finals() > 0; }, timeoutMs);
        testsupport::pumpEventsUntil([] { return false; }, 50);
        return ended;
    }
    const QFRenderState<QUrl>& last() const { return reports->back().state; }
};

// Runs one export to its end; the exporter is idle afterwards.
inline Reports runExport(const std::shared_ptr<ZaltroExporter>& exporter, const ExportOptions& options)
{
    Reports reports;
    exporter->exportWith(options, reports.block());
    EXPECT_TRUE(reports.waitForFinal());
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_FALSE(exporter->exportInProgress());
    EXPECT_FALSE(exporter->shouldCancelExport());
    return reports;
}

// Every path below `folder` ("." excluded), sorted, as `find` prints them.
inline QStringList treeOf(const QString& folder)
{
    QProcess find;
    find.setWorkingDirectory(folder);
    find.start(QStringLiteral("find"), {QStringLiteral("."), QStringLiteral("-mindepth"), QStringLiteral("1")});
    EXPECT_TRUE(find.waitForFinished(10000));
    QStringList paths = QString::fromUtf8(find.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString& path : paths)
        path = path.mid(2);
    paths.sort();
    return paths;
}

} // namespace exporttest
