// The movie job on the composition exporter: the movie's name, its checks and cancellation.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "media/composition/QFAVComposition.h"
#include "platform/av/MediaAsset.h"
#include "platform/av/TrackedAsset.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QProcess>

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

// The composition gets only the movie file as its asset; no project or animation is applied to it,
// unlike the one in the last test.
std::shared_ptr<QFAVComposition> compositionOf(const QString& moviePath)
{
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(moviePath));
    return composition;
}

} // namespace

// Three exports check where the name comes from: an animation called "Spin" gives Spin.mov, one
// called "Untitled Animation" falls back to the project's name and gives Intro.mov, and no
// animation at all gives myMovie.mov.
TEST(VideoExport, TheMovieIsNamedByTheAnimationAndWrittenToTheTemporaryFolder)
{
    QTemporaryDir sources;
    const auto composition = compositionOf(makeSourceMovie(sources));
    // The second case below expects this project name as its file name, so the two must change
    // together.
    Project fixture(QStringLiteral("Intro"));
    const struct {
        std::shared_ptr<ZLAnimation> animation;
        const char* fileName;
    } cases[] = {{fixture.animation(QStringLiteral("Spin")), "Spin.mov"},
                 {fixture.animation(QStringLiteral("Untitled Animation")), "Intro.mov"},
                 {nullptr, "myMovie.mov"}};
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.fileName);
        // Made anew in each round, so that the folder check at the end of the round sees only this
        // round's export.
        PrivateTemporaryFolder temporary;
        auto exporter = ZaltroExporter::create(fixture.canvas(), entry.animation, composition);
        const auto reports = runExport(exporter, ExportOptions::video());
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        // The movie and its partial file lie in the request's own folder, nothing beside it.
        const QString movie = reports.last().result().toLocalFile();
        exporttest::expectExportResult(movie, QString::fromLatin1(entry.fileName));
        EXPECT_GT(QFileInfo(movie).size(), 0);
        // Hidden entries are listed too, so a leftover partial file with a leading dot would also
        // break the match with the single expected name.
        EXPECT_EQ(QDir(QFileInfo(movie).path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList(QString::fromLatin1(entry.fileName)));
        // Removing the result must take the request's folder along with the movie, or
        // exportFolders() would still list it.
        ZaltroExporter::removeResult(reports.last().result());
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}

TEST(VideoExport, ACompositionWithoutVideoFails)
{
    PrivateTemporaryFolder temporary;
    Project fixture;
    // The composition has no asset. Creating the exporter with it still works; the failure arrives
    // as the last report of the export.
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
    // The test runs no events between this call and the cancel, and waits for the outcome only
    // further down.
    exporter->exportWith(ExportOptions::video(), reports.block());
    exporter->cancelExport();
    EXPECT_TRUE(exporter->shouldCancelExport());
    // A second cancel while the first is still pending must not add another final report; the
    // count of 1 below covers this.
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

// A canvas video of half a second under an animation of 1.5 s: the movie and the frame exports
// last the animation, the video first and blank frames after it, as the canvas shows them.
TEST(VideoExport, AnAnimationLongerThanTheCanvasVideoIsExportedWhole)
{
    QTemporaryDir sources;
    const QString moviePath = makeSourceMovie(sources);
    Project fixture(QStringLiteral("Intro"), QSizeF(64, 48));
    const auto animation = fixture.animation(QStringLiteral("Slide"));
    const auto box = fixture.group(QStringLiteral("Box"));
    // The single keyframe at 1500 ms gives the animation its length of 1.5 s, three times that of
    // the video.
    Project::keyframes(animation, box, codegentest::Type::XPosition, {{1500, 40.0, codegentest::Easing::Linear}});
    const QString identifier = QStringLiteral("1F5B3E2A-7C44-4E59-9E0B-3D2C1A0B9F87.mov");
    fixture.project->videoManager()->addAsset(std::make_shared<Asset>(identifier, moviePath, platform::MediaAsset::open(moviePath)));
    // The canvas refers to its video by identifier alone, so this must be the one the asset was
    // registered under.
    fixture.canvas()->setVideoIdentifier(identifier);
    const auto composition = std::make_shared<CoreQFAVComposition>(fixture.project);
    composition->apply(*animation);

    PrivateTemporaryFolder temporary;
    const auto exporter = ZaltroExporter::create(fixture.canvas(), animation, composition);
    const auto movie = runExport(exporter, ExportOptions::video());
    ASSERT_TRUE(movie.last().isCompleted()) << movie.last().failureReason().toStdString();
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                                            movie.last().result().toLocalFile()});
    ASSERT_TRUE(probe.waitForFinished(30000));
    // A movie cut off at the end of the video would measure about 0.5, and unreadable output would
    // count as 0; both fall outside the tolerance.
    EXPECT_NEAR(QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble(), 1.5, 0.05);
    ZaltroExporter::removeResult(movie.last().result());

    const auto gif = runExport(exporter, ExportOptions::gif(GIFExportOptions{10, std::nullopt}));
    ASSERT_TRUE(gif.last().isCompleted()) << gif.last().failureReason().toStdString();
    QImageReader reader(gif.last().result().toLocalFile());
    // 10 frames a second over 1.5 s make 15; the video's half second alone would give only 5.
    EXPECT_EQ(reader.imageCount(), 15);
    ZaltroExporter::removeResult(gif.last().result());
}
