// Opening and saving a project of 200 elements and 20 animations with 100,000 keyframes in
// all, beside QJsonDocument parsing and writing the same JSON bytes; an incremental save
// after one keyframe edit; two parts of opening on their own (reading the files, our parser on
// the same bytes); opening canvases of 10,000 to 1,000,000 elements; and a fresh save of a small
// project (10,000 keyframes) with the time of each of its steps.
// `bench_package --keyframe-memory` instead reads packages of one animation with 100,000 and
// 1,000,000 keyframes (on 100 elements), each in a process of its own, and reports the memory
// per keyframe: at the peak of the read and held once the project is open.
#include "bench/BenchProject.h"
#include "bench/BenchRuns.h"
#include "kit/document/ZLCanvasSerializer.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/FileWrapper.h"
#include "platform/foundation/JsonReader.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <vector>

namespace {

// The members are initialised in the order they are declared, and each needs the one before: the
// path lies in the directory, the package is written at the path, and the project refers into what
// was written. Reordering them would use a member before it exists.
struct Scene {
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("Bench.zaltro"));
    BenchProject written{path};
    std::shared_ptr<ZLProject>& project = written.project;
    std::vector<QByteArray> jsonFiles;

    // Reads the finished package back, so the parsers and writers under comparison work on the
    // bytes an open finds on disk. The list holds the canvas first, then each animation file.
    Scene()
    {
        const auto package = platform::FileWrapper::readFromPath(path);
        jsonFiles.push_back(package->child(QStringLiteral("canvas.json"))->regularFileContents());
        for (const auto& [name, file] : package->child(QStringLiteral("animations"))->fileWrappers())
            jsonFiles.push_back(file->regularFileContents());
    }
};

// Built on the first call and shared by the benchmarks of the large project. main() calls it
// before the run, so the building falls into no timed loop.
Scene& scene()
{
    static Scene instance;
    return instance;
}

void BM_OpenPackage(benchmark::State& state)
{
    platform::console::Capture quiet;
    // The project goes out of scope at the end of each pass, so its release is part of the time,
    // unlike in BM_OpenLargeCanvas.
    for (auto _ : state) {
        auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(scene().path), nullptr);
        benchmark::DoNotOptimize(project);
    }
}

void BM_QJsonParseSameBytes(benchmark::State& state)
{
    for (auto _ : state) {
        // Each parsed document is a temporary, so freeing it is counted along with the parse.
        for (const QByteArray& bytes : scene().jsonFiles)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    }
}

// The parts of opening: reading the package's files from disk, and our parser on the bytes.
void BM_ReadPackageFilesOnly(benchmark::State& state)
{
    for (auto _ : state) {
        // Asks for the contents of the same files that Scene keeps in jsonFiles. The figure
        // therefore covers their bytes whether the wrapper loads them at once or on demand.
        const auto package = platform::FileWrapper::readFromPath(scene().path);
        benchmark::DoNotOptimize(package->child(QStringLiteral("canvas.json"))->regularFileContents());
        for (const auto& [name, file] : package->child(QStringLiteral("animations"))->fileWrappers())
            benchmark::DoNotOptimize(file->regularFileContents());
    }
}

void BM_JsonReaderParseSameBytes(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& bytes : scene().jsonFiles)
            benchmark::DoNotOptimize(platform::JsonReader::parse(bytes));
    }
}

void BM_SaveFreshPackage(benchmark::State& state)
{
    platform::console::Capture quiet;
    const QString path = scene().directory.filePath(QStringLiteral("Fresh.zaltro"));
    for (auto _ : state) {
        // An empty directory wrapper leaves no entry from the last pass to reuse, so the update
        // has to build them all again. The folder on disk stays between passes, so from the second
        // pass on the writer meets an existing package at this path.
        scene().project->setFileWrapper(platform::FileWrapper::makeDirectory());
        scene().project->updateDocFileWrapper();
        platform::PackageWriter().write(*scene().project->fileWrapper(), path);
    }
}

void BM_QJsonWriteSameBytes(benchmark::State& state)
{
    // Parsed before the loop, so only the writing is timed. toJson() without an argument writes
    // the indented form, so its output can be longer than the bytes that were parsed.
    std::vector<QJsonDocument> documents;
    for (const QByteArray& bytes : scene().jsonFiles)
        documents.push_back(QJsonDocument::fromJson(bytes));
    for (auto _ : state) {
        for (const QJsonDocument& document : documents)
            benchmark::DoNotOptimize(document.toJson());
    }
}

void BM_IncrementalSaveAfterOneKeyframeEdit(benchmark::State& state)
{
    platform::console::Capture quiet;
    // Works on a project of its own read from the shared package, so the edits do not reach
    // scene().project. The saves do go to scene().path and change the files there.
    auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(scene().path), nullptr);
    const auto animation = project->animationsManager()->allAnimations().front();
    // The edit below names no animation, so the one to receive it is selected first.
    project->animationsManager()->setSelectedAnimation(animation);
    const auto element = project->canvas()->subelements().front();
    double value = 0;
    for (auto _ : state) {
        // The value grows by one on each pass, so passes that follow one another write different
        // values: 1, 2, 3 and so on, all at 20 ms.
        element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(value += 1.0, 20);
        project->updateDocFileWrapper();
        platform::PackageWriter().write(*project->fileWrapper(), scene().path);
        state.PauseTiming();
        // Reads the tree back from the package just written, so the next save again starts from a
        // wrapper that matches the disk, as after an open. The reading is no part of a save, hence
        // the pause around it.
        project->setFileWrapper(platform::FileWrapper::readFromPath(scene().path));
        state.ResumeTiming();
    }
}

// A package whose canvas holds `count` image elements and nothing else.
QString largeCanvasPackage(const QTemporaryDir& directory, int64_t count)
{
    const QString path = directory.filePath(QStringLiteral("Large%1.zaltro").arg(count));
    QDir().mkpath(path + QStringLiteral("/images"));
    // The canvas is put together as text. This head ends inside the open subelements array, the
    // loop fills the array, and the closing "]}" after it ends both the array and the object.
    QByteArray canvas = R"({"identifier":"00000000-0000-4000-8000-000000000000","name":"Canvas","opacity":1,"isHidden":false,)"
                        R"("isLocked":false,"rotation":0,"classType":"Default","customClassType":"","scale":{"x":1,"y":1},)"
                        R"("position":{"x":750,"y":750},"anchorPoint":{"x":0.5,"y":0.5},"size":{"width":1500,"height":1500},)"
                        R"("elementType":"canvas","mask":null,"videoIdentifier":null,"subelements":[)";
    for (int64_t i = 0; i < count; ++i) {
        // The comma goes before each element but the first, because JSON allows none after the
        // last.
        if (i)
            canvas += ',';
        // Each arg() fills the lowest-numbered marker left, so the calls have to stay in the order
        // identifier, name, x. Identifiers start at i + 1, as the canvas has the number 0. The x
        // position wraps at the canvas width: element 1501 stands at x = 1.
        canvas += QStringLiteral(R"({"identifier":"%1","name":"E%2","opacity":1,"isHidden":false,"isLocked":false,"rotation":0,)"
                                 R"("classType":"Default","customClassType":"","scale":{"x":1,"y":1},"position":{"x":%3,"y":20},)"
                                 R"("anchorPoint":{"x":0.5,"y":0.5},"size":{"width":40,"height":30},"elementType":"image",)"
                                 R"("image_identifier":"","subelements":[],"mask":null})")
                      .arg(QStringLiteral("10000000-0000-4000-8000-%1").arg(i + 1, 12, 10, QLatin1Char('0')))
                      .arg(i)
                      .arg(i % 1500)
                      .toUtf8();
    }
    canvas += "]}";
    // The file is closed when the lambda returns, so its bytes are out of QFile's buffer before
    // the package is opened.
    const auto write = [&path](const QString& name, const QByteArray& bytes) {
        QFile file(path + QLatin1Char('/') + name);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
    };
    write(QStringLiteral("canvas.json"), canvas);
    write(QStringLiteral("images.json"), "{}");
    write(QStringLiteral("meta.json"), R"({"modelVersion":22})");
    return path;
}

void BM_OpenLargeCanvas(benchmark::State& state)
{
    platform::console::Capture quiet;
    QTemporaryDir directory;
    // The package is written before the loop and stays out of the time. Its folder is removed when
    // the function ends, so each size has only its own package on disk.
    const QString path = largeCanvasPackage(directory, state.range(0));
    for (auto _ : state) {
        auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(path), nullptr);
        benchmark::DoNotOptimize(project);
        // The release of the elements is kept out of the time: the figure is for the open alone.
        state.PauseTiming();
        project.reset();
        state.ResumeTiming();
    }
    state.counters["elements"] = double(state.range(0));
}

// A small project: 20 elements, 5 animations, 10,000 keyframes; a fresh save writes every entry.
struct SmallProject {
    QTemporaryDir directory;
    std::shared_ptr<ZLProject> project = ZLProject::newProjectForDocument(nullptr);

    SmallProject()
    {
        platform::console::Capture quiet;
        project->canvas()->setSize(QSizeF(1500, 1500));
        std::vector<std::shared_ptr<ZLElement>> elements;
        for (int i = 0; i < 20; ++i) {
            auto element = ZLImageElement::create();
            element->setSize(QSizeF(100, 80));
            // The last element, number 19, stands at (1140, 760), still inside the canvas of 1500
            // by 1500.
            element->setPosition(QPointF(60 * i, 40 * i));
            project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
            elements.push_back(element);
        }
        for (int a = 0; a < 5; ++a) {
            auto animation = project->animationsManager()->addNewEmptyAnimation();
            // The animation has to be selected before the keyframes are set, since the calls below
            // go through the element and do not say which animation they mean.
            project->animationsManager()->setSelectedAnimation(animation);
            for (const auto& element : elements) {
                // The times are 40 ms apart, from 0 to 3960, so no keyframe falls on another and
                // each timeline keeps its 100. In animation 2, keyframe 10 has the value 17 at 400
                // ms.
                for (int k = 0; k < 100; ++k)
                    element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(k * 1.5 + a, k * 40);
            }
        }
    }
};

// Shared by the small-project benchmarks, which replace its file wrapper. Each one that reads the
// wrapper sets a new one first, so they do not depend on their order or on which of them a filter
// picks. The first caller builds the project ahead of its timed loop.
SmallProject& smallProject()
{
    static SmallProject instance;
    return instance;
}

// The whole save: the package wrapper brought up to date, then written to disk.
void BM_SaveSmallProjectFresh(benchmark::State& state)
{
    platform::console::Capture quiet;
    SmallProject& small = smallProject();
    const QString path = small.directory.filePath(QStringLiteral("Small.zaltro"));
    for (auto _ : state) {
        small.project->setFileWrapper(platform::FileWrapper::makeDirectory());
        small.project->updateDocFileWrapper();
        // Removing the last copy makes each pass write to a place where nothing stands. The
        // removal is part of the time here and in BM_SaveSmallProjectDiskWrite, so the two figures
        // stay comparable.
        QDir(path).removeRecursively();
        platform::PackageWriter().write(*small.project->fileWrapper(), path);
    }
}

// The steps of that save on their own: the JSON entries, the preview entries, the disk write.
void BM_SaveSmallProjectJsonEntries(benchmark::State& state)
{
    SmallProject& small = smallProject();
    // Covers the canvas and the animations only; the smaller JSON entries of the package are not
    // made here. Neither the file wrapper nor the disk is touched.
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZLCanvasSerializer::jsonDataFor(*small.project->canvas()));
        for (const auto& animation : small.project->animationsManager()->allAnimations())
            benchmark::DoNotOptimize(animation->jsonData());
    }
}

void BM_SaveSmallProjectPreviewEntries(benchmark::State& state)
{
    platform::console::Capture quiet;
    SmallProject& small = smallProject();
    small.project->setFileWrapper(platform::FileWrapper::makeDirectory());
    // One full update before the loop puts all entries in place, so that inside it only the
    // removed one is missing.
    small.project->updateDocFileWrapper();
    for (auto _ : state) {
        // The update has to put the QuickLook entry back on each pass, because the next pass looks
        // it up again to remove it.
        small.project->fileWrapper()->removeFileWrapper(small.project->fileWrapper()->child(QStringLiteral("QuickLook")));
        small.project->updateDocFileWrapper();
    }
}

void BM_SaveSmallProjectDiskWrite(benchmark::State& state)
{
    platform::console::Capture quiet;
    SmallProject& small = smallProject();
    const QString path = small.directory.filePath(QStringLiteral("Written.zaltro"));
    // The tree is built once, ahead of the loop; each pass then writes the same entries.
    small.project->setFileWrapper(platform::FileWrapper::makeDirectory());
    small.project->updateDocFileWrapper();
    for (auto _ : state) {
        QDir(path).removeRecursively();
        platform::PackageWriter().write(*small.project->fileWrapper(), path);
    }
}

void BM_QJsonWriteSmallProjectBytes(benchmark::State& state)
{
    SmallProject& small = smallProject();
    // The same canvas and animation JSON as in BM_SaveSmallProjectJsonEntries, parsed ahead of the
    // loop, so that the two figures can be set side by side.
    std::vector<QJsonDocument> documents{QJsonDocument::fromJson(ZLCanvasSerializer::jsonDataFor(*small.project->canvas()))};
    for (const auto& animation : small.project->animationsManager()->allAnimations())
        documents.push_back(QJsonDocument::fromJson(animation->jsonData()));
    for (auto _ : state) {
        for (const QJsonDocument& document : documents)
            benchmark::DoNotOptimize(document.toJson());
    }
}

// The library runs the benchmarks in the order of registration unless told otherwise, so the order
// of these lines matters where benchmarks share files.
BENCHMARK(BM_SaveSmallProjectFresh)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSmallProjectJsonEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSmallProjectPreviewEntries)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveSmallProjectDiskWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonWriteSmallProjectBytes)->Unit(benchmark::kMillisecond);
// Iterations(1) stops the library from repeating the open to fill its minimum time, so each size
// gives the figure of a single open.
BENCHMARK(BM_OpenLargeCanvas)->Arg(10000)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonParseSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackageFilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReaderParseSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFreshPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonWriteSameBytes)->Unit(benchmark::kMillisecond);
// Has to stay behind BM_OpenPackage and BM_ReadPackageFilesOnly: it saves into the package they
// read, and they would otherwise measure an edited one.
BENCHMARK(BM_IncrementalSaveAfterOneKeyframeEdit)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

// The bytes of the package's animation files.
qint64 animationBytes(const QString& path)
{
    // A missing folder lists no files and gives 0.
    qint64 bytes = 0;
    for (const QFileInfo& file : QDir(path + QStringLiteral("/animations")).entryInfoList(QDir::Files))
        bytes += file.size();
    return bytes;
}

// The resident memory of this process now, in bytes.
long residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // The fields of statm are counts of pages, and the second is the resident set. With pages of
    // 4096 bytes, a second field of 1200 gives 4,915,200 bytes.
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLong() * sysconf(_SC_PAGESIZE) : 0;
}

// A package of one animation: `keyframes` x-position keyframes spread over 100 elements.
void writeKeyframePackage(const QString& path, int keyframes)
{
    platform::console::Capture quiet;
    auto project = ZLProject::newProjectForDocument(nullptr);
    auto animation = project->animationsManager()->addNewEmptyAnimation();
    project->animationsManager()->setSelectedAnimation(animation);
    constexpr int elements = 100;
    for (int i = 0; i < elements; ++i) {
        auto element = ZLImageElement::create();
        project->canvas()->insertSubelement(element, project->canvas()->subelementCount());
        // The division drops a remainder: 100,000 keyframes give 1000 for each element, but 1050
        // would give 10 each and 1000 in all. The reading side divides by the number asked for, so
        // that number should be a multiple of 100. The times differ, from 0 in steps of 10 ms,
        // while the values repeat after 500.
        for (int k = 0; k < keyframes / elements; ++k)
            element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(k % 500, k * 10);
    }
    project->updateDocFileWrapper();
    platform::PackageWriter().write(*project->fileWrapper(), path);
}

// In a process of its own: opens the package and prints the memory per keyframe.
int keyframeMemoryRun(const QString& path, int keyframes)
{
    platform::console::Capture quiet;
    // Taken after main() has set up the application and the tables, so their memory is subtracted
    // from both figures below.
    const long before = residentBytes();
    QElapsedTimer timer;
    timer.start();
    auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(path), nullptr);
    const double seconds = timer.nsecsElapsed() / 1e9;
    // The project is still alive here, so its model counts as held. So does memory the allocator
    // has not yet given back after the read, since this is the resident size and not a sum of live
    // objects.
    const long held = residentBytes() - before;
    // The read's peak is the process's peak: nothing before it needed as much.
    const long peak = peakMemoryKiB() * 1024 - before;
    std::printf("read %d keyframes (%.1f MB file): %.2f s, peak %.0f bytes per keyframe, held %.0f bytes per keyframe\n",
                keyframes, QFileInfo(path + QStringLiteral("/animations")).exists() ? double(animationBytes(path)) / 1e6 : 0.0,
                seconds, double(peak) / keyframes, double(held) / keyframes);
    // A project that did not open becomes a failing exit code of the child process.
    return project ? 0 : 1;
}

// Writes each package in this process and has a new process read it. The peak of a process does
// not go down again, so the building of a million keyframes, or the smaller run before, would
// otherwise hide the peak of the read.
void benchKeyframeMemory(const QString& self)
{
    for (const int keyframes : {100000, 1000000}) {
        // The folder lasts until the end of the pass, because the child process reads the package
        // from it.
        QTemporaryDir directory;
        const QString path = directory.filePath(QStringLiteral("Keyframes.zaltro"));
        writeKeyframePackage(path, keyframes);
        // Sends out what this process has buffered, so that it comes before the lines of the
        // child.
        std::fflush(stdout);
        runTool(self, {QStringLiteral("--keyframe-memory-run"), path, QString::number(keyframes)});
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before the application object, whose constructor picks the platform plugin. With
    // offscreen the benchmark runs without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    // Done before any figure is taken, so neither the timings nor the memory baseline of
    // keyframeMemoryRun() include it.
    platform::prepareTextBlendingTables();
    const QStringList arguments = application.arguments();
    // Both keyframe modes return before scene() is called. The child would otherwise build the
    // large project first, and that memory would count towards the peak it reports.
    if (arguments.size() == 4 && arguments[1] == QLatin1String("--keyframe-memory-run"))
        return keyframeMemoryRun(arguments[2], arguments[3].toInt());
    if (arguments.size() == 2 && arguments[1] == QLatin1String("--keyframe-memory")) {
        benchKeyframeMemory(application.applicationFilePath());
        return 0;
    }
    // Takes the library's own flags, such as a filter, out of argv.
    benchmark::Initialize(&argc, argv);
    // Builds the shared package now, even when a filter picks only benchmarks that do not use it.
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
