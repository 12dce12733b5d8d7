// The movie job on the composition exporter: the movie's name, its checks and cancellation.
#include "media/composition/QFAVComposition.h"
#include "platform/av/TrackedAsset.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QDir>
#include <QFileInfo>

using codegentest::Project;
using exporttest::PrivateTemporaryFolder;
using exporttest::Reports;
using exporttest::runExport;

namespace {

// A 64 x 48 red movie of half a second.
QString makeSourceMovie(const QTemporaryDir& dir)
{
    return exporttest::redMovie(dir, 0.5);
}

std::shared_ptr<QFAVComposition> compositionOf(const QString& moviePath)
{
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(moviePath));
    return composition;
}

} // namespace

TEST(VideoExport, TheMovieIsNamedByTheAnimationAndWrittenToTheTemporaryFolder)
{
    QTemporaryDir sources;
    const auto composition = compositionOf(makeSourceMovie(sources));
    Project fixture(QStringLiteral("Intro"));
    const struct {
        std::shared_ptr<ZLAnimation> animation;
        const char* fileName;
    } cases[] = {{fixture.animation(QStringLiteral("Spin")), "Spin.mov"},
                 {fixture.animation(QStringLiteral("Untitled Animation")), "Intro.mov"},
                 {nullptr, "myMovie.mov"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.fileName);
        PrivateTemporaryFolder temporary;
        auto exporter = ZaltroExporter::create(fixture.canvas(), entry.animation, composition);
        const auto reports = runExport(exporter, ExportOptions::video());
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        // The movie and its partial file lie in the request's own folder, nothing beside it.
        const QString movie = reports.last().result().toLocalFile();
        exporttest::expectExportResult(movie, QString::fromLatin1(entry.fileName));
        EXPECT_GT(QFileInfo(movie).size(), 0);
        EXPECT_EQ(QDir(QFileInfo(movie).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList(QString::fromLatin1(entry.fileName)));
        ZaltroExporter::removeResult(reports.last().result());
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}

TEST(VideoExport, ACompositionWithoutVideoFails)
{
    PrivateTemporaryFolder temporary;
    Project fixture;
    auto exporter = ZaltroExporter::create(fixture.canvas(), fixture.animation(QStringLiteral("Spin")),
                                           std::make_shared<QFAVComposition>());
    const auto reports = runExport(exporter, ExportOptions::video());
    EXPECT_TRUE(reports.last().isFailed());
}

TEST(VideoExport, CancellingEndsWithOneCancelledReport)
{
    QTemporaryDir sources;
    const auto composition = compositionOf(makeSourceMovie(sources));
    PrivateTemporaryFolder temporary;
    Project fixture;
    auto exporter = ZaltroExporter::create(fixture.canvas(), fixture.animation(QStringLiteral("Spin")), composition);
    Reports reports;
    exporter->exportWith(ExportOptions::video(), reports.block());
    exporter->cancelExport();
    EXPECT_TRUE(exporter->shouldCancelExport());
    exporter->cancelExport();
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.last().isCancelled());
    EXPECT_FALSE(exporter->exportInProgress());
    EXPECT_FALSE(exporter->shouldCancelExport());
    // The late reports of the movie exporter reach nobody; the exporter takes the next request.
    testsupport::pumpEventsUntil([] { return false; }, 300);
    EXPECT_EQ(reports.finals(), 1);
    const auto next = runExport(exporter, ExportOptions::video());
    EXPECT_TRUE(next.last().isCompleted());
}
