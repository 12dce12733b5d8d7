#pragma once
// Shared pieces of the exporter tests: a private temporary folder per test, a recorder of an
// export's reports, and the tree of a folder as `find` lists it.
#include "kit/export/ExportLeftovers.h"
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "platform/foundation/Dispatch.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <mutex>
#include <vector>

namespace exporttest {

// Points the process's temporary folder (and so every export's own folder) at a fresh folder
// while it lives.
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
    // The export folders in it ("zaltro-export-<pid>-XXXXXX"), sorted.
    QStringList exportFolders() const
    {
        return QDir(m_dir.path()).entryList({QStringLiteral("zaltro-export-*")}, QDir::Dirs | QDir::Hidden, QDir::Name);
    }
    // The one export folder in it; a path that does not exist when there is none.
    QString exports() const
    {
        const QStringList folders = exportFolders();
        EXPECT_LE(folders.size(), 1) << folders.join(u' ').toStdString();
        return m_dir.filePath(folders.isEmpty() ? QStringLiteral("zaltro-export-none") : folders.front());
    }
    // A folder that is no export's of this process (another instance's, or an older version's
    // shared one): no export may touch it.
    QString foreign() const { return m_dir.filePath(QStringLiteral("Exports")); }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

// The reports of one export as its render block received them, and whether each came on the
// main thread. The block may be called on any thread (a report made elsewhere is recorded and
// shows as such), so the list is guarded and read as a copy.
class Reports {
public:
    struct Report {
        QFRenderState<QUrl> state;
        bool onMain;
    };

    ZaltroExporter::RenderBlock block() const
    {
        return [log = m_log](const QFRenderState<QUrl>& state) {
            const bool onMain = platform::dispatch::isMainThread();
            std::lock_guard lock(log->mutex);
            log->reports.push_back(Report{state, onMain});
        };
    }
    std::vector<Report> all() const
    {
        std::lock_guard lock(m_log->mutex);
        return m_log->reports;
    }
    int finals() const
    {
        int count = 0;
        for (const Report& report : all())
            count += report.state.isFinal() ? 1 : 0;
        return count;
    }
    bool allOnMain() const
    {
        const std::vector<Report> reports = all();
        return std::all_of(reports.begin(), reports.end(), [](const Report& report) { return report.onMain; });
    }
    // Waits for the final report, then a little longer so that a second one would show.
    bool waitForFinal(int timeoutMs = 30000) const
    {
        const bool ended = testsupport::pumpEventsUntil([this] { return finals() > 0; }, timeoutMs);
        testsupport::pumpEventsUntil([] { return false; }, 50);
        return ended;
    }
    QFRenderState<QUrl> last() const
    {
        std::lock_guard lock(m_log->mutex);
        return m_log->reports.back().state;
    }

private:
    struct Log {
        std::mutex mutex;
        std::vector<Report> reports;
    };
    std::shared_ptr<Log> m_log = std::make_shared<Log>();
};

// Expects `path` to be the result `name`, directly in an export folder of its own.
inline void expectExportResult(const QString& path, const QString& name)
{
    EXPECT_EQ(QFileInfo(path).fileName(), name);
    EXPECT_EQ(ExportLeftovers::temporaryFolderHolding(path), QFileInfo(path).absolutePath()) << path.toStdString();
}

// Runs one export to its end; the exporter is idle afterwards.
inline Reports runExport(const std::shared_ptr<ZaltroExporter>& exporter, const ExportOptions& options)
{
    Reports reports;
    exporter->exportWith(options, reports.block());
    EXPECT_TRUE(reports.waitForFinal());
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.allOnMain());
    EXPECT_FALSE(exporter->exportInProgress());
    EXPECT_FALSE(exporter->shouldCancelExport());
    return reports;
}

// A red 64 x 48 H.264 movie of `seconds` at 30 frames per second in `dir`, made by the ffmpeg tool.
inline QString redMovie(const QTemporaryDir& dir, double seconds)
{
    const QString path = dir.filePath(QStringLiteral("red.mov"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                            QStringLiteral("color=c=red:s=64x48:r=30:d=%1").arg(seconds), "-c:v", "libx264",
                                            "-pix_fmt", "yuv420p", path});
    EXPECT_TRUE(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0) << ffmpeg.readAllStandardError().toStdString();
    return path;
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
