// Speed and memory of the exports and of canvas-video playback.
//  movie    10 s of the layers scene (60 animated 256 x 256 bitmaps and 10 texts over 1920 x 1080) at
//           30 fps through the movie export, against the ffmpeg tool encoding the same frames (raw
//           BGRA, written beforehand) with the same encoder settings; runs alternate.
//  memory   peak memory of a movie export and of a GIF export of the scene at 10, 40 and 160 s, each
//           in a process of its own (the scene at 640 x 360 for the movie, 480 x 270 at 15 fps for the
//           GIF, so that the long runs end in minutes).
//  resident the resident memory of a process after a 1080p movie export (the scene at 1920 x 1080,
//           3 s at 30 fps) and after closing a document of 20,000 text elements, each in a process
//           of its own with the application's allocator settings: once the work's memory is freed,
//           and again after the freed memory is released as the application does when an export
//           ends or a document closes.
//  playback 20 s of a 1080p30 H.264 canvas video under the 60 animated layers, played on the clock
//           with a 60 Hz display link; every tick takes the video frame of the clock time and draws
//           the canvas into a 960 x 540 view. Reports the video frames never shown.
//  code     each source generator (Objective-C, Swift, playground page, web page) on canvases of
//           1,000 / 10,000 / 100,000 elements (two x-position keyframes each, and a change of the
//           canvas's stacking order) and on 100 elements carrying 1,000 / 10,000 / 100,000 keyframes
//           in all; each run works on its own export copy, the copy's time given apart.
//  codejob  the Objective-C, Swift, playground and HTML exports of 10,000 and 100,000 elements
//           through the exporter, as the window runs them: how long the request holds the main
//           thread, the time to the first progress report, the longest the main thread was held at
//           once while the export ran and for 0.3 s after its end (a 2 ms timer's longest gap), the
//           main thread's processor time and the whole export; then the same export cancelled at
//           2, 10, 25, 50, 75 and 90 % of its time, with the time from the cancel to the final report.
//           BENCH_CODEJOB_KINDS (objc,swift,playground,html) and BENCH_CODEJOB_SIZES pick rows.
//  stop     a movie export of the long-text scene (BenchTextProject.h: 2,000 texts of 200 to 2,000
//           characters over 4,000 x 3,000) stopped as the application stops it when it quits, after
//           1, 8 and 30 frames: the time from the cancel to the end of the background work.
// Usage: bench_export [movie|memory|resident|playback|code|codejob|stop]... (all when none); run under taskset to pin cores.
#include "bench/BenchRuns.h"
#include "bench/BenchScene.h"
#include "bench/BenchTextProject.h"
#include "kit/canvas/ZLPreviewPackage.h"
#include "kit/assets/ImageSet.h"
#include "kit/assets/ImageSetManager.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/codegen/CodeGeneratorPlayground.h"
#include "kit/codegen/ZLProjectCodeGenerator.h"
#include "kit/codegen/ZLProjectExportCopier.h"
#include "kit/document/ZLDocument.h"
#include "kit/export/HTMLGenerator.h"
#include "kit/export/ZaltroExporter.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/Dispatch.h"
#include "media/composition/QFAVComposition.h"
#include "media/encoders/QFGIFFrameStream.h"
#include "media/render/QFAVCompositionExporter.h"
#include "platform/av/MediaTime.h"
#include "platform/av/PlayerClock.h"
#include "platform/av/PlayerVideoOutput.h"
#include "platform/av/TrackedAsset.h"
#include "platform/foundation/AllocatorTuning.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/DisplayLink.h"
#include "platform/layers/Layer.h"
#include "platform/layers/TextLayer.h"
#include "platform/layers/TimingFunction.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QRadialGradient>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include <malloc.h>

using namespace platform;

namespace {

constexpr double kSceneSeconds = 10.0;

// Exports the composition as a movie into `folder`; answers the seconds it took, or -1.
double exportMovie(const std::shared_ptr<QFAVComposition>& composition, const QString& folder)
{
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(composition);
    exporter->setOutputFileDirectory(folder);
    bool ended = false;
    bool completed = false;
    QElapsedTimer timer;
    timer.start();
    exporter->startExport([&](const QFRenderState<QUrl>& state) {
        if (state.isFinal()) {
            ended = true;
            completed = state.isCompleted();
            if (state.isFailed())
                std::fprintf(stderr, "export failed: %s\n", qPrintable(state.failureReason()));
        }
    });
    waitFor([&] { return ended; });
    return completed ? timer.nsecsElapsed() / 1e9 : -1.0;
}

void benchMovie()
{
    QTemporaryDir dir;
    const auto composition = QFAVComposition::compositionWith(makeBenchScene(1920, 1080, kSceneSeconds), kSceneSeconds);
    // The frames the export draws, written raw for the ffmpeg tool (not timed).
    const QString raw = dir.filePath("frames.bgra");
    {
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        QFAVCompositionExporter frames;
        frames.setCompositionToExport(composition);
        bool ended = false;
        frames.renderFrames(30, std::nullopt, [&file](const QImage& frame) {
            const QImage bgra = frame.convertToFormat(QImage::Format_RGB32);
            for (int y = 0; y < bgra.height(); ++y)
                file.write(reinterpret_cast<const char*>(bgra.constScanLine(y)), bgra.width() * 4);
            return true;
        }, [&ended](const QFRenderState<QFRenderedImages>& state) { ended = ended || state.isFinal(); });
        waitFor([&] { return ended; });
    }
    const QStringList ffmpeg = {"-v", "error", "-nostdin", "-y", "-f", "rawvideo", "-pix_fmt", "bgra", "-s", "1920x1080",
                                "-r", "30", "-i", raw, "-c:v", "libx264", "-preset", "fast", "-crf", "18", "-g", "30",
                                "-pix_fmt", "yuv420p", "-colorspace", "bt709", "-color_primaries", "bt709", "-color_trc",
                                "bt709", "-color_range", "tv", "-vf", "scale=out_color_matrix=bt709:out_range=tv",
                                dir.filePath("tool.mov")};
    std::vector<double> ours, tool;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer timer;
        timer.start();
        if (runTool("ffmpeg", ffmpeg) != 0)
            std::printf("ffmpeg failed\n");
        tool.push_back(timer.nsecsElapsed() / 1e9);
        ours.push_back(exportMovie(composition, dir.path()));
        std::printf("movie round %d: export %.2f s, ffmpeg %.2f s\n", round + 1, ours.back(), tool.back());
        std::fflush(stdout);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(tool.begin(), tool.end());
    std::printf("movie 10 s 1080p30: export median %.2f s, ffmpeg encoding the same frames median %.2f s, ratio %.2f\n",
                ours[1], tool[1], ours[1] / tool[1]);
}

// The resident anonymous memory of this process now (the heaps and the threads' stacks, without
// the code and files mapped in).
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').front().toLong();
    return -1;
}

// The memory the program holds in allocated blocks now (what no release can give back).
long allocatedKiB()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

// A document of `elements` text elements with its live layers built, then closed.
void openAndCloseLargeDocument(int elements)
{
    platform::console::Capture quiet;
    auto document = ZLDocument::createWithType("package");
    const auto project = document->project();
    project->undoManager()->disableUndoRegistration();
    project->canvas()->setSize(QSizeF(2000, 2000));
    for (int i = 0; i < elements; ++i) {
        auto text = ZLTextElement::create();
        text->setName(QStringLiteral("Text %1").arg(i));
        text->setSize(QSizeF(40, 20));
        text->setPosition(QPointF(i % 2000, (i / 2000) * 10 % 2000));
        project->canvas()->insertSubelement(text, project->canvas()->subelementCount());
    }
    project->undoManager()->enableUndoRegistration();
    document->layerController()->displayLinkCall();
    document->close();
    document.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

// One resident-memory run, in this process, with the application's allocator settings.
int residentRun(const QString& kind)
{
    platform::keepFreedMemoryForReuse();
    const long before = residentKiB();
    bool ok = true;
    double seconds = 0.0;
    if (kind == "resident-movie") {
        QTemporaryDir dir;
        const auto composition = QFAVComposition::compositionWith(makeBenchScene(1920, 1080, 3.0), 3.0);
        seconds = exportMovie(composition, dir.path());
        ok = seconds >= 0;
    } else {
        seconds = timed([] { openAndCloseLargeDocument(20000); });
    }
    const long kept = residentKiB();
    const double releaseSeconds = timed(&platform::releaseFreedMemory);
    const long released = residentKiB();
    std::printf("%-34s %5.2f s; anonymous resident %4ld MiB before, %4ld MiB once freed, %4ld MiB once released (in %.1f "
                "ms; %ld MiB allocated)%s\n",
                kind == "resident-movie" ? "1080p movie export (3 s, 30 fps):" : "20,000-element document closed:", seconds,
                before / 1024, kept / 1024, released / 1024, releaseSeconds * 1e3, allocatedKiB() / 1024, ok ? "" : " FAILED");
    return ok ? 0 : 1;
}

void benchResident(const QString& self)
{
    std::printf("threads: %d\n", QThread::idealThreadCount());
    for (const char* kind : {"resident-movie", "resident-document"}) {
        std::fflush(stdout);
        runTool(self, {"--memory-run", kind, "0"});
    }
}

// One memory run, in this process: prints the peak resident memory after the export.
int memoryRun(const QString& kind, double seconds)
{
    if (kind.startsWith("resident"))
        return residentRun(kind);
    QTemporaryDir dir;
    const bool gif = kind == "gif";
    const auto composition = QFAVComposition::compositionWith(gif ? makeBenchScene(480, 270, seconds) : makeBenchScene(640, 360, seconds), seconds);
    const long before = peakMemoryKiB();
    bool ok = false;
    if (gif) {
        QFGIFFrameStream stream(dir.filePath("out.gif"), 1.0 / 15, 0);
        ok = stream.open();
        QFAVCompositionExporter frames;
        frames.setCompositionToExport(composition);
        bool ended = false;
        frames.renderFrames(15, std::nullopt, [&stream](const QImage& frame) { return stream.addFrame(frame); },
                            [&ended](const QFRenderState<QFRenderedImages>& state) { ended = ended || state.isFinal(); });
        waitFor([&] { return ended; });
        ok = ok && stream.finish();
    } else {
        ok = exportMovie(composition, dir.path()) >= 0;
    }
    std::printf("%s %.0f s: peak %ld MiB (%ld MiB before the export)%s\n", qPrintable(kind), seconds, peakMemoryKiB() / 1024,
                before / 1024, ok ? "" : " FAILED");
    return ok ? 0 : 1;
}

void benchMemory(const QString& self)
{
    for (const char* kind : {"movie", "gif"}) {
        for (double seconds : {10.0, 40.0, 160.0}) {
            std::fflush(stdout);
            runTool(self, {"--memory-run", kind, QString::number(seconds)});
        }
    }
}

void benchPlayback()
{
    QTemporaryDir dir;
    const QString movie = dir.filePath("canvas.mov");
    if (runTool("ffmpeg", {"-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=30:d=20", "-c:v",
                           "libx264", "-preset", "veryfast", "-g", "30", "-pix_fmt", "yuv420p", movie})
        != 0) {
        std::printf("playback: ffmpeg could not make the movie\n");
        return;
    }
    auto clock = std::make_shared<PlayerClock>();
    clock->replaceItem(PlayerItem::fromTrackedAsset(TrackedAsset::openFile(movie)));
    PlayerVideoOutput output(clock);
    auto canvas = std::make_shared<Layer>();
    canvas->setBounds(QRectF(0, 0, 1920, 1080));
    auto video = std::make_shared<Layer>();
    video->setFrame(canvas->bounds());
    canvas->addSublayer(video);
    canvas->addSublayer(makeBenchScene(1920, 1080, 20.0));
    canvas->sublayers().back()->setFrame(canvas->bounds());
    QImage view(960, 540, QImage::Format_ARGB32_Premultiplied);

    std::set<int64_t> shown;
    int ticks = 0;
    int64_t lateTicks = 0;
    bool done = false;
    DisplayLink link([&](const DisplayLink::Tick&) {
        const MediaTime now = clock->currentTime();
        if (now >= MediaTime(20, 1)) {
            done = true;
            return;
        }
        QElapsedTimer tick;
        tick.start();
        video->setContents(output.pictureAt(now));
        shown.insert(int64_t(std::floor(now.seconds() * 30.0 + 1e-9)));
        view.fill(Qt::black);
        QPainter painter(&view);
        painter.setRenderHints(QPainter::SmoothPixmapTransform);
        painter.scale(0.5, 0.5);
        canvas->render(painter, LayerTime::at(now.seconds()));
        ++ticks;
        if (tick.nsecsElapsed() > 33'333'333)
            ++lateTicks;
    });
    clock->setRate(1.0);
    link.start();
    waitFor([&] { return done; });
    link.stop();
    const int64_t frames = 600;
    std::printf("playback 20 s 1080p30 video + 60 animated layers: %lld of %lld video frames never shown, %d display "
                "ticks, %lld ticks over one video frame long, %lld pictures decoded on the spot\n",
                (long long)(frames - int64_t(shown.size())), (long long)frames, ticks, (long long)lateTicks,
                (long long)output.queueMisses());
}

// A canvas of `elements` elements (images, texts and groups, every fifth element inside the group
// before it) with one animation: `keyframesPerElement` x-position keyframes on each element and
// two stacking orders of the canvas's children.
std::shared_ptr<ZLProject> makeCodeExportProject(int elements, int keyframesPerElement)
{
    platform::console::Capture quiet;
    auto project = ZLProject::newProjectForDocument(nullptr);
    project->canvas()->setSize(QSizeF(1000, 1000));
    QImage pixels(8, 8, QImage::Format_ARGB32);
    pixels.fill(Qt::blue);
    auto imageSet = std::make_shared<ImageSet>(QStringLiteral("B0000000-0000-4000-8000-000000000001"), pixels,
                                               ImageSet::Scale::scale1X, ImageSet::Format::png);
    imageSet->setName(QStringLiteral("Dot"));
    project->imageSetManager()->add(imageSet);
    auto animation = ZLAnimation::create();
    animation->setName(QStringLiteral("Move"));
    project->animationsManager()->addAnimation(animation);
    const auto timelineOf = [&animation](const std::shared_ptr<ZLElement>& element, ZLKeyedPropertyType type) {
        auto bundle = animation->timelinesForElementIdentifier(element->identifier());
        if (!bundle) {
            bundle = ZLElementTimelines::create();
            animation->addTimelineGroup(bundle, element->identifier());
        }
        auto timeline = ZLKeyedPropertyTimeline::create(element, type, animation);
        if (type == ZLKeyedPropertyType::ChildrenZPositions)
            bundle->setChildrenZPositions(timeline);
        else
            bundle->setXPosition(timeline);
        return timeline;
    };
    std::shared_ptr<ZLElement> lastGroup;
    for (int i = 0; i < elements; ++i) {
        std::shared_ptr<ZLElement> element;
        switch (i % 3) {
        case 0: {
            auto image = ZLImageElement::create();
            image->setImageIdentifier(imageSet->identifier());
            element = image;
            break;
        }
        case 1: {
            auto text = ZLTextElement::create();
            text->setString(QStringLiteral("Text %1").arg(i));
            element = text;
            break;
        }
        default:
            element = ZLGroupElement::create();
            break;
        }
        const std::shared_ptr<ZLElement> parent = i % 5 == 4 && lastGroup ? lastGroup : std::static_pointer_cast<ZLElement>(project->canvas());
        parent->insertSubelement(element, parent->subelementCount());
        element->setName(QStringLiteral("Element %1").arg(i));
        element->setSize(QSizeF(20, 20));
        element->setPosition(QPointF(i % 1000, i / 1000));
        if (i % 3 == 2)
            lastGroup = element;
        auto x = timelineOf(element, ZLKeyedPropertyType::XPosition);
        for (int k = 0; k < keyframesPerElement; ++k)
            x->setFloatPropertyValueAtTimeInMS(double((i + k * 7) % 1000), k * 40);
    }
    QStringList order;
    for (const auto& child : project->canvas()->subelements())
        order.append(child->identifier());
    auto stacking = timelineOf(project->canvas(), ZLKeyedPropertyType::ChildrenZPositions);
    stacking->setArrayPropertyValueAtTimeInMS(order, 0);
    std::reverse(order.begin(), order.end());
    stacking->setArrayPropertyValueAtTimeInMS(order, 500);
    return project;
}

// Times each generator on its own export copy of the project; prints one line.
void timeGenerators(const QString& label, const std::shared_ptr<ZLProject>& project)
{
    platform::console::Capture quiet;
    double copySeconds = 0.0;
    const auto generatorSeconds = [&](const std::function<qsizetype(const ZLExportCopy&)>& generate, qsizetype& bytes) {
        QElapsedTimer timer;
        timer.start();
        const ZLExportCopy copy = ZLProjectExportCopier::copy(project);
        copySeconds = timer.nsecsElapsed() / 1e9;
        timer.restart();
        bytes = generate(copy);
        return timer.nsecsElapsed() / 1e9;
    };
    const auto sourceGenerator = [](bool swift) {
        return [swift](const ZLExportCopy& copy) {
            ZLProjectCodeGenerator generator;
            generator.setExportCopy(copy);
            generator.setExportAsSwift(swift);
            qsizetype bytes = 0;
            for (const auto& [name, text] : generator.exportFileContentsByName())
                bytes += text.size();
            return bytes;
        };
    };
    qsizetype objcBytes = 0, swiftBytes = 0, playgroundBytes = 0, pageBytes = 0;
    const double objc = generatorSeconds(sourceGenerator(false), objcBytes);
    const double swift = generatorSeconds(sourceGenerator(true), swiftBytes);
    const double playground = generatorSeconds([](const ZLExportCopy& copy) {
        const auto animations = copy.project()->animationsManager()->allAnimations();
        return CodeGeneratorPlayground(copy.project(), animations.front()).generateCode().size();
    }, playgroundBytes);
    const double page = generatorSeconds([](const ZLExportCopy& copy) {
        qsizetype bytes = 0;
        for (const auto& [name, text] : HTMLGenerator::generateFiles(copy.project(), HTMLExportOptions{}))
            bytes += text.size();
        return bytes;
    }, pageBytes);
    std::printf("code %s: copy %.2f s; Objective-C %.2f s (%lld k chars), Swift %.2f s (%lld k chars), playground %.2f s "
                "(%lld k chars), page %.2f s (%lld k chars)\n",
                qPrintable(label), copySeconds, objc, (long long)objcBytes / 1000, swift, (long long)swiftBytes / 1000,
                playground, (long long)playgroundBytes / 1000, page, (long long)pageBytes / 1000);
    std::fflush(stdout);
}

void benchCode()
{
    for (int elements : {1000, 10000, 100000})
        timeGenerators(QStringLiteral("%1 elements").arg(elements), makeCodeExportProject(elements, 2));
    for (int keyframes : {1000, 10000, 100000})
        timeGenerators(QStringLiteral("100 elements, %1 keyframes").arg(keyframes), makeCodeExportProject(100, keyframes / 100));
}

// One export of `project` through the exporter, as the window runs it, cancelled `cancelAfter`
// seconds after the request when given; prints one line and answers how long the export took.
double runCodeJob(const std::shared_ptr<ZLProject>& project, const ExportOptions& request, const QString& label,
                std::optional<double> cancelAfter)
{
    const auto exporter = ZaltroExporter::create(project->canvas(), project->animationsManager()->allAnimations().front(),
                                                 std::make_shared<QFAVComposition>());
    QElapsedTimer clock;
    double firstProgress = -1.0, cancelledAt = -1.0, ended = -1.0;
    QString outcome;
    QUrl result;
    // The main thread's longest time away from its event loop while the export runs.
    double longestStall = 0.0, longestStallEnd = 0.0, lastTick = 0.0;
    QTimer ticks;
    ticks.setInterval(2);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (now - lastTick > longestStall) {
            longestStall = now - lastTick;
            longestStallEnd = now;
        }
        lastTick = now;
    });
    const double cpuBefore = threadCpuSeconds();
    clock.start();
    ticks.start();
    exporter->exportWith(request, [&](const QFRenderState<QUrl>& state) {
        const double now = clock.nsecsElapsed() / 1e9;
        if (state.isProgress() && firstProgress < 0.0)
            firstProgress = now;
        if (state.isFinal()) {
            ended = now;
            outcome = state.isCompleted() ? QStringLiteral("completed") : state.isCancelled() ? QStringLiteral("cancelled") : QStringLiteral("failed");
            if (state.isCompleted())
                result = state.result();
        }
    });
    const double requested = clock.nsecsElapsed() / 1e9;
    longestStall = requested;
    longestStallEnd = requested;
    lastTick = requested;
    waitFor([&] {
        const double now = clock.nsecsElapsed() / 1e9;
        if (cancelAfter && cancelledAt < 0.0 && ended < 0.0 && now >= *cancelAfter) {
            cancelledAt = now;
            exporter->cancelExport();
        }
        return ended >= 0.0;
    });
    // The main thread's turns after the final report (the job letting go of its copy) count too.
    const double settleUntil = clock.nsecsElapsed() / 1e9 + 0.3;
    waitFor([&] { return clock.nsecsElapsed() / 1e9 >= settleUntil; });
    ticks.stop();
    const double mainCpu = threadCpuSeconds() - cpuBefore;
    if (!result.isEmpty())
        ZaltroExporter::removeResult(result);
    std::printf("codejob %s: %s; request %.3f s, first progress %.3f s, longest main-thread hold %.3f s (ending at %.2f s), "
                "main-thread CPU %.2f s, ended %.2f s",
                qPrintable(label), qPrintable(outcome), requested, firstProgress, longestStall, longestStallEnd, mainCpu, ended);
    if (cancelledAt >= 0.0)
        std::printf(", cancelled at %.2f s, cancel to final report %.3f s", cancelledAt, ended - cancelledAt);
    std::printf("\n");
    std::fflush(stdout);
    return ended;
}

struct CodeJobKind {
    const char* key;
    const char* name;
    ExportOptions request;
};

std::vector<CodeJobKind> codeJobKinds()
{
    CodeExportOptions objectiveC;
    objectiveC.language = CodeExportOptions::Language::objectiveC;
    objectiveC.imageExportOption = CodeExportOptions::Image::Option::directory;
    CodeExportOptions swift = objectiveC;
    swift.language = CodeExportOptions::Language::swift;
    return {{"objc", "Objective-C", ExportOptions::code(objectiveC)},
            {"swift", "Swift", ExportOptions::code(swift)},
            {"playground", "playground", ExportOptions::playground()},
            {"html", "HTML", ExportOptions::html(HTMLExportOptions())}};
}

// BENCH_CODEJOB_KINDS names the exports to run ("objc,swift,playground,html"; all when unset),
// BENCH_CODEJOB_SIZES the project sizes ("10000,100000" when unset).
void benchCodeJob()
{
    const QStringList kinds = qEnvironmentVariable("BENCH_CODEJOB_KINDS").split(',', Qt::SkipEmptyParts);
    QList<int> sizes;
    for (const QString& size : qEnvironmentVariable("BENCH_CODEJOB_SIZES", QStringLiteral("10000,100000")).split(','))
        sizes.append(size.toInt());
    const platform::console::Capture quiet;
    for (const int elements : sizes) {
        const auto project = makeCodeExportProject(elements, 2);
        for (const CodeJobKind& kind : codeJobKinds()) {
            if (!kinds.isEmpty() && !kinds.contains(QString::fromLatin1(kind.key)))
                continue;
            const QString name = QString::fromLatin1(kind.name);
            const QString label = QStringLiteral("%1 of %2 elements").arg(name).arg(elements);
            const double whole = runCodeJob(project, kind.request, label, std::nullopt);
            // Cancels spread over the stages: reading, copying, generating, writing.
            for (const double share : {0.02, 0.1, 0.25, 0.5, 0.75, 0.9}) {
                const double at = whole * share;
                runCodeJob(project, kind.request, label + QStringLiteral(", cancel at %1 % (%2 s)").arg(share * 100).arg(at, 0, 'f', 2), at);
            }
        }
    }
}

// The long-text scene of bench/BenchTextProject.h (2,000 texts of 200 to 2,000 characters on one
// line at 18 points over 4,000 x 3,000) as the canvas a movie export draws.
std::shared_ptr<QFAVComposition> longTextComposition(double seconds)
{
    const auto canvas = ZLCanvasElement::create();
    canvas->setSize(QSizeF(4000, 3000));
    for (int i = 0; i < 2000; ++i)
        canvas->insertSubelement(benchTextElement(i, BenchTexts::oneLine), canvas->subelementCount());
    const auto project = ZLProject::newProjectForDocument(nullptr);
    project->setCanvas(canvas);
    canvas->setProject(project);
    return QFAVComposition::compositionWith(createPreviewPackage(*canvas).contentsLayer, seconds);
}

// A movie export of the long-text scene is stopped once `framesDone` frames are written, as the
// application stops it when it quits: the export is cancelled, then the background work is stopped
// and waited for. Answers the seconds from the cancel to the end of the background work (the
// application then exits), and the seconds a frame took before it.
std::pair<double, double> stopMovieExport(const std::shared_ptr<QFAVComposition>& composition, const QString& folder,
                                          int framesDone, double seconds)
{
    auto exporter = std::make_shared<QFAVCompositionExporter>();
    exporter->setCompositionToExport(composition);
    exporter->setOutputFileDirectory(folder);
    bool ended = false;
    QElapsedTimer timer;
    timer.start();
    exporter->startExport([&ended](const QFRenderState<QUrl>& state) { ended = ended || state.isFinal(); });
    const auto session = [&exporter] { return exporter->exportSession(); };
    const double wanted = double(framesDone) / (seconds * 30.0);
    waitFor([&] { return ended || (session() && session()->progress() >= wanted); });
    const double perFrame = timer.nsecsElapsed() / 1e9 / framesDone;
    QElapsedTimer stopping;
    stopping.start();
    exporter->cancelExport();
    platform::dispatch::stopAllWork(-1);
    const double stopped = stopping.nsecsElapsed() / 1e9;
    waitFor([&] { return ended; });
    return {stopped, perFrame};
}

void benchStop()
{
    constexpr double kSeconds = 10.0;
    QTemporaryDir dir;
    const auto composition = longTextComposition(kSeconds);
    for (const int frames : {1, 8, 30}) {
        const auto [stopped, perFrame] = stopMovieExport(composition, dir.path(), frames, kSeconds);
        std::printf("long-text movie export (4,000 x 3,000, 2,000 texts) stopped after %d frames (%.2f s a frame): "
                    "%.2f s from the cancel to the end of the background work\n", frames, perFrame, stopped);
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv)
{
    return runBenchParts(argc, argv, memoryRun,
                         {{"movie", [](const QString&) { benchMovie(); }},
                          {"memory", benchMemory},
                          {"resident", benchResident},
                          {"playback", [](const QString&) { benchPlayback(); }},
                          {"code", [](const QString&) { benchCode(); }},
                          {"codejob", [](const QString&) { benchCodeJob(); }},
                          {"stop", [](const QString&) { benchStop(); }}});
}
