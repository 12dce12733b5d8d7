// How the model and the live layers scale with the size of a project, for canvases of 10,000,
// 20,000 and 100,000 text elements, flat or in groups of 100:
//  - switch: select an animation and sync every layer on the next display-link tick, then go
//    back to setup mode and sync again (every layer is synced each way);
//  - select another: select a second animation and sync;
//  - insert: insert one element at the front of the canvas and undo it (one undo step each);
//  - idle tick: a display-link tick while nothing changed;
//  - save: a fresh save of a 100-element project, the package fully written, on this thread.
// Each figure is the median of several runs measured with a steady clock; sizes are interleaved
// (10k, 20k, 100k, and again) so that a change in the machine's load touches every size alike.
// `bench_scale [sizes...]` measures only the given sizes; ZALTRO_BENCH_ROUNDS sets the rounds
// (3), and ZALTRO_BENCH_NO_SAVE=1 leaves out the small save.
#include "bench/BenchRuns.h"
#include "kit/canvas/ZaltroLayerController.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLAnimationsManager.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLGroupElement.h"
#include "kit/model/ZLProject.h"
#include "kit/model/ZLTextElement.h"
#include "kit/timelines/ZLAnimation.h"
#include "kit/timelines/ZLElementTimelines.h"
#include "kit/timelines/ZLKeyedPropertyTimeline.h"
#include "platform/foundation/Console.h"
#include "platform/foundation/PackageWriter.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <map>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct ScaleScene {
    std::shared_ptr<ZLDocument> document;
    std::shared_ptr<ZLProject> project;
    std::shared_ptr<ZLAnimation> first;
    std::shared_ptr<ZLAnimation> second;

    ScaleScene(int elements, int groupSize)
    {
        platform::console::Capture quiet;
        document = ZLDocument::createWithType("package");
        project = document->project();
        project->undoManager()->disableUndoRegistration();
        project->canvas()->setSize(QSizeF(2000, 2000));
        std::shared_ptr<ZLElement> parent = project->canvas();
        for (int i = 0; i < elements; ++i) {
            if (groupSize > 0 && i % groupSize == 0) {
                auto group = ZLGroupElement::create();
                group->setName(QStringLiteral("Group %1").arg(i / groupSize));
                project->canvas()->insertSubelement(group, project->canvas()->subelementCount());
                parent = group;
            }
            auto text = ZLTextElement::create();
            text->setName(QStringLiteral("Text %1").arg(i));
            text->setSize(QSizeF(40, 20));
            text->setPosition(QPointF(i % 2000, (i / 2000) * 10 % 2000));
            parent->insertSubelement(text, parent->subelementCount());
        }
        first = project->animationsManager()->addNewEmptyAnimation();
        second = project->animationsManager()->addNewEmptyAnimation();
        project->undoManager()->enableUndoRegistration();
        project->undoManager()->removeAllActions();
        project->animationsManager()->setSelectedAnimation(nullptr);
        tick();
    }

    void tick() { document->layerController()->displayLinkCall(); }
};

struct Figures {
    std::vector<double> switchToAnimate, switchToSetup, selectAnother, selectAnotherTick, insert, undo, idleTick;
};

void measure(ScaleScene& scene, Figures& figures)
{
    const auto manager = scene.project->animationsManager();
    auto start = Clock::now();
    manager->setSelectedAnimation(scene.first);
    scene.tick();
    figures.switchToAnimate.push_back(secondsSince(start));

    start = Clock::now();
    manager->setSelectedAnimation(scene.second);
    const auto selected = Clock::now();
    scene.tick();
    figures.selectAnother.push_back(secondsSince(start));
    figures.selectAnotherTick.push_back(secondsSince(selected));

    start = Clock::now();
    scene.project->enterSetupMode();
    scene.tick();
    figures.switchToSetup.push_back(secondsSince(start));

    auto text = ZLTextElement::create();
    text->setName(QStringLiteral("Text 5"));
    platform::UndoManager& undo = *scene.project->undoManager();
    start = Clock::now();
    undo.beginUndoGrouping();
    scene.project->canvas()->insertSubelement(text, 0);
    undo.endUndoGrouping();
    scene.tick();
    figures.insert.push_back(secondsSince(start));
    start = Clock::now();
    undo.undo();
    scene.tick();
    figures.undo.push_back(secondsSince(start));

    start = Clock::now();
    scene.tick();
    figures.idleTick.push_back(secondsSince(start));
}

void printRow(const char* what, int size, const char* layout, const std::vector<double>& seconds)
{
    std::printf("%-20s %7d %-10s median %9.2f ms (min %.2f, %zu runs)\n", what, size, layout, median(seconds) * 1e3,
                *std::min_element(seconds.begin(), seconds.end()) * 1e3, seconds.size());
}

// A fresh save of a project of 100 text elements: the package entries made and written to disk,
// once with nothing made ahead (the previews drawn during the save) and once after an edit and a
// quiet moment of the event loop, as in the application.
void measureSmallSave()
{
    QTemporaryDir directory;
    ScaleScene scene(100, 0);
    std::vector<double> cold;
    std::vector<double> afterQuiet;
    const auto save = [&](std::vector<double>& seconds) {
        platform::console::Capture quiet;
        scene.project->setFileWrapper(platform::FileWrapper::makeDirectory());
        const auto start = Clock::now();
        scene.project->updateDocFileWrapper();
        platform::PackageWriter().write(*scene.project->fileWrapper(), directory.filePath(QStringLiteral("Small.zaltro")));
        seconds.push_back(secondsSince(start));
    };
    const std::shared_ptr<ZLElement> first = scene.project->canvas()->subelementAt(0);
    for (int run = 0; run < 7; ++run) {
        save(cold);
        first->setPosition(first->position() + QPointF(1, 0));
        scene.tick();
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1500)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        save(afterQuiet);
    }
    printRow("save 100, cold", 100, "flat", cold);
    printRow("save 100, edited", 100, "flat", afterQuiet);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    platform::prepareTextBlendingTables();
    platform::console::Capture quiet; // the model's console lines (files removed from the package)
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(QByteArray(argv[i]).toInt());
    if (sizes.empty())
        sizes = {10000, 20000, 100000};

    if (!qEnvironmentVariableIsSet("ZALTRO_BENCH_NO_SAVE"))
        measureSmallSave();

    std::map<std::pair<int, int>, Figures> figures;
    const int rounds = qEnvironmentVariableIsSet("ZALTRO_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("ZALTRO_BENCH_ROUNDS") : 3;
    for (int round = 0; round < rounds; ++round) {
        for (const int size : sizes) {
            for (const int groupSize : {0, 100}) {
                ScaleScene scene(size, groupSize);
                measure(scene, figures[{size, groupSize}]);
                measure(scene, figures[{size, groupSize}]);
            }
        }
    }
    for (const auto& [key, f] : figures) {
        const char* layout = key.second ? "groups" : "flat";
        printRow("to animate", key.first, layout, f.switchToAnimate);
        printRow("select another", key.first, layout, f.selectAnother);
        printRow("  of which the tick", key.first, layout, f.selectAnotherTick);
        printRow("to setup", key.first, layout, f.switchToSetup);
        printRow("insert one", key.first, layout, f.insert);
        printRow("undo the insert", key.first, layout, f.undo);
        printRow("idle tick", key.first, layout, f.idleTick);
    }
    return 0;
}
