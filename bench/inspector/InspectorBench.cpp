// The property inspector with 200 selected elements while a value is scrubbed: how long one
// rebuild of the pane stack takes (with its layout), and one whole scrub step (200 writes and the panes' refreshes).
// And with 3,000 selected elements all moved in one turn of the event loop (a drag of all of them):
// the time until the position pane shows where they went ("Time"), with the main thread's
// processor time beside it ("CPU").
#include "app/inspector/ZLPropertiesViewController.h"
#include "app/inspector/ZLPropertyPositionViewController.h"
#include "app/shell/ZLDWindowController.h"
#include "bench/BenchMain.h"
#include "kit/document/ZLDocument.h"
#include "kit/model/ZLCanvasElement.h"
#include "kit/model/ZLElementSelectionManager.h"
#include "kit/model/ZLImageElement.h"
#include "kit/model/ZLProject.h"
#include "platform/foundation/UndoManager.h"
#include "platform/graphics/TextBlendingTables.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

constexpr int kElements = 200;
constexpr int kLargeSelection = 3000;

// A document of `count` image elements, all selected, and the inspector showing them.
struct SelectedElements {
    std::shared_ptr<ZLDocument> document = ZLDocument::createWithType(QStringLiteral("package"));
    std::unique_ptr<ZLDWindowController> wc = std::make_unique<ZLDWindowController>(document);
    std::unique_ptr<ZLPropertiesViewController> inspector = std::make_unique<ZLPropertiesViewController>();
    std::vector<std::shared_ptr<ZLElement>> elements;

    explicit SelectedElements(int count)
    {
        const auto project = document->project();
        const auto canvas = project->canvas();
        project->undoManager()->disableUndoRegistration();
        for (int i = 0; i < count; ++i) {
            auto element = ZLImageElement::create();
            element->setName(QStringLiteral("Element %1").arg(i));
            canvas->insertSubelement(element, canvas->subelements().size());
            element->setSize(QSizeF(40, 40));
            element->setPosition(QPointF(20 + (i % 20) * 50, 20 + (i / 20) * 50));
            elements.push_back(element);
        }
        project->undoManager()->enableUndoRegistration();
        inspector->resize(260, 800);
        inspector->setWc(wc.get());
        inspector->show();
        document->selectionManager()->selectElements(elements);
        // Let the inspector's delayed rebuild after the selection run.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 50)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ~SelectedElements()
    {
        inspector.reset();
        wc.reset();
        document->close();
    }
};

// The position field pressed for a scrub of the selection.
struct Scene : SelectedElements {
    ZLScrubbyTextField* field = nullptr;
    int x = 10;

    Scene()
        : SelectedElements(kElements)
    {
        field = inspector->positionVC()->positionXField();
        send(QEvent::MouseButtonPress);
    }
    ~Scene() { send(QEvent::MouseButtonRelease); }
    void send(QEvent::Type type)
    {
        const QPointF at(x, 5);
        QMouseEvent event(type, at, field->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(field, &event);
    }
    // One drag event and the work it posts, alternating right and left so the values stay in range.
    void scrubStep()
    {
        x += (x % 2 == 0) ? 3 : -1;
        send(QEvent::MouseMove);
        QCoreApplication::sendPostedEvents();
    }
};

// Made after the application object and gone before it.
std::unique_ptr<Scene>& sceneHolder()
{
    static std::unique_ptr<Scene> holder;
    return holder;
}

Scene& scene()
{
    if (!sceneHolder())
        sceneHolder() = std::make_unique<Scene>();
    return *sceneHolder();
}

void BM_RefreshPaneStackWhileScrubbing(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.scrubStep();
        const auto start = std::chrono::steady_clock::now();
        s.inspector->refreshInterface();
        // The rebuilt stack is laid out and painted too (what the event loop does next).
        QCoreApplication::sendPostedEvents();
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    state.counters["panes"] = double(s.inspector->stackedViews().size());
}
BENCHMARK(BM_RefreshPaneStackWhileScrubbing)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_RefreshPaneStackAlone(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state) {
        s.inspector->refreshInterface();
        QCoreApplication::sendPostedEvents();
    }
}
BENCHMARK(BM_RefreshPaneStackAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScrubStep(benchmark::State& state)
{
    Scene& s = scene();
    for (auto _ : state)
        s.scrubStep();
}
BENCHMARK(BM_ScrubStep)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MoveEveryElementOfALargeSelection(benchmark::State& state)
{
    SelectedElements s(kLargeSelection);
    ZLPropertyPositionViewController* pane = s.inspector->positionVC();
    double x = 300;
    for (auto _ : state) {
        x = x == 300 ? 310 : 300;
        const uint64_t refreshes = pane->elementChangeRefreshes();
        for (const std::shared_ptr<ZLElement>& element : s.elements)
            element->setPosition(QPointF(x, 20));
        // The pane shows them once this turn of the event loop ends.
        while (pane->elementChangeRefreshes() == refreshes)
            QCoreApplication::processEvents();
    }
    state.counters["elements"] = kLargeSelection;
}
BENCHMARK(BM_MoveEveryElementOfALargeSelection)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::prepareTextBlendingTables();
    scene();
    const int status = runGoogleBenchmarks(argc, argv);
    sceneHolder().reset();
    return status;
}
