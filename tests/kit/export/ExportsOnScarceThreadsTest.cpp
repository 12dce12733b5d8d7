// Exports where threads are scarce: the process on one CPU and Qt's shared pool at one thread, as
// on a one-vCPU machine. Every kind completes; a cancel at the start, mid-way or at the end ends
// the request with one final report, long before its work is done; two exports and a canvas
// preview run side by side on a pool of two threads.
#include "kit/assets/AssetManager.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/document/ZLCanvasPreviewRenderer.h"
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "media/render/QFAVCompositionExporter.h"
#include "platform/av/TrackedAsset.h"
#include "platform/foundation/Console.h"
#include "platform/layers/KeyframeAnimation.h"
#include "tests/kit/export/ExportTestSupport.h"
#include "tests/kit/export/HTMLExportFixtures.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThreadPool>

#include <sched.h>

using namespace htmltest;
using exporttest::PrivateTemporaryFolder;
using exporttest::Reports;

namespace {

// While it lives, every thread of the process runs on one CPU (threads started meanwhile inherit
// it) and the shared pool has `sharedThreads` threads; both are put back afterwards.
class ScarceThreads {
public:
    explicit ScarceThreads(int cpus, int sharedThreads)
        : m_sharedThreads(QThreadPool::globalInstance()->maxThreadCount())
    {
        CPU_ZERO(&m_cpus);
        sched_getaffinity(0, sizeof(m_cpus), &m_cpus);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
            if (CPU_ISSET(cpu, &m_cpus)) {
                CPU_SET(cpu, &fewer);
                ++taken;
            }
        }
        setForEveryThread(fewer);
        QThreadPool::globalInstance()->setMaxThreadCount(sharedThreads);
    }
    ~ScarceThreads()
    {
        setForEveryThread(m_cpus);
        QThreadPool::globalInstance()->setMaxThreadCount(m_sharedThreads);
    }
    ScarceThreads(const ScarceThreads&) = delete;
    ScarceThreads& operator=(const ScarceThreads&) = delete;

private:
    static void setForEveryThread(const cpu_set_t& cpus)
    {
        for (const QString& thread : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            sched_setaffinity(pid_t(thread.toInt()), sizeof(cpus), &cpus);
    }

    cpu_set_t m_cpus;
    int m_sharedThreads;
};

// A 64 x 48 canvas with an image and a box moving across it in "Spin" for `durationMS`, and the
// composition the application would show: with `moviePath`, that movie is the canvas video.
struct ScarceThreadsScene {
    Project p{QStringLiteral("Bounce"), QSizeF(64, 48)};
    std::shared_ptr<ZLAnimation> animation = p.animation(QStringLiteral("Spin"));
    std::shared_ptr<QFAVComposition> composition = std::make_shared<QFAVComposition>();

    ScarceThreadsScene(int32_t durationMS, const QString& moviePath)
    {
        p.canvas()->setBackgroundColor(platform::Color::white());
        imageSetOf(p, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("ball"),
                   solidImage(QSize(8, 8), Qt::blue));
        p.image(QStringLiteral("Ball"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
        auto box = p.group(QStringLiteral("Box"));
        box->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
        Project::keyframes(animation, box, Type::XPosition, {{durationMS, 40.0, Easing::Linear}});
        if (!moviePath.isEmpty()) {
            p.canvas()->setVideoIdentifier(QStringLiteral("movie"));
            composition->setAsset(platform::TrackedAsset::openFile(moviePath));
        }
        const auto package = createPreviewPackage(*p.canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
        composition->setAnimatedOverlay(package.contentsLayer);
    }
    std::shared_ptr<ZaltroExporter> exporter() const { return ZaltroExporter::create(p.canvas(), animation, composition); }
};

enum class Source { layers, canvasVideo, movie };

struct ExportKind {
    const char* name;
    ExportOptions options;
    Source source;
    // Whether a cancel while it runs ends it as cancelled (the short kinds may finish first).
    bool stopsWhenCancelled;
};

const std::vector<ExportKind>& exportKinds()
{
    static const std::vector<ExportKind> kinds = {
        {"movie", ExportOptions::video(), Source::movie, true},
        {"gif", ExportOptions::gif(GIFExportOptions{10, std::nullopt}), Source::layers, true},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10}), Source::layers, true},
        {"gif over the canvas video", ExportOptions::gif(GIFExportOptions{10, std::nullopt}), Source::canvasVideo, true},
        {"png sequence over the canvas video", ExportOptions::imageSequence(ImageSequenceExportOptions{10}),
         Source::canvasVideo, true},
        {"single image", ExportOptions::image(), Source::layers, false},
        {"html page", ExportOptions::html(HTMLExportOptions()), Source::layers, false},
        {"code", ExportOptions::code(CodeExportOptions()), Source::layers, false},
        {"playground book", ExportOptions::playground(), Source::layers, false},
    };
    return kinds;
}

// The scene for `kind`, its movies made in `movies`.
std::unique_ptr<ScarceThreadsScene> sceneFor(const ExportKind& kind, const QTemporaryDir& movies, double seconds)
{
    const QString movie = kind.source == Source::layers ? QString() : exporttest::redMovie(movies, seconds);
    auto scene = std::make_unique<ScarceThreadsScene>(int32_t(seconds * 1000), movie);
    if (kind.source == Source::movie)
        scene->p.canvas()->setVideoIdentifier(std::nullopt);
    return scene;
}

// The largest progress a request may report after its cancel: a 120 s export whose cancel works
// ends long before half of it is done (how long the cancel takes is timed by bench_interaction).
constexpr float kProgressAfterCancelLimit = 0.5f;

// The largest fraction reported after the first `before` reports.
float largestFractionAfter(const Reports& reports, size_t before)
{
    float largest = 0.0f;
    const std::vector<Reports::Report> all = reports.all();
    for (size_t i = before; i < all.size(); ++i) {
        if (all[i].state.isProgress())
            largest = std::max(largest, all[i].state.fraction());
    }
    return largest;
}

} // namespace

TEST(ExportsOnScarceThreads, EveryKindCompletesOnOneCPUWithTheSharedPoolAtOneThread)
{
    const platform::console::Capture quiet;
    for (const ExportKind& kind : exportKinds()) {
        SCOPED_TRACE(kind.name);
        QTemporaryDir movies;
        const auto scene = sceneFor(kind, movies, 0.5);
        PrivateTemporaryFolder temporary;
        const ScarceThreads oneCPU(1, 1);
        const Reports reports = exporttest::runExport(scene->exporter(), kind.options);
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        EXPECT_TRUE(QFileInfo::exists(reports.last().result().toLocalFile()));
    }
}

TEST(ExportsOnScarceThreads, CancelEndsEveryKindAtAnyPoint)
{
    const platform::console::Capture quiet;
    enum class When { atTheStart, midWay, atTheEnd };
    for (const ExportKind& kind : exportKinds()) {
        for (const When when : {When::atTheStart, When::midWay, When::atTheEnd}) {
            // Without progress reports there is no mid-way to cancel at.
            if (when == When::midWay && !kind.stopsWhenCancelled)
                continue;
            SCOPED_TRACE(std::string(kind.name) + (when == When::atTheStart ? " at the start"
                                                   : when == When::midWay   ? " mid-way"
                                                                            : " at the end"));
            QTemporaryDir movies;
            // Long enough that a cancel mid-way comes well before the end, also in an optimised
            // build, where the first progress report reaches the main thread late in a short export;
            // a working cancel ends it long before.
            const auto scene = sceneFor(kind, movies, when == When::midWay ? 120.0 : 0.5);
            PrivateTemporaryFolder temporary;
            const ScarceThreads oneCPU(1, 1);
            const auto exporter = scene->exporter();
            // What the temporary folder holds besides the working folders of projects (the export's
            // copy of the project has one while it lives, as every open document does).
            const auto temporaryEntries = [&temporary] {
                QStringList entries = QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
                entries.removeAll(AssetManager::temporaryFolderName());
                return entries;
            };
            const QStringList temporaryBefore = temporaryEntries();
            Reports reports;
            QElapsedTimer sinceCancel;
            qint64 endedAfterMs = -1;
            size_t reportsBeforeCancel = 0;
            const auto block = reports.block();
            exporter->exportWith(kind.options, [&, block](const QFRenderState<QUrl>& state) {
                block(state);
                if (when == When::midWay && state.isProgress() && state.fraction() > 0.0f && !sinceCancel.isValid()) {
                    sinceCancel.start();
                    reportsBeforeCancel = reports.all().size();
                    exporter->cancelExport();
                }
                if (state.isFinal() && sinceCancel.isValid())
                    endedAfterMs = sinceCancel.elapsed();
            });
            if (when == When::atTheStart) {
                sinceCancel.start();
                exporter->cancelExport();
            }
            ASSERT_TRUE(reports.waitForFinal(60000));
            if (when == When::atTheEnd) {
                sinceCancel.start();
                exporter->cancelExport();
                testsupport::pumpEventsUntil([] { return false; }, 100);
            }
            EXPECT_EQ(reports.finals(), 1);
            EXPECT_TRUE(reports.allOnMain());
            EXPECT_FALSE(exporter->exportInProgress());
            if (when == When::atTheEnd) {
                EXPECT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
                continue;
            }
            ASSERT_TRUE(sinceCancel.isValid()) << "no progress to cancel at";
            // The time from the cancel to the final report, in the test's XML output.
            RecordProperty(std::string("cancel to final report (ms), ") + kind.name
                               + (when == When::atTheStart ? " at the start" : " mid-way"),
                           int(endedAfterMs));
            EXPECT_GE(endedAfterMs, 0);
            if (when == When::midWay) {
                EXPECT_LT(largestFractionAfter(reports, reportsBeforeCancel), kProgressAfterCancelLimit);
            }
            if (kind.stopsWhenCancelled) {
                EXPECT_TRUE(reports.last().isCancelled())
                    << (reports.last().isCompleted() ? "completed" : "failed: ") << reports.last().failureReason().toStdString();
            }
            // A request that did not complete leaves nothing in the temporary folder.
            if (!reports.last().isCompleted()) {
                EXPECT_EQ(temporaryEntries(), temporaryBefore);
            }
        }
    }
}

// Two long jobs at once, and a canvas preview drawn meanwhile, with the shared pool at two threads:
// a movie written by the composition exporter and a PNG sequence by the exporter.
TEST(ExportsOnScarceThreads, TwoExportsAndAPreviewRunSideBySide)
{
    QTemporaryDir movies;
    const ScarceThreadsScene frames(2000, QString());
    const ScarceThreadsScene movie(2000, exporttest::redMovie(movies, 2.0));
    PrivateTemporaryFolder temporary;
    const ScarceThreads twoThreads(2, 2);

    auto movieExporter = std::make_shared<QFAVCompositionExporter>();
    movieExporter->setCompositionToExport(movie.composition);
    movieExporter->setOutputFileDirectory(movies.path());
    Reports movieReports;
    movieExporter->startExport(movieReports.block());
    const auto exporter = frames.exporter();
    Reports frameReports;
    exporter->exportWith(ExportOptions::imageSequence(ImageSequenceExportOptions{15}), frameReports.block());
    ZLCanvasPreviewRenderer preview;
    preview.start(*frames.p.canvas());

    const std::optional<ZLCanvasPreviewFiles> previewFiles = preview.take();
    ASSERT_TRUE(previewFiles.has_value());
    EXPECT_FALSE(previewFiles->preview.isEmpty());
    ASSERT_TRUE(frameReports.waitForFinal(60000));
    ASSERT_TRUE(movieReports.waitForFinal(60000));
    EXPECT_TRUE(frameReports.last().isCompleted()) << frameReports.last().failureReason().toStdString();
    EXPECT_TRUE(movieReports.last().isCompleted()) << movieReports.last().failureReason().toStdString();
    EXPECT_EQ(QDir(frameReports.last().result().toLocalFile()).entryList(QDir::Files).size(), 30);
    EXPECT_GT(QFileInfo(movieReports.last().result().toLocalFile()).size(), 0);
}
