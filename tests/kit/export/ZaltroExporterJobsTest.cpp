// The HTML, frame and playground book jobs as the exporter runs them: reports, files and
// failures.
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/FrameWriterHooks.h"
#include "kit/export/PlaygroundBookManifests.h"
#include "kit/export/ZaltroExporter.h"
#include "media/composition/QFAVComposition.h"
#include "platform/layers/KeyframeAnimation.h"

#include "tests/kit/export/ExportTestSupport.h"
#include "tests/kit/export/HTMLExportFixtures.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

using namespace htmltest;

namespace {

struct JobReports {
    std::vector<QFRenderState<QUrl>> states;
    bool ended() const { return !states.empty() && states.back().isFinal(); }
    QString path() const { return states.back().result().toLocalFile(); }
    // The progress fractions reported, a repeat of the last one left out: a job reports its start
    // again when the project's copy was read over several turns of the main thread, which the
    // machine's speed decides.
    std::vector<float> progress() const
    {
        std::vector<float> values;
        for (const auto& state : states)
            if (state.isProgress() && (values.empty() || values.back() != state.fraction()))
                values.push_back(state.fraction());
        return values;
    }
};

JobReports statesOf(const exporttest::Reports& reports)
{
    JobReports states;
    for (const exporttest::Reports::Report& report : reports.all())
        states.states.push_back(report.state);
    return states;
}

// Runs one request to its final report; every report reaches the caller on the main thread.
JobReports run(ZaltroExporter& exporter, const ExportOptions& options)
{
    exporttest::Reports reports;
    exporter.exportWith(options, reports.block());
    EXPECT_TRUE(reports.waitForFinal());
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.allOnMain());
    EXPECT_FALSE(exporter.exportInProgress());
    return statesOf(reports);
}

// A project whose animation "Spin" lasts 500 ms, with the composition the application would
// show: the canvas's layers with the animation applied.
struct AnimatedProject {
    Project p{QStringLiteral("Bounce"), QSizeF(64, 48)};
    std::shared_ptr<ZLAnimation> animation;
    std::shared_ptr<QFAVComposition> composition = std::make_shared<QFAVComposition>();

    explicit AnimatedProject(const QString& animationName = QStringLiteral("Spin"), int32_t durationMS = 500,
                             std::optional<platform::Color> background = platform::Color::white())
    {
        p.canvas()->setBackgroundColor(background);
        auto element = p.group(QStringLiteral("Box"));
        element->setBackgroundColor(platform::Color{1.0, 0.0, 0.0, 1.0});
        animation = p.animation(animationName);
        if (durationMS > 0)
            Project::keyframes(animation, element, Type::XPosition, {{durationMS, 40.0, Easing::Linear}});
        const auto package = createPreviewPackage(*p.canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
        composition->setAnimatedOverlay(package.contentsLayer);
    }
    std::shared_ptr<ZaltroExporter> exporter() const { return ZaltroExporter::create(p.canvas(), animation, composition); }
};

QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

} // namespace

TEST(ZaltroExporterJobsTest, HTMLExportWritesThePageAndReportsItsFolder)
{
    AnimatedProject a;
    imageSetOf(a.p, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("ball"),
               solidImage(QSize(8, 8), Qt::blue), ImageSet::Scale::scale2X);
    imageSetOf(a.p, QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("sky"),
               solidImage(QSize(8, 8), Qt::cyan), ImageSet::Scale::scale1X, ImageSet::Format::jpeg);
    a.p.image(QStringLiteral("Ball"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    a.p.image(QStringLiteral("Sky"), QStringLiteral("22222222-2222-2222-2222-222222222222"));
    const auto exporter = a.exporter();
    const JobReports reports = run(*exporter, ExportOptions::html());
    ASSERT_TRUE(reports.states.back().isCompleted()) << reports.states.back().failureReason().toStdString();
    // Progress starts at 0 and only climbs; how many reports come depends on how many parts the
    // project's copy was read in, which the machine's speed decides.
    const std::vector<float> progress = reports.progress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), 0.0f);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_LE(progress.back(), 1.0f);
    exporttest::expectExportResult(reports.path(), QStringLiteral("Bounce"));
    EXPECT_EQ(filesUnder(reports.path()), QStringList({"animations.js", "images/ball@2x.png", "images/sky.jpeg", "index.html", "zaltro.js"}));
    EXPECT_EQ(QImageReader(QDir(reports.path()).filePath(QStringLiteral("images/sky.jpeg"))).format(), "jpeg");
}

TEST(ZaltroExporterJobsTest, FrameExportsStreamTheirFramesToTheirFiles)
{
    AnimatedProject a;
    const auto exporter = a.exporter();

    // 500 ms at 10 frames per second: five frames.
    const JobReports gif = run(*exporter, ExportOptions::gif(GIFExportOptions{10, std::nullopt}));
    ASSERT_TRUE(gif.states.back().isCompleted()) << gif.states.back().failureReason().toStdString();
    exporttest::expectExportResult(gif.path(), QStringLiteral("Spin.gif"));
    QImageReader reader(gif.path());
    EXPECT_EQ(reader.imageCount(), 5);
    reader.read();
    EXPECT_EQ(reader.nextImageDelay(), 100);
    EXPECT_EQ(reader.loopCount(), -1);
    EXPECT_FLOAT_EQ(gif.progress().front(), 0.0f);
    EXPECT_FLOAT_EQ(gif.progress().back(), 1.0f);

    const JobReports sequence = run(*exporter, ExportOptions::imageSequence(ImageSequenceExportOptions{10}));
    ASSERT_TRUE(sequence.states.back().isCompleted()) << sequence.states.back().failureReason().toStdString();
    exporttest::expectExportResult(sequence.path(), QStringLiteral("Spin"));
    EXPECT_EQ(filesUnder(sequence.path()), QStringList({"Spin 1.png", "Spin 2.png", "Spin 3.png", "Spin 4.png", "Spin 5.png"}));
    // The box moves: the first and last frames differ.
    EXPECT_NE(QImage(QDir(sequence.path()).filePath(QStringLiteral("Spin 1.png"))),
              QImage(QDir(sequence.path()).filePath(QStringLiteral("Spin 5.png"))));

    // Opaque frames are written without an alpha channel; a canvas without a background keeps it.
    for (const bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque canvas" : "transparent canvas");
        AnimatedProject b(QStringLiteral("Spin"), 500, opaque ? std::optional(platform::Color::white()) : std::nullopt);
        const JobReports frames = run(*b.exporter(), ExportOptions::imageSequence(ImageSequenceExportOptions{10}));
        ASSERT_TRUE(frames.states.back().isCompleted()) << frames.states.back().failureReason().toStdString();
        const QImage first(QDir(frames.path()).filePath(QStringLiteral("Spin 1.png")));
        EXPECT_EQ(first.hasAlphaChannel(), !opaque);
        EXPECT_EQ(first.pixelColor(63, 0), opaque ? QColor(Qt::white) : QColor(Qt::transparent));
        EXPECT_EQ(first.pixelColor(20, 20), QColor(Qt::red));
    }

    // Frames drawn side by side still land in order: at 30 frames per second (15 frames, more
    // than one batch) the box's visible part moves right from each file to the next.
    const JobReports many = run(*exporter, ExportOptions::imageSequence(ImageSequenceExportOptions{30}));
    ASSERT_TRUE(many.states.back().isCompleted()) << many.states.back().failureReason().toStdString();
    ASSERT_EQ(filesUnder(many.path()).size(), 15);
    double previousMiddle = -1.0;
    for (int n = 1; n <= 15; ++n) {
        const QImage frame(QDir(many.path()).filePath(QStringLiteral("Spin %1.png").arg(n)));
        double sum = 0.0;
        int count = 0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                if (const QColor c = frame.pixelColor(x, y); c.red() > 200 && c.green() < 60) {
                    sum += x;
                    ++count;
                }
        ASSERT_GT(count, 0) << "frame " << n;
        EXPECT_GT(sum / count, previousMiddle) << "frame " << n;
        previousMiddle = sum / count;
    }
}

TEST(ZaltroExporterJobsTest, FrameRatesAndEmptyAnimations)
{
    struct Case {
        const char* name;
        ExportOptions options;
        int32_t durationMS;
        bool completes;
    };
    const Case cases[] = {
        {"gif at 0 fps", ExportOptions::gif(GIFExportOptions{0, std::nullopt}), 500, false},
        {"gif at 120 fps", ExportOptions::gif(GIFExportOptions{120, std::nullopt}), 500, false},
        {"sequence at -3 fps", ExportOptions::imageSequence(ImageSequenceExportOptions{-3}), 500, false},
        // Nothing to show is a failure, not a completed export without a file.
        {"gif of no frames", ExportOptions::gif(GIFExportOptions{10, std::nullopt}), 0, false},
        {"sequence of no frames", ExportOptions::imageSequence(ImageSequenceExportOptions{10}), 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exporttest::PrivateTemporaryFolder temporary;
        AnimatedProject a(QStringLiteral("Spin"), c.durationMS);
        const auto exporter = a.exporter();
        const JobReports reports = run(*exporter, c.options);
        EXPECT_EQ(reports.states.back().isCompleted(), c.completes);
        EXPECT_EQ(reports.states.back().isFailed(), !c.completes);
        if (!c.completes) {
            EXPECT_FALSE(reports.states.back().failureReason().isEmpty());
            EXPECT_EQ(temporary.exportFolders(), QStringList());
        } else {
            EXPECT_EQ(reports.progress(), std::vector<float>({0.0f}));
        }
    }
}

namespace {

// Pixels that no encoder packs small: a noise picture's file outgrows the file size limit below.
QImage noisePicture(QSize size)
{
    QImage image(size, QImage::Format_ARGB32);
    uint32_t state = 12345;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            state = state * 1664525u + 1013904223u;
            image.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return image;
}

} // namespace

TEST(ZaltroExporterJobsTest, WriteFailuresNameTheSystemsReason)
{
    // Files may not grow past 64 bytes, as on a full disk: no export reports a file cut short as
    // complete, and the system's reason reaches the report with the folder that had no room and,
    // where the export writes many files, the file that could not be written.
    const struct {
        const char* name;
        ExportOptions options;
        const char* unwritten;   // how the report names the file that could not be written
    } cases[] = {
        {"movie", ExportOptions::video(), nullptr},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10}), "Couldn't write the frame \""},
        {"single image", ExportOptions::image(), nullptr},
        {"html page", ExportOptions::html(HTMLExportOptions()), nullptr},
        {"gif", ExportOptions::gif(GIFExportOptions{10, std::nullopt}), nullptr},
        {"code with an asset catalogue", ExportOptions::code(), nullptr},
        {"code with an images folder", ExportOptions::code(CodeExportOptions{.imageExportOption = CodeExportOptions::Image::Option::directory}), nullptr},
        {"playground book", ExportOptions::playground(), nullptr},
    };
    for (const auto& [name, options, unwritten] : cases) {
        SCOPED_TRACE(name);
        exporttest::PrivateTemporaryFolder temporary;
        AnimatedProject a(QStringLiteral("Spin"), 300);
        imageSetOf(a.p, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("noise"), noisePicture(QSize(32, 32)));
        a.p.image(QStringLiteral("Noise"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
        // A movie is drawn over the composition's video: a blank one as long as the animation.
        a.composition->setCmDuration(platform::MediaTime(300, 1000));
        a.composition->setAsset(a.composition->createBlankVideoAsset());
        const auto exporter = a.exporter();
        const QStringList temporaryBefore = filesUnder(temporary.path());
        JobReports reports;
        {
            const testsupport::FileSizeLimit fullDisk(64);
            reports = run(*exporter, options);
        }
        ASSERT_TRUE(reports.states.back().isFailed()) << (reports.states.back().isCompleted() ? reports.path().toStdString() : "cancelled");
        EXPECT_TRUE(reports.states.back().failureReason().contains("File too large (in " + QDir::cleanPath(temporary.path())))
            << reports.states.back().failureReason().toStdString();
        if (unwritten) {
            const QString reason = reports.states.back().failureReason();
            EXPECT_TRUE(reason.startsWith(QString::fromUtf8(unwritten)) && reason.contains(".png\": File too large (in "))
                << reason.toStdString();
        }
        // Nothing the failed job wrote, whole or cut short, stays in the temporary folder.
        EXPECT_EQ(filesUnder(temporary.path()), temporaryBefore);
        EXPECT_FALSE(QFileInfo::exists(temporary.exports()));
    }
}

// A frame export cancelled while it runs ends with one cancelled report and leaves nothing in the
// temporary folder: neither the GIF, half written, nor the frames written before the cancel.
TEST(ZaltroExporterJobsTest, CancelledFrameExportsEndCancelled)
{
    const ExportOptions cases[] = {ExportOptions::gif(GIFExportOptions{30, std::nullopt}),
                                   ExportOptions::imageSequence(ImageSequenceExportOptions{30})};
    for (const ExportOptions& options : cases) {
        SCOPED_TRACE(options.kind() == ExportOptions::Kind::gif ? "gif" : "sequence");
        exporttest::PrivateTemporaryFolder temporary;
        AnimatedProject a(QStringLiteral("Spin"), 5000);
        const auto exporter = a.exporter();
        exporttest::Reports reports;
        exporter->exportWith(options, reports.block());
        exporter->cancelExport();
        ASSERT_TRUE(reports.waitForFinal());
        EXPECT_TRUE(reports.last().isCancelled());
        EXPECT_EQ(reports.finals(), 1);
        EXPECT_FALSE(exporter->exportInProgress());
        EXPECT_FALSE(QFileInfo::exists(temporary.exports())) << "the frames written before the cancel are gone";
    }
}

namespace {

// Holds the first PNG writer before it writes its frame until released, and notes when the job
// begins to wait for its writers. Installed for the test's scope; released at the latest when it ends.
class HeldFrameWriter {
public:
    HeldFrameWriter()
    {
        FrameWriterHooks hooks;
        hooks.beforeWrite = [gate = m_gate](const QString&) {
            std::unique_lock lock(gate->mutex);
            if (gate->held)
                return;
            gate->held = true;
            gate->changed.wait(lock, [&] { return gate->released; });
        };
        hooks.stopping = [gate = m_gate] {
            std::lock_guard lock(gate->mutex);
            gate->stopping = true;
        };
        FrameWriterHooks::install(std::move(hooks));
    }
    ~HeldFrameWriter()
    {
        release();
        FrameWriterHooks::install({});
    }
    bool held() const { return read(&Gate::held); }
    bool stopping() const { return read(&Gate::stopping); }
    void release()
    {
        std::lock_guard lock(m_gate->mutex);
        m_gate->released = true;
        m_gate->changed.notify_all();
    }

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false;
        bool released = false;
        bool stopping = false;
    };
    bool read(bool Gate::*flag) const
    {
        std::lock_guard lock(m_gate->mutex);
        return (*m_gate).*flag;
    }
    std::shared_ptr<Gate> m_gate = std::make_shared<Gate>();
};

} // namespace

// A PNG sequence cancelled while a writer is in the middle of a frame reports its end only after
// its writers stopped: its folder is removed then, and no frame written late can outlive it.
TEST(ZaltroExporterJobsTest, ACancelledSequenceEndsOnlyOnceItsWritersStopped)
{
    exporttest::PrivateTemporaryFolder temporary;
    AnimatedProject a(QStringLiteral("Spin"), 5000);
    const auto exporter = a.exporter();
    HeldFrameWriter writer;
    exporttest::Reports reports;
    exporter->exportWith(ExportOptions::imageSequence(ImageSequenceExportOptions{30}), reports.block());
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return writer.held(); }, 30000));
    exporter->cancelExport();
    testsupport::pumpEventsUntil([&] { return writer.stopping() || reports.finals() > 0; }, 30000);
    EXPECT_EQ(reports.finals(), 0) << "the export ended while one of its writers was still writing";
    EXPECT_TRUE(writer.stopping());
    writer.release();
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.last().isCancelled());
    EXPECT_EQ(temporary.exportFolders(), QStringList());
}

TEST(ZaltroExporterJobsTest, SingleImageShowsTheCanvasAtItsSetupValues)
{
    AnimatedProject a;
    const auto exporter = a.exporter();
    const JobReports reports = run(*exporter, ExportOptions::image());
    ASSERT_TRUE(reports.states.back().isCompleted()) << reports.states.back().failureReason().toStdString();
    EXPECT_EQ(reports.progress(), std::vector<float>({0.0f, 0.5f}));
    exporttest::expectExportResult(reports.path(), QStringLiteral("Bounce.png"));
    const QImage image(reports.path());
    EXPECT_EQ(image.size(), QSize(64, 48));
    EXPECT_EQ(image.pixelColor(15, 20), QColor(Qt::red));   // the box at its setup place
    EXPECT_EQ(image.pixelColor(50, 40), QColor(Qt::white));
}

TEST(ZaltroExporterJobsTest, PlaygroundBookHoldsItsManifestsAndResources)
{
    AnimatedProject a;
    a.p.canvas()->setBackgroundColor(std::nullopt);
    imageSetOf(a.p, QStringLiteral("11111111-1111-1111-1111-111111111111"), QStringLiteral("ball"),
               solidImage(QSize(8, 8), Qt::blue), ImageSet::Scale::scale2X);
    imageSetOf(a.p, QStringLiteral("22222222-2222-2222-2222-222222222222"), QStringLiteral("sky"),
               solidImage(QSize(8, 8), Qt::cyan), ImageSet::Scale::scale1X, ImageSet::Format::jpeg);
    a.p.image(QStringLiteral("Ball"), QStringLiteral("11111111-1111-1111-1111-111111111111"));
    a.p.image(QStringLiteral("Sky"), QStringLiteral("22222222-2222-2222-2222-222222222222"));
    const auto exporter = a.exporter();
    const JobReports reports = run(*exporter, ExportOptions::playground());
    ASSERT_TRUE(reports.states.back().isCompleted()) << reports.states.back().failureReason().toStdString();
    const QString book = reports.path();
    exporttest::expectExportResult(book, QStringLiteral("Bounce.playgroundbook"));
    EXPECT_EQ(filesUnder(book), QStringList({
        "Contents/Chapters/Chapter1.playgroundchapter/Manifest.plist",
        "Contents/Chapters/Chapter1.playgroundchapter/Pages/Page1.playgroundpage/Contents.swift",
        "Contents/Chapters/Chapter1.playgroundchapter/Pages/Page1.playgroundpage/Manifest.plist",
        "Contents/Manifest.plist",
        "Contents/Resources/ball@2x.png",
        "Contents/Resources/checkerboard.jpg",
        "Contents/Resources/sky.jpeg",
        "Contents/Resources/thumb.jpg",
    }));

    // The manifests as an independent reader sees them.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
        "import json, plistlib, sys\n"
        "base = sys.argv[1] + '/Contents/'\n"
        "paths = {'book': 'Manifest.plist', 'chapter': 'Chapters/Chapter1.playgroundchapter/Manifest.plist',\n"
        "         'page': 'Chapters/Chapter1.playgroundchapter/Pages/Page1.playgroundpage/Manifest.plist'}\n"
        "print(json.dumps({k: plistlib.load(open(base + v, 'rb')) for k, v in paths.items()}))\n"), book});
    ASSERT_TRUE(python.waitForFinished(30000));
    const QJsonObject manifests = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    EXPECT_EQ(manifests.value("book").toObject().toVariantMap(), QVariantMap({
        {"Version", "1.0"}, {"ContentVersion", "1.0"}, {"Name", "Bounce"}, {"DeploymentTarget", "ios10.0"},
        {"ContentIdentifier", QString::fromLatin1(PlaygroundBookManifests::kContentIdentifierPrefix) + "Bounce"},
        {"Chapters", QVariantList({"Chapter1.playgroundchapter"})}, {"ImageReference", "thumb.jpg"},
    }));
    EXPECT_EQ(manifests.value("chapter").toObject().toVariantMap(), QVariantMap({
        {"Version", "1.0"}, {"Name", "First Chapter"}, {"Pages", QVariantList({"Page1.playgroundpage"})},
    }));
    EXPECT_EQ(manifests.value("page").toObject().toVariantMap(), QVariantMap({
        {"Version", "1.0"}, {"Name", "Bounce"}, {"LiveViewMode", "VisibleByDefault"},
    }));
    const QImage thumbnail(QDir(book).filePath(QStringLiteral("Contents/Resources/thumb.jpg")));
    EXPECT_LE(thumbnail.width(), 400);
    EXPECT_LE(thumbnail.height(), 300);

    // A second book of the same project replaces the first; with a background colour there is no
    // checkerboard.
    a.p.canvas()->setBackgroundColor(platform::Color::white());
    const JobReports again = run(*exporter, ExportOptions::playground());
    ASSERT_TRUE(again.states.back().isCompleted());
    EXPECT_FALSE(filesUnder(again.path()).contains("Contents/Resources/checkerboard.jpg"));
}

// The jobs that work on a copy of the project make, change and free the copy's layers off the
// main thread: none of that counts as a change of the layers that the window's views watch (they
// would draw the whole canvas again for each).
TEST(ZaltroExporterJobsTest, JobsOnACopyChangeNoWatchedLayer)
{
    AnimatedProject a;
    for (int i = 0; i < 20; ++i)
        a.p.group(QStringLiteral("Box %1").arg(i));
    struct Case {
        const char* what;
        ExportOptions options;
    };
    const Case cases[] = {
        {"code", ExportOptions::code()},
        {"HTML", ExportOptions::html()},
        {"playground", ExportOptions::playground()},
        {"image", ExportOptions::image()},
    };
    for (const Case& c : cases) {
        const auto exporter = a.exporter();
        const std::uint64_t before = platform::Layer::changeCount();
        exporttest::Reports reports;
        exporter->exportWith(c.options, reports.block());
        ASSERT_TRUE(reports.waitForFinal()) << c.what;
        const auto final = reports.all().back().state;
        ASSERT_TRUE(final.isCompleted()) << c.what << ": " << final.failureReason().toStdString();
        ZaltroExporter::removeResult(final.result());
        EXPECT_EQ(platform::Layer::changeCount(), before) << c.what;
    }
}
