// Opening and saving a project of 200 elements and 20 animations with 100,000 keyframes in
// all, beside QJsonDocument parsing and writing the same JSON bytes; an incremental save
// after one keyframe edit; and two parts of opening on their own (reading the files, our
// parser on the same bytes).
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

#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kElements = 200;
constexpr int kAnimations = 20;
constexpr int kKeyframesPerElement = 100000 / kElements / kAnimations;

struct Scene {
    QTemporaryDir directory;
    QString path = directory.filePath(QStringLiteral("Bench.zaltro"));
    std::shared_ptr<ZLProject> project;
    std::vector<std::shared_ptr<ZLElement>> elements;
    std::vector<QByteArray> jsonFiles;

    Scene()
    {
        platform::console::Capture quiet;
        project = ZLProject::newProjectForDocument(nullptr);
        project->canvas()->setSize(QSizeF(1500, 1500));
        for (int i = 0; i < kElements; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("Element %1").arg(i));
            project->canvas()->insertSubelement(element, project->canvas()->subelements().size());
            elements.push_back(element);
        }
        for (int a = 0; a < kAnimations; ++a) {
            auto animation = project->animationsManager()->addNewEmptyAnimation();
            project->animationsManager()->setSelectedAnimation(animation);
            for (const auto& element : elements) {
                for (int k = 0; k < kKeyframesPerElement; ++k)
                    element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(k * 1.5 + a, k * 40);
            }
        }
        project->updateDocFileWrapper();
        platform::PackageWriter().write(*project->fileWrapper(), path);
        const auto package = platform::FileWrapper::readFromPath(path);
        jsonFiles.push_back(package->child(QStringLiteral("canvas.json"))->regularFileContents());
        for (const auto& [name, file] : package->child(QStringLiteral("animations"))->fileWrappers())
            jsonFiles.push_back(file->regularFileContents());
    }
};

Scene& scene()
{
    static Scene instance;
    return instance;
}

void BM_OpenPackage(benchmark::State& state)
{
    platform::console::Capture quiet;
    for (auto _ : state) {
        auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(scene().path), nullptr);
        benchmark::DoNotOptimize(project);
    }
}

void BM_QJsonParseSameBytes(benchmark::State& state)
{
    for (auto _ : state) {
        for (const QByteArray& bytes : scene().jsonFiles)
            benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes));
    }
}

// The parts of opening: reading the package's files from disk, and our parser on the bytes.
void BM_ReadPackageFilesOnly(benchmark::State& state)
{
    for (auto _ : state) {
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
        scene().project->setFileWrapper(platform::FileWrapper::makeDirectory());
        scene().project->updateDocFileWrapper();
        platform::PackageWriter().write(*scene().project->fileWrapper(), path);
    }
}

void BM_QJsonWriteSameBytes(benchmark::State& state)
{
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
    auto project = ZLProject::projectWithFileWrapper(platform::FileWrapper::readFromPath(scene().path), nullptr);
    const auto animation = project->animationsManager()->allAnimations().front();
    project->animationsManager()->setSelectedAnimation(animation);
    const auto element = project->canvas()->subelements().front();
    double value = 0;
    for (auto _ : state) {
        element->timelines()->xPosition()->setFloatPropertyValueAtTimeInMS(value += 1.0, 20);
        project->updateDocFileWrapper();
        platform::PackageWriter().write(*project->fileWrapper(), scene().path);
        state.PauseTiming();
        project->setFileWrapper(platform::FileWrapper::readFromPath(scene().path));
        state.ResumeTiming();
    }
}

BENCHMARK(BM_OpenPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonParseSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPackageFilesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonReaderParseSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveFreshPackage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QJsonWriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalSaveAfterOneKeyframeEdit)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    scene();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
