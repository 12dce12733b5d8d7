// GIF and PNG-sequence exports of a canvas with a video: frames stream from the video's frame run
// to the file with a bounded number alive, at the size asked for; cancels and failures end the
// request as such.
#include "kit/assets/Asset.h"
#include "kit/assets/AssetManager.h"
#include "kit/canvas/CoreQFAVComposition.h"
#include "kit/canvas/ZLPreviewAnimations.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/export/ZaltroExporter.h"
#include "media/render/QFAVCompositionExporter.h"
#include "media/utilities/QFOrderedWork.h"
#include "platform/av/MediaError.h"
#include "platform/av/TrackedAsset.h"
#include "platform/foundation/Console.h"
#include "platform/layers/KeyframeAnimation.h"
#include "tests/kit/codegen/CodegenFixture.h"
#include "tests/kit/export/ExportTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QRegularExpression>
#include <QThreadPool>

#include <vector>

using namespace codegentest;
using exporttest::PrivateTemporaryFolder;
using exporttest::Reports;
using exporttest::redMovie;
using exporttest::runExport;

namespace {

// A 64 x 48 canvas with the movie as its video and a blue box moving over it in "Spin".
struct CanvasWithVideo {
    Project p{QStringLiteral("Bounce"), QSizeF(64, 48)};
    std::shared_ptr<ZLAnimation> animation = p.animation(QStringLiteral("Spin"));
    std::shared_ptr<QFAVComposition> composition = std::make_shared<QFAVComposition>();

    explicit CanvasWithVideo(const QString& moviePath)
    {
        auto box = p.group(QStringLiteral("Box"));
        box->setBackgroundColor(platform::Color{0.0, 0.0, 1.0, 1.0});
        Project::keyframes(animation, box, Type::XPosition, {{500, 40.0, Easing::Linear}});
        p.canvas()->setVideoIdentifier(QStringLiteral("movie"));
        if (!moviePath.isEmpty())
            composition->setAsset(platform::TrackedAsset::openFile(moviePath));
        const auto package = createPreviewPackage(*p.canvas());
        ZLPreviewAnimations::applyToPreviewPackage(*animation, package, platform::KeyframeAnimation::kBeginTimeAtZero);
        composition->setAnimatedOverlay(package.contentsLayer);
    }
    std::shared_ptr<ZaltroExporter> exporter() const { return ZaltroExporter::create(p.canvas(), animation, composition); }
};

int framesInFlightOfTheRun() { return QFOrderedWork<int>::threadsForThisMachine() * 2; }

bool isReddish(QRgb pixel) { return qRed(pixel) > 200 && qGreen(pixel) < 60 && qBlue(pixel) < 60; }

} // namespace

TEST(CanvasVideoFrameExport, FramesStreamToTheFileWithFewAlive)
{
    // Three seconds at 30 fps: 90 frames, far more than the run and the output hold at once.
    QTemporaryDir sources;
    const CanvasWithVideo canvas(redMovie(sources, 3.0));
    const int runWindow = framesInFlightOfTheRun();
    const struct {
        const char* name;
        ExportOptions options;
        QSize frameSize;
        int mostAlive; // the run's window, the output's own and the frame being handed on
    } cases[] = {
        {"gif at its own size", ExportOptions::gif(GIFExportOptions{30, QSizeF(32, 32)}), QSize(32, 24), runWindow * 2 + 1},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{30}), QSize(64, 48),
         runWindow + QThreadPool::globalInstance()->maxThreadCount() + 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTemporaryFolder temporary;
        const auto exporter = canvas.exporter();
        const Reports reports = runExport(exporter, c.options);
        ASSERT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
        ASSERT_TRUE(exporter->avCompositionExporter());
        const QFFrameLedger& ledger = exporter->avCompositionExporter()->frameLedger();
        EXPECT_LE(ledger.mostAlive(), c.mostAlive);
        EXPECT_EQ(ledger.alive(), 0);

        std::vector<QImage> frames;
        const QString output = reports.last().result().toLocalFile();
        if (c.options.kind() == ExportOptions::Kind::gif) {
            exporttest::expectExportResult(output, QStringLiteral("Spin.gif"));
            QImageReader reader(output);
            EXPECT_EQ(reader.imageCount(), 90);
            frames.push_back(reader.read());
        } else {
            EXPECT_EQ(QDir(output).entryList(QDir::Files).size(), 90);
            frames.push_back(QImage(QDir(output).filePath(QStringLiteral("Spin 1.png"))));
            frames.push_back(QImage(QDir(output).filePath(QStringLiteral("Spin 90.png"))));
        }
        for (const QImage& frame : frames) {
            ASSERT_EQ(frame.size(), c.frameSize);
            EXPECT_TRUE(isReddish(frame.pixel(frame.width() - 1, frame.height() - 1))) << "the video shows beneath the box";
        }
        // Progress climbs from 0 to 1 and ends in the one final report.
        std::vector<float> progress;
        for (const auto& report : reports.all())
            if (report.state.isProgress())
                progress.push_back(report.state.fraction());
        ASSERT_FALSE(progress.empty());
        EXPECT_EQ(progress.front(), 0.0f);
        EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    }
}

TEST(CanvasVideoFrameExport, FailuresAreReportedAsFailures)
{
    QTemporaryDir sources;
    const QString movie = redMovie(sources, 1.0);
    const struct {
        const char* name;
        QString movie;
        bool gifPathTakenWhileRunning;
    } cases[] = {
        {"a canvas video that the composition does not hold", QString(), false},
        {"a GIF that cannot be put in place", movie, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PrivateTemporaryFolder temporary;
        const CanvasWithVideo canvas(c.movie);
        const auto exporter = canvas.exporter();
        Reports reports;
        const platform::console::Capture console;
        exporter->exportWith(ExportOptions::gif(GIFExportOptions{10, std::nullopt}),
                             [&c, &temporary, block = reports.block()](const QFRenderState<QUrl>& state) {
                                 block(state);
                                 // A folder at the GIF's path once frames are coming: the file cannot replace it.
                                 if (c.gifPathTakenWhileRunning && state.isProgress())
                                     QDir().mkpath(QDir(temporary.exports()).filePath(QStringLiteral("Spin.gif/inside")));
                             });
        ASSERT_TRUE(reports.waitForFinal(60000));
        EXPECT_EQ(reports.finals(), 1);
        EXPECT_TRUE(reports.last().isFailed());
        EXPECT_FALSE(reports.last().failureReason().isEmpty());
        EXPECT_FALSE(exporter->exportInProgress());
        EXPECT_EQ(temporary.exportFolders(), QStringList());
    }
}

TEST(CanvasVideoFrameExport, ACancelEndsTheRunAndWritesNoGIF)
{
    QTemporaryDir sources;
    const CanvasWithVideo canvas(redMovie(sources, 10.0));
    PrivateTemporaryFolder temporary;
    const auto exporter = canvas.exporter();
    Reports reports;
    std::weak_ptr<ZaltroExporter> weak = exporter;
    exporter->exportWith(ExportOptions::gif(GIFExportOptions{30, std::nullopt}), [weak, block = reports.block()](const QFRenderState<QUrl>& state) {
        block(state);
        // Cancelled once the first frame is in.
        if (state.isProgress() && state.fraction() > 0.0f)
            if (const auto self = weak.lock())
                self->cancelExport();
    });
    ASSERT_TRUE(reports.waitForFinal(60000));
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.last().isCancelled());
    EXPECT_FALSE(exporter->exportInProgress());
    EXPECT_EQ(temporary.exportFolders(), QStringList());
    // The exporter takes the next request.
    const Reports next = runExport(exporter, ExportOptions::imageSequence(ImageSequenceExportOptions{1}));
    EXPECT_TRUE(next.last().isCompleted());
}

namespace {

// Broken canvas videos, each made from a 2 s movie of 60 frames: cut to 60 % of its bytes (the
// index survives, most pictures do not), a PNG picture under a movie's name, an empty file, one
// whose pictures are overwritten with noise, one with a tenth of its picture data overwritten
// in the middle (the pictures before and after decode), and one whose decoder set-up (the
// parameter sets in its header) is overwritten.
enum class BrokenVideo { truncated, mislabelled, zeroLength, unreadable, corruptMidStream, damagedHeader };

// Overwrites bytes [from, to) with a pattern no encoder writes.
void scramble(QByteArray& bytes, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to && i < bytes.size(); ++i)
        bytes[i] = char((i * 7) & 0xff);
}

QString makeBrokenVideo(const QTemporaryDir& dir, BrokenVideo kind)
{
    const QString path = dir.filePath(QStringLiteral("broken.mov"));
    std::string log;
    if (kind == BrokenVideo::mislabelled) {
        EXPECT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48", "-frames:v", "1", "-f", "image2",
                                            "-c:v", "png"}, path, &log)) << log;
        return path;
    }
    if (kind == BrokenVideo::zeroLength) {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return path;
    }
    EXPECT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "testsrc=s=64x48:r=30:d=2", "-c:v", "libx264", "-pix_fmt",
                                        "yuv420p", "-movflags", "+faststart"}, path, &log)) << log;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const qsizetype pictures = bytes.indexOf("mdat") + 4;
    EXPECT_GT(pictures, 4);
    if (kind == BrokenVideo::truncated) {
        bytes.truncate(bytes.size() * 6 / 10);
    } else if (kind == BrokenVideo::unreadable) {
        scramble(bytes, pictures, bytes.size());
    } else if (kind == BrokenVideo::corruptMidStream) {
        const qsizetype length = bytes.size() - pictures;
        scramble(bytes, pictures + length * 4 / 10, pictures + length * 5 / 10);
    } else {
        // "avcC": version, profile, compatibility, level, length size, count, then the first
        // parameter set's length and bytes; its first four bytes (type and profile) stay.
        const qsizetype setup = bytes.indexOf("avcC") + 4;
        EXPECT_GT(setup, 4);
        const int firstSetLength = (uchar(bytes[setup + 6]) << 8) | uchar(bytes[setup + 7]);
        scramble(bytes, setup + 8 + 4, setup + 8 + firstSetLength);
    }
    file.resize(0);
    file.seek(0);
    file.write(bytes);
    return path;
}

// A canvas whose video is the file at `path`, added through the project's video manager, and the
// export composition built from it as the export sheet builds it.
struct CanvasWithManagedVideo {
    Project p{QStringLiteral("Bounce"), QSizeF(64, 48)};
    std::shared_ptr<ZLAnimation> animation = p.animation(QStringLiteral("Spin"));
    std::shared_ptr<CoreQFAVComposition> composition;

    explicit CanvasWithManagedVideo(const QString& path)
    {
        auto box = p.group(QStringLiteral("Box"));
        Project::keyframes(animation, box, Type::XPosition, {{500, 40.0, Easing::Linear}});
        std::optional<AddAssetResult> added;
        p.project->videoManager()->addAsset(path, [&added](const AddAssetResult& result) { added = result; });
        EXPECT_TRUE(testsupport::pumpEventsUntil([&] { return added.has_value(); }, 10000));
        EXPECT_TRUE(added && added->asset());
        if (added && added->asset())
            p.canvas()->setVideoIdentifier(added->asset()->identifier());
        composition = std::make_shared<CoreQFAVComposition>(p.project);
        composition->apply(*animation);
    }
};

// The exports that draw the canvas video.
struct MediaExport {
    const char* name;
    ExportOptions options;
};

std::vector<MediaExport> mediaExports()
{
    return {
        {"movie", ExportOptions::video()},
        {"gif", ExportOptions::gif(GIFExportOptions{10, std::nullopt})},
        {"png sequence", ExportOptions::imageSequence(ImageSequenceExportOptions{10})},
    };
}

} // namespace

TEST(CanvasVideoFrameExport, BrokenCanvasVideosFailEveryMediaExport)
{
    const struct {
        const char* name;
        BrokenVideo kind;
        const char* reason; // a pattern of the message that names what is wrong (and when)
    } videos[] = {
        // The last picture read may be cut in the middle: damaged at its time.
        {"truncated", BrokenVideo::truncated, "(cut short: its pictures end at|is damaged: its picture at) \\d+\\.\\d\\d s"},
        {"mislabelled", BrokenVideo::mislabelled, "no length"},
        {"zero-length", BrokenVideo::zeroLength, "can't be read"},
        {"unreadable", BrokenVideo::unreadable, "picture"},
        {"corrupt packets mid-stream", BrokenVideo::corruptMidStream, "is damaged: its picture at \\d+\\.\\d\\d s can't be decoded"},
        {"damaged header", BrokenVideo::damagedHeader, "is damaged: no picture of it can be decoded at 0\\.00 s"},
    };
    const std::vector<MediaExport> exports = mediaExports();
    for (const auto& video : videos) {
        SCOPED_TRACE(video.name);
        QTemporaryDir sources;
        const CanvasWithManagedVideo canvas(makeBrokenVideo(sources, video.kind));
        for (const auto& e : exports) {
            SCOPED_TRACE(e.name);
            PrivateTemporaryFolder temporary;
            const platform::console::Capture console;
            const auto exporter = ZaltroExporter::create(canvas.p.canvas(), canvas.animation, canvas.composition);
            const Reports reports = runExport(exporter, e.options);
            ASSERT_TRUE(reports.last().isFailed()) << (reports.last().isCompleted() ? "completed" : "cancelled");
            const QString reason = reports.last().failureReason();
            EXPECT_TRUE(reason.contains(QRegularExpression(QString::fromLatin1(video.reason)))) << reason.toStdString();
            EXPECT_EQ(temporary.exportFolders(), QStringList());
            EXPECT_FALSE(QFileInfo::exists(QDir(temporary.path()).filePath(QStringLiteral("Spin.mov"))));
        }
    }
}

// A canvas video of sound alone (a project made before Choose Video… refused such files) draws
// nothing: every export that draws the canvas video is refused before it begins, naming the
// video and what to do, and leaves nothing behind. The same video with a picture exports.
TEST(CanvasVideoFrameExport, ACanvasVideoWithNoPictureIsRefusedUpFrontByName)
{
    QTemporaryDir sources;
    const QString sound = sources.filePath(QStringLiteral("tone.mov"));
    std::string log;
    ASSERT_TRUE(testsupport::runFfmpeg({"-f", "lavfi", "-i", "sine=f=440:d=1", "-c:a", "aac", "-f", "mov"}, sound, &log)) << log;
    const std::vector<MediaExport> exports = mediaExports();
    for (const QString& video : {sound, redMovie(sources, 0.5)}) {
        const bool pictured = video != sound;
        const CanvasWithManagedVideo canvas(video);
        const QString identifier = canvas.p.canvas()->videoIdentifier().value_or(QString());
        for (const auto& e : exports) {
            SCOPED_TRACE(std::string(e.name) + (pictured ? " with a picture" : " of sound alone"));
            PrivateTemporaryFolder temporary;
            const platform::console::Capture console;
            const auto exporter = ZaltroExporter::create(canvas.p.canvas(), canvas.animation, canvas.composition);
            const Reports reports = runExport(exporter, e.options);
            if (pictured) {
                EXPECT_TRUE(reports.last().isCompleted()) << reports.last().failureReason().toStdString();
                continue;
            }
            ASSERT_TRUE(reports.last().isFailed());
            EXPECT_EQ(reports.all().size(), 1u) << "refused before any progress";
            EXPECT_EQ(reports.last().failureReason(),
                      QStringLiteral("The canvas video \"%1\" has no picture (only sound), so there is nothing of it to draw. Take it off "
                                     "the canvas with Remove Video, beside Choose Video… in the canvas's inspector, or choose a movie "
                                     "with a picture, then export again.")
                          .arg(identifier));
            EXPECT_EQ(temporary.exportFolders(), QStringList());
        }
    }
}

TEST(CanvasVideoFrameExport, AMovieWithoutAReadableLengthIsRefusedWhenOpened)
{
    QTemporaryDir sources;
    for (const BrokenVideo kind : {BrokenVideo::mislabelled, BrokenVideo::zeroLength}) {
        const QString path = makeBrokenVideo(sources, kind);
        EXPECT_THROW(platform::TrackedAsset::openFile(path), platform::MediaError);
    }
}
