/*
 * Exports short movies that ffmpeg has just generated, then reads the results back with ffprobe
 * and ffmpeg to check their streams, colours, sound and first picture. The usual path wraps a
 * source movie and a square overlay in a composition, hands it to an exporter, and lets a
 * MovieReports collect the render states until one of them is no longer progress. Reports after
 * the first arrive on the main thread, so the tests pump events while they wait instead of
 * blocking. Two tests at the end drive qf_reencodeOrientation, which answers through a single
 * callback off the main thread. The machine needs ffmpeg and ffprobe on its path, and tests that
 * redirect TMPDIR change it for the whole process.
 */
#include "media/render/QFAVCompositionExporter.h"

#include "media/composition/QFAssetHelpers.h"

#include "platform/av/TrackedAsset.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "platform/layers/Layer.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

#include <unistd.h>

using platform::Layer;

namespace {

// The outcome of one external program. `ok` starts false and turns true for a normal exit with
// code 0, so a program that cannot start, crashes or runs past the time limit counts as failed.
struct ToolRun {
    bool ok = false;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // The order matters: the exit status and code mean something only once the process has
    // finished, so the wait comes first and short-circuits the rest. A program that is still
    // running after 60 s gives false here.
    run.ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A 64 x 48 movie of 1 s at 30 fps, pure red, with a 440 Hz tone when `withSound`.
QString makeSourceMovie(const QTemporaryDir& dir, const QString& name, bool withSound)
{
    const QString path = dir.filePath(name);
    QStringList arguments{"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=red:s=64x48:r=30:d=1"};
    if (withSound)
        arguments += QStringList{"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=1"};
    // ffmpeg applies options to the next file named on the command line, so the codec options must
    // follow both inputs and precede the output path. Adding the tone's input after them would
    // turn them into input options.
    arguments += QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"};
    if (withSound)
        arguments += QStringList{"-c:a", "aac", "-shortest"};
    arguments += path;
    const ToolRun run = runTool("ffmpeg", arguments);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The path is returned even when ffmpeg failed, and the test then goes on with a movie that
    // may not exist.
    EXPECT_TRUE(run.ok) << run.err.toStdString();
    return path;
}

// What ffprobe says of a movie's streams and container.
struct Probe {
    QJsonObject format;
    QJsonObject video;
    QJsonObject audio;
    int audioStreams = 0;
};

Probe probe(const QString& path)
{
    // `-count_frames` makes ffprobe decode the streams and fill in `nb_read_frames`, the number of
    // pictures really present, which the tests compare. Without it that field is absent.
    const ToolRun run = runTool("ffprobe", {"-v", "error", "-count_frames", "-show_streams", "-show_format",
                                            "-of", "json", path});
    EXPECT_TRUE(run.ok) << run.err.toStdString();
    const QJsonObject root = QJsonDocument::fromJson(run.out).object();
    Probe result;
    result.format = root.value("format").toObject();
    // If a movie has several streams of one kind, the last one is kept; for audio the count still
    // shows how many there were. A kind that is missing leaves its object empty, so its values
    // read as 0 or an empty string.
    for (const QJsonValue& stream : root.value("streams").toArray()) {
        const QJsonObject object = stream.toObject();
        if (object.value("codec_type").toString() == "video")
            result.video = object;
        if (object.value("codec_type").toString() == "audio") {
            result.audio = object;
            ++result.audioStreams;
        }
    }
    return result;
}

// The first decoded picture as RGB bytes.
QImage firstFrame(const QString& path, const QSize& size)
{
    // `passthrough` keeps ffmpeg from duplicating or dropping pictures to even out the timing, so
    // the picture returned is the first one stored. Raw rgb24 output has no header and no row
    // padding: 64 x 48 gives exactly 64 * 48 * 3 = 9216 bytes.
    const ToolRun run = runTool("ffmpeg", {"-v", "error", "-nostdin", "-i", path, "-fps_mode", "passthrough", "-frames:v", "1",
                                           "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_TRUE(run.ok) << run.err.toStdString();
    // A failed run or a movie of another size gives a different byte count. Returning a null image
    // then keeps QImage from reading past the buffer, and callers check isNull() before they look
    // at pixels.
    if (run.out.size() != qsizetype(size.width()) * size.height() * 3)
        return QImage();
    // This constructor borrows the bytes of `run.out`, which die with this function, so the deep
    // copy is needed. The row length is passed because QImage otherwise assumes rows padded to 4
    // bytes: a width of 6 has 18-byte rows here, not 20.
    return QImage(reinterpret_cast<const uchar*>(run.out.constData()), size.width(), size.height(), size.width() * 3,
                  QImage::Format_RGB888)
        .copy();
}

// The loudest sample of the movie's sound in dB (about -91 for silence).
double maximumVolume(const QString& path)
{
    // There is no `-v error` here, unlike the other runs: volumedetect writes its result to the
    // standard error at the info level, and a quieter log would drop it.
    const ToolRun run = runTool("ffmpeg", {"-nostdin", "-i", path, "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-"});
    const QString log = QString::fromUtf8(run.err);
    const qsizetype at = log.indexOf("max_volume: ");
    if (at < 0)
        return 0.0;
    // The label "max_volume: " is 12 characters long, so the text from `at + 12` starts with the
    // number, and section() cuts it at the next space: "max_volume: -18.1 dB" gives -18.1.
    return log.mid(at + 12).section(' ', 0, 0).toDouble();
}

// Compares channel by channel with a wide tolerance, since H.264 and the conversion to and from
// YUV shift colours. For an expected red of 255, 216 still passes (a difference of 39) and 215
// does not. It tells white from red, not one shade from another.
bool isNear(QRgb pixel, QRgb expected)
{
    return std::abs(qRed(pixel) - qRed(expected)) < 40 && std::abs(qGreen(pixel) - qGreen(expected)) < 40
        && std::abs(qBlue(pixel) - qBlue(expected)) < 40;
}

// A 64 x 48 overlay with a white 16 x 16 square whose top-left corner is at (8, 8).
std::shared_ptr<Layer> overlayWithSquare()
{
    auto root = std::make_shared<Layer>();
    root->setBounds(QRectF(0, 0, 64, 48));
    auto square = std::make_shared<Layer>();
    // With the anchor at the corner, the position names the square's top-left corner rather than a
    // point inside it. The square so covers 8 to 24 on both axes, and (16, 16) is its middle,
    // where the tests sample it.
    square->setAnchorPoint(QPointF(0, 0));
    square->setBounds(QRectF(0, 0, 16, 16));
    square->setPosition(QPointF(8, 8));
    square->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
    root->addSublayer(square);
    return root;
}

std::shared_ptr<QFAVComposition> compositionOf(const QString& moviePath)
{
    auto composition = std::make_shared<QFAVComposition>();
    composition->setAsset(platform::TrackedAsset::openFile(moviePath));
    composition->setAnimatedOverlay(overlayWithSquare());
    return composition;
}

// Records each state an export reports, in order, together with whether it came on the main
// thread. The vector has no lock of its own, so read it once the export has ended or from the
// thread that receives the reports.
struct MovieReports {
    struct Report {
        QFRenderState<QUrl> state;
        bool onMain;
    };
    std::vector<Report> reports;
    // Runs inside the first report, before the exporter gets control back, which lets a test act
    // at the earliest moment of an export.
    std::function<void()> onFirst;

    QFRenderBlock<QUrl> block()
    {
        // The block captures `this`, so the MovieReports must stay at the same address until the
        // export has sent its last report. Don't move or copy it between calling block() and then.
        return [this](const QFRenderState<QUrl>& state) {
            // The report is stored before `onFirst` runs. A report caused by `onFirst` itself
            // therefore finds a size of 2 or more and does not call it again.
            reports.push_back(Report{state, platform::dispatch::isMainThread()});
            if (reports.size() == 1 && onFirst)
                onFirst();
        };
    }
    // Counts the reports that end an export: completed, failed or cancelled. The tests expect
    // exactly 1, so both a missing and a repeated ending show up.
    int finals() const
    {
        int count = 0;
        for (const Report& report : reports)
            count += report.state.isProgress() ? 0 : 1;
        return count;
    }
    // Waits for up to 120 s by pumping events, because the final report is delivered on the main
    // thread, the very thread that waits here. Sleeping instead would hold that report back.
    bool waitForFinal() { return testsupport::pumpEventsUntil([this] { return finals() > 0; }, 120000); }
};

// Points the process's temporary folder at `dir` while it lives.
class TemporaryFolderOverride {
public:
    // QDir::tempPath() reads TMPDIR at each call, so the change takes effect at once.
    // QTemporaryDir uses the same path: create the other temporary folders before this object, or
    // they land inside `dir` and turn up in checks of its contents.
    explicit TemporaryFolderOverride(const QString& dir)
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", dir.toUtf8());
    }
    ~TemporaryFolderOverride() { qputenv("TMPDIR", m_old); }

private:
    QByteArray m_old;
};

using testsupport::entriesOf;
using testsupport::readFile;
using testsupport::writeFile;

} // namespace

TEST(QFMovieExportTest, DefaultsWriteMyMovieIntoTheTemporaryFolder)
{
    QTemporaryDir sources;
    QTemporaryDir temporary;
    const QString source = makeSourceMovie(sources, "red.mov", true);
    // Declared after `temporary`, so it is destroyed first and TMPDIR is put back before the
    // folder it names is deleted.
    TemporaryFolderOverride tmp(temporary.path());
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(compositionOf(source));
    EXPECT_EQ(exporter->status(), platform::AssetExportStatus::Unknown);
    EXPECT_EQ(exporter->exportQualityPreset(), platform::kAssetExportPresetHighestQuality);

    // Started from a worker thread, as the application's export queue does.
    const QDateTime startedAt = QDateTime::currentDateTimeUtc();
    MovieReports reports;
    std::atomic<bool> returned{false};
    // Plain variables are enough here: the worker writes them before it sets `returned`, and the
    // main thread reads them after it has seen the flag and joined the thread.
    size_t reportsBeforeReturn = 0;
    bool firstOnCaller = false;
    std::thread caller([&] {
        exporter->startExport(reports.block());
        reportsBeforeReturn = reports.reports.size();
        firstOnCaller = !reports.reports.empty() && !reports.reports.front().onMain;
        returned = true;
    });
    // The main thread keeps handling events while the worker is inside startExport, so anything
    // the exporter posts to the main thread can run. The join afterwards waits only for the
    // thread's last steps.
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return returned.load(); }, 30000));
    caller.join();
    // The first report is synchronous: startExport delivers a progress of 0 on the calling thread
    // before it returns. Callers can rely on it to show that the export has begun.
    ASSERT_EQ(reportsBeforeReturn, 1u);
    EXPECT_TRUE(firstOnCaller);
    EXPECT_TRUE(reports.reports.front().state.isProgress());
    EXPECT_EQ(reports.reports.front().state.fraction(), 0.0f);

    ASSERT_TRUE(reports.waitForFinal());
    // Nothing follows the final report.
    testsupport::pumpEventsUntil([] { return false; }, 400);
    ASSERT_EQ(reports.finals(), 1);
    const MovieReports::Report& last = reports.reports.back();
    ASSERT_TRUE(last.state.isCompleted());
    const QString expected = QDir(temporary.path()).filePath("myMovie.mov");
    EXPECT_EQ(last.state.result(), QUrl::fromLocalFile(expected));
    // The progress reaches its end before the completion.
    ASSERT_GE(reports.reports.size(), 2u);
    // The completion is the last element, so `size() - 2` is the report just before it. The size
    // check above keeps that index from going below 0.
    const QFRenderState<QUrl>& lastProgress = reports.reports[reports.reports.size() - 2].state;
    ASSERT_TRUE(lastProgress.isProgress());
    EXPECT_EQ(lastProgress.fraction(), 1.0f);
    float previous = 0.0f;
    // Starts at 1 because report 0 came on the worker thread; the later ones must all be on the
    // main thread. `previous` carries the last fraction along, so progress may stand still but not
    // fall back.
    for (size_t i = 1; i < reports.reports.size(); ++i) {
        EXPECT_TRUE(reports.reports[i].onMain);
        if (reports.reports[i].state.isProgress()) {
            EXPECT_GE(reports.reports[i].state.fraction(), previous);
            EXPECT_LE(reports.reports[i].state.fraction(), 1.0f);
            previous = reports.reports[i].state.fraction();
        }
    }
    // The exporter keeps the defaults it chose: after the run, the getters return the name and
    // folder that were never set.
    EXPECT_EQ(exporter->outputFileBaseName(), QString("myMovie"));
    EXPECT_EQ(exporter->outputFileDirectory(), QDir::tempPath());
    EXPECT_EQ(exporter->status(), platform::AssetExportStatus::Completed);
    // The movie must be the folder's sole entry, so a partial file left behind by the export would
    // fail here.
    EXPECT_EQ(entriesOf(temporary.path()), QStringList{"myMovie.mov"});

    const Probe movie = probe(expected);
    EXPECT_EQ(movie.format.value("format_name").toString(), "mov,mp4,m4a,3gp,3g2,mj2");
    EXPECT_EQ(movie.video.value("codec_name").toString(), "h264");
    EXPECT_EQ(movie.video.value("width").toInt(), 64);
    EXPECT_EQ(movie.video.value("height").toInt(), 48);
    // 1 s at 30 fps makes 30 pictures. ffprobe writes this count as a JSON string, hence
    // toString(); toInt() on the value itself would give 0.
    EXPECT_EQ(movie.video.value("nb_read_frames").toString(), "30");
    EXPECT_NEAR(movie.format.value("duration").toString().toDouble(), 1.0, 0.05);
    EXPECT_EQ(movie.audioStreams, 1);
    EXPECT_EQ(movie.audio.value("codec_name").toString(), "aac");
    EXPECT_NEAR(movie.audio.value("duration").toString().toDouble(), 1.0, 0.05);
    const QDateTime created = QDateTime::fromString(movie.format.value("tags").toObject().value("creation_time").toString(),
                                                    Qt::ISODateWithMs);
    ASSERT_TRUE(created.isValid());
    // Stamped in UTC while the export ran (to the second).
    EXPECT_GE(created, startedAt.addSecs(-1)) << created.toString(Qt::ISODate).toStdString();
    // The second of slack on each side covers the rounding of the stamp. An export begun at
    // 12:00:00.7 may be stamped 12:00:00, which is before `startedAt` itself but not before
    // `startedAt` less 1 s.
    EXPECT_LE(created, QDateTime::currentDateTimeUtc().addSecs(1)) << created.toString(Qt::ISODate).toStdString();
    EXPECT_GT(maximumVolume(expected), -30.0);

    // The overlay's square lies over the red video at its place, the right way up.
    const QImage frame = firstFrame(expected, QSize(64, 48));
    ASSERT_FALSE(frame.isNull());
    EXPECT_TRUE(isNear(frame.pixel(16, 16), qRgb(255, 255, 255))) << std::hex << frame.pixel(16, 16);
    EXPECT_TRUE(isNear(frame.pixel(48, 38), qRgb(255, 0, 0))) << std::hex << frame.pixel(48, 38);
    // This point catches an overlay drawn upside down. Flipped in a height of 48, the square would
    // cover rows 24 to 40 instead of 8 to 24, and (16, 38) would be white.
    EXPECT_TRUE(isNear(frame.pixel(16, 38), qRgb(255, 0, 0))) << std::hex << frame.pixel(16, 38);
}

// A movie's pictures have even sides: an odd side loses one, and a side of 1 (which would so lose
// all) grows to 2, so that a canvas of any size gives a movie.
TEST(QFMovieExportTest, CanvasesOfAnySizeGiveMoviesOfEvenSides)
{
    const struct {
        QSize canvas;
        QSize movie;
    } cases[] = {
        {QSize(1, 1), QSize(2, 2)}, {QSize(3, 1), QSize(2, 2)}, {QSize(1, 40), QSize(2, 40)},
        {QSize(7, 9), QSize(6, 8)}, {QSize(65, 47), QSize(64, 46)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.canvas.width()) + " x " + std::to_string(c.canvas.height()));
        QTemporaryDir output;
        auto overlay = std::make_shared<Layer>();
        overlay->setBounds(QRectF(QPointF(0, 0), QSizeF(c.canvas)));
        overlay->setBackgroundColor(platform::Fill(platform::Color::fromQColor(Qt::white)));
        auto exporter = std::make_shared<QFAVCompositionExporter>();
        // This composition has no source movie: the overlay's bounds give the canvas and 0.2 s the
        // length.
        exporter->setCompositionToExport(QFAVComposition::compositionWith(overlay, 0.2));
        exporter->setOutputFileDirectory(output.path());
        exporter->setOutputFileBaseName(QStringLiteral("tiny"));
        const platform::console::Capture console;
        MovieReports reports;
        exporter->startExport(reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.reports.back().state.isCompleted()) << reports.reports.back().state.failureReason().toStdString();
        const Probe movie = probe(QDir(output.path()).filePath(QStringLiteral("tiny.mov")));
        EXPECT_EQ(movie.video.value("width").toInt(), c.movie.width());
        EXPECT_EQ(movie.video.value("height").toInt(), c.movie.height());
        // 0.2 s at 30 fps is 6 pictures, whatever the canvas size.
        EXPECT_EQ(movie.video.value("nb_read_frames").toString().toInt(), 6);
    }
}

TEST(QFMovieExportTest, NamedMoviesReplaceWhatLiesThereAndMutingSilencesTheSound)
{
    QTemporaryDir sources;
    const QString withSound = makeSourceMovie(sources, "sound.mov", true);
    const QString silent = makeSourceMovie(sources, "silent.mov", false);
    struct Case {
        const char* name;
        QString source;
        bool mute;
        // The number of audio streams and their loudness are checked apart, because muting keeps
        // the track and silences it: "Muted" still has 1 stream. A source without sound gives a
        // movie with 0 streams rather than a silent one.
        int audioStreams;
        bool audible;
    };
    const Case cases[] = {
        {"Bounce", withSound, false, 1, true},
        {"Muted", withSound, true, 1, false},
        {"NoSound", silent, false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir out;
        const QString target = out.filePath(QString(c.name) + ".mov");
        {
            // Something that is not a movie already lies at the target, and the export must
            // replace it. The inner block closes the file, and so flushes it, before the export
            // starts.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("not a movie");
        }
        auto exporter = std::make_shared<QFAVCompositionExporter>();
        exporter->setCompositionToExport(compositionOf(c.source));
        exporter->setOutputFileDirectory(out.path());
        exporter->setOutputFileBaseName(QString(c.name));
        exporter->setMuteAudio(c.mute);
        MovieReports reports;
        exporter->startExport(reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        ASSERT_TRUE(reports.reports.back().state.isCompleted());
        EXPECT_EQ(reports.reports.back().state.result().toLocalFile(), target);
        EXPECT_EQ(entriesOf(out.path()), QStringList{QString(c.name) + ".mov"});
        const Probe movie = probe(target);
        EXPECT_EQ(movie.video.value("nb_read_frames").toString(), "30");
        EXPECT_EQ(movie.audioStreams, c.audioStreams);
        // maximumVolume() maps the first audio stream, so it is asked only when one exists. The
        // limits leave a wide gap: the tone must lie above -30 dB and silence, at about -91 dB,
        // below -80 dB.
        if (c.audioStreams > 0) {
            if (c.audible)
                EXPECT_GT(maximumVolume(target), -30.0);
            else
                EXPECT_LT(maximumVolume(target), -80.0);
        }
    }
}

TEST(QFMovieExportTest, CancellingEndsWithOneCancelledReportAndKeepsThePreviousMovie)
{
    QTemporaryDir sources;
    QTemporaryDir out;
    const QString source = makeSourceMovie(sources, "red.mov", true);
    writeFile(out.filePath("myMovie.mov"), "the previous movie");
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(compositionOf(source));
    exporter->setOutputFileDirectory(out.path());
    MovieReports reports;
    // The first report is made inside startExport, so this cancels the export before startExport
    // has even returned, the earliest point at which a caller can do so.
    reports.onFirst = [&] { exporter->cancelExport(); };
    exporter->startExport(reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    // Waits a fixed 400 ms after the final report, so that a second one, such as a completion
    // following the cancellation, would still be counted.
    testsupport::pumpEventsUntil([] { return false; }, 400);
    EXPECT_EQ(reports.finals(), 1);
    EXPECT_TRUE(reports.reports.back().state.isCancelled());
    EXPECT_EQ(exporter->status(), platform::AssetExportStatus::Cancelled);
    // Cancelling leaves neither a partial file nor a changed target: the old movie keeps its name
    // and its bytes.
    EXPECT_EQ(entriesOf(out.path()), QStringList{"myMovie.mov"});
    EXPECT_EQ(readFile(out.filePath("myMovie.mov")), "the previous movie");

    // The next export starts uncancelled.
    reports = MovieReports();
    // The same exporter is used again, to show that a cancellation does not stick to it. The fresh
    // MovieReports has no `onFirst`, so nothing cancels this run, and it replaces the previous
    // movie.
    exporter->startExport(reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    EXPECT_TRUE(reports.reports.back().state.isCompleted());
    EXPECT_EQ(entriesOf(out.path()), QStringList{"myMovie.mov"});
}

TEST(QFMovieExportTest, ExportsThatFailSayWhyAndKeepThePreviousMovie)
{
    QTemporaryDir sources;
    QTemporaryDir out;
    const QString source = makeSourceMovie(sources, "red.mov", false);
    writeFile(out.filePath("myMovie.mov"), "the previous movie");
    writeFile(out.filePath("a file"), "");
    // An asset without tracks: there is an overlay to draw but no video to draw it on, which makes
    // the export fail rather than count as nothing to export.
    auto noVideo = std::make_shared<QFAVComposition>();
    noVideo->setAsset(platform::TrackedAsset::makeComposition());
    noVideo->setAnimatedOverlay(overlayWithSquare());
    struct Case {
        const char* name;
        std::shared_ptr<QFAVComposition> composition;
        QString preset;
        QString directory;
        // `line` is the start of a line that must appear on the console, and `reason` is a part of
        // the text in the failed report. Both are matched loosely, so details such as paths may
        // follow.
        const char* line;
        const char* reason;
    };
    // The cases go wrong at different points: the preset, the folder, and the content. The one
    // with a null folder string must fail, unlike an exporter whose folder was never set, which
    // falls back to the temporary folder.
    const Case cases[] = {
        {"unknown preset", compositionOf(source), "NoSuchPreset", out.path(), "Can't export a movie with the preset NoSuchPreset",
         "preset NoSuchPreset"},
        {"missing folder", compositionOf(source), platform::kAssetExportPresetHighestQuality, out.filePath("missing"),
         "The movie export failed: ", "Can't write the movie file"},
        {"folder is a file", compositionOf(source), platform::kAssetExportPresetHighestQuality, out.filePath("a file"),
         "The movie export failed: ", "Can't write the movie file"},
        {"no usable folder (an unusable TMPDIR)", compositionOf(source), platform::kAssetExportPresetHighestQuality, QString(),
         "The movie export failed: ", "no usable folder"},
        {"nothing to draw", noVideo, platform::kAssetExportPresetHighestQuality, out.path(), "The movie export failed: ",
         "no video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::console::Capture capture;
        auto exporter = std::make_shared<QFAVCompositionExporter>();
        exporter->setCompositionToExport(c.composition);
        exporter->setExportQualityPreset(c.preset);
        exporter->setOutputFileDirectory(c.directory);
        MovieReports reports;
        exporter->startExport(reports.block());
        ASSERT_TRUE(reports.waitForFinal());
        testsupport::pumpEventsUntil([] { return false; }, 300);
        EXPECT_EQ(reports.finals(), 1);
        ASSERT_TRUE(reports.reports.back().state.isFailed());
        EXPECT_TRUE(reports.reports.back().state.failureReason().contains(QString(c.reason)))
            << reports.reports.back().state.failureReason().toStdString();
        bool printed = false;
        // Looks through all captured lines, since the failure need not be the first or the only
        // thing printed.
        for (const QString& line : capture.lines())
            printed = printed || line.startsWith(QString(c.line));
        EXPECT_TRUE(printed) << capture.lines().join('\n').toStdString();
        // The listing shows that a failed export left no partial file and did not create the
        // folder "missing".
        EXPECT_EQ(entriesOf(out.path()), QStringList({"a file", "myMovie.mov"}));
        EXPECT_EQ(readFile(out.filePath("myMovie.mov")), "the previous movie");
    }
}

TEST(QFMovieExportTest, MoviesAreBT709LimitedRangeAndTaggedSo)
{
    QTemporaryDir sources;
    QTemporaryDir out;
    // Saturated colours move furthest when a player decodes them with the wrong matrix.
    const QString source = sources.filePath("colours.mov");
    // The scale filter converts the pixels with the BT.709 matrix, while the `-color...` options
    // only label the stream. Both are needed: with labels alone the numbers would not match them,
    // and the source would be a wrong yardstick.
    const ToolRun made = runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                            "color=c=0x20c040:s=64x48:r=30:d=0.5", "-c:v", "libx264", "-pix_fmt",
                                            "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                            "bt709", "-vf", "scale=out_color_matrix=bt709", source});
    ASSERT_TRUE(made.ok) << made.err.toStdString();
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(compositionOf(source));
    exporter->setOutputFileDirectory(out.path());
    MovieReports reports;
    exporter->startExport(reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    ASSERT_TRUE(reports.reports.back().state.isCompleted());
    const QString movie = out.filePath("myMovie.mov");

    const Probe probed = probe(movie);
    EXPECT_EQ(probed.video.value("color_space").toString(), "bt709");
    EXPECT_EQ(probed.video.value("color_transfer").toString(), "bt709");
    EXPECT_EQ(probed.video.value("color_primaries").toString(), "bt709");
    // ffprobe calls limited range "tv" and full range "pc".
    EXPECT_EQ(probed.video.value("color_range").toString(), "tv");
    // Decoded as a player decodes it, the colour is the source's (read the same way); the
    // standard-definition matrix would move it by about 40.
    const QImage frame = firstFrame(movie, QSize(64, 48));
    const QImage original = firstFrame(source, QSize(64, 48));
    ASSERT_FALSE(frame.isNull() || original.isNull());
    // (48, 38) lies outside the overlay's square, so both pictures show the plain source colour
    // there.
    const QRgb shown = frame.pixel(48, 38);
    const QRgb expected = original.pixel(48, 38);
    // Sums the differences of the three channels and allows 10 in all, far stricter than isNear().
    // Differences of 3, 2 and 4 pass with 9, while a shift of about 40 from a wrong matrix fails.
    EXPECT_LE(std::abs(qRed(shown) - qRed(expected)) + std::abs(qGreen(shown) - qGreen(expected))
                  + std::abs(qBlue(shown) - qBlue(expected)),
              10)
        << std::hex << shown << " for " << expected;
    EXPECT_TRUE(isNear(frame.pixel(16, 16), qRgb(255, 255, 255)));
}

TEST(QFMovieExportTest, StalePartialFilesOfEndedExportsAreRemovedAtTheNextExport)
{
    QTemporaryDir sources;
    QTemporaryDir out;
    const QString source = makeSourceMovie(sources, "red.mov", false);
    // The process number of an export that was killed: one that has ended.
    QProcess ended;
    ended.start("true", {});
    ASSERT_TRUE(ended.waitForFinished(10000));
    // QProcess gives a process number of 0 when no program is running, and 999999 is then used in
    // its place.
    const qint64 deadPid = ended.processId() > 0 ? ended.processId() : 999999;
    const QString uuid = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // A partial file's name is a dot, the movie's file name, the process number, a UUID and
    // ".partial", as in ".Bounce.mov.999999.0f8fad5b-d9cb-469f-a165-70867728950e.partial". The
    // number tells whether the export that made it can still be running.
    const QString stale = QStringLiteral(".Bounce.mov.%1.%2.partial").arg(deadPid).arg(uuid);
    // The parent process is alive for as long as this test runs, so its partial file must be left
    // alone: it could belong to an export still at work.
    const QString living = QStringLiteral(".Bounce.mov.%1.%2.partial").arg(qint64(getppid())).arg(uuid);
    // The last three names miss the pattern in one way or another: no movie name and number, no
    // leading dot, or no valid UUID. They must survive, since the exporter may delete only what it
    // can recognise.
    QStringList others = {living, ".notes.partial", "Bounce.partial", ".Bounce.mov.12.not-a-uuid.partial"};
    for (const QString& name : QStringList{stale} + others)
        writeFile(out.filePath(name), "partial");
    // Named as a stale partial file but made by nobody's export here: a link (to a file of the
    // user's), a folder and, where this process can give files away, another user's file.
    const auto staleNamed = [&](const char* base) { return QStringLiteral(".%1.mov.%2.%3.partial").arg(base).arg(deadPid).arg(uuid); };
    writeFile(sources.filePath("kept.txt"), "kept");
    ASSERT_TRUE(QFile::link(sources.filePath("kept.txt"), out.filePath(staleNamed("Link"))));
    ASSERT_TRUE(QDir(out.path()).mkdir(staleNamed("Folder")));
    others << staleNamed("Link") << staleNamed("Folder");
    writeFile(out.filePath(staleNamed("Other")), "partial");
    // Giving a file away usually needs root. Where it works, the file must survive because its
    // owner differs; where it fails, the file is removed and this case is left out of the expected
    // list.
    if (::chown(QFile::encodeName(out.filePath(staleNamed("Other"))).constData(), 65534, 65534) == 0)
        others << staleNamed("Other");
    else
        QFile::remove(out.filePath(staleNamed("Other")));

    // This export writes myMovie.mov although the stale file was made for Bounce.mov, so the
    // clean-up covers the whole target folder, not just partial files of the same name.
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(compositionOf(source));
    exporter->setOutputFileDirectory(out.path());
    MovieReports reports;
    exporter->startExport(reports.block());
    ASSERT_TRUE(reports.waitForFinal());
    ASSERT_TRUE(reports.reports.back().state.isCompleted());
    // `stale` is left out of the expected entries, which is how its removal is checked. The list
    // is sorted to match the order in which entriesOf() returns names.
    QStringList expected = others;
    expected << "myMovie.mov";
    expected.sort();
    EXPECT_EQ(entriesOf(out.path()), expected);
    EXPECT_TRUE(QFileInfo(sources.filePath("kept.txt")).isFile());
}

TEST(QFMovieExportTest, NothingToExportMakesNoReport)
{
    QTemporaryDir out;
    auto withoutAsset = std::make_shared<QFAVComposition>();
    // There are two ways of having nothing to export: no composition at all, and a composition
    // without an asset.
    const std::shared_ptr<QFAVComposition> compositions[] = {nullptr, withoutAsset};
    for (const std::shared_ptr<QFAVComposition>& composition : compositions) {
        auto exporter = std::make_shared<QFAVCompositionExporter>();
        exporter->setCompositionToExport(composition);
        exporter->setOutputFileDirectory(out.path());
        MovieReports reports;
        exporter->startExport(reports.block());
        // With no report to wait for, the test lets 300 ms of events pass and then checks that
        // nothing arrived.
        testsupport::pumpEventsUntil([] { return false; }, 300);
        EXPECT_TRUE(reports.reports.empty());
        // startExport gives up before it fills in the defaults: the base name stays unset here,
        // whereas a real export sets it to "myMovie".
        EXPECT_FALSE(exporter->outputFileBaseName().has_value());
        EXPECT_EQ(exporter->status(), platform::AssetExportStatus::Unknown);
    }
    EXPECT_TRUE(entriesOf(out.path()).isEmpty());
}

TEST(QFMovieExportTest, TheMutingMixSilencesEveryAudioTrackFromZero)
{
    auto asset = platform::TrackedAsset::makeComposition();
    asset->addMutableTrack(platform::MediaType::Video, 0);
    // The track numbers fall on purpose, 7 before 3: the mix must follow the order of the tracks
    // in the asset, not that of their numbers. The video track must get no entry, which leaves 2
    // parameters for 3 tracks.
    asset->addMutableTrack(platform::MediaType::Audio, 7);
    asset->addMutableTrack(platform::MediaType::Audio, 3);
    const platform::AudioMix mix = QFAVCompositionExporter::mutingAudioMix(*asset);
    ASSERT_EQ(mix.inputParameters.size(), 2u);
    EXPECT_EQ(mix.inputParameters[0].trackID, 7);
    EXPECT_EQ(mix.inputParameters[1].trackID, 3);
    for (const platform::AudioMixInputParameters& parameters : mix.inputParameters) {
        EXPECT_EQ(parameters.volume, 0.0f);
        // The volume of 0 must hold from time zero, or the start of the track could still be
        // heard.
        EXPECT_EQ(parameters.volumeFrom, platform::MediaTime::zero());
    }
}

TEST(QFMovieExportTest, TheMetadataHoldsExactlyOneCreationDate)
{
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);
    const QDateTime now(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The items carry an old date, so a creation date passed through unchanged could not be
    // mistaken for the new one.
    const platform::MetadataItem titled{platform::kMetadataKeySpaceCommon, "common/title", old};
    const platform::MetadataItem anonymous{platform::kMetadataKeySpaceCommon, QString(), old};
    const platform::MetadataItem created{platform::kMetadataKeySpaceCommon, platform::kMetadataIdentifierCreationDate, old};
    const std::vector<platform::MetadataItem> result =
        QFAVCompositionExporter::metadataWithCreationDate({created, titled, anonymous, created}, now);
    // Both old creation dates are dropped, the other items keep their order, and one new date is
    // added at the end: 4 items in, 2 removed and 1 added make 3. The item with an empty
    // identifier is kept, as it is not a creation date.
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].identifier, "common/title");
    EXPECT_TRUE(result[1].identifier.isEmpty());
    EXPECT_EQ(result[2].identifier, platform::kMetadataIdentifierCreationDate);
    EXPECT_EQ(result[2].keySpace, platform::kMetadataKeySpaceCommon);
    EXPECT_EQ(result[2].dateValue, now);
}

TEST(QFMovieExportTest, ReencodingDrawsTurnedVideosUpright)
{
    // 32 x 16 pictures, white in the upper half, stored to be shown turned a quarter turn
    // counter-clockwise ("rotate=90"), once with a tone and once without sound.
    QTemporaryDir sources;
    const QString stored = sources.filePath("stored.mov");
    ToolRun run = runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                                     "color=c=black:s=32x16:r=10:d=0.5,drawbox=x=0:y=0:w=32:h=8:color=white:t=fill",
                                     "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.5",
                                     "-c:v", "libx264", "-qp", "0", "-c:a", "aac", "-shortest", stored});
    ASSERT_TRUE(run.ok) << run.err.toStdString();
    struct Case {
        const char* name;
        QStringList copyArguments;
        int audioStreams;
    };
    const Case cases[] = {
        {"with sound", {"-c", "copy"}, 1},
        {"without sound", {"-c", "copy", "-an"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString turned = sources.filePath(QString(c.name).replace(' ', '_') + ".mov");
        // `-c copy` takes the encoded pictures over as they are, so the file still holds 32 x 16
        // pictures and only its metadata asks for the turn. The re-encoding has to apply that turn
        // to the pixels.
        run = runTool("ffmpeg", QStringList{"-v", "error", "-nostdin", "-y", "-i", stored} + c.copyArguments
                                    + QStringList{"-metadata:s:v:0", "rotate=90", turned});
        ASSERT_TRUE(run.ok) << run.err.toStdString();

        QTemporaryDir temporary;
        TemporaryFolderOverride tmp(temporary.path());
        std::atomic<bool> handled{false};
        std::shared_ptr<platform::AssetExportSession> ended;
        bool offMain = false;
        // The callback holds references to locals of this loop turn and runs on another thread, so
        // the test must wait for `handled` before they go out of scope. `handled` is set last, so
        // `ended` and `offMain` are complete once it reads true.
        qf_reencodeOrientation(platform::TrackedAsset::openFile(turned),
                               [&](std::shared_ptr<platform::AssetExportSession> session) {
                                   ended = std::move(session);
                                   offMain = !platform::dispatch::isMainThread();
                                   handled = true;
                               });
        ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return handled.load(); }, 60000));
        ASSERT_TRUE(ended);
        EXPECT_TRUE(offMain);
        EXPECT_EQ(ended->status(), platform::AssetExportStatus::Completed) << ended->errorText().toStdString();
        // The copy goes into a folder named after the effective user, so that users sharing a
        // temporary folder don't meet in one place.
        const QString place = QStringLiteral("reencoded-%1").arg(::geteuid());
        const QString output = QDir(temporary.path()).filePath(place + "/videoname.mp4");
        EXPECT_EQ(ended->outputPath(), output);
        EXPECT_EQ(entriesOf(temporary.path()), QStringList{place});
        // In Qt's permission flags, 0x0070 holds the group's bits and 0x0007 those of everyone
        // else; none of them may be set.
        EXPECT_EQ(QFileInfo(QDir(temporary.path()).filePath(place)).permissions() & 0x0077, 0) << "closed to others";
        EXPECT_EQ(entriesOf(QDir(temporary.path()).filePath(place)), QStringList{"videoname.mp4"});
        const Probe movie = probe(output);
        EXPECT_TRUE(movie.format.value("format_name").toString().contains("mp4"));
        // A quarter turn swaps the sides: 32 x 16 becomes 16 x 32.
        EXPECT_EQ(movie.video.value("width").toInt(), 16);
        EXPECT_EQ(movie.video.value("height").toInt(), 32);
        // The source holds 5 pictures (0.5 s at 10 fps), but the output runs at 30 fps, and 0.5 s
        // of that is 15.
        EXPECT_EQ(movie.video.value("nb_read_frames").toString(), "15");
        EXPECT_EQ(movie.audioStreams, c.audioStreams);
        // The picture's top edge now runs down the left side; no turn is left for players to apply.
        EXPECT_FALSE(movie.video.contains("side_data_list"));
        const QImage frame = firstFrame(output, QSize(16, 32));
        ASSERT_FALSE(frame.isNull());
        // Turned counter-clockwise, the white upper half becomes the left half: columns 0 to 7 are
        // white and 8 to 15 black. Columns 2 and 13 stay clear of the blurred edge at 8, and a
        // turn the other way would swap the two results.
        EXPECT_GT(qGray(frame.pixel(2, 16)), 200);
        EXPECT_LT(qGray(frame.pixel(13, 16)), 50);
    }
}

// The re-encoded copy has a fixed name: a link another user left in the place of the user's own
// folder for it is passed over, and nothing is written where it points.
TEST(QFMovieExportTest, ReencodingNeverWritesThroughALinkInTheTemporaryFolder)
{
    QTemporaryDir sources;
    const QString stored = sources.filePath("stored.mov");
    ToolRun run = runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "color=c=black:s=16x16:r=10:d=0.3",
                                     "-c:v", "libx264", stored});
    ASSERT_TRUE(run.ok) << run.err.toStdString();
    QTemporaryDir temporary;
    QTemporaryDir victim;
    const QString place = QDir(temporary.path()).filePath(QStringLiteral("reencoded-%1").arg(::geteuid()));
    // The link is put exactly where the re-encoding would make its own folder, and it points to an
    // existing, writable folder, so following it would succeed and leave a file in `victim`.
    ASSERT_TRUE(QFile::link(victim.path(), place));
    TemporaryFolderOverride tmp(temporary.path());
    std::atomic<bool> handled{false};
    std::shared_ptr<platform::AssetExportSession> ended;
    qf_reencodeOrientation(platform::TrackedAsset::openFile(stored), [&](std::shared_ptr<platform::AssetExportSession> session) {
        ended = std::move(session);
        handled = true;
    });
    ASSERT_TRUE(testsupport::pumpEventsUntil([&] { return handled.load(); }, 60000));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->status(), platform::AssetExportStatus::Completed) << ended->errorText().toStdString();
    EXPECT_EQ(entriesOf(victim.path()), QStringList());
    // The export still completes, but somewhere else. The slash after `place` limits the check to
    // paths inside it, so a neighbouring folder whose name merely starts the same way would be
    // accepted.
    EXPECT_FALSE(ended->outputPath().startsWith(place + "/")) << ended->outputPath().toStdString();
    EXPECT_TRUE(QFileInfo(ended->outputPath()).isFile());
}
